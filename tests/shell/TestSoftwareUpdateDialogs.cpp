/*
 * Drives the update dialogs through UpdateFeedUserDriver, without a network or a real updater. A
 * Driver records the callbacks the dialogs answer with, so a case shows a dialog, acts on it as a
 * user would and then looks at the choices, acknowledgements and cancels. Two rules run through
 * the cases: a question or an alert answers once however it is closed, and a download dismissed by
 * the driver reports no cancel. renderings() also looks at the text, which must be whole and keep
 * the shell command on one line.
 */
#include "support/WidgetTesting.h"

#include "shell/SoftwareUpdateDialogs.h"
#include "shell/SoftwareUpdateModalPresentationCoordinator.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>

#include <algorithm>

using namespace tovarine;
using namespace tovarine::test;
using Choice = hostkit::UpdateUserDriver::UpdateChoice;

namespace {

// The progress text is built from the archive's length: 5 * 1024 * 1024 bytes reads as 5.00 MiB.
// Without release notes the URL stays empty.
hostkit::UpdateItem item(bool releaseNotes = true)
{
    hostkit::UpdateItem update;
    update.version = QStringLiteral("57");
    update.displayVersion = QStringLiteral("0.3.0");
    if (releaseNotes)
        update.releaseNotesURL = QUrl(QStringLiteral("https://example.com/notes/0.3.0"));
    update.archiveLength = 5 * 1024 * 1024;
    return update;
}

// QVERIFY2 returns from this function only: a failure is recorded, but the calling case runs on.
// Hidden widgets are passed over, as the user does not see them.
void checkNothingClipped(QWidget& window)
{
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty())
            QVERIFY2(showsWholeText(*label), qPrintable(label->text()));
    }
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->isVisible()) {
            QVERIFY2(showsWholeLabel(*button), qPrintable(button->text()));
            QVERIFY2(liesInside(*button, window), qPrintable(button->text()));
        }
    }
}

QPushButton* buttonNamed(QWidget& window, const QString& text)
{
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        // The ampersand marks the keyboard mnemonic in a button's text and is not shown, so
        // "&Later" has to match "Later". No match gives null, which releaseNotesOpenInTheBrowser()
        // takes as proof that the button is absent.
        if (button->text().remove(QLatin1Char('&')) == text)
            return button;
    }
    return nullptr;
}

// The callbacks capture this, so a Driver must stay where it was built for as long as its dialogs
// can answer. Choices are appended, so a second answer shows up as a second entry.
struct Driver {
    QList<QUrl> opened;
    UpdateFeedUserDriver driver{QStringLiteral("0.2.0"), [this](const QUrl& url) { opened << url; }};
    QList<Choice> choices;
    int acknowledgements = 0;
    int cancels = 0;

    void showUpdate(const hostkit::UpdateItem& update = item())
    {
        driver.showUpdateFound(update, {true}, [this](Choice choice) { choices << choice; });
    }
    std::function<void()> acknowledge()
    {
        return [this] { ++acknowledgements; };
    }
    // Valid only while the driver has a dialog up.
    QWidget& window() const
    {
        QWidget* window = driver.currentWindow();
        Q_ASSERT(window);
        return *window;
    }
};

/// The label's text as it reads: no-break spaces as spaces, without word joiners.
QString readText(const QLabel& label)
{
    QString text = label.text();
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    text.remove(QChar(0x2060));
    return text;
}

