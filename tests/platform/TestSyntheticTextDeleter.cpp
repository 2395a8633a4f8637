/*
 * Checks how many Backspace keystrokes remove a typed expansion code, and that nothing is posted
 * when the right number is not known. Most tests hand the deleter a fake poster that records
 * presses and releases, and some add fake text fields that name a toolkit and its counts. The
 * deleter picks a count for the match, posts a press and a release for each Backspace, and stops
 * with an error at the first refusal. The last test sends real keys to a window on an X11 display
 * and is skipped elsewhere.
 */
#include "HostKit/ApplicationWorkspace.h"
#include "platform/SyntheticTextDeleter.h"
#include "support/ErrorTesting.h"
#include "support/FakeKeyPoster.h"
#include "support/FakeTextFieldBackspaces.h"
#include "support/KeyRepeatDelay.h"
#include "support/WindowHelper.h"

#include <QGuiApplication>
#include <QTest>

#include <optional>

using namespace tovarine;

class TestSyntheticTextDeleter final : public QObject {
    Q_OBJECT

    test::FakeKeyPoster m_poster;

    // Builds a deleter with a limit of 128 Backspaces that posts into m_poster with no modifier
    // flags. The lambda holds this, so the deleter must not outlive the test object. Without
    // fields there is no toolkit to ask.
    SyntheticTextDeleter deleter(hostkit::TextFieldBackspaces* fields = nullptr)
    {
        return SyntheticTextDeleter(
            128, [this](quint16 keyCode, bool keyDown) { return m_poster.postKey(keyCode, keyDown, 0); }, fields);
    }

    // Builds the match a monitor would hand over. The shortcut is sig in each one, whatever was
    // typed; the tests here vary only the typed text and what came before it.
    static TextExpansionMatch matchTyped(const QString& before, const QString& typed)
    {
        const ExpansionShortcutAssignment assignment(ExpansionShortcutAssignmentID::random(), ClipID::random(),
                                                     QStringLiteral("sig"), std::nullopt, true, Date::now(),
                                                     Date::now());
        // The length counts code points, not UTF-16 units: the family text used below is 6 here,
        // while its QString size is 9. Note that typed goes in ahead of before, the reverse of the
        // parameters.
        return TextExpansionMatch{assignment, ExpansionDelimiterKind::TriggerKey, typed.toUcs4().size(), typed, before};
    }

private Q_SLOTS:
    // Qt Test runs this before each data row too, so recorded keys and a failFrom setting do not
    // leak into the next row.
    void init() { m_poster = test::FakeKeyPoster(); }

