/*
 * Each check, hand-off or dismissal passes through setters that publish one value each and report
 * whether it differed. Those reports are joined and given to finishChange(), which then emits the
 * combined signal at most once. Two lists steer later calls: dismissed kinds keep a repeated loss
 * from asking for attention again, and attempted kinds decide whether the Input Monitoring
 * guidance can appear.
 */
#include "presentation/PermissionsSettingsViewModel.h"

#include "platform/PermissionChecker.h"
#include "platform/PermissionSettingsHandoff.h"
#include "presentation/PermissionHandoffTexts.h"
#include "presentation/Published.h"

#include <QLocale>

namespace tovarine {

// The summary comes from m_readiness because `initial` has been moved from by then. This relies on
// m_readiness being declared before m_message, as members are initialized in declaration order.
PermissionsSettingsViewModel::PermissionsSettingsViewModel(PermissionReadinessServicing& readinessService,
                                                           PermissionSettingsOpening& settingsOpener,
                                                           PermissionReadinessSnapshot initial, QObject* parent)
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
    // Stored first, since the lines below read m_readiness. `changed` is gathered with |=, which,
    // unlike ||, runs its right side even when a change was already seen, so no setter is skipped.
    bool changed = setReadiness(m_readinessService.refreshReadiness());
    // first() must not be called on an empty list, so hasRevocations() is asked before it.
    const std::optional<PermissionKind> revoked =
        m_readiness.hasRevocations() ? std::optional(m_readiness.revocations.first().kind) : std::nullopt;
    if (revoked && namesRevocation)
        changed |= setMessage(title(*revoked) + QStringLiteral(" permission changed. Start Tovarine in ") +
                              PermissionRecoveryGuidance::current().pathFor(*revoked) +
                              QStringLiteral(", then choose Recheck."));
    else
        changed |= setMessage(m_readiness.summary());
    // Only a new loss sets it; nothing here clears it.
    if (revoked && !m_dismissedAttentionKinds.contains(*revoked))
        changed |= setAttentionKind(revoked);
    finishChange(changed);
}

void PermissionsSettingsViewModel::dismissAttention()
{
    // The kind is remembered before it is cleared, since it is read from m_attentionKind. With no
    // attention kind set, the list stays the same and nothing is emitted.
    if (m_attentionKind && !m_dismissedAttentionKinds.contains(*m_attentionKind))
        m_dismissedAttentionKinds.append(*m_attentionKind);
    finishChange(setAttentionKind(std::nullopt));
}

// The hand-off runs inside the argument of setMessage, left of the ||. With `firstAttempt` on the
// left, a first attempt would end the test early and openSettings would not be called.
void PermissionsSettingsViewModel::openSystemSettings(PermissionKind kind)
{
    // Counted before the hand-off, whether or not it works.
    const bool firstAttempt = !m_attemptedPermissionKinds.contains(kind);
    if (firstAttempt)
        m_attemptedPermissionKinds.append(kind);
    // A first attempt may bring the guidance even when the message stays.
    finishChange(setMessage(m_settingsOpener.openSettings(kind)
                                ? permissionhandoff::settingsOpened(kind, QStringLiteral("return here"))
                                : permissionhandoff::settingsNotOpened(kind)) ||
                 firstAttempt);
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

bool PermissionsSettingsViewModel::setReadiness(const PermissionReadinessSnapshot& readiness)
{
    return publish(this, m_readiness, readiness, &PermissionsSettingsViewModel::readinessChanged);
}

bool PermissionsSettingsViewModel::setMessage(const std::optional<QString>& message)
{
    return publish(this, m_message, message, &PermissionsSettingsViewModel::messageChanged);
}

bool PermissionsSettingsViewModel::setAttentionKind(const std::optional<PermissionKind>& kind)
{
    return publish(this, m_attentionKind, kind, &PermissionsSettingsViewModel::attentionKindChanged);
}

void PermissionsSettingsViewModel::finishChange(bool changed)
{
    if (changed)
        Q_EMIT statusChanged();
}

} // namespace tovarine
