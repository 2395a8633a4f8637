#pragma once

// The two input permissions as every other part of the program talks about them:
// plain values, safe to copy and compare on any thread. They do no platform work;
// the checker and the readiness service fill them. `Unknown` means no answer and is
// never read as granted.

#include "foundation/Date.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tovarine {

/// Input Monitoring lets the program hear typed keys (paste shortcuts, text
/// expansion); Accessibility lets it post the paste keystroke into other apps.
enum class MacPermissionKind { InputMonitoring, Accessibility };

QString rawValue(MacPermissionKind kind);
/// Exact, case-sensitive: "Accessibility" is no raw value.
std::optional<MacPermissionKind> macPermissionKindFromRawValue(QStringView text);
/// Input Monitoring, then Accessibility.
const QList<MacPermissionKind>& allMacPermissionKinds();
QString title(MacPermissionKind kind);
/// The name of a symbol image.
QString systemImage(MacPermissionKind kind);
QString usageDescription(MacPermissionKind kind);

enum class MacPermissionGrantStatus { Enabled, NotEnabled, Unknown };

QString rawValue(MacPermissionGrantStatus status);
std::optional<MacPermissionGrantStatus> macPermissionGrantStatusFromRawValue(QStringView text);
QString label(MacPermissionGrantStatus status);
QString systemImage(MacPermissionGrantStatus status);
inline bool isEnabled(MacPermissionGrantStatus status)
{
    return status == MacPermissionGrantStatus::Enabled;
}

struct MacPermissionState {
    MacPermissionKind kind = MacPermissionKind::InputMonitoring;
    MacPermissionGrantStatus status = MacPermissionGrantStatus::Unknown;

    MacPermissionKind id() const { return kind; }
    bool isEnabled() const { return tovarine::isEnabled(status); }
    QString title() const { return tovarine::title(kind); }
    QString usageDescription() const { return tovarine::usageDescription(kind); }

    friend bool operator==(const MacPermissionState&, const MacPermissionState&) = default;
};

/// The states one check found, in the checker's order. Any list is valid: a kind
/// may be missing (it reads as `Unknown`) and a kind listed twice is read by its
/// first entry.
struct MacPermissionsSnapshot {
    QList<MacPermissionState> permissions;

    /// Input Monitoring `Unknown`, then Accessibility `Unknown`.
    static MacPermissionsSnapshot unknown();

    MacPermissionState state(MacPermissionKind kind) const;
    bool allRequiredPermissionsEnabled() const;

    friend bool operator==(const MacPermissionsSnapshot&, const MacPermissionsSnapshot&) = default;
};

/// A user-facing feature that depends on one permission.
enum class MacPermissionWorkflow { PasteIntoApps, PasteQueue };

QString rawValue(MacPermissionWorkflow workflow);
std::optional<MacPermissionWorkflow> macPermissionWorkflowFromRawValue(QStringView text);
/// Paste into apps, then Paste Queue.
const QList<MacPermissionWorkflow>& allMacPermissionWorkflows();
QString title(MacPermissionWorkflow workflow);
MacPermissionKind requiredPermission(MacPermissionWorkflow workflow);
QString readyMessage(MacPermissionWorkflow workflow);
QString unavailableMessage(MacPermissionWorkflow workflow);

struct MacPermissionWorkflowReadiness {
    MacPermissionWorkflow workflow = MacPermissionWorkflow::PasteIntoApps;
    MacPermissionState permission;

    bool isReady() const { return permission.isEnabled(); }
    /// The ready message, else the unavailable one (`NotEnabled` and `Unknown` read alike).
    QString statusMessage() const;

    friend bool operator==(const MacPermissionWorkflowReadiness&, const MacPermissionWorkflowReadiness&) = default;
};

/// A permission granted at the previous check and not at this one.
struct MacPermissionRevocation {
    MacPermissionKind kind = MacPermissionKind::InputMonitoring;
    MacPermissionGrantStatus previousStatus = MacPermissionGrantStatus::Enabled;
    MacPermissionGrantStatus currentStatus = MacPermissionGrantStatus::Unknown;

    MacPermissionKind id() const { return kind; }

    friend bool operator==(const MacPermissionRevocation&, const MacPermissionRevocation&) = default;
};

/// What the readiness service last found. Every lookup of a kind goes through
/// `permissions.state()`, so the first entry wins and a missing kind is `Unknown`.
struct MacPermissionReadinessSnapshot {
    MacPermissionsSnapshot permissions;
    /// Absent until a first check has run.
    std::optional<Date> checkedAt;
    QList<MacPermissionRevocation> revocations;

    /// Both kinds unknown, no date, no revocations: the service's starting value.
    static MacPermissionReadinessSnapshot unknown();

    /// Exactly two rows: Input Monitoring, then Accessibility.
    QList<MacPermissionState> rows() const;
    MacPermissionWorkflowReadiness pasteReadiness() const;
    MacPermissionWorkflowReadiness pasteQueueReadiness() const;
    MacPermissionWorkflowReadiness readiness(MacPermissionWorkflow workflow) const;
    bool allStartupPermissionsReady() const { return permissions.allRequiredPermissionsEnabled(); }
    bool hasRevocations() const { return !revocations.isEmpty(); }
    /// One line: Input Monitoring's need first, then Accessibility's, else ready.
    QString summary() const;

    friend bool operator==(const MacPermissionReadinessSnapshot&, const MacPermissionReadinessSnapshot&) = default;
};

/// Where the user makes a permission available. This desktop has no settings pane
/// for either: the display server decides, so every field says what it must offer.
struct MacPermissionRecoveryGuidance {
    QString settingsAppName;
    QString accessibilityPath;
    QString inputMonitoringPath;
    QString privacyPath;

    /// Without an Input Monitoring path that field takes `privacyPath`.
    static MacPermissionRecoveryGuidance make(QString settingsAppName, QString accessibilityPath,
                                              std::optional<QString> inputMonitoringPath, QString privacyPath);
    /// The same texts for every version: the answer depends on the session, not on
    /// the system's version.
    static MacPermissionRecoveryGuidance guidance(int osMajorVersion);
    /// The guidance of this session, built once.
    static const MacPermissionRecoveryGuidance& current();
    /// What the session must offer for `kind`.
    const QString& pathFor(MacPermissionKind kind) const
    {
        return kind == MacPermissionKind::Accessibility ? accessibilityPath : inputMonitoringPath;
    }

    friend bool operator==(const MacPermissionRecoveryGuidance&, const MacPermissionRecoveryGuidance&) = default;
};

} // namespace tovarine
