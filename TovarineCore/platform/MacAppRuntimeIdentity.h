#pragma once

// Which copy of the program is running, joined with the permission states into
// lines for diagnostics. Values only; nothing here fails, logs or keeps state.

#include "platform/MacPermissionChecker.h"
#include "platform/MacPermissions.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tovarine {

/// How the running copy was started.
enum class MacAppLaunchKind { AppBundle, PackageBuildExecutable, Other };

QString rawValue(MacAppLaunchKind kind);
std::optional<MacAppLaunchKind> macAppLaunchKindFromRawValue(QStringView text);
QString label(MacAppLaunchKind kind);

struct MacAppRuntimeIdentity {
    std::optional<QString> bundleIdentifier;
    /// The folder that holds the executable.
    QString bundlePath;
    QString executablePath;
    qint32 processIdentifier = 0;
    QString codeSigningSummary;
    MacAppLaunchKind launchKind = MacAppLaunchKind::Other;

    friend bool operator==(const MacAppRuntimeIdentity&, const MacAppRuntimeIdentity&) = default;
};

class MacAppRuntimeIdentityProviding {
public:
    virtual ~MacAppRuntimeIdentityProviding() = default;
    virtual MacAppRuntimeIdentity currentIdentity() const = 0;
};

/// The running process, from the build's own bundle facts. Any thread.
class MacAppRuntimeIdentityProvider final : public MacAppRuntimeIdentityProviding {
public:
    /// Executables carry no signature here: always this text.
    static constexpr char kCodeSigningUnavailable[] = "unavailable(selfStatus=-1)";

    /// The executable path is the running executable's, else the first command-line
    /// argument, else "unknown"; the bundle path is the folder that holds it.
    MacAppRuntimeIdentity currentIdentity() const override;

    /// First match wins, by plain case-sensitive substring tests: a bundle path
    /// ending in ".app" or holding ".app/Contents"; an executable path holding
    /// "/.build/debug/" or "/.build/release/"; else `Other`.
    static MacAppLaunchKind launchKind(const QString& bundlePath, const QString& executablePath);
};

struct MacPermissionDiagnosticSnapshot {
    MacAppRuntimeIdentity identity;
    MacPermissionsSnapshot permissions;

    /// Six identity lines, then one line per permission state in list order. Only
    /// identity and permission facts; the paths appear in full.
    QList<QString> privacySafeSummaryLines() const;

    friend bool operator==(const MacPermissionDiagnosticSnapshot&, const MacPermissionDiagnosticSnapshot&) = default;
};

class MacPermissionDiagnosticReporter final {
public:
    MacPermissionDiagnosticReporter(const MacAppRuntimeIdentityProviding& identityProvider,
                                    const MacPermissionChecking& permissionChecker);

    /// The identity first, then the permissions, on the caller's thread.
    MacPermissionDiagnosticSnapshot snapshot() const;

private:
    const MacAppRuntimeIdentityProviding& m_identityProvider;
    const MacPermissionChecking& m_permissionChecker;
};

} // namespace tovarine
