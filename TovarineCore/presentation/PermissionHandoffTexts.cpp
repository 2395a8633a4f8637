#include "presentation/PermissionHandoffTexts.h"

namespace tovarine::permissionhandoff {

QString settingsOpened(MacPermissionKind kind, const QString& returnStep)
{
    return QStringLiteral("Opened the settings for ") + title(kind) + QStringLiteral(". Make sure Tovarine runs in ") +
           MacPermissionRecoveryGuidance::current().pathFor(kind) + QStringLiteral(", ") + returnStep +
           QStringLiteral(", then choose Recheck.");
}

QString settingsNotOpened(MacPermissionKind kind)
{
    return QStringLiteral("Could not open settings: no settings pane grants ") + title(kind) +
           QStringLiteral(" here. Start Tovarine in ") + MacPermissionRecoveryGuidance::current().privacyPath +
           QLatin1Char('.');
}

std::optional<QString> inputMonitoringFallback(const QList<MacPermissionKind>& attempted,
                                               const MacPermissionReadinessSnapshot& readiness)
{
    if (!attempted.contains(MacPermissionKind::InputMonitoring) ||
        readiness.permissions.state(MacPermissionKind::InputMonitoring).isEnabled())
        return std::nullopt;
    return QStringLiteral("Still not enabled? Input Monitoring needs ") +
           MacPermissionRecoveryGuidance::current().inputMonitoringPath +
           QStringLiteral(", which Wayland sessions do not offer. Log in to such a session, then return here and "
                          "choose Recheck.");
}

} // namespace tovarine::permissionhandoff
