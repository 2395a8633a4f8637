#pragma once

#include "platform/PermissionTypes.h"

#include <QList>
#include <QString>

#include <optional>

// The words the Permissions pane and the onboarding sheet both show after handing
// a permission off to the system's settings, so the two never drift apart.
namespace tovarine::permissionhandoff {

/// The settings for `kind` opened: where Tovarine must run, then `returnStep`
/// ("return here") before choosing Recheck.
QString settingsOpened(PermissionKind kind, const QString& returnStep);

/// No settings pane grants `kind` in this session.
QString settingsNotOpened(PermissionKind kind);

/// Only once Input Monitoring was handed off (it is among `attempted`) while
/// `readiness` still has it not enabled.
std::optional<QString> inputMonitoringFallback(const QList<PermissionKind>& attempted,
                                               const PermissionReadinessSnapshot& readiness);

} // namespace tovarine::permissionhandoff
