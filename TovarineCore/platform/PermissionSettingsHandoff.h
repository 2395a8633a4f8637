#pragma once

// Sending the user to where a missing permission is granted: the studio panel and
// this application's windows step aside first, and get their stacking levels back
// when the user returns (or after 20 seconds at the latest).
//
// This desktop has no settings pane for either permission (the display server
// decides), so the production opener opens nothing and the hand-off is ended at
// once. Everything here runs on the main thread; nothing throws or logs.

#include "HostKit/ApplicationWorkspace.h"
#include "platform/ClipboardStudioOverlayControlling.h"
#include "platform/PermissionTypes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>

namespace tovarine {

/// Runs `work` on the main thread `seconds` from now.
using MainThreadScheduler = std::function<void(double seconds, std::function<void()> work)>;

/// A QTimer single shot on the main thread.
MainThreadScheduler mainThreadTimerScheduler();

class PermissionSettingsOpening {
public:
    virtual ~PermissionSettingsOpening() = default;
    /// True when a settings link was opened; false when none could be.
    virtual bool openSettings(PermissionKind kind) = 0;
};

/// Whether the settings application came forward during a hand-off.
struct PermissionHandoffRestoreGate {
    bool hasSeenSystemSettingsFrontmost = false;

    bool shouldRestoreOnTovarineActivation() const { return hasSeenSystemSettingsFrontmost; }
    bool shouldRestoreOnTimeout() const { return true; }

    /// "com.apple.systempreferences", then "com.apple.SystemPreferences".
    static const QList<QString>& systemSettingsBundleIdentifiers();
    /// Either identifier, ignoring case; never for no identifier.
    static bool isSystemSettingsBundleIdentifier(const std::optional<QString>& identifier);
    /// Notes the settings application; nothing else ever clears or sets the flag.
    void recordActivatedApplication(const std::optional<QString>& bundleIdentifier);

    friend bool operator==(const PermissionHandoffRestoreGate&, const PermissionHandoffRestoreGate&) = default;
};

/// The process-wide hand-off state: the attached studio panel, the windows stepped
/// aside with their levels, the restore gate and the ways a hand-off ends (this
/// application activated after the settings application was seen, the timeout, or
/// a new hand-off). Ending twice is harmless.
///
/// A window's level is its stacking hint: stays-on-top above 0, stays-on-bottom
/// below 0, neither 0.
class PermissionHandoffWindowCoordinator final : public QObject {
public:
    static constexpr double kRestoreTimeoutSeconds = 20;

    PermissionHandoffWindowCoordinator(hostkit::ApplicationWorkspace& workspace, MainThreadScheduler scheduler);
    ~PermissionHandoffWindowCoordinator() override;

    /// Replaces any panel attached before; held weakly.
    void attachOverlayController(const std::shared_ptr<ClipboardStudioOverlayControlling>& controller);

    /// Ends any hand-off in force, hides the panel for system attention, then takes
    /// this application's visible top-level windows but the modal one, clears the
    /// stays-on-top hint of those above 0 and lowers every one of them.
    void beginHandoff();
    /// Stops listening and gives every window still there its saved level back. No
    /// window is raised and the panel is not shown again.
    void endHandoff();
    bool isHandoffInForce() const { return m_inForce; }
    const PermissionHandoffRestoreGate& restoreGate() const { return m_restoreGate; }

    /// Three tries, 0.2, 0.6 and 1.0 seconds from now, to activate a running settings
    /// application; a try that finds none does nothing.
    void foregroundSystemSettingsOrPreferences();

    static int level(const QWindow& window);
    static void setLevel(QWindow& window, int level);

private:
    struct WindowSnapshot {
        QPointer<QWindow> window;
        int level = 0;
    };

    void onApplicationActivated(const hostkit::RunningApplicationPtr& application);
    void onApplicationStateChanged(Qt::ApplicationState state);
    void foregroundOnce();

    hostkit::ApplicationWorkspace& m_workspace;
    const MainThreadScheduler m_scheduler;
    std::weak_ptr<ClipboardStudioOverlayControlling> m_overlayController;
    QList<WindowSnapshot> m_windowSnapshots;
    PermissionHandoffRestoreGate m_restoreGate;
    quint64 m_workspaceActivationObserver = 0;
    QMetaObject::Connection m_applicationActivationObserver;
    /// Bumped at every end, so a timeout scheduled earlier finds itself cancelled.
    quint64 m_generation = 0;
    bool m_inForce = false;
};

/// The opener over four system functions and the end of the hand-off.
class SystemPermissionSettingsOpener final : public PermissionSettingsOpening {
public:
    using OpenUrl = std::function<bool(const QUrl&)>;
    using RequestPermission = std::function<bool(PermissionKind)>;
    using Step = std::function<void()>;

    SystemPermissionSettingsOpener(OpenUrl openURL, RequestPermission requestPermission, Step prepareForHandoff,
                                   Step foregroundSettings, Step endHandoff);

    /// The opener the application uses, over `coordinator`.
    static std::unique_ptr<SystemPermissionSettingsOpener> system(PermissionHandoffWindowCoordinator& coordinator);

    /// Begins the hand-off, asks for the permission (the answer is not used), then
    /// tries the kind's pane and the general pane in order; the first that opens
    /// brings the settings forward and gives true. When none opens, the hand-off is
    /// ended at once (nothing would bring the user back) and the answer is false.
    bool openSettings(PermissionKind kind) override;

    /// The kind's pane, then the general privacy pane.
    static QList<QUrl> urls(PermissionKind kind);
    /// Nothing here handles the settings links: opens nothing, answers false.
    static bool openSettingsUrl(const QUrl& url);
    /// Nothing can be requested here: the presence answer of the checker, no prompt.
    static bool requestAccess(PermissionKind kind);

private:
    OpenUrl m_openURL;
    RequestPermission m_requestPermission;
    Step m_prepareForHandoff;
    Step m_foregroundSettings;
    Step m_endHandoff;
};

/// Activating this application or another one. Nothing is yielded first: X11
/// window managers have no such handshake.
struct CooperativeActivation final {
    static void yieldActivation(const QString& bundleIdentifier);
    /// Raises and activates this application's top window: the modal one, else the
    /// focused one, else the first visible top-level window.
    static void activateCurrentApplication();
    static void activate(const hostkit::RunningApplicationPtr& application);
};

} // namespace tovarine