    void countsOutOfBoundsPostNothing_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -1;
        // One more than the 128 that deleter() sets as its limit.
        QTest::newRow("one above the maximum") << 129;
    }

    void countsOutOfBoundsPostNothing()
    {
        QFETCH(int, count);
        // The bounds are checked before the first key. A count too large is refused as a whole,
        // not cut down to the maximum.
        QCOMPARE(test::failureOf([&] { deleter().deleteLastCharacters(count); }),
                 test::platformFailed("delete-expansion-trigger-bounds"));
        QVERIFY(m_poster.postedKeys().isEmpty());
    }

    void theMaximumPostsAKeyDownAndUpEach()
    {
        deleter().deleteLastCharacters(128);
        QCOMPARE(m_poster.postedKeys().size(), 256);
        // Even places are presses and odd ones releases, so each Backspace is let go before the
        // next goes down.
        for (qsizetype index = 0; index < 256; ++index)
            QCOMPARE(m_poster.postedKeys().at(index), (test::PostedKey{51, index % 2 == 0, 0}));
    }

    void stopsAtTheFirstFailedKeystroke_data()
    {
        QTest::addColumn<int>("failFrom");
        QTest::addColumn<int>("deleted");
        // failFrom is the number of events accepted before the refusals start; deleted counts the
        // Backspaces whose press went through.
        QTest::newRow("the first keystroke's press") << 0 << 0;
        // Refused from the second on, as a hold its limit ended refuses them.
        QTest::newRow("the second keystroke's press") << 2 << 1;
        // Three events got through: a full keystroke and a second press. That second Backspace is
        // not counted as deleted, as its release was refused.
        QTest::newRow("the second keystroke's release") << 3 << 1;
    }

    // A lost Backspace would leave part of the typed code before the paste; the caller
    // hears how many went, to tell the user what is left.
    void stopsAtTheFirstFailedKeystroke()
    {
        QFETCH(int, failFrom);
        QFETCH(int, deleted);
        m_poster.failFrom(failFrom);
        std::optional<TypedTextDeletionStopped> stopped;
        try {
            // Four code points, hence the count of 4 expected below, with é as one of them.
            deleter().deleteTypedSequence(matchTyped(QString(), QStringLiteral("sigé")));
        } catch (const TypedTextDeletionStopped& error) {
            stopped = error;
        }
        // QVERIFY leaves the test on failure, so the empty optional is not read below.
        QVERIFY(stopped);
        QCOMPARE(stopped->description(), test::platformFailed("delete-expansion-trigger"));
        QCOMPARE(stopped->deleted(), deleted);
        QCOMPARE(stopped->count(), 4);
        QCOMPARE(m_poster.postedKeys().size(), failFrom);
        // Just one call beyond the accepted ones: after a refusal the deleter neither retries nor
        // goes on to the next key.
        QCOMPARE(m_poster.calls(), failFrom + 1);
    }

    void typedSequenceCountsAsTheActiveWindowsToolkitDeletes_data()
    {
        QTest::addColumn<int>("toolkit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("backspaces");
        QTest::addColumn<bool>("gtkAsked");
        const int gtk = int(hostkit::TextFieldToolkit::Gtk);
        const int other = int(hostkit::TextFieldToolkit::Other);
        const int lineEditor = int(hostkit::TextFieldToolkit::LineEditor);
        const int undecided = int(hostkit::TextFieldToolkit::UndecidedTerminal);
        const QString family = QStringLiteral("`\U0001F468\u200D\U0001F469\u200D\U0001F467");
        // Six code points, one cursor cluster after the grave.
        QTest::newRow("GTK takes the count it is told") << gtk << family << 2 << 2 << true;
        // The count of 2 is on offer here but must be ignored in favour of the 6 code points.
        QTest::newRow("other toolkits take one per code point") << other << family << 2 << 6 << false;
        QTest::newRow("a match without its typed text takes one per code point") << gtk << QString() << 2 << 4 << false;
        QTest::newRow("a terminal's line editor takes the count it is told") << lineEditor << family << 4 << 4 << false;
        QTest::newRow("a terminal of both kinds, both counts alike")
            << undecided << QStringLiteral("`sig") << 4 << 4 << false;
        QTest::newRow("a terminal not in UTF-8, an ASCII code")
            << int(hostkit::TextFieldToolkit::NonUtf8Terminal) << QStringLiteral("`sig") << 2 << 4 << false;
    }

    // The count comes from the toolkit of the window typed in: one Backspace per code
    // point where the field removes code points, the toolkit's own count otherwise.
    void typedSequenceCountsAsTheActiveWindowsToolkitDeletes()
    {
        QFETCH(int, toolkit);
        QFETCH(QString, typed);
        QFETCH(int, count);
        QFETCH(int, backspaces);
        QFETCH(bool, gtkAsked);
        test::FakeTextFieldBackspaces fields;
        fields.toolkit = hostkit::TextFieldToolkit(toolkit);
        fields.gtkCount = count;
        fields.lineEditorCount = count;
        TextExpansionMatch match = matchTyped(QStringLiteral("x "), typed);
        // An empty text has a length of 0, so the 4 is set by hand to give the deleter a length to
        // fall back on.
        if (typed.isEmpty())
            match.typedSequenceLength = 4;
        QCOMPARE(deleter(&fields).deleteTypedSequence(match), backspaces);
        // Two events for each Backspace, its press and its release.
        QCOMPARE(m_poster.postedKeys().size(), 2 * backspaces);
        for (const test::PostedKey& key : m_poster.postedKeys())
            QCOMPARE(key.keyCode, SyntheticTextDeleter::deleteKeyCode);
        // GTK gets the text before the code as well as the code, in that order. In the other rows
        // it must not be asked at all.
        if (gtkAsked)
            QCOMPARE(fields.countedTexts, (QList<QPair<QString, QString>>{{QStringLiteral("x "), typed}}));
        else
            QVERIFY(fields.countedTexts.isEmpty());
    }

    void aSequenceNotDeletableExactlyPostsNothing_data()
    {
        QTest::addColumn<int>("toolkit");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        // An empty optional means the toolkit has no exact count to give, which is not the same as
        // zero.
        QTest::addColumn<std::optional<int>>("count");
        QTest::addColumn<QString>("failure");
        const QString family = QStringLiteral("`\U0001F468\u200D\U0001F469\u200D\U0001F467");
        // The user's character before the code would go with it.
        QTest::newRow("GTK field, mark first")
            << int(hostkit::TextFieldToolkit::Gtk) << QStringLiteral("e") << QStringLiteral("\u0301`x")
            << std::optional<int>() << QStringLiteral("expansion-code-not-deletable");
        QTest::newRow("line editor, mark first")
            << int(hostkit::TextFieldToolkit::LineEditor) << QStringLiteral("e") << QStringLiteral("\u0301`x")
            << std::optional<int>() << QStringLiteral("expansion-code-not-deletable");
        // Four Backspaces for one of its programs, six for another.
        QTest::newRow("terminal of both kinds, counts apart")
            << int(hostkit::TextFieldToolkit::UndecidedTerminal) << QStringLiteral("x ") << family
            << std::optional<int>(4) << QStringLiteral("expansion-code-deletion-unknown");
        // A GTK entry splits what a text view keeps whole; which has the keyboard is not known.
        QTest::newRow("GTK entry and text view count apart")
            << int(hostkit::TextFieldToolkit::Gtk) << QStringLiteral("x ") << QStringLiteral("`\u0915\u200D\U0001F469")
            << std::optional<int>(2) << QStringLiteral("expansion-code-gtk-fields-differ");
        // Its Backspace takes a byte, and a letter it could not type never arrived whole.
        for (const QString& typed : {QStringLiteral("\u00FCy"), family, QStringLiteral("`\u00E9")}) {
            // Each of the three holds a character outside ASCII and is refused although a count of
            // 2 is on offer. The all-ASCII code in the test above goes through with 4.
            QTest::addRow("terminal not in UTF-8, %s", qPrintable(typed))
                << int(hostkit::TextFieldToolkit::NonUtf8Terminal) << QStringLiteral("x ") << typed
                << std::optional<int>(2) << QStringLiteral("expansion-code-terminal-not-utf8");
        }
    }

    void aSequenceNotDeletableExactlyPostsNothing()
    {
        QFETCH(int, toolkit);
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(std::optional<int>, count);
        QFETCH(QString, failure);
        test::FakeTextFieldBackspaces fields;
        fields.toolkit = hostkit::TextFieldToolkit(toolkit);
        fields.gtkCount = count;
        // The entry would take 4 and the text view 2, so neither number is right for both.
        if (failure == QLatin1String("expansion-code-gtk-fields-differ"))
            fields.gtkEntryCount = std::optional<int>(4);
        fields.lineEditorCount = count;
        // The byte array is a temporary that lives to the end of the full expression, so the
        // pointer stays valid during the call.
        QCOMPARE(test::failureOf([&] { deleter(&fields).deleteTypedSequence(matchTyped(before, typed)); }),
                 test::platformFailed(failure.toLatin1().constData()));
        QVERIFY(m_poster.postedKeys().isEmpty());
    }

    void deletesTypedTextInTheFrontmostApplication_data()
    {
        QTest::addColumn<unsigned int>("repeatDelayMs");
        // Zero leaves the server's delay as it is; the test changes it only for values above zero.
        QTest::newRow("the server's repeat delay") << 0u;
        QTest::newRow("keys repeating after 1 ms") << 1u;
    }

    // A key down past the server's repeat delay types again: a Backspace whose release
    // came late would delete a character of the user's own. Each reaches the server
    // with its release, whatever the delay.
    void deletesTypedTextInTheFrontmostApplication()
    {
        QFETCH(unsigned int, repeatDelayMs);
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the test display");
        const QString codes = QStringLiteral(" sig").repeated(20);
        test::WindowHelper field(QStringLiteral("TovarineTextField"), QStringLiteral("Field"),
                                 QStringLiteral("hello") + codes);
        QVERIFY(field.windowId() != 0);
        const auto workspace = hostkit::createApplicationWorkspace(QStringLiteral("com.hollbeck.tovarine"));
        // The deleter is told of no window, so the field must be in front before the first key is
        // posted.
        QVERIFY(field.bringToFront(*workspace));
        // Declared outside the if, so that the changed delay lasts through the whole loop.
        std::optional<test::KeyRepeatDelay> repeat;
        if (repeatDelayMs > 0)
            QVERIFY(repeat.emplace(repeatDelayMs).isSet());

        // The codes make 80 characters, so left runs 76, 72 and so on down to 0, in 20 rounds. The
        // hello in front must survive them all.
        for (qsizetype left = codes.size() - 4; left >= 0; left -= 4) {
            SyntheticTextDeleter(128).deleteLastCharacters(4);
            // Keys reach the window some time after they are posted, so the text is polled for up
            // to 10 seconds. One deletion too many leaves a shorter text that cannot match.
            QTRY_COMPARE_WITH_TIMEOUT(field.text(), QStringLiteral("hello") + codes.left(left), 10000);
        }
    }
};

// Unlike the guiless variant, this creates a GUI application, which the platform check and the
// window test rely on.
QTEST_MAIN(TestSyntheticTextDeleter)
#include "TestSyntheticTextDeleter.moc"
