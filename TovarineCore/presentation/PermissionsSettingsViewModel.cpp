#include "presentation/PermissionsSettingsViewModel.h"

#include "platform/MacPermissionChecker.h"
#include "platform/MacPermissionSettingsHandoff.h"
#include "presentation/PermissionHandoffTexts.h"
#include "presentation/Published.h"

#include <QLocale>

namespace tovarine {

PermissionsSettingsViewModel::PermissionsSettingsViewModel(MacPermissionReadinessServicing& readinessService,
                                                           MacPermissionSettingsOpening& settingsOpener,
                                                           MacPermissionReadinessSnapshot initial, QObject* parent)
    : QObject(parent)
    , m_readinessService(readinessService)
    , m_settingsOpener(settingsOpener)
    , m_readiness(std::move(initial))
    , m_message(m_readiness.summary())
{
}

void PermissionsSettingsViewModel::refresh()
{
    check(true);
}

void PermissionsSettingsViewModel::recheck()
{
    check(false);
}

void PermissionsSettingsViewModel::check(bool namesRevocation)
{
    setReadiness(m_readinessService.refreshReadiness());
    const std::optional<MacPermissionKind> revoked =
        m_readiness.hasRevocations() ? std::optional(m_readiness.revocations.first().kind) : std::nullopt;
    if (revoked && namesRevocation)
        setMessage(title(*revoked) + QStringLiteral(" permission changed. Start Tovarine in ") +
                   MacPermissionRecoveryGuidance::current().pathFor(*revoked) +
                   QStringLiteral(", then choose Recheck."));
    else
        setMessage(m_readiness.summary());
    // Only a new loss sets it; nothing here clears it.
    if (revoked && !m_dismissedAttentionKinds.contains(*revoked))
        setAttentionKind(revoked);
}

void PermissionsSettingsViewModel::dismissAttention()
{
    if (m_attentionKind && !m_dismissedAttentionKinds.contains(*m_attentionKind))
        m_dismissedAttentionKinds.append(*m_attentionKind);
    setAttentionKind(std::nullopt);
}

void PermissionsSettingsViewModel::openSystemSettings(MacPermissionKind kind)
{
    // Counted before the hand-off, whether or not it works.
    if (!m_attemptedPermissionKinds.contains(kind))
        m_attemptedPermissionKinds.append(kind);
    setMessage(m_settingsOpener.openSettings(kind)
                   ? permissionhandoff::settingsOpened(kind, QStringLiteral("return here"))
                   : permissionhandoff::settingsNotOpened(kind));
}

QString PermissionsSettingsViewModel::lastCheckedText() const
{
    if (!m_readiness.checkedAt)
        return QStringLiteral("Status has not been checked yet.");
    const QTime time = m_readiness.checkedAt->toDateTime().toLocalTime().time();
    return QStringLiteral("Last checked ") + QLocale().toString(time, QLocale::ShortFormat) + QLatin1Char('.');
}

std::optional<QString> PermissionsSettingsViewModel::inputMonitoringGuidance() const
{
    return permissionhandoff::inputMonitoringFallback(m_attemptedPermissionKinds, m_readiness);
}

void PermissionsSettingsViewModel::setReadiness(const MacPermissionReadinessSnapshot& readiness)
{
    publish(this, m_readiness, readiness, &PermissionsSettingsViewModel::readinessChanged);
}

void PermissionsSettingsViewModel::setMessage(const std::optional<QString>& message)
{
    publish(this, m_message, message, &PermissionsSettingsViewModel::messageChanged);
}

void PermissionsSettingsViewModel::setAttentionKind(const std::optional<MacPermissionKind>& kind)
{
    publish(this, m_attentionKind, kind, &PermissionsSettingsViewModel::attentionKindChanged);
}

} // namespace tovarine
