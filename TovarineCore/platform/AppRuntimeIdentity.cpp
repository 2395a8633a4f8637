/*
 * Describes the running process as plain values and renders them, with the permission states, as
 * text lines. The identity takes its paths from the bundle facts, then from the command line, then
 * from the placeholder "unknown", and derives the launch kind from whichever paths it got. The
 * reporter joins an identity and a permissions snapshot into one value, which can then be turned
 * into lines without asking either source again.
 */
#include "platform/AppRuntimeIdentity.h"

#include "foundation/RawValue.h"
#include "identity/AppBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tovarine {

namespace {

// One table serves both directions, so a kind's text and its parsing cannot drift apart. A new
// kind needs a row here and a case in `label`.
const RawValueEntry<AppLaunchKind> kLaunchKinds[] = {
    {AppLaunchKind::AppBundle, "appBundle"},
    {AppLaunchKind::PackageBuildExecutable, "packageBuildExecutable"},
    {AppLaunchKind::Other, "other"},
};

/// The first element of this process's command line, read without an application object.
QString firstArgument()
{
    QFile commandLine(QStringLiteral("/proc/self/cmdline"));
    if (!commandLine.open(QIODevice::ReadOnly))
        return {};
    // Arguments are separated by NUL bytes, so the text before the first one is the program:
    // "/opt/x", NUL, "-v", NUL has its first NUL at index 6, which gives "/opt/x".
    const QByteArray bytes = commandLine.read(4096);
    return QFile::decodeName(bytes.left(bytes.indexOf('\0')));
}

QString standardized(const QString& path)
{
    // A relative path is resolved against the current working directory, then "." and ".." are
    // removed by text alone, without following symbolic links: "bin/../x" in "/opt" becomes
    // "/opt/x".
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString rawValue(AppLaunchKind kind)
{
    return rawValueIn(kLaunchKinds, kind);
}

std::optional<AppLaunchKind> appLaunchKindFromRawValue(QStringView text)
{
    return fromRawValueIn(kLaunchKinds, text);
}

QString label(AppLaunchKind kind)
{
    switch (kind) {
    case AppLaunchKind::AppBundle:
        return QStringLiteral("App Bundle");
    case AppLaunchKind::PackageBuildExecutable:
        return QStringLiteral("Package Build Executable");
    case AppLaunchKind::Other:
        return QStringLiteral("Other");
    }
    return {};
}

AppRuntimeIdentity AppRuntimeIdentityProvider::currentIdentity() const
{
    const AppBundle bundle = AppBundle::main();
    AppRuntimeIdentity identity;
    identity.bundleIdentifier = bundle.identifier;
    if (bundle.executablePath) {
        identity.executablePath = standardized(*bundle.executablePath);
        identity.bundlePath = standardized(bundle.bundlePath.value_or(QFileInfo(*bundle.executablePath).path()));
    } else if (const QString argument = firstArgument(); !argument.isEmpty()) {
        // The folder is taken from the path already made absolute, so a bare relative argument
        // still yields a full folder.
        identity.executablePath = standardized(argument);
        identity.bundlePath = QFileInfo(identity.executablePath).path();
    } else {
        identity.executablePath = QStringLiteral("unknown");
        identity.bundlePath = QStringLiteral("unknown");
    }
    identity.processIdentifier = static_cast<qint32>(QCoreApplication::applicationPid());
    identity.codeSigningSummary = QString::fromLatin1(kCodeSigningUnavailable);
    // Comes after both paths are set, because the kind is read from them; two "unknown" paths give
    // `Other`.
    identity.launchKind = launchKind(identity.bundlePath, identity.executablePath);
    return identity;
}

AppLaunchKind AppRuntimeIdentityProvider::launchKind(const QString& bundlePath, const QString& executablePath)
{
    // Tested before the build folders, so a bundle "/w/.build/debug/T.app" counts as `AppBundle`
    // even though its executable's path also holds "/.build/debug/".
    if (bundlePath.endsWith(QLatin1String(".app")) || bundlePath.contains(QLatin1String(".app/Contents")))
        return AppLaunchKind::AppBundle;
    if (executablePath.contains(QLatin1String("/.build/debug/")) ||
        executablePath.contains(QLatin1String("/.build/release/")))
        return AppLaunchKind::PackageBuildExecutable;
    return AppLaunchKind::Other;
}

QList<QString> PermissionDiagnosticSnapshot::privacySafeSummaryLines() const
{
    QList<QString> lines{
        QStringLiteral("bundleIdentifier=") + identity.bundleIdentifier.value_or(QStringLiteral("unknown")),
        QStringLiteral("bundlePath=") + identity.bundlePath,
        QStringLiteral("executablePath=") + identity.executablePath,
        QStringLiteral("processIdentifier=") + QString::number(identity.processIdentifier),
        QStringLiteral("launchKind=") + rawValue(identity.launchKind),
        QStringLiteral("codeSigning=") + identity.codeSigningSummary,
    };
    for (const PermissionState& state : permissions.permissions)
        lines.append(QStringLiteral("permission=") + rawValue(state.kind) + QStringLiteral(" status=") +
                     rawValue(state.status));
    return lines;
}

// Only references are kept, so both sources must outlive the reporter.
PermissionDiagnosticReporter::PermissionDiagnosticReporter(const AppRuntimeIdentityProviding& identityProvider,
                                                           const PermissionChecking& permissionChecker)
    : m_identityProvider(identityProvider)
    , m_permissionChecker(permissionChecker)
{
}

PermissionDiagnosticSnapshot PermissionDiagnosticReporter::snapshot() const
{
    AppRuntimeIdentity identity = m_identityProvider.currentIdentity();
    return {std::move(identity), m_permissionChecker.currentPermissions()};
}

} // namespace tovarine
