#pragma once

#include "shell/AppAppearanceController.h"
#include "shell/AppMaintenanceScheduler.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace tovarine {

class AppCommandControlling;
class AppRuntime;
class ClipboardStudioPanelController;
class SettingsViewModel;
class SettingsWindow;
class ShellFocusAudit;
class StatusMenuController;

/// Turns a finished launch into a configured tray application: waits, a turn of the
/// event loop at a time, until the process's runtime exists, then configures once in
/// a fixed order and shows the studio on the next turn. Afterwards it hides the
/// studio on Escape while the studio is the active window, presents the one settings
/// window, refreshes permissions whenever the application becomes active and toggles
/// the studio on a reopen. Lives as long as the process. Main thread only.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    /// Builds the studio panel and its controller over a runtime.
    using StudioFactory = std::function<std::shared_ptr<ClipboardStudioPanelController>(AppRuntime&)>;

    struct Dependencies {
        ShellFocusAudit& focusAudit;
        /// None: the studio of `makeClipboardStudio`.
        StudioFactory makeStudio;
        /// None: the system's wake source.
        AppMaintenanceScheduler::WakeSourceFactory makeWakeSource;
        /// None: the bundled icon.
        QString statusIconPath;
    };

    AppDelegate();
    explicit AppDelegate(Dependencies dependencies, QObject* parent = nullptr);
    ~AppDelegate() override;

    /// The launch sequence: the Escape filter, then the configuration or the wait for it.
    void applicationDidFinishLaunching();
    /// Configures once the registry holds a runtime; until then, tries again next turn.
    void configureRuntimeIfNeeded();
    /// The one-time configuration; a second call does nothing.
    void configure(AppRuntime& runtime);
    /// Presents the settings window, made on first use and centred every time.
    void showSettingsWindow(SettingsViewModel& settingsViewModel);
    /// Another start asked for the studio: it is shown, or hidden when it is up.
    /// Always true.
    bool handleReopen(bool hasVisibleWindows);
    void applicationDidBecomeActive();
    void applicationWillTerminate();

    bool didConfigureRuntime() const { return m_didConfigureRuntime; }
    ClipboardStudioPanelController* overlayController() const { return m_overlayController.get(); }
    SettingsWindow* settingsWindow() const { return m_settingsWindow.get(); }
    StatusMenuController* statusMenuController() const { return m_statusMenuController.get(); }
    const AppMaintenanceScheduler& maintenanceScheduler() const { return m_maintenanceScheduler; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installEscapeKeyMonitor();
    void installStatusMenu(AppCommandControlling& commandController, SettingsViewModel& settingsViewModel);
    void settingsWindowWillClose();
    bool isStudioActiveWindow() const;

    ShellFocusAudit& m_focusAudit;
    StudioFactory m_makeStudio;
    QString m_statusIconPath;
    std::shared_ptr<AppCommandControlling> m_commandController;
    std::shared_ptr<ClipboardStudioPanelController> m_overlayController;
    bool m_escapeKeyMonitorInstalled = false;
    std::unique_ptr<SettingsWindow> m_settingsWindow;
    QPointer<SettingsViewModel> m_settingsWindowViewModel;
    bool m_centreSettingsWhenFramed = false;
    std::unique_ptr<StatusMenuController> m_statusMenuController;
    AppMaintenanceScheduler m_maintenanceScheduler;
    AppAppearanceController m_appearanceController;
    QPointer<AppRuntime> m_runtime;
    bool m_didConfigureRuntime = false;
};

} // namespace tovarine
