#pragma once

// Asks, at each call, whether the program may post the paste keystroke and hear
// typed keys, and keeps the last answer with its time. Nothing here throws or logs:
// a query that cannot answer gives `Unknown`, which no reader treats as granted.
//
// Here the answers come from the X server: paste automation needs XTEST, typed-key
// monitoring needs RECORD. The server's extensions are fixed while it runs, so the
// production queries ask it once and answer from memory afterwards: every paste
// and every typed key checks, and none of them waits for the server.

#include "foundation/Date.h"
#include "platform/PermissionTypes.h"

#include <cstdint>
#include <functional>
#include <mutex>

namespace tovarine {

class PermissionChecking {
public:
    virtual ~PermissionChecking() = default;
    /// A fresh check of both permissions. Never fails.
    virtual PermissionsSnapshot currentPermissions() const = 0;
    /// A fresh check of one permission. Never fails.
    virtual PermissionGrantStatus status(PermissionKind kind) const = 0;
};

/// The answer of an input-device access check: 0 granted, 1 denied, anything else unknown.
enum class IOHIDAccessType : std::uint32_t { Granted = 0, Denied = 1, Unknown = 2 };

/// Error codes of the focused-application query. Any other value may arrive too.
enum class AXError : std::int32_t {
    Success = 0,
    Failure = -25200,
    IllegalArgument = -25201,
    InvalidUIElement = -25202,
    InvalidUIElementObserver = -25203,
    CannotComplete = -25204,
    AttributeUnsupported = -25205,
    ActionUnsupported = -25206,
    NotificationUnsupported = -25207,
    NotImplemented = -25208,
    NotificationAlreadyRegistered = -25209,
    NotificationNotRegistered = -25210,
    APIDisabled = -25211,
    NoValue = -25212,
};

/// The checker over four injected queries, each callable from any thread. It keeps
/// no state.
class SystemPermissionChecker final : public PermissionChecking {
public:
    using TrustCheck = std::function<bool(bool prompt)>;
    using StatusQuery = std::function<PermissionGrantStatus()>;

    SystemPermissionChecker(TrustCheck accessibilityTrustCheck, StatusQuery accessibilityFallbackVerification,
                            StatusQuery pasteAutomationStatusCheck, StatusQuery inputMonitoringStatusCheck);

    /// Accessibility first, then Input Monitoring; Accessibility's queries run first.
    PermissionsSnapshot currentPermissions() const override;
    PermissionGrantStatus status(PermissionKind kind) const override;

    // Production queries. Without an X display (Qt not on "xcb", or no display
    // named) every one of them says not enabled. None of them ever prompts.

    /// Whether the display offers XTEST; `prompt` changes nothing.
    static bool isAccessibilityTrusted(bool prompt);
    /// Nothing stands in for the focused-application query: `Unknown`.
    static PermissionGrantStatus accessibilityFallbackStatus();
    /// `Enabled` when the display offers XTEST, else `NotEnabled` (never `Unknown`).
    static PermissionGrantStatus pasteAutomationStatus();
    /// `Enabled` when the display offers RECORD, else `NotEnabled`.
    static PermissionGrantStatus inputMonitoringStatus();
    /// Nothing can be requested: the same answer as the check, at once.
    static bool requestPasteAutomationAccess();
    static bool requestInputMonitoringAccess();
    /// Calls `requestAccess` once and returns its answer.
    static bool requestInputMonitoringAccess(const std::function<bool()>& requestAccess);

    static PermissionGrantStatus status(bool granted);
    static PermissionGrantStatus status(IOHIDAccessType accessType);
    static PermissionGrantStatus status(AXError error);

private:
    PermissionGrantStatus accessibilityStatus() const;

    TrustCheck m_accessibilityTrustCheck;
    StatusQuery m_accessibilityFallbackVerification;
    StatusQuery m_pasteAutomationStatusCheck;
    StatusQuery m_inputMonitoringStatusCheck;
};

class PermissionReadinessServicing {
public:
    virtual ~PermissionReadinessServicing() = default;
    /// The stored snapshot, without checking.
    virtual PermissionReadinessSnapshot currentReadiness() const = 0;
    /// Checks again, stores and returns the new snapshot.
    virtual PermissionReadinessSnapshot refreshReadiness() = 0;
    /// Checks both again, stores the snapshot and returns one kind's status
    /// (`Unknown` when the check left the kind out).
    virtual PermissionGrantStatus refreshStatus(PermissionKind kind) = 0;
};

/// Keeps the last check's snapshot and notices a permission taken away since the
/// check before. Any thread: the checker runs outside the lock, the compare and
/// store under it, so of two overlapping refreshes the later to take the lock wins.
class PermissionReadinessService final : public PermissionReadinessServicing {
public:
    /// Checks nothing.
    PermissionReadinessService(const PermissionChecking& checker, PermissionReadinessSnapshot initialSnapshot,
                               std::function<Date()> dateProvider);

    PermissionReadinessSnapshot currentReadiness() const override;
    PermissionReadinessSnapshot refreshReadiness() override;
    PermissionGrantStatus refreshStatus(PermissionKind kind) override;

    /// Kinds `Enabled` in `previous` and not in `current` (a missing kind counts as
    /// `Unknown`), Input Monitoring first.
    static QList<PermissionRevocation> revocations(const PermissionsSnapshot& previous,
                                                   const PermissionsSnapshot& current);

private:
    const PermissionChecking& m_checker;
    const std::function<Date()> m_dateProvider;
    mutable std::mutex m_lock;
    PermissionReadinessSnapshot m_currentSnapshot;
};

} // namespace tovarine