/// Whether `command` (as it reads) stays on one line when `label`'s text wraps at any
/// width from the command's own width up to the label's.
bool keepsOnOneLine(const QLabel& label, const QString& command)
{
    const QString text = label.text();
    // A no-break space is replaced one for one and shifts nothing; a removed joiner shifts each
    // position after it, so an index in shown is not yet one in text.
    const QString shown = readText(label);
    const qsizetype start = shown.indexOf(command);
    if (start < 0)
        return false;
    // Positions in the text as drawn: count the joiners before and inside the command.
    const auto drawnPosition = [&text](qsizetype readPosition) {
        // In "scripts/run.sh" with a joiner after the slash, the r of run is character 8 as read
        // and 9 as drawn: the joiner at 8 is skipped without raising read.
        qsizetype read = 0;
        for (qsizetype drawn = 0; drawn < text.size(); ++drawn) {
            if (text[drawn] == QChar(0x2060))
                continue;
            if (read++ == readPosition)
                return drawn;
        }
        return text.size();
    };
    const qsizetype first = drawnPosition(start);
    const qsizetype last = drawnPosition(start + command.size() - 1);
    // Below the command's own width even a rightly joined text has to break or overflow, so the
    // widths tried start there, plus two pixels.
    const int narrowest = QFontMetrics(label.font()).horizontalAdvance(command) + 2;
    // std::max makes sure one width is tried even when the label is narrower than the command.
    for (int width = narrowest; width <= std::max(narrowest, label.contentsRect().width()); width += 3) {
        QTextLayout layout(text, label.font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(width);
        layout.endLayout();
        // Lines hold consecutive text, so if the first and last characters share a line the whole
        // command does.
        if (layout.lineForTextPosition(int(first)).lineNumber() != layout.lineForTextPosition(int(last)).lineNumber())
            return false;
    }
    return true;
}

} // namespace

