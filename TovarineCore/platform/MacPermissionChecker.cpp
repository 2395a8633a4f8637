/*
 * Answers whether the session can post keys and listen to them, and tracks how the answers change.
 * The checker turns injected queries into grant statuses, and its static functions take their
 * answers from the XTEST and RECORD extensions of the session. The readiness service asks a
 * checker, compares the result with its stored snapshot under a lock, and keeps the new
 * permissions with the check time and whatever was lost since the previous check.
 */
#include "platform/MacPermissionChecker.h"

#include "HostKit/InputExtensions.h"

namespace tovarine {

MacSystemPermissionChecker::MacSystemPermissionChecker(TrustCheck accessibilityTrustCheck,
                                                       StatusQuery accessibilityFallbackVerification,
                                                       StatusQuery pasteAutomationStatusCheck,
                                                       StatusQuery inputMonitoringStatusCheck)
    : m_accessibilityTrustCheck(std::move(accessibilityTrustCheck))
    , m_accessibilityFallbackVerification(std::move(accessibilityFallbackVerification))
    , m_pasteAutomationStatusCheck(std::move(pasteAutomationStatusCheck))
    , m_inputMonitoringStatusCheck(std::move(inputMonitoringStatusCheck))
{
}

// The first clear answer wins: the paste automation query, then the trust check, then the
// fallback. With pasteAutomationStatus() as the first query the later steps are not reached, since
// it returns only Enabled or NotEnabled.
MacPermissionGrantStatus MacSystemPermissionChecker::accessibilityStatus() const
{
    const MacPermissionGrantStatus preflight = m_pasteAutomationStatusCheck();
    if (preflight != MacPermissionGrantStatus::Unknown)
        return preflight;
    // Reading a status must not prompt, hence false. A negative answer is not final here; the
    // fallback decides between the remaining statuses.
    if (m_accessibilityTrustCheck(false))
        return MacPermissionGrantStatus::Enabled;
    return m_accessibilityFallbackVerification();
}

MacPermissionsSnapshot MacSystemPermissionChecker::currentPermissions() const
{
    const MacPermissionGrantStatus accessibility = accessibilityStatus();
    const MacPermissionGrantStatus inputMonitoring = m_inputMonitoringStatusCheck();
    return {{{MacPermissionKind::Accessibility, accessibility}, {MacPermissionKind::InputMonitoring, inputMonitoring}}};
}

MacPermissionGrantStatus MacSystemPermissionChecker::status(MacPermissionKind kind) const
{
    return kind == MacPermissionKind::Accessibility ? accessibilityStatus() : m_inputMonitoringStatusCheck();
}

bool MacSystemPermissionChecker::isAccessibilityTrusted(bool prompt)
{
    Q_UNUSED(prompt)
    return hostkit::sessionInputExtensions().xtest;
}

MacPermissionGrantStatus MacSystemPermissionChecker::accessibilityFallbackStatus()
{
    return MacPermissionGrantStatus::Unknown;
}

MacPermissionGrantStatus MacSystemPermissionChecker::pasteAutomationStatus()
{
    return status(hostkit::sessionInputExtensions().xtest);
}

MacPermissionGrantStatus MacSystemPermissionChecker::inputMonitoringStatus()
{
    return status(hostkit::sessionInputExtensions().record);
}

// Asks the user nothing: the extension is either offered or not, so a request only reports the
// present state.
bool MacSystemPermissionChecker::requestPasteAutomationAccess()
{
    return hostkit::sessionInputExtensions().xtest;
}

bool MacSystemPermissionChecker::requestInputMonitoringAccess()
{
    return hostkit::sessionInputExtensions().record;
}

bool MacSystemPermissionChecker::requestInputMonitoringAccess(const std::function<bool()>& requestAccess)
{
    return requestAccess();
}

MacPermissionGrantStatus MacSystemPermissionChecker::status(bool granted)
{
    return granted ? MacPermissionGrantStatus::Enabled : MacPermissionGrantStatus::NotEnabled;
}

MacPermissionGrantStatus MacSystemPermissionChecker::status(IOHIDAccessType accessType)
{
    switch (accessType) {
    case IOHIDAccessType::Granted:
        return MacPermissionGrantStatus::Enabled;
    case IOHIDAccessType::Denied:
        return MacPermissionGrantStatus::NotEnabled;
    // Any other value is no clear answer, so it must not be reported as a refusal.
    default:
        return MacPermissionGrantStatus::Unknown;
    }
}

MacPermissionGrantStatus MacSystemPermissionChecker::status(AXError error)
{
    switch (error) {
    case AXError::Success:
    // NoValue counts as granted: the call was answered, there was just nothing to return.
    case AXError::NoValue:
        return MacPermissionGrantStatus::Enabled;
    case AXError::APIDisabled:
    case AXError::NotImplemented:
    case AXError::NotificationUnsupported:
        return MacPermissionGrantStatus::NotEnabled;
    default:
        return MacPermissionGrantStatus::Unknown;
    }
}

MacPermissionReadinessService::MacPermissionReadinessService(const MacPermissionChecking& checker,
                                                             MacPermissionReadinessSnapshot initialSnapshot,
                                                             std::function<Date()> dateProvider)
    : m_checker(checker)
    , m_dateProvider(std::move(dateProvider))
    , m_currentSnapshot(std::move(initialSnapshot))
{
}

MacPermissionReadinessSnapshot MacPermissionReadinessService::currentReadiness() const
{
    std::lock_guard lock(m_lock);
    return m_currentSnapshot;
}

MacPermissionReadinessSnapshot MacPermissionReadinessService::refreshReadiness()
{
    // Asked before the lock is taken, so a slow check does not hold up currentReadiness() on
    // another thread.
    MacPermissionsSnapshot permissions = m_checker.currentPermissions();
    std::lock_guard lock(m_lock);
    // Has to come before the assignment below, which overwrites the previous permissions and moves
    // the new ones away.
    QList<MacPermissionRevocation> revoked = revocations(m_currentSnapshot.permissions, permissions);
    // The revocations are replaced, not added to: a loss appears in the refresh that finds it and
    // is gone from the next, where the previous status is no longer Enabled.
    m_currentSnapshot = {std::move(permissions), m_dateProvider(), std::move(revoked)};
    return m_currentSnapshot;
}

// Refreshes the whole stored snapshot, not just the kind asked for, so the revocations are worked
// out anew as well.
MacPermissionGrantStatus MacPermissionReadinessService::refreshStatus(MacPermissionKind kind)
{
    return refreshReadiness().permissions.state(kind).status;
}

QList<MacPermissionRevocation> MacPermissionReadinessService::revocations(const MacPermissionsSnapshot& previous,
                                                                          const MacPermissionsSnapshot& current)
{
    QList<MacPermissionRevocation> found;
    for (const MacPermissionKind kind : {MacPermissionKind::InputMonitoring, MacPermissionKind::Accessibility}) {
        // Only a fall from Enabled counts: Enabled to Unknown adds {kind, Enabled, Unknown}, while
        // NotEnabled to Unknown adds nothing. A kind missing from the current list reads as
        // Unknown and so counts as lost.
        if (!previous.state(kind).isEnabled())
            continue;
        const MacPermissionGrantStatus now = current.state(kind).status;
        if (!isEnabled(now))
            found.append({kind, MacPermissionGrantStatus::Enabled, now});
    }
    return found;
}

} // namespace tovarine
