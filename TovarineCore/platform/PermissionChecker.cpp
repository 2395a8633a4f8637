/*
 * Turns yes/no answers and error codes from the platform into one grant status per permission, and
 * remembers the last full check so a later one can tell what was taken away. The checker decides
 * through its four injected queries; the static functions are the X11 versions of those queries,
 * built on the session's XTEST and RECORD flags. The readiness service sits on top: a refresh asks
 * the checker, compares the result with the stored snapshot, then replaces it. Only the service
 * holds state that changes, guarded by its mutex.
 */
#include "platform/PermissionChecker.h"

#include "HostKit/InputExtensions.h"

namespace tovarine {

SystemPermissionChecker::SystemPermissionChecker(TrustCheck accessibilityTrustCheck,
                                                 StatusQuery accessibilityFallbackVerification,
                                                 StatusQuery pasteAutomationStatusCheck,
                                                 StatusQuery inputMonitoringStatusCheck)
    : m_accessibilityTrustCheck(std::move(accessibilityTrustCheck))
    , m_accessibilityFallbackVerification(std::move(accessibilityFallbackVerification))
    , m_pasteAutomationStatusCheck(std::move(pasteAutomationStatusCheck))
    , m_inputMonitoringStatusCheck(std::move(inputMonitoringStatusCheck))
{
}

// Falls through three queries until one is conclusive. A paste automation answer of `Enabled` or
// `NotEnabled` is final, so with `pasteAutomationStatus` plugged in, which gives no `Unknown`,
// neither the trust check nor the fallback runs.
PermissionGrantStatus SystemPermissionChecker::accessibilityStatus() const
{
    const PermissionGrantStatus preflight = m_pasteAutomationStatusCheck();
    if (preflight != PermissionGrantStatus::Unknown)
        return preflight;
    // Passes false because a status check may run at any moment and must not ask for a prompt. A
    // refusal here is not yet a no: the fallback still decides, and its `Unknown` is passed on.
    if (m_accessibilityTrustCheck(false))
        return PermissionGrantStatus::Enabled;
    return m_accessibilityFallbackVerification();
}

PermissionsSnapshot SystemPermissionChecker::currentPermissions() const
{
    const PermissionGrantStatus accessibility = accessibilityStatus();
    const PermissionGrantStatus inputMonitoring = m_inputMonitoringStatusCheck();
    return {{{PermissionKind::Accessibility, accessibility}, {PermissionKind::InputMonitoring, inputMonitoring}}};
}

// Runs the queries of the requested kind alone; a kind other than Accessibility is answered by the
// input monitoring query.
PermissionGrantStatus SystemPermissionChecker::status(PermissionKind kind) const
{
    return kind == PermissionKind::Accessibility ? accessibilityStatus() : m_inputMonitoringStatusCheck();
}

bool SystemPermissionChecker::isAccessibilityTrusted(bool prompt)
{
    Q_UNUSED(prompt)
    return hostkit::sessionInputExtensions().xtest;
}

PermissionGrantStatus SystemPermissionChecker::accessibilityFallbackStatus()
{
    return PermissionGrantStatus::Unknown;
}

PermissionGrantStatus SystemPermissionChecker::pasteAutomationStatus()
{
    return status(hostkit::sessionInputExtensions().xtest);
}

PermissionGrantStatus SystemPermissionChecker::inputMonitoringStatus()
{
    return status(hostkit::sessionInputExtensions().record);
}

bool SystemPermissionChecker::requestPasteAutomationAccess()
{
    return hostkit::sessionInputExtensions().xtest;
}

bool SystemPermissionChecker::requestInputMonitoringAccess()
{
    return hostkit::sessionInputExtensions().record;
}

bool SystemPermissionChecker::requestInputMonitoringAccess(const std::function<bool()>& requestAccess)
{
    return requestAccess();
}

PermissionGrantStatus SystemPermissionChecker::status(bool granted)
{
    return granted ? PermissionGrantStatus::Enabled : PermissionGrantStatus::NotEnabled;
}

PermissionGrantStatus SystemPermissionChecker::status(IOHIDAccessType accessType)
{
    switch (accessType) {
    case IOHIDAccessType::Granted:
        return PermissionGrantStatus::Enabled;
    case IOHIDAccessType::Denied:
        return PermissionGrantStatus::NotEnabled;
    // Takes in `Unknown` and raw values outside the enum: 7, say, also reads as `Unknown` and not
    // as a denial.
    default:
        return PermissionGrantStatus::Unknown;
    }
}

PermissionGrantStatus SystemPermissionChecker::status(AXError error)
{
    switch (error) {
    case AXError::Success:
    // The query got through and found nothing to return, which still shows that access is granted.
    // A passing failure such as `CannotComplete` proves neither and ends as `Unknown`.
    case AXError::NoValue:
        return PermissionGrantStatus::Enabled;
    case AXError::APIDisabled:
    case AXError::NotImplemented:
    case AXError::NotificationUnsupported:
        return PermissionGrantStatus::NotEnabled;
    default:
        return PermissionGrantStatus::Unknown;
    }
}

// `checker` is kept by reference, so it must outlive the service.
PermissionReadinessService::PermissionReadinessService(const PermissionChecking& checker,
                                                       PermissionReadinessSnapshot initialSnapshot,
                                                       std::function<Date()> dateProvider)
    : m_checker(checker)
    , m_dateProvider(std::move(dateProvider))
    , m_currentSnapshot(std::move(initialSnapshot))
{
}

PermissionReadinessSnapshot PermissionReadinessService::currentReadiness() const
{
    std::lock_guard lock(m_lock);
    return m_currentSnapshot;
}

PermissionReadinessSnapshot PermissionReadinessService::refreshReadiness()
{
    // Done before locking, so a slow check does not hold up readers of `currentReadiness`.
    PermissionsSnapshot permissions = m_checker.currentPermissions();
    std::lock_guard lock(m_lock);
    // Must come before the next statement, which moves `permissions` away and overwrites the
    // snapshot compared against. A revocation is therefore reported by one refresh only: Enabled
    // to NotEnabled lists it, and the following NotEnabled to NotEnabled gives an empty list.
    QList<PermissionRevocation> revoked = revocations(m_currentSnapshot.permissions, permissions);
    // The date provider runs with the mutex held, so it must not call back into this service; the
    // mutex is not recursive. The time is that of storing, not of the check's start.
    m_currentSnapshot = {std::move(permissions), m_dateProvider(), std::move(revoked)};
    return m_currentSnapshot;
}

PermissionGrantStatus PermissionReadinessService::refreshStatus(PermissionKind kind)
{
    // Reads the snapshot this call produced, so an overlapping refresh cannot swap in another
    // answer.
    return refreshReadiness().permissions.state(kind).status;
}

QList<PermissionRevocation> PermissionReadinessService::revocations(const PermissionsSnapshot& previous,
                                                                    const PermissionsSnapshot& current)
{
    QList<PermissionRevocation> found;
    for (const PermissionKind kind : {PermissionKind::InputMonitoring, PermissionKind::Accessibility}) {
        if (!previous.state(kind).isEnabled())
            continue;
        const PermissionGrantStatus now = current.state(kind).status;
        // Losing certainty counts as well: Enabled before and `Unknown` now gives an entry whose
        // new status is `Unknown`.
        if (!isEnabled(now))
            found.append({kind, PermissionGrantStatus::Enabled, now});
    }
    return found;
}

} // namespace tovarine