class TestSoftwareUpdateDialogs final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void renderings_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expectedText");
        QTest::newRow("update found") << "update-found"
                                      << "Tovarine 0.3.0 is available. You have 0.2.0.";
        QTest::newRow("update found, no notes") << "update-found-no-notes"
                                                << "Tovarine 0.3.0 is available.";
        QTest::newRow("progress") << "progress"
                                  << "2.00 MiB of 5.00 MiB";
        QTest::newRow("downloaded") << "downloaded"
                                    << "Tovarine 0.3.0 was downloaded and verified. Quit Tovarine, unpack the "
                                       "archive and run bash scripts/run.sh in it. Your clips and settings are kept.";
        QTest::newRow("up to date") << "up-to-date"
                                    << "Tovarine 0.2.0 is the newest version available.";
        QTest::newRow("error") << "error"
                               << "The update feed's signature is not valid.";
    }

    void renderings()
    {
        QFETCH(QString, name);
        QFETCH(QString, expectedText);
        Driver d;
        if (name == QLatin1String("update-found")) {
            d.showUpdate();
        } else if (name == QLatin1String("update-found-no-notes")) {
            d.showUpdate(item(false));
        } else if (name == QLatin1String("progress")) {
            // Progress updates the dialog that showDownloadStarted() opened, so the start has to
            // come first.
            d.driver.showDownloadStarted(item(), [] {});
            d.driver.showDownloadProgress(2 * 1024 * 1024, item().archiveLength);
        } else if (name == QLatin1String("downloaded")) {
            d.driver.showDownloadedAndVerified(item(), QStringLiteral("/tmp/x"), d.acknowledge());
        } else if (name == QLatin1String("up-to-date")) {
            d.driver.showUpdateNotFound(d.acknowledge());
        } else {
            d.driver.showUpdaterError(
                hostkit::UpdaterError::updater(hostkit::UpdaterErrorCode::FeedSignatureInvalid,
                                               QStringLiteral("The update feed's signature is not valid.")),
                d.acknowledge());
        }
        QWidget& window = d.window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!saveRendering(window, QStringLiteral("update-") + name).isEmpty());

        QStringList texts;
        for (QLabel* label : window.findChildren<QLabel*>())
            texts << readText(*label);
        QVERIFY2(texts.join(QLatin1Char('\n')).contains(expectedText), qPrintable(texts.join(QLatin1Char('|'))));
        checkNothingClipped(window);
        if (name == QLatin1String("downloaded")) {
            // This is the name Qt itself gives to the label with a message box's informative text.
            const auto* informative = window.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
            QVERIFY(informative);
            QVERIFY(keepsOnOneLine(*informative, QStringLiteral("bash scripts/run.sh")));
        }
        // The alerts are plain message boxes and do not count as update windows; the driver's own
        // dialogs do.
        if (qobject_cast<QMessageBox*>(&window))
            QVERIFY(!isSoftwareUpdateWindow(window));
        else
            QVERIFY(isSoftwareUpdateWindow(window));
        // Showing a dialog is no answer: no callback may run before the user acts.
        QCOMPARE(d.choices.size() + d.acknowledgements, 0);
    }

    void updateFoundAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<Choice>("choice");
        // The first column is either a button's label or, in lower case, a way of closing that has
        // no button.
        QTest::newRow("Download") << "Download" << Choice::Download;
        QTest::newRow("Later") << "Later" << Choice::Later;
        QTest::newRow("closed by its window") << "close" << Choice::Later;
        QTest::newRow("Escape") << "escape" << Choice::Later;
    }

    void updateFoundAnswers()
    {
        QFETCH(QString, how);
        QFETCH(Choice, choice);
        Driver d;
        d.showUpdate();
        // Becomes null when the widget is destroyed, which is how the case sees that the dialog is
        // gone and not just hidden.
        QPointer<QWidget> window = &d.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        if (how == QLatin1String("close"))
            window->close();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(window, Qt::Key_Escape);
        else
            buttonNamed(*window, how)->click();
        QCOMPARE(d.choices, QList<Choice>{choice});
        // The answer has arrived by the time the click or key returns, but the dialog may be
        // deleted later, from the event loop.
        QTRY_VERIFY(!window);
        // The cycle's end afterwards answers nothing more.
        d.driver.dismissUpdateSession();
        QCOMPARE(d.choices.size(), 1);
    }

    void releaseNotesOpenInTheBrowser()
    {
        Driver d;
        d.showUpdate();
        buttonNamed(d.window(), QStringLiteral("Release Notes"))->click();
        QCOMPARE(d.opened, QList<QUrl>{item().releaseNotesURL});
        QVERIFY(d.choices.isEmpty());
        QVERIFY(d.driver.currentWindow());

        Driver withoutNotes;
        withoutNotes.showUpdate(item(false));
        QVERIFY(!buttonNamed(withoutNotes.window(), QStringLiteral("Release Notes")));
    }

    void progressCancels_data()
    {
        QTest::addColumn<bool>("byWindow");
        QTest::newRow("Cancel") << false;
        QTest::newRow("closed by its window") << true;
    }

    void progressCancels()
    {
        QFETCH(bool, byWindow);
        Driver d;
        d.driver.showDownloadStarted(item(), [&d] { ++d.cancels; });
        d.driver.showDownloadProgress(item().archiveLength / 4, item().archiveLength);
        auto* progress = qobject_cast<UpdaterProgressDialog*>(&d.window());
        QVERIFY(progress);
        // The bar counts in thousandths: a quarter of 5242880 bytes is 1310720, which gives 250.
        QCOMPARE(progress->progressBar().value(), 250);
        if (byWindow)
            progress->close();
        else
            progress->cancelButton().click();
        QCOMPARE(d.cancels, 1);
    }

    void alertsAcknowledgeOnce()
    {
        Driver d;
        d.driver.showUpdateNotFound(d.acknowledge());
        auto* box = qobject_cast<QMessageBox*>(&d.window());
        QVERIFY(box);
        box->close();
        QCOMPARE(d.acknowledgements, 1);

        // The same driver shows a second alert after the first; Return presses its default button
        // and must raise the count by one more.
        d.driver.showDownloadedAndVerified(item(), QStringLiteral("/tmp/x"), d.acknowledge());
        QTest::keyClick(&d.window(), Qt::Key_Return);
        QCOMPARE(d.acknowledgements, 2);
    }

    void dismissClosesSilently()
    {
        Driver d;
        d.driver.showDownloadStarted(item(), [&d] { ++d.cancels; });
        QPointer<QWidget> window = &d.window();
        // The driver forgets the window at once and the widget is destroyed a little later; since
        // the user cancelled nothing, the callback stays silent.
        d.driver.dismissUpdateSession();
        QVERIFY(!d.driver.currentWindow());
        QTRY_VERIFY(!window);
        QCOMPARE(d.cancels, 0);
        // Progress after the end has nowhere to go.
        d.driver.showDownloadProgress(1, 2);
        d.driver.showUpdateInFocus();
    }
};

QTEST_MAIN(TestSoftwareUpdateDialogs)
#include "TestSoftwareUpdateDialogs.moc"
