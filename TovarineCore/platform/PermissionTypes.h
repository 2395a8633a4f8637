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
enum class PermissionKind { InputMonitoring, Accessibility };

QString rawValue(PermissionKind kind);
/// Exact, case-sensitive: "Accessibility" is no raw value.
std::optional<PermissionKind> permissionKindFromRawValue(QStringView text);
/// Input Monitoring, then Accessibility.
const QList<PermissionKind>& allMacPermissionKinds();
QString title(PermissionKind kind);
/// The name of a symbol image.
QString systemImage(PermissionKind kind);
QString usageDescription(PermissionKind kind);

enum class PermissionGrantStatus { Enabled, NotEnabled, Unknown };

QString rawValue(PermissionGrantStatus status);
std::optional<PermissionGrantStatus> permissionGrantStatusFromRawValue(QStringView text);
QString label(PermissionGrantStatus status);
QString systemImage(PermissionGrantStatus status);
inline bool isEnabled(PermissionGrantStatus status)
{
    return status == PermissionGrantStatus::Enabled;
}

struct PermissionState {
    PermissionKind kind = PermissionKind::InputMonitoring;
    PermissionGrantStatus status = PermissionGrantStatus::Unknown;

    PermissionKind id() const { return kind; }
    bool isEnabled() const { return tovarine::isEnabled(status); }
    QString title() const { return tovarine::title(kind); }
    QString usageDescription() const { return tovarine::usageDescription(kind); }

    friend bool operator==(const PermissionState&, const PermissionState&) = default;
};

/// The states one check found, in the checker's order. Any list is valid: a kind
/// may be missing (it reads as `Unknown`) and a kind listed twice is read by its
/// first entry.
struct PermissionsSnapshot {
    QList<PermissionState> permissions;

    /// Input Monitoring `Unknown`, then Accessibility `Unknown`.
    static PermissionsSnapshot unknown();

    PermissionState state(PermissionKind kind) const;
    bool allRequiredPermissionsEnabled() const;

    friend bool operator==(const PermissionsSnapshot&, const PermissionsSnapshot&) = default;
};

/// A user-facing feature that depends on one permission.
enum class PermissionWorkflow { PasteIntoApps, PasteQueue };

QString rawValue(PermissionWorkflow workflow);
std::optional<PermissionWorkflow> permissionWorkflowFromRawValue(QStringView text);
/// Paste into apps, then Paste Queue.
const QList<PermissionWorkflow>& allMacPermissionWorkflows();
QString title(PermissionWorkflow workflow);
PermissionKind requiredPermission(PermissionWorkflow workflow);
QString readyMessage(PermissionWorkflow workflow);
QString unavailableMessage(PermissionWorkflow workflow);

struct PermissionWorkflowReadiness {
    PermissionWorkflow workflow = PermissionWorkflow::PasteIntoApps;
    PermissionState permission;

    bool isReady() const { return permission.isEnabled(); }
    /// The ready message, else the unavailable one (`NotEnabled` and `Unknown` read alike).
    QString statusMessage() const;

    friend bool operator==(const PermissionWorkflowReadiness&, const PermissionWorkflowReadiness&) = default;
};

/// A permission granted at the previous check and not at this one.
struct PermissionRevocation {
    PermissionKind kind = PermissionKind::InputMonitoring;
    PermissionGrantStatus previousStatus = PermissionGrantStatus::Enabled;
    PermissionGrantStatus currentStatus = PermissionGrantStatus::Unknown;

    PermissionKind id() const { return kind; }

    friend bool operator==(const PermissionRevocation&, const PermissionRevocation&) = default;
};

/// What the readiness service last found. Every lookup of a kind goes through
/// `permissions.state()`, so the first entry wins and a missing kind is `Unknown`.
struct PermissionReadinessSnapshot {
    PermissionsSnapshot permissions;
    /// Absent until a first check has run.
    std::optional<Date> checkedAt;
    QList<PermissionRevocation> revocations;

    /// Both kinds unknown, no date, no revocations: the service's starting value.
    static PermissionReadinessSnapshot unknown();

    /// Exactly two rows: Input Monitoring, then Accessibility.
    QList<PermissionState> rows() const;
    PermissionWorkflowReadiness pasteReadiness() const;
    PermissionWorkflowReadiness pasteQueueReadiness() const;
    PermissionWorkflowReadiness readiness(PermissionWorkflow workflow) const;
    bool allStartupPermissionsReady() const { return permissions.allRequiredPermissionsEnabled(); }
    bool hasRevocations() const { return !revocations.isEmpty(); }
    /// One line: Input Monitoring's need first, then Accessibility's, else ready.
    QString summary() const;

    friend bool operator==(const PermissionReadinessSnapshot&, const PermissionReadinessSnapshot&) = default;
};

/// Where the user makes a permission available. This desktop has no settings pane
/// for either: the display server decides, so every field says what it must offer.
struct PermissionRecoveryGuidance {
    QString settingsAppName;
    QString accessibilityPath;
    QString inputMonitoringPath;
    QString privacyPath;

    /// Without an Input Monitoring path that field takes `privacyPath`.
    static PermissionRecoveryGuidance make(QString settingsAppName, QString accessibilityPath,
                                           std::optional<QString> inputMonitoringPath, QString privacyPath);
    /// The same texts for every version: the answer depends on the session, not on
    /// the system's version.
    static PermissionRecoveryGuidance guidance(int osMajorVersion);
    /// The guidance of this session, built once.
    static const PermissionRecoveryGuidance& current();
    /// What the session must offer for `kind`.
    const QString& pathFor(PermissionKind kind) const
    {
        return kind == PermissionKind::Accessibility ? accessibilityPath : inputMonitoringPath;
    }

    friend bool operator==(const PermissionRecoveryGuidance&, const PermissionRecoveryGuidance&) = default;
};

} // namespace tovarine
