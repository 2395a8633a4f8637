/*
 * Joins a permission's title with the paths from PermissionRecoveryGuidance::current(), asked for
 * again on each call, and stores nothing itself.
 */
#include "presentation/PermissionHandoffTexts.h"

namespace tovarine::permissionhandoff {

QString settingsOpened(PermissionKind kind, const QString& returnStep)
{
    // `returnStep` lands between two commas, so it must be a bare clause: "return here" gives ",
    // return here, then choose Recheck."
    return QStringLiteral("Opened the settings for ") + title(kind) + QStringLiteral(". Make sure Tovarine runs in ") +
           PermissionRecoveryGuidance::current().pathFor(kind) + QStringLiteral(", ") + returnStep +
           QStringLiteral(", then choose Recheck.");
}

QString settingsNotOpened(PermissionKind kind)
{
    // The place named is privacyPath, whatever the kind; only the title varies.
    return QStringLiteral("Could not open settings: no settings pane grants ") + title(kind) +
           QStringLiteral(" here. Start Tovarine in ") + PermissionRecoveryGuidance::current().privacyPath +
           QLatin1Char('.');
}

std::optional<QString> inputMonitoringFallback(const QList<PermissionKind>& attempted,
                                               const PermissionReadinessSnapshot& readiness)
{
    // Either test alone ends it, so the guidance goes away as soon as a snapshot shows the
    // permission enabled.
    if (!attempted.contains(PermissionKind::InputMonitoring) ||
        readiness.permissions.state(PermissionKind::InputMonitoring).isEnabled())
        return std::nullopt;
    return QStringLiteral("Still not enabled? Input Monitoring needs ") +
           PermissionRecoveryGuidance::current().inputMonitoringPath +
           QStringLiteral(", which Wayland sessions do not offer. Log in to such a session, then return here and "
                          "choose Recheck.");
}

} // namespace tovarine::permissionhandoff
