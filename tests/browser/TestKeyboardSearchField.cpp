/*
 * Drives a search field widget with simulated keys, clicks and focus requests, and checks what it
 * does in return. A fixture puts the field in a small window beside a button and turns each
 * callback into a line of text, so a test can compare the exact order of calls with an expected
 * list. Text set by the program goes in through `setText`, while user edits come out as a write
 * followed by a change report. Focus requests are numbered and retried on a timer, so those tests
 * poll or wait instead of checking at once. A window has to be active before its widgets can hold
 * focus, which is why tests that need focus begin by waiting for that.
 */
#include "browser/ClearableClipSearchField.h"
#include "support/WidgetTesting.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tovarine;

namespace {

/// A window holding the field, recording the keys that reach it past the field.
class Host final : public QWidget {
public:
    QList<int> keysSeen;

protected:
    // Qt hands a key press to the parent widget when the focused child ignores it. A key the field
    // accepts therefore leaves no trace here, and an empty list means that nothing leaked out.
    void keyPressEvent(QKeyEvent* event) override
    {
        // The modifier keys QTest presses around a chord are of no interest.
        if (!QList<int>{Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta}.contains(event->key()))
            keysSeen.append(event->key());
    }
};

/// The field in a shown, active window, every call recorded by name ("commit",
/// "write:ab", "change:ab"); `change` also records the query written before it.
struct FieldFixture {
    FieldFixture()
    {
        SearchFieldActions actions{
            .onMoveUp = record(QStringLiteral("moveUp")),
            .onMoveDown = record(QStringLiteral("moveDown")),
            .onExtendSelectionUp = record(QStringLiteral("extendUp")),
            .onExtendSelectionDown = record(QStringLiteral("extendDown")),
            .onPageUp = record(QStringLiteral("pageUp")),
            .onPageDown = record(QStringLiteral("pageDown")),
            .onCommit = record(QStringLiteral("commit")),
            .onGroupSelection = record(QStringLiteral("group")),
            .onDeleteForward = record(QStringLiteral("deleteForward")),
        };
        search = new ClearableClipSearchField(
            [this](const QString& text) {
                // The query is stored before the call is logged, as a real model would do. The
                // change callback below reads it, which is how the tests see whether the write
                // came first.
                query = text;
                calls << QStringLiteral("write:") + text;
            },
            [this](const QString& text) {
                queriesAtChange << query;
                calls << QStringLiteral("change:") + text;
            },
            actions, &host);
        // A second place for focus in the same window, used to take focus away from the field and
        // to press keys outside it.
        other = new QPushButton(QStringLiteral("Elsewhere"), &host);
        other->setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(search);
        layout->addWidget(other);
        // pressInTheClearArea clicks as far as 300 pixels from the field's right edge, so the
        // window must stay wide enough for that point to fall inside the field.
        host.resize(370, 120);
    }

    std::function<void()> record(const QString& name)
    {
        // The lambda keeps a pointer to the fixture, so the fixture must stay at one address while
        // the field exists. Host is a widget and can't be copied, which rules out copying the
        // fixture too.
        return [this, name] { calls << name; };
    }

    // Returns the result instead of checking it, because a failing QVERIFY only returns from the
    // function it stands in. The test itself has to wrap this call in QVERIFY to stop.
    bool showActive()
    {
        host.show();
        host.activateWindow();
        return QTest::qWaitForWindowActive(&host);
    }

    KeyboardSearchField& field() const { return *search->field(); }

    // Owns the field and the button as child widgets, so the two raw pointers below are never
    // deleted by hand.
    Host host;
    ClearableClipSearchField* search = nullptr;
    QPushButton* other = nullptr;
    QString query;
    QStringList queriesAtChange;
    QStringList calls;
};

} // namespace

