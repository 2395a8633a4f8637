#pragma once

#include "shell/SelectedClipPanelShortcutAction.h"

#include "diagnostics/PrivacyLogger.h"
#include "platform/ClipboardStudioOverlayControlling.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tovarine {

namespace hostkit {
class ApplicationWorkspace;
class ShortcutKeyboardHold;
class RunningApplication;
} // namespace hostkit

class AppCommandControlling;
class ClipboardStudioPanel;
class ShellFocusAudit;

/// A screen as placement sees it: its whole frame and the part windows may use.
struct StudioScreen {
    QRect frame;
    QRect visibleFrame;
};

struct StudioScreens {
    QList<StudioScreen> screens;
    std::optional<StudioScreen> primary;
};

/// Where the studio goes: the screen under `pointer` (else the primary one), the
/// current size held between the minimum and the visible frame less 64 in each
/// direction (the minimum wins), centred in the visible frame. None without a screen.
std::optional<QRect> studioPanelFrame(const QPoint& pointer, const StudioScreens& screens, const QSize& currentSize);
/// The largest size placement allows on `visibleFrame`.
QSize studioPanelMaximumSize(const QRect& visibleFrame);

/// Shows, hides and places the studio panel and decides whether it hides when it
/// stops being key. Made once and held by a std::shared_ptr; the panel's callbacks
/// and the activation step hold it weakly. Main thread only.
class ClipboardStudioPanelController final : public ClipboardStudioOverlayControlling,
                                             public std::enable_shared_from_this<ClipboardStudioPanelController> {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds resignKeyGracePeriod{500};
    /// How long a resign waits for the window manager to answer the panel's own ask for
    /// the keyboard; past it the resign is decided as if no ask were on its way.
    static constexpr std::chrono::milliseconds keyboardAskAnswerBound{2000};

    struct Dependencies {
        std::unique_ptr<ClipboardStudioPanel> panel;
        AppCommandControlling& commandController;
        /// A turn after each show while the panel is still up: the opening reset.
        std::function<void()> activationAction;
        /// At each hide: the query is cleared.
        std::function<void()> deactivationAction;
        /// The veto against hiding on resign-key, asked at every decision.
        std::function<bool()> shouldAutoHideOnResignKey;
        std::function<bool(SelectedClipPanelShortcutAction)> selectedClipShortcutHandler;
        PrivacyLogger diagnosticsLogger;
        ShellFocusAudit& focusAudit;
        Clock clock = [] { return std::chrono::steady_clock::now(); };
        /// The pointer and the screens, read at each show.
        std::function<QPoint()> pointer;
        std::function<StudioScreens()> screens;
        /// The keys typed right after the global shortcut: handed to the studio once
        /// it takes typing, dropped when it goes away. None: nothing is held.
        hostkit::ShortcutKeyboardHold* keyboardHold = nullptr;
        /// Where the window manager says the keyboard is. With one that names the
        /// active window, a resign while no window of this application has the focus
        /// waits until another application's window is named. None: the resign is
        /// decided at once.
        hostkit::ApplicationWorkspace* workspace = nullptr;
    };

    static std::shared_ptr<ClipboardStudioPanelController> create(Dependencies dependencies);
    ~ClipboardStudioPanelController() override;

    ClipboardStudioPanel& panel() const { return *m_panel; }

    bool isClipboardStudioOverlayVisible() const override;
    void showClipboardStudioOverlay() override;
    void hideClipboardStudioOverlay() override;
    void hideClipboardStudioOverlayForSystemAttention() override;

    /// The settings window is about to show: the panel drops its level and leaves.
    void prepareForSettingsPresentation();
    /// The settings window closed: the level comes back unless the updater's dialog
    /// is up; the panel is not shown again.
    void finishSettingsPresentation();
    void prepareForUpdaterModal();
    void finishUpdaterModal();

    bool isPresentingSettings() const { return m_isPresentingSettings; }
    bool isPresentingUpdaterModal() const { return m_isPresentingUpdaterModal; }

    /// The panel's callback for a recognised Ctrl key.
    bool dispatchSelectedClipShortcut(SelectedClipPanelShortcutAction action);
    /// The panel's callback when it stopped being key.
    void resignKeyDecision();

private:
    explicit ClipboardStudioPanelController(Dependencies dependencies);
    void wirePanel();
    /// The toolkit knows of no focus window, and the window manager names no other
    /// application's window active: the keyboard may be on its way to one of ours.
    bool keyboardMayComeBack() const;
    /// The panel's ask for the keyboard is answered, refused or moot.
    void endKeyboardAsk();
    void activeApplicationChanged(const hostkit::RunningApplication* application);
    void handOverHeldKeys();
    /// Past its opening step, on screen, and ready for typing.
    bool takesHeldKeys() const;
    void dropHeldKeys();
    void place();
    void orderOut();
    LogMetadata panelState() const;
    void log(AppLogCategory category, const QString& operation, const QString& message, LogMetadata extra = {}) const;

    std::unique_ptr<ClipboardStudioPanel> m_panel;
    AppCommandControlling& m_commandController;
    std::function<void()> m_activationAction;
    std::function<void()> m_deactivationAction;
    std::function<bool()> m_shouldAutoHideOnResignKey;
    std::function<bool(SelectedClipPanelShortcutAction)> m_selectedClipShortcutHandler;
    PrivacyLogger m_diagnosticsLogger;
    ShellFocusAudit& m_focusAudit;
    Clock m_clock;
    std::function<QPoint()> m_pointer;
    std::function<StudioScreens()> m_screens;
    hostkit::ShortcutKeyboardHold* m_keyboardHold;
    hostkit::ApplicationWorkspace* m_workspace;
    quint64 m_activationObserver = 0;
    /// A resign put off until the window manager names another application.
    bool m_isResignPending = false;
    /// The panel asked the window manager for the keyboard, and it has not come yet.
    bool m_isKeyboardAsked = false;
    /// Started by the first resign the ask puts off; at its end the ask counts as refused.
    QTimer m_keyboardAskBound;
    bool m_isProgrammaticHide = false;
    bool m_isPresentingSettings = false;
    bool m_isPresentingUpdaterModal = false;
    bool m_isShowInFlight = false;
    /// From a show until its opening step has run.
    bool m_isOpening = false;
    std::optional<std::chrono::steady_clock::time_point> m_lastShowDate;
};

/// The pointer and the screens of the running application.
QPoint currentPointer();
StudioScreens currentStudioScreens();

} // namespace tovarine
