/*
 * Checks how a process's identity and its permission states are worked out, turned into text and
 * joined in one diagnostic snapshot. Two fakes with fixed answers feed the reporter, so its
 * snapshots can be compared whole, and launch kinds are tested from paths alone. Only the last
 * test asks the real provider, about the test process itself.
 */
#include "platform/MacAppRuntimeIdentity.h"

#include <QCoreApplication>
#include <QTest>

using namespace tovarine;

namespace {

using Kind = MacPermissionKind;
using Status = MacPermissionGrantStatus;

// The values follow the struct's field order, in which the signing text comes before the launch
// kind; the summary prints those two the other way round.
MacAppRuntimeIdentity sampleIdentity()
{
    return {QStringLiteral("com.hollbeck.tovarine"),      QStringLiteral("/opt/tovarine"),
            QStringLiteral("/opt/tovarine/Tovarine"),     4242,
            QStringLiteral("unavailable(selfStatus=-1)"), MacAppLaunchKind::Other};
}

class FixedIdentity final : public MacAppRuntimeIdentityProviding {
public:
    MacAppRuntimeIdentity currentIdentity() const override { return sampleIdentity(); }
};

// The two kinds get different statuses, so a mix-up between them would show in a comparison.
class FixedChecker final : public MacPermissionChecking {
public:
    MacPermissionsSnapshot currentPermissions() const override
    {
        return {{{Kind::Accessibility, Status::Enabled}, {Kind::InputMonitoring, Status::NotEnabled}}};
    }
    MacPermissionGrantStatus status(MacPermissionKind kind) const override
    {
        // Looked up in the same list that currentPermissions returns, so the two methods cannot
        // disagree.
        return currentPermissions().state(kind).status;
    }
};

} // namespace

class TestMacAppRuntimeIdentity final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void launchKind_data()
    {
        QTest::addColumn<QString>("bundlePath");
        QTest::addColumn<QString>("executablePath");
        QTest::addColumn<MacAppLaunchKind>("expected");

        // Qt Test turns the plain literals into QString cells, which match the column types.
        QTest::newRow("bundle ending in .app")
            << "/Applications/Tovarine.app"
            << "/Applications/Tovarine.app/Contents/MacOS/Tovarine" << MacAppLaunchKind::AppBundle;
        // This folder does not itself end in .app; it counts as a bundle because .app/Contents is
        // part of its path.
        QTest::newRow("nested in .app/Contents")
            << "/Applications/Tovarine.app/Contents/Helpers"
            << "/Applications/Tovarine.app/Contents/Helpers/Helper" << MacAppLaunchKind::AppBundle;
        QTest::newRow("debug build folder")
            << "/src/tovarine/.build/debug"
            << "/src/tovarine/.build/debug/Tovarine" << MacAppLaunchKind::PackageBuildExecutable;
        QTest::newRow("release build folder")
            << "/src/tovarine/.build/release"
            << "/src/tovarine/.build/release/Tovarine" << MacAppLaunchKind::PackageBuildExecutable;
        // Letter case matters: .Build/Debug gives Other, where .build/debug gives
        // PackageBuildExecutable.
        QTest::newRow("other capitals") << "/src/tovarine/.Build/Debug"
                                        << "/src/tovarine/.Build/Debug/Tovarine" << MacAppLaunchKind::Other;
        QTest::newRow("installed program") << "/usr/bin"
                                           << "/usr/bin/tovarine" << MacAppLaunchKind::Other;
    }

    void launchKind()
    {
        QFETCH(QString, bundlePath);
        QFETCH(QString, executablePath);
        QFETCH(MacAppLaunchKind, expected);
        QCOMPARE(MacAppRuntimeIdentityProvider::launchKind(bundlePath, executablePath), expected);
        // Runs for each row, and the rows cover the three kinds used here, so each one survives
        // the trip to text and back.
        QCOMPARE(macAppLaunchKindFromRawValue(rawValue(expected)), expected);
    }

    void launchKindTexts()
    {
        QCOMPARE(rawValue(MacAppLaunchKind::PackageBuildExecutable), QStringLiteral("packageBuildExecutable"));
        QCOMPARE(label(MacAppLaunchKind::PackageBuildExecutable), QStringLiteral("Package Build Executable"));
        QCOMPARE(label(MacAppLaunchKind::AppBundle), QStringLiteral("App Bundle"));
        // Parsing wants the exact raw text, so a capital first letter gives no value.
        QCOMPARE(macAppLaunchKindFromRawValue(u"AppBundle"), std::nullopt);
    }

    void summaryLines()
    {
        // With an empty permission list the summary is just the six identity lines.
        MacPermissionDiagnosticSnapshot snapshot{sampleIdentity(), {}};
        const QList<QString> identityLines{"bundleIdentifier=com.hollbeck.tovarine",
                                           "bundlePath=/opt/tovarine",
                                           "executablePath=/opt/tovarine/Tovarine",
                                           "processIdentifier=4242",
                                           "launchKind=other",
                                           "codeSigning=unavailable(selfStatus=-1)"};
        QCOMPARE(snapshot.privacySafeSummaryLines(), identityLines);

        // Each permission adds one line after the identity lines, in list order, so accessibility
        // comes first here.
        snapshot.permissions = FixedChecker().currentPermissions();
        QCOMPARE(snapshot.privacySafeSummaryLines(),
                 identityLines + QList<QString>({"permission=accessibility status=enabled",
                                                 "permission=inputMonitoring status=notEnabled"}));

        // A missing identifier keeps its line and reads "unknown", so the lines after it do not
        // move.
        snapshot.identity.bundleIdentifier.reset();
        QCOMPARE(snapshot.privacySafeSummaryLines().first(), QStringLiteral("bundleIdentifier=unknown"));
    }

    void reporterJoinsIdentityAndPermissions()
    {
        const FixedIdentity identity;
        const FixedChecker checker;
        const MacPermissionDiagnosticReporter reporter(identity, checker);
        const MacPermissionDiagnosticSnapshot first = reporter.snapshot();
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(first, (MacPermissionDiagnosticSnapshot{sampleIdentity(), checker.currentPermissions()}));
        // A second snapshot of unchanged sources is equal, so nothing in it, such as a time, may
        // vary from call to call.
        QCOMPARE(reporter.snapshot(), first);
    }

    void describesThisProcess()
    {
        const MacAppRuntimeIdentity identity = MacAppRuntimeIdentityProvider().currentIdentity();
        QCOMPARE(identity.processIdentifier, QCoreApplication::applicationPid());
        QCOMPARE(identity.executablePath, QCoreApplication::applicationFilePath());
        // The bundle path is simply the folder that holds the executable.
        QCOMPARE(identity.bundlePath, QCoreApplication::applicationDirPath());
        QCOMPARE(identity.bundleIdentifier, QStringLiteral("com.hollbeck.tovarine"));
        QCOMPARE(identity.codeSigningSummary, QStringLiteral("unavailable(selfStatus=-1)"));
        // Holds as long as the test program is not run from an .app bundle or a .build/debug or
        // .build/release folder.
        QCOMPARE(identity.launchKind, MacAppLaunchKind::Other);
    }
};

// No display is needed, but the application object is, as Qt works out the executable's path from
// it.
QTEST_GUILESS_MAIN(TestMacAppRuntimeIdentity)
#include "TestMacAppRuntimeIdentity.moc"
