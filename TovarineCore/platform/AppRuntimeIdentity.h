#pragma once

// Which copy of the program is running, joined with the permission states into
// lines for diagnostics. Values only; nothing here fails, logs or keeps state.

#include "platform/PermissionChecker.h"
#include "platform/PermissionTypes.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tovarine {

/// How the running copy was started.
enum class AppLaunchKind { AppBundle, PackageBuildExecutable, Other };

QString rawValue(AppLaunchKind kind);
std::optional<AppLaunchKind> appLaunchKindFromRawValue(QStringView text);
QString label(AppLaunchKind kind);

struct AppRuntimeIdentity {
    std::optional<QString> bundleIdentifier;
    /// The folder that holds the executable.
    QString bundlePath;
    QString executablePath;
    qint32 processIdentifier = 0;
    QString codeSigningSummary;
    AppLaunchKind launchKind = AppLaunchKind::Other;

    friend bool operator==(const AppRuntimeIdentity&, const AppRuntimeIdentity&) = default;
};

class AppRuntimeIdentityProviding {
public:
    virtual ~AppRuntimeIdentityProviding() = default;
    virtual AppRuntimeIdentity currentIdentity() const = 0;
};

/// The running process, from the build's own bundle facts. Any thread.
class AppRuntimeIdentityProvider final : public AppRuntimeIdentityProviding {
public:
    /// Executables carry no signature here: always this text.
    static constexpr char kCodeSigningUnavailable[] = "unavailable(selfStatus=-1)";

    /// The executable path is the running executable's, else the first command-line
    /// argument, else "unknown"; the bundle path is the folder that holds it.
    AppRuntimeIdentity currentIdentity() const override;

    /// First match wins, by plain case-sensitive substring tests: a bundle path
    /// ending in ".app" or holding ".app/Contents"; an executable path holding
    /// "/.build/debug/" or "/.build/release/"; else `Other`.
    static AppLaunchKind launchKind(const QString& bundlePath, const QString& executablePath);
};

struct PermissionDiagnosticSnapshot {
    AppRuntimeIdentity identity;
    PermissionsSnapshot permissions;

    /// Six identity lines, then one line per permission state in list order. Only
    /// identity and permission facts; the paths appear in full.
    QList<QString> privacySafeSummaryLines() const;

    friend bool operator==(const PermissionDiagnosticSnapshot&, const PermissionDiagnosticSnapshot&) = default;
};

class PermissionDiagnosticReporter final {
public:
    PermissionDiagnosticReporter(const AppRuntimeIdentityProviding& identityProvider,
                                 const PermissionChecking& permissionChecker);

    /// The identity first, then the permissions, on the caller's thread.
    PermissionDiagnosticSnapshot snapshot() const;

private:
    const AppRuntimeIdentityProviding& m_identityProvider;
    const PermissionChecking& m_permissionChecker;
};

} // namespace tovarine
