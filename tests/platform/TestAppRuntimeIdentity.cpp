/*
 * Checks how a running program is described for diagnostics: the kind of launch worked out from
 * two paths, the texts for those kinds, the summary lines of a snapshot, and the reporter that
 * joins an identity with the permissions. Fixed providers give known answers for the reporter and
 * the summary, so whole snapshots can be compared. The last test asks the real provider about the
 * test program itself.
 */
#include "platform/AppRuntimeIdentity.h"

#include <QCoreApplication>
#include <QTest>

using namespace tovarine;

namespace {

using Kind = PermissionKind;
using Status = PermissionGrantStatus;

// Used both by FixedIdentity and as the expected value, so the two can't drift apart.
AppRuntimeIdentity sampleIdentity()
{
    return {QStringLiteral("com.hollbeck.tovarine"),      QStringLiteral("/opt/tovarine"),
            QStringLiteral("/opt/tovarine/Tovarine"),     4242,
            QStringLiteral("unavailable(selfStatus=-1)"), AppLaunchKind::Other};
}

class FixedIdentity final : public AppRuntimeIdentityProviding {
public:
    AppRuntimeIdentity currentIdentity() const override { return sampleIdentity(); }
};

class FixedChecker final : public PermissionChecking {
public:
    PermissionsSnapshot currentPermissions() const override
    {
        // One permission is on and the other off, so that both status texts appear in the summary
        // lines.
        return {{{Kind::Accessibility, Status::Enabled}, {Kind::InputMonitoring, Status::NotEnabled}}};
    }
    // Looked up in currentPermissions, which keeps the two ways of asking in agreement.
    PermissionGrantStatus status(PermissionKind kind) const override { return currentPermissions().state(kind).status; }
};

} // namespace

class TestAppRuntimeIdentity final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void launchKind_data()
    {
        QTest::addColumn<QString>("bundlePath");
        QTest::addColumn<QString>("executablePath");
        QTest::addColumn<AppLaunchKind>("expected");

        QTest::newRow("bundle ending in .app")
            << "/Applications/Tovarine.app"
            << "/Applications/Tovarine.app/Contents/MacOS/Tovarine" << AppLaunchKind::AppBundle;
        // The bundle path here does not end in .app; lying below .app/Contents is enough.
        QTest::newRow("nested in .app/Contents")
            << "/Applications/Tovarine.app/Contents/Helpers"
            << "/Applications/Tovarine.app/Contents/Helpers/Helper" << AppLaunchKind::AppBundle;
        QTest::newRow("debug build folder")
            << "/src/tovarine/.build/debug"
            << "/src/tovarine/.build/debug/Tovarine" << AppLaunchKind::PackageBuildExecutable;
        QTest::newRow("release build folder")
            << "/src/tovarine/.build/release"
            << "/src/tovarine/.build/release/Tovarine" << AppLaunchKind::PackageBuildExecutable;
        // The build folder is matched with its exact capitals, so ".Build/Debug" counts as an
        // ordinary folder.
        QTest::newRow("other capitals") << "/src/tovarine/.Build/Debug"
                                        << "/src/tovarine/.Build/Debug/Tovarine" << AppLaunchKind::Other;
        QTest::newRow("installed program") << "/usr/bin"
                                           << "/usr/bin/tovarine" << AppLaunchKind::Other;
    }

    void launchKind()
    {
        QFETCH(QString, bundlePath);
        QFETCH(QString, executablePath);
        QFETCH(AppLaunchKind, expected);
        QCOMPARE(AppRuntimeIdentityProvider::launchKind(bundlePath, executablePath), expected);
        // Each kind must come back from its own raw value, as a stored value has to be readable
        // again.
        QCOMPARE(appLaunchKindFromRawValue(rawValue(expected)), expected);
    }

    void launchKindTexts()
    {
        QCOMPARE(rawValue(AppLaunchKind::PackageBuildExecutable), QStringLiteral("packageBuildExecutable"));
        QCOMPARE(label(AppLaunchKind::PackageBuildExecutable), QStringLiteral("Package Build Executable"));
        QCOMPARE(label(AppLaunchKind::AppBundle), QStringLiteral("App Bundle"));
        // The enumerator's spelling is not a raw value: the text is matched exactly and nothing
        // near it is accepted.
        QCOMPARE(appLaunchKindFromRawValue(u"AppBundle"), std::nullopt);
    }

    void summaryLines()
    {
        // With no permissions the summary has the six identity lines alone; permission lines are
        // added after them, one for each state.
        PermissionDiagnosticSnapshot snapshot{sampleIdentity(), {}};
        const QList<QString> identityLines{"bundleIdentifier=com.hollbeck.tovarine",
                                           "bundlePath=/opt/tovarine",
                                           "executablePath=/opt/tovarine/Tovarine",
                                           "processIdentifier=4242",
                                           "launchKind=other",
                                           "codeSigning=unavailable(selfStatus=-1)"};
        QCOMPARE(snapshot.privacySafeSummaryLines(), identityLines);

        snapshot.permissions = FixedChecker().currentPermissions();
        QCOMPARE(snapshot.privacySafeSummaryLines(),
                 identityLines + QList<QString>({"permission=accessibility status=enabled",
                                                 "permission=inputMonitoring status=notEnabled"}));

        // A missing identifier keeps its line and reads "unknown", so the lines after it stay in
        // place.
        snapshot.identity.bundleIdentifier.reset();
        QCOMPARE(snapshot.privacySafeSummaryLines().first(), QStringLiteral("bundleIdentifier=unknown"));
    }

    void reporterJoinsIdentityAndPermissions()
    {
        const FixedIdentity identity;
        const FixedChecker checker;
        const PermissionDiagnosticReporter reporter(identity, checker);
        const PermissionDiagnosticSnapshot first = reporter.snapshot();
        QCOMPARE(first, (PermissionDiagnosticSnapshot{sampleIdentity(), checker.currentPermissions()}));
        // Both sources give fixed answers, so a second snapshot that differed would mean the
        // reporter itself keeps some state.
        QCOMPARE(reporter.snapshot(), first);
    }

    void describesThisProcess()
    {
        const AppRuntimeIdentity identity = AppRuntimeIdentityProvider().currentIdentity();
        QCOMPARE(identity.processIdentifier, QCoreApplication::applicationPid());
        QCOMPARE(identity.executablePath, QCoreApplication::applicationFilePath());
        // For a plain executable the bundle path is the folder that holds it.
        QCOMPARE(identity.bundlePath, QCoreApplication::applicationDirPath());
        QCOMPARE(identity.bundleIdentifier, QStringLiteral("com.hollbeck.tovarine"));
        QCOMPARE(identity.codeSigningSummary, QStringLiteral("unavailable(selfStatus=-1)"));
        // True as long as the test program is not run from a folder that launchKind recognizes,
        // such as one ending in .build/debug.
        QCOMPARE(identity.launchKind, AppLaunchKind::Other);
    }
};

QTEST_GUILESS_MAIN(TestAppRuntimeIdentity)
#include "TestAppRuntimeIdentity.moc"
