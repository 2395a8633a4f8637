/*
 * Checks the focus audit from two sides: whether it writes at all, and what its lines say. One
 * data-driven test turns an environment value into the audit's on/off flag, then counts the logged
 * events and the calls to the frontmost-application callback. The other keeps the audit on and
 * follows one panel from hidden to shown, active and raised. Its steps form one sequence, since
 * each text depends on the window state and callback answer left by the steps before.
 */
#include "support/TestSupport.h"

#include "diagnostics/LogSinks.h"
#include "shell/FocusAudit.h"

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace tovarine;
using namespace tovarine::test;

// QTest keeps column values as metatypes, so the optional has to be known as one for addColumn and
// QFETCH.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestFocusAudit final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void silentUnlessTheSwitchIsExactlyOne_data()
    {
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<bool>("writes");
        // An optional without a value leaves the variable out of the environment; the last row has
        // it present but without text.
        QTest::newRow("unset") << std::optional<QString>() << false;
        QTest::newRow("1") << std::optional(QStringLiteral("1")) << true;
        QTest::newRow("0") << std::optional(QStringLiteral("0")) << false;
        QTest::newRow("true") << std::optional(QStringLiteral("true")) << false;
        QTest::newRow(" 1") << std::optional(QStringLiteral(" 1")) << false;
        QTest::newRow("empty") << std::optional(QString()) << false;
    }

    void silentUnlessTheSwitchIsExactlyOne()
    {
        QFETCH(std::optional<QString>, value);
        QFETCH(bool, writes);
        LogEnvironment environment;
        if (value)
            environment.insert(FocusAuditSnapshotPolicy::environmentKey, *value);
        RecordingLog log;
        int frontmostAsked = 0;
        const ShellFocusAudit audit(FocusAuditSnapshotPolicy::isRichSnapshotEnabled(environment), log.logger(),
                                    [&frontmostAsked] {
                                        ++frontmostAsked;
                                        return std::optional(QStringLiteral("editor.desktop"));
                                    });
        QWidget window;
        audit.note(QStringLiteral("a note"));
        audit.appSnapshot(QStringLiteral("launch"));
        audit.windowEvent(QStringLiteral("show"), window);
        audit.windowList(QStringLiteral("list"));
        // Each of the four calls adds one event. Two of them also ask for the frontmost
        // application: the snapshot and the window event, whose texts carry frontmostBundle in
        // theTexts.
        QCOMPARE(log.events().size(), writes ? 4 : 0);
        // Off, nothing is even read.
        QCOMPARE(frontmostAsked, writes ? 2 : 0);
    }

    void theTexts()
    {
        RecordingLog log;
        std::optional<QString> frontmost = QStringLiteral("editor.desktop");
        // The callback captures the variable by reference, so resetting or assigning it later
        // changes what the next audit line reports.
        const ShellFocusAudit audit(true, log.logger(), [&frontmost] { return frontmost; });

        QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        panel.setWindowTitle(QStringLiteral("Studio panel of mine"));
        auto* field = new QLineEdit(&panel);
        (new QVBoxLayout(&panel))->addWidget(field);
        // Spaces in the title become underscores, which keeps the title one field in a
        // space-separated line.
        QCOMPARE(windowAuditDescription(panel),
                 QStringLiteral("{class=QWidget,title=Studio_panel_of_mine,visible=false,"
                                "key=false,main=false,level=0,canKey=true,canMain=false}"));

        // Nothing shown: no key window, no main window, no frontmost application.
        frontmost.reset();
        // The hidden panel still counts, hence windowCount=1 with no key window.
        audit.appSnapshot(QStringLiteral("launch"));
        QCOMPARE(log.events().constLast().message(),
                 QStringLiteral("focus-audit event=launch appActive=false activationPolicy=accessory "
                                "frontmostBundle=nil keyWindow=nil mainWindow=nil windowCount=1"));
        QCOMPARE(log.events().constLast().category(), AppLogCategory::General);
        QCOMPARE(log.events().constLast().operation(), QStringLiteral("unspecified"));
        QCOMPARE(log.events().constLast().level(), AppLogLevel::Debug);

        frontmost = QStringLiteral("editor.desktop");
        panel.show();
        panel.activateWindow();
        field->setFocus();
        // The panel becomes active some time after activateWindow() returns, and key=true and
        // appActive=true below depend on it.
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        // The flag goes on the QWindow, available now that the panel is shown; setting it through
        // the widget would hide the panel again. The expected level moves from 0 to 25 with it.
        panel.windowHandle()->setFlag(Qt::WindowStaysOnTopHint, true);
        const QString description = QStringLiteral("{class=QWidget,title=Studio_panel_of_mine,visible=true,key=true,"
                                                   "main=false,level=25,canKey=true,canMain=false}");
        QCOMPARE(windowAuditDescription(panel), description);

        audit.appSnapshot(QStringLiteral("shown"));
        QCOMPARE(log.events().constLast().message(),
                 QStringLiteral("focus-audit event=shown appActive=true activationPolicy=accessory "
                                "frontmostBundle=editor.desktop keyWindow=") +
                     description + QStringLiteral(" mainWindow=nil windowCount=1"));

        audit.windowEvent(QStringLiteral("show-begin"), panel);
        QCOMPARE(log.events().constLast().message(),
                 QStringLiteral("focus-audit event=show-begin window=") + description +
                     QStringLiteral(" frontmostBundle=editor.desktop firstResponder=QLineEdit"));
        // Nothing in this widget has the focus. It also stays alive for the window list below.
        QWidget other;
        audit.windowEvent(QStringLiteral("other"), other);
        QVERIFY(log.events().constLast().message().endsWith(QStringLiteral(" firstResponder=nil")));

        audit.windowList(QStringLiteral("listed"));
        const QString listed = log.events().constLast().message();
        QVERIFY(listed.startsWith(QStringLiteral("focus-audit event=listed windows=[{class=")));
        QVERIFY(listed.contains(description));
        // Two windows, panel and other, are joined by one bar.
        QCOMPARE(listed.count(QLatin1Char('|')), 1);
        QVERIFY(!listed.contains(QLatin1Char(' ') + QStringLiteral("panel")));

        audit.note(QStringLiteral("resignKey-hide-request"));
        // A note keeps its text unchanged and has its own operation and category, unlike the
        // snapshot's "unspecified" and General.
        QCOMPARE(log.events().constLast().operation(), QStringLiteral("app-focus-audit"));
        QCOMPARE(log.events().constLast().category(), AppLogCategory::FocusAudit);
        QCOMPARE(log.events().constLast().message(), QStringLiteral("resignKey-hide-request"));
    }
};

QTEST_MAIN(TestFocusAudit)
#include "TestFocusAudit.moc"