// QTest runs each private slot as a test. A slot whose name ends in `_data` fills the table for
// the slot of the same name without the suffix, which then runs once per row. Every test builds
// its own window, so none depends on what another left behind.
class TestKeyboardSearchField final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An empty `call` means that no command may run, and a null `text` means that the resulting
    // text isn't checked.
    void keysRunTheirCommandOrEdit_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("text");

        // The field holds "abc" with the caret after "a".
        const QString same = QStringLiteral("abc");
        // QTest requires the type of each streamed value to match its column exactly. A lone
        // modifier is a plain enum value, so it has to be wrapped in Qt::KeyboardModifiers, while
        // two modifiers joined with `|` already have that type.
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("Return") << int(Qt::Key_Return) << none << "commit" << same;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << "commit"
                                      << same;
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << none << "pageUp" << same;
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << none << "pageDown" << same;
        // If the line edit handled this key, "abc" with the caret after "a" would become "ac". The
        // unchanged text shows that the command replaced the edit.
        QTest::newRow("Delete inside a word") << int(Qt::Key_Delete) << none << "deleteForward" << same;
        QTest::newRow("Up") << int(Qt::Key_Up) << none << "moveUp" << same;
        QTest::newRow("Down") << int(Qt::Key_Down) << none << "moveDown" << same;
        // The keypad and group switch flags say where a key sits or which layout group is on, so
        // they must not stop a key from matching its command.
        QTest::newRow("keypad Up") << int(Qt::Key_Up) << Qt::KeyboardModifiers(Qt::KeypadModifier) << "moveUp" << same;
        QTest::newRow("Down with group switch")
            << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::GroupSwitchModifier) << "moveDown" << same;
        QTest::newRow("Shift+Up") << int(Qt::Key_Up) << Qt::KeyboardModifiers(Qt::ShiftModifier) << "extendUp" << same;
        QTest::newRow("Shift+Down") << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::ShiftModifier) << "extendDown"
                                    << same;
        QTest::newRow("Ctrl+G") << int(Qt::Key_G) << Qt::KeyboardModifiers(Qt::ControlModifier) << "group" << same;
        QTest::newRow("Super+G") << int(Qt::Key_G) << Qt::KeyboardModifiers(Qt::MetaModifier) << "group" << same;
        QTest::newRow("Ctrl+G on the keypad flag")
            << int(Qt::Key_G) << (Qt::ControlModifier | Qt::KeypadModifier) << "group" << same;
        // Everything else edits, or is left to the line edit.
        QTest::newRow("Backspace edits") << int(Qt::Key_Backspace) << none << "" << QStringLiteral("bc");
        // A modifier that isn't part of a command's binding turns the command off: Delete and
        // Return count only without Shift, and G only with Ctrl or Super alone.
        QTest::newRow("Shift+Delete") << int(Qt::Key_Delete) << Qt::KeyboardModifiers(Qt::ShiftModifier) << "" << same;
        QTest::newRow("Alt+Up") << int(Qt::Key_Up) << Qt::KeyboardModifiers(Qt::AltModifier) << "" << same;
        QTest::newRow("Ctrl+Shift+Down") << int(Qt::Key_Down) << (Qt::ControlModifier | Qt::ShiftModifier) << ""
                                         << same;
        QTest::newRow("Ctrl+Shift+G") << int(Qt::Key_G) << (Qt::ControlModifier | Qt::ShiftModifier) << "" << same;
        // What the line edit makes of it depends on the text the event carries.
        QTest::newRow("Ctrl+Super+G") << int(Qt::Key_G) << (Qt::ControlModifier | Qt::MetaModifier) << "" << QString();
        QTest::newRow("Shift+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << "" << same;
        QTest::newRow("Ctrl+H") << int(Qt::Key_H) << Qt::KeyboardModifiers(Qt::ControlModifier) << "" << same;
    }

    void keysRunTheirCommandOrEdit()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, call);
        QFETCH(QString, text);

        FieldFixture fixture;
        QVERIFY(fixture.showActive());
        // Setting the text from the program logs no call, so the list is still empty when the key
        // is pressed.
        fixture.search->setText(QStringLiteral("abc"));
        fixture.field().setFocus();
        // A line edit puts the caret at the end of newly set text, so it is moved afterwards. From
        // position 1, Backspace removes "a" and leaves "bc".
        fixture.field().setCursorPosition(1);
        QTest::keyClick(&fixture.field(), Qt::Key(key), modifiers);

        // Tests for null, not for empty: a row that expects the field to end up empty must give a
        // non-null empty string, or its text goes unchecked.
        if (!text.isNull())
            QCOMPARE(fixture.field().text(), text);
        if (call.isEmpty()) {
            // Edits report their text; nothing else runs.
            for (const QString& made : std::as_const(fixture.calls))
                QVERIFY2(made.startsWith(QStringLiteral("write:")) || made.startsWith(QStringLiteral("change:")),
                         qPrintable(made));
        } else {
            // Comparing the whole list also rules out a command that runs twice and an edit
            // reported beside it.
            QCOMPARE(fixture.calls, QStringList{call});
        }
    }

    void listKeysAreTakenEvenWithoutAnAction()
    {
        // Declared before the field so that the field is destroyed first and detaches itself from
        // its parent. In the other order the host would delete a child that lives on the stack.
        Host host;
        KeyboardSearchField field(&host);
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        field.setFocus();
        field.setText(QStringLiteral("abc"));
        // With the caret at the start, an unhandled Delete would turn "abc" into "bc", so the text
        // check below can notice it.
        field.setCursorPosition(0);
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Delete, Qt::Key_Up, Qt::Key_PageDown})
            QTest::keyClick(&field, key);
        QCOMPARE(field.text(), QStringLiteral("abc"));
        QCOMPARE(host.keysSeen, QList<int>{});
    }

    void windowShortcutsNeverFireFromTheField_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("call");
        QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << "commit";
        QTest::newRow("Delete") << int(Qt::Key_Delete) << Qt::KeyboardModifiers() << "deleteForward";
        QTest::newRow("Ctrl+G") << int(Qt::Key_G) << Qt::KeyboardModifiers(Qt::ControlModifier) << "group";
    }

    // When a shortcut matches, Qt first sends the focused widget a ShortcutOverride event. If the
    // widget accepts it, the shortcut stays silent and the key arrives as an ordinary press.
    void windowShortcutsNeverFireFromTheField()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, call);

        FieldFixture fixture;
        int fired = 0;
        // Key and modifiers are joined into one number, as in Ctrl+G. The default context is the
        // whole window, so the shortcut could fire with focus on either child.
        auto* shortcut = new QShortcut(QKeySequence(key | modifiers.toInt()), &fixture.host);
        QObject::connect(shortcut, &QShortcut::activated, [&fired] { ++fired; });
        QVERIFY(fixture.showActive());
        fixture.field().setFocus();
        fixture.search->setText(QStringLiteral("abc"));

        QTest::keyClick(&fixture.field(), Qt::Key(key), modifiers);
        QCOMPARE(fixture.calls, QStringList{call});
        QCOMPARE(fired, 0);
        QCOMPARE(fixture.host.keysSeen, QList<int>{});

        // The same key elsewhere in the window is the window's.
        fixture.other->setFocus();
        QTest::keyClick(fixture.other, Qt::Key(key), modifiers);
        // Proves that the shortcut works at all; without this the zero above could come from a
        // shortcut that never fires.
        QCOMPARE(fired, 1);
        QCOMPARE(fixture.calls, QStringList{call});
    }

    void typingWritesTheQueryBeforeEachReport()
    {
        FieldFixture fixture;
        QVERIFY(fixture.showActive());
        fixture.field().setFocus();
        QTest::keyClicks(&fixture.field(), QStringLiteral("abc"));
        QCOMPARE(fixture.calls,
                 (QStringList{QStringLiteral("write:a"), QStringLiteral("change:a"), QStringLiteral("write:ab"),
                              QStringLiteral("change:ab"), QStringLiteral("write:abc"), QStringLiteral("change:abc")}));
        // Had the report come before the write, this list would hold the previous queries: empty,
        // "a", "ab".
        QCOMPARE(fixture.queriesAtChange,
                 (QStringList{QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc")}));
        QCOMPARE(fixture.query, fixture.field().text());
    }

    void followsTheModelsQueryWithoutReporting()
    {
        FieldFixture fixture;
        QVERIFY(fixture.showActive());
        fixture.search->setText(QStringLiteral("report"));
        // A widget counts as visible only when its window is shown too, so the button is first
        // seen visible here. That gives the later hidden check its meaning.
        QVERIFY(fixture.search->clearButton()->isVisible());
        // The query reset elsewhere (the panel closed).
        fixture.search->setText(QString());
        QCOMPARE(fixture.field().text(), QString());
        QVERIFY(!fixture.search->clearButton()->isVisible());
        QCOMPARE(fixture.calls, QStringList{});
    }

    void clearButtonShowsForAnyText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");
        QTest::newRow("empty") << QString() << false;
        // Blank text is still text: the button's visibility depends on whether the field is empty,
        // not on its trimmed content.
        QTest::newRow("one space") << QStringLiteral(" ") << true;
        QTest::newRow("a word") << QStringLiteral("pdf") << true;
    }

    void clearButtonShowsForAnyText()
    {
        QFETCH(QString, text);
        QFETCH(bool, shown);
        FieldFixture fixture;
        QVERIFY(fixture.showActive());
        fixture.field().setFocus();
        QTest::keyClicks(&fixture.field(), text);
        QCOMPARE(fixture.search->clearButton()->isVisible(), shown);
    }

    void clearButtonWritesThenReportsEmpty()
    {
        FieldFixture fixture;
        QVERIFY(fixture.showActive());
        fixture.search->setText(QStringLiteral("old query"));
        QTest::mouseClick(fixture.search->clearButton(), Qt::LeftButton);
        QCOMPARE(fixture.calls, (QStringList{QStringLiteral("write:"), QStringLiteral("change:")}));
        // One entry holding an empty string, not an empty list: a single report was made, and the
        // query was already cleared by then.
        QCOMPARE(fixture.queriesAtChange, QStringList{QString()});
        QCOMPARE(fixture.field().text(), QString());
        QVERIFY(!fixture.search->clearButton()->isVisible());
    }

    // textStopsBeforeTheClearArea puts the area 32 pixels wide, ending 4 short of the right edge,
    // so it covers distances 5 to 36. Hence 10 and 35 hit it, while 2 and 300 miss. In an empty
    // field the same spot clears nothing.
    void pressInTheClearArea_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fromRight");
        QTest::addColumn<bool>("clears");
        QTest::newRow("text, 10 from the right") << QStringLiteral("hello") << 10 << true;
        QTest::newRow("text, 35 from the right") << QStringLiteral("hello") << 35 << true;
        QTest::newRow("text, right edge") << QStringLiteral("hello") << 2 << false;
        QTest::newRow("text, far left") << QStringLiteral("hello") << 300 << false;
        QTest::newRow("empty field") << QString() << 10 << false;
    }

    void pressInTheClearArea()
    {
        QFETCH(QString, text);
        QFETCH(int, fromRight);
        QFETCH(bool, clears);
        FieldFixture fixture;
        QVERIFY(fixture.showActive());
        fixture.search->setText(text);
        // Focus starts elsewhere so that the check after the click shows the press itself gave
        // focus to the field, even when it also cleared the text.
        fixture.other->setFocus();
        KeyboardSearchField& field = fixture.field();
        // Where a press clears, the pointer is the pointing hand; elsewhere the text cursor.
        const QPoint point(field.width() - fromRight, field.height() / 2);
        QTest::mouseMove(&field, point);
        QTRY_COMPARE(field.cursor().shape(), clears ? Qt::PointingHandCursor : Qt::IBeamCursor);
        QTest::mouseClick(&field, Qt::LeftButton, {}, point);
        QVERIFY(field.hasFocus());
        if (clears) {
            // The pointer hasn't moved, yet its shape must change back, because the area no longer
            // clears anything once the text is gone.
            QCOMPARE(field.cursor().shape(), Qt::IBeamCursor);
            QCOMPARE(field.text(), QString());
            QCOMPARE(fixture.calls, (QStringList{QStringLiteral("write:"), QStringLiteral("change:")}));
        } else {
            QCOMPARE(field.text(), text);
            QCOMPARE(fixture.calls, QStringList{});
        }
    }

    void textStopsBeforeTheClearArea()
    {
        FieldFixture fixture;
        QVERIFY(fixture.showActive());
        const QMargins margins = fixture.field().textMargins();
        QCOMPARE(margins.left(), 6);
        // The area begins 32 + 4 = 36 pixels from the right edge, so a margin of 40 keeps the text
        // 4 pixels clear of it.
        QCOMPARE(margins.right(), 40);
        const QRect area = fixture.field().clearArea();
        QCOMPARE(area.size(), QSize(32, 28));
        // QRect::right() is the last column inside the rectangle, so 1 is added to get the edge.
        QCOMPARE(area.right() + 1, fixture.field().width() - 4);
    }

    void firstFocusRequestAlwaysAsks()
    {
        FieldFixture fixture;
        QVERIFY(fixture.showActive());
        fixture.other->setFocus();
        fixture.search->setFocusRequest(0);
        QTRY_VERIFY(fixture.field().hasFocus());
        QVERIFY(!fixture.field().pendingFocusRequest());

        // The same value again asks for nothing.
        fixture.other->setFocus();
        fixture.search->setFocusRequest(0);
        QVERIFY(!fixture.field().pendingFocusRequest());
        // Longer than two retry pauses of 25 ms, so a stray attempt would have had time to take
        // the focus.
        QTest::qWait(60);
        QVERIFY(fixture.other->hasFocus());

        fixture.search->setFocusRequest(1);
        QTRY_VERIFY(fixture.field().hasFocus());
    }

    void alreadyFocusedFieldSucceedsAtOnce()
    {
        FieldFixture fixture;
        QVERIFY(fixture.showActive());
        fixture.field().setFocus();
        fixture.search->setFocusRequest(4);
        QTRY_VERIFY(!fixture.field().pendingFocusRequest());
        // A settled request leaves the count at zero; the late success in
        // blockedRequestGivesUpAfterEightAttempts ends the same way.
        QCOMPARE(fixture.field().focusAttemptCount(), 0);
        QVERIFY(fixture.field().hasFocus());
    }

    void blockedRequestGivesUpAfterEightAttempts_data()
    {
        QTest::addColumn<bool>("withSheet");
        QTest::newRow("another window active") << false;
        QTest::newRow("a sheet attached") << true;
    }

    void blockedRequestGivesUpAfterEightAttempts()
    {
        QFETCH(bool, withSheet);
        FieldFixture fixture;
        QVERIFY(fixture.showActive());
        fixture.other->setFocus();
        QWidget elsewhere;
        // Made after the fixture, so it is destroyed before the host that is its parent. Both
        // windows exist in each row, but only the one the row needs is shown.
        QDialog sheet(&fixture.host);
        if (withSheet) {
            sheet.setWindowModality(Qt::WindowModal);
            sheet.show();
            QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        } else {
            elsewhere.show();
            elsewhere.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        }

        // Started before the request, so the time measured can't be shorter than the retries took.
        // The lower bound works out at 7 * 25 - 15 = 160 ms.
        QElapsedTimer clock;
        clock.start();
        fixture.search->setFocusRequest(0);
        QTRY_COMPARE(fixture.field().focusAttemptCount(), fixture.field().focusRetryPolicy().maximumAttempts);
        // Seven pauses of 25 ms between the eight attempts (timers may fire a little early).
        QVERIFY(clock.elapsed() >= 7 * 25 - 15);
        // Giving up ends the attempts but not the request. The optional tells a pending request 0
        // from none at all.
        QCOMPARE(fixture.field().pendingFocusRequest(), std::optional<int>(0));

        // Lifting the block alone does not retry; only a new request does.
        sheet.close();
        elsewhere.close();
        fixture.host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&fixture.host));
        QTest::qWait(100);
        QCOMPARE(fixture.field().focusAttemptCount(), 8);
        QVERIFY(!fixture.field().hasFocus());

        // The number has to differ from the last one, since repeating 0 would ask for nothing.
        // Success then clears both the request and the count.
        fixture.search->setFocusRequest(1);
        QTRY_VERIFY(fixture.field().hasFocus());
        QVERIFY(!fixture.field().pendingFocusRequest());
        QCOMPARE(fixture.field().focusAttemptCount(), 0);
    }

    void newerRequestReplacesThePendingOne()
    {
        FieldFixture fixture;
        QVERIFY(fixture.showActive());
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        fixture.search->setFocusRequest(0);
        // At least one attempt must be counted first, otherwise the zero checked below wouldn't
        // show that the newer request restarts the count.
        QTRY_VERIFY_WITH_TIMEOUT(fixture.field().focusAttemptCount() > 0, 15000);
        fixture.search->setFocusRequest(1);
        QCOMPARE(fixture.field().pendingFocusRequest(), std::optional<int>(1));
        QCOMPARE(fixture.field().focusAttemptCount(), 0);
        QTRY_COMPARE(fixture.field().focusAttemptCount(), 8);
        // The old request's attempts ended: one cycle of eight, not more.
        QTest::qWait(100);
        QCOMPARE(fixture.field().focusAttemptCount(), 8);
    }

    // Nothing is compared at the end: the test passes if the wait goes by without a crash.
    void attemptAfterTheFieldIsGoneDoesNothing()
    {
        auto fixture = std::make_unique<FieldFixture>();
        QVERIFY(fixture->showActive());
        fixture->search->setFocusRequest(0);
        // The fixture is on the heap so that it can be destroyed in mid-test. No events are
        // processed between the request and this line, so a queued attempt would come due during
        // the wait that follows.
        fixture.reset();
        QTest::qWait(50);
    }

    void rendersWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("placeholder") << QString() << "search-field-empty";
        QTest::newRow("query") << QStringLiteral("invoice from last week") << "search-field-query";
    }

    void rendersWhole()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        FieldFixture fixture;
        QVERIFY(fixture.showActive());
        fixture.search->setText(text);
        QCOMPARE(fixture.search->height(), 30);
        QCOMPARE(fixture.field().placeholderText(), QStringLiteral("Search clips"));
        QToolButton* clear = fixture.search->clearButton();
        QCOMPARE(clear->toolTip(), QStringLiteral("Clear search"));
        QCOMPARE(clear->accessibleName(), QStringLiteral("Clear search"));
        QVERIFY(!clear->icon().isNull());
        // The button is hidden while the field is empty, so its place is checked only when there
        // is text.
        if (!text.isEmpty())
            QVERIFY(test::liesInside(*clear, *fixture.search));
        // Only a non-empty result is required; the picture isn't compared with a reference here.
        QVERIFY(!test::saveRendering(*fixture.search, name).isEmpty());
    }
};

// Supplies `main`, which creates the application object that widgets need and runs the slots. The
// class is declared in a source file, so its generated moc code has to be included below it.
QTEST_MAIN(TestKeyboardSearchField)
#include "TestKeyboardSearchField.moc"
