// The production permission queries, run in a child process per display so that
// each row gets its own Qt platform and X connection.
#include "platform/PermissionChecker.h"
#include "platform/PermissionSettingsHandoff.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QTextStream>

using namespace tovarine;

namespace {

// This one binary plays both roles. productionQueries() sets the variable for the process it
// starts, and main() then calls runProbe() instead of the tests. Without it the child would run
// the tests again and start children of its own.
constexpr char kProbeVariable[] = "TOVARINE_PERMISSION_PROBE";

QString flag(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

/// What the child prints: every production query, checks and requests alike.
int runProbe(int argc, char** argv)
{
    // Qt picks its platform here, from the QT_QPA_PLATFORM and DISPLAY the parent put in the
    // environment, so it has to exist before the queries run.
    QGuiApplication app(argc, argv);
    using Checker = SystemPermissionChecker;
    const Checker checker(&Checker::isAccessibilityTrusted, &Checker::accessibilityFallbackStatus,
                          &Checker::pasteAutomationStatus, &Checker::inputMonitoringStatus);
    const PermissionsSnapshot current = checker.currentPermissions();
    // The parent compares this line as a whole with expectedLine(), so labels, order and spacing
    // must change in both places, and nothing else may be printed to stdout. The snapshot was
    // taken before the request calls, so its two states cannot reflect what those calls do.
    QTextStream(stdout) << "accessibility=" << rawValue(current.state(PermissionKind::Accessibility).status)
                        << " inputMonitoring=" << rawValue(current.state(PermissionKind::InputMonitoring).status)
                        << " trusted=" << flag(Checker::isAccessibilityTrusted(true))
                        << " fallback=" << rawValue(Checker::accessibilityFallbackStatus())
                        << " requestPaste=" << flag(Checker::requestPasteAutomationAccess())
                        << " requestInput=" << flag(Checker::requestInputMonitoringAccess()) << " openerRequests="
                        << flag(SystemPermissionSettingsOpener::requestAccess(PermissionKind::Accessibility))
                        << flag(SystemPermissionSettingsOpener::requestAccess(PermissionKind::InputMonitoring))
                        << Qt::endl;
    return 0;
}

QString expectedLine(bool present)
{
    const QString status = present ? QStringLiteral("enabled") : QStringLiteral("notEnabled");
    const QString yes = flag(present);
    // Both arguments go in at once and fill every repeated marker: for present, %1 becomes
    // "enabled" and the closing %2%2 becomes "yesyes". The fallback is "unknown" in either case.
    return QStringLiteral("accessibility=%1 inputMonitoring=%1 trusted=%2 fallback=unknown requestPaste=%2 "
                          "requestInput=%2 openerRequests=%2%2")
        .arg(status, yes);
}

} // namespace

class TestX11PermissionQueries final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void productionQueries_data()
    {
        const QString display = qEnvironmentVariable("DISPLAY");
        const QString withoutXTest = qEnvironmentVariable("TOVARINE_TEST_DISPLAY_NO_XTEST");
        // An empty name must fail here, because productionQueries() takes it to mean that DISPLAY
        // is to be removed, which is the case of the last row.
        QVERIFY2(!display.isEmpty(), "run under scripts/run-tests.sh: no DISPLAY");
        QVERIFY2(!withoutXTest.isEmpty(), "run under scripts/run-tests.sh: no TOVARINE_TEST_DISPLAY_NO_XTEST");

        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("present");
        QTest::newRow("test display") << display << "xcb" << true;
        QTest::newRow("display started with -extension XTEST") << withoutXTest << "xcb" << false;
        // The display is the one that gives "enabled" under xcb, so this row shows that a
        // reachable DISPLAY is not enough when Qt itself runs on another platform.
        QTest::newRow("Qt not on xcb") << display << "offscreen" << false;
        QTest::newRow("no display") << QString() << "offscreen" << false;
    }

    void productionQueries()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, platform);
        QFETCH(bool, present);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kProbeVariable), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        if (displayName.isEmpty())
            environment.remove(QStringLiteral("DISPLAY"));
        else
            environment.insert(QStringLiteral("DISPLAY"), displayName);

        QProcess probe;
        // Only stdout is compared, so Qt's warnings go straight to the test's own stderr, where
        // they help explain a failure.
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.setProcessEnvironment(environment);
        probe.start(QCoreApplication::applicationFilePath(), {});
        // False covers a child that never started as well as one still running after 60 seconds.
        QVERIFY(probe.waitForFinished(60000));
        QCOMPARE(probe.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), expectedLine(present));
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(kProbeVariable))
        return runProbe(argc, argv);
    // The parent only needs applicationFilePath() and child processes, so it gets by without a GUI
    // application or a display.
    QCoreApplication app(argc, argv);
    TestX11PermissionQueries test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestX11PermissionQueries.moc"
