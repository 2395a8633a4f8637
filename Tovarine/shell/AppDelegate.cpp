/*
 * Drives the application's life from launch to exit. Launch installs an application-wide event
 * filter and then waits, one event loop turn at a time, until a runtime is registered; configure()
 * then wires that runtime once to the studio panel, status menu, settings window, notices and
 * maintenance, and shows the studio a turn later. The studio controller is shared by most of these
 * steps and may be missing, so its uses are guarded. Opening settings moves the studio into a
 * settings phase that closing the window ends. Audit notes mark the progress.
 */
#include "shell/AppDelegate.h"

#include "shell/AppRuntime.h"
#include "shell/ClipboardStudio.h"
#include "shell/ClipboardStudioPanel.h"
#include "shell/ClipboardStudioPanelController.h"
#include "shell/FocusAudit.h"
#include "shell/SettingsWindow.h"
#include "shell/ShellWindows.h"
#include "shell/SoftwareUpdateModalPresentationCoordinator.h"
#include "shell/StatusMenuController.h"

#include "backup/BackupRecoveryViewModel.h"
#include "diagnostics/DurableDiagnosticJournal.h"
#include "diagnostics/LogSinks.h"
#include "main/MainClipboardViewModel.h"
#include "platform/AppCommandController.h"
#include "platform/PermissionSettingsHandoff.h"
#include "presentation/PermissionsSettingsViewModel.h"
#include "presentation/PreferenceSettingsViewModels.h"
#include "presentation/SettingsViewModel.h"

#include "HostKit/WakeSource.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

namespace tovarine {

namespace {

QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Qt offers a key to the focused widget as ShortcutOverride before it sends the KeyPress, so both
// kinds have to be recognised.
bool isEscape(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    return static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape;
}

} // namespace

AppDelegate::AppDelegate()
    : AppDelegate(Dependencies{
          .focusAudit = ShellFocusAudit::shared(), .makeStudio = {}, .makeWakeSource = {}, .statusIconPath = {}})
{
}

// Dependencies left empty get the application's own: the bundled icon, the host's wake source and
// the standard studio. The studio default is set in the body because its lambda needs this
// object's focus audit.
AppDelegate::AppDelegate(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_focusAudit(dependencies.focusAudit)
    , m_makeStudio(std::move(dependencies.makeStudio))
    , m_statusIconPath(dependencies.statusIconPath.isEmpty() ? StatusMenuController::bundledIconPath()
                                                             : std::move(dependencies.statusIconPath))
    , m_maintenanceScheduler(dependencies.makeWakeSource ? std::move(dependencies.makeWakeSource)
                                                         : AppMaintenanceScheduler::WakeSourceFactory(
                                                               [] { return hostkit::createWakeSource(); }))
{
    if (!m_makeStudio) {
        m_makeStudio = [this](AppRuntime& runtime) { return makeClipboardStudio(runtime, m_focusAudit); };
    }
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationDidBecomeActive();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

// The filter and the scheduler are stopped first, so neither calls into a delegate whose members
// are already being destroyed.
AppDelegate::~AppDelegate()
{
    if (m_escapeKeyMonitorInstalled)
        qApp->removeEventFilter(this);
    m_maintenanceScheduler.stop();
    // The settings window goes before the panel it may have pushed aside.
    m_settingsWindow.reset();
}

void AppDelegate::applicationDidFinishLaunching()
{
    m_focusAudit.appSnapshot(QStringLiteral("applicationDidFinishLaunching-begin"));
    installEscapeKeyMonitor();
    m_focusAudit.note(QStringLiteral("applicationDidFinishLaunching-escape-monitor-installed"));
    configureRuntimeIfNeeded();
    m_focusAudit.appSnapshot(QStringLiteral("applicationDidFinishLaunching-end"));
}

void AppDelegate::installEscapeKeyMonitor()
{
    // The flag also tells the destructor whether there is a filter to remove.
    if (m_escapeKeyMonitorInstalled)
        return;
    qApp->installEventFilter(this);
    m_escapeKeyMonitorInstalled = true;
}

bool AppDelegate::isStudioActiveWindow() const
{
    if (!m_overlayController)
        return false;
    // The handle is null until the panel has a native window, and a null focus window must not
    // count as a match, hence the check on panel below.
    const QWindow* panel = m_overlayController->panel().windowHandle();
    // The panel itself, not one of its sheets: a sheet takes its own Escape.
    return panel && QGuiApplication::focusWindow() == panel && m_overlayController->panel().isVisible();
}

// Sees the events of every object in the application, so anything it does not want is passed on at
// once. Two things are picked out: the first expose of a newly shown settings window, and Escape
// while the studio panel has the focus.
bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (m_centreSettingsWhenFramed && event->type() == QEvent::Expose && m_settingsWindow &&
        watched == m_settingsWindow->windowHandle()) {
        // Centred before the window manager framed it: once more, frame included.
        m_centreSettingsWhenFramed = false;
        centerWindowOnMainScreen(*m_settingsWindow);
    }
    // A key event reaches the QWindow before the widget. Requiring a widget lets the window's copy
    // pass, so one press is not handled twice.
    if (!isEscape(event) || !watched->isWidgetType() || !isStudioActiveWindow())
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed, so no shortcut of the window takes it; the press follows.
        event->accept();
        // Returning true ends delivery here, and the accepted override makes Qt send the key as an
        // ordinary press, which comes back through this filter and hides the studio below.
        return true;
    }
    // Before the command controller is set there is only the panel itself to hide. The overlay
    // controller is known to exist here, as isStudioActiveWindow() returned true.
    if (m_commandController)
        m_commandController->hideClipboardStudio(true);
    else
        m_overlayController->panel().hide();
    return true;
}

// Uses the registered runtime if there is one, else queues itself for the next turn of the event
// loop and tries again. The loop keeps running between tries, so whatever registers the runtime
// gets its chance.
void AppDelegate::configureRuntimeIfNeeded()
{
    if (m_didConfigureRuntime) {
        m_focusAudit.note(QStringLiteral("configure-runtime-skipped alreadyConfigured=true"));
        return;
    }
    if (const QPointer<AppRuntime> runtime = AppRuntimeRegistry::current) {
        configure(*runtime);
        return;
    }
    m_focusAudit.note(QStringLiteral("configure-runtime-waiting registryReady=false"));
    QTimer::singleShot(0, this, [this] { configureRuntimeIfNeeded(); });
}

void AppDelegate::configure(AppRuntime& runtime)
{
    if (m_didConfigureRuntime)
        return;
    m_focusAudit.note(QStringLiteral("configure-start"));
    // Set before the wiring starts, so a nested or later call returns at the guard and the
    // presenters, notices and scheduler are not installed twice.
    m_didConfigureRuntime = true;
    m_runtime = &runtime;
    const std::shared_ptr<AppCommandController> sharedCommandController = runtime.commandController();
    AppCommandControlling& commandController = *sharedCommandController;
    m_commandController = sharedCommandController;
    SettingsViewModel& settings = runtime.settingsViewModel();
    m_appearanceController.bind(settings.appearanceViewModel());
    m_focusAudit.appSnapshot(QStringLiteral("configure-runtime-bound commandControllerType=MacAppCommandController") +
                             QStringLiteral(" containerReady=") + text(runtime.container() != nullptr));

    runtime.viewModel().refresh();
    if (const std::optional<QString>& message = runtime.startupErrorMessage()) {
        runtime.viewModel().reportStartupError(*message);
        m_focusAudit.note(QStringLiteral("configure-startup-error-presented"));
    }
    m_focusAudit.note(QStringLiteral("configure-view-model-refreshed"));
    // Returns at once: the check and any backup run on the view model's worker.
    settings.backupViewModel().runAutomaticBackupIfNeeded(Date::now());
    m_focusAudit.note(QStringLiteral("configure-maintenance-ran"));

    // The presenter is stored in the settings model and may be called after the delegate has gone,
    // so it holds both objects weakly and does nothing once either is destroyed.
    const QPointer<AppDelegate> weakSelf(this);
    const QPointer<SettingsViewModel> weakSettings(&settings);
    settings.setExternalSettingsPresenter([weakSelf, weakSettings] {
        if (weakSelf && weakSettings)
            weakSelf->showSettingsWindow(*weakSettings);
    });
    m_focusAudit.note(QStringLiteral("configure-settings-presenter-installed"));

    // The factory may return nothing. The rest of the method then carries on without a studio:
    // nothing is attached and a null panel goes to hideBootstrapWindows().
    if (!m_overlayController)
        m_overlayController = m_makeStudio(runtime);
    if (m_overlayController) {
        sharedCommandController->attachOverlayController(m_overlayController);
        runtime.softwareUpdateModalCoordinator()->setOverlayController(m_overlayController);
        runtime.permissionHandoffCoordinator().attachOverlayController(m_overlayController);
    }
    m_focusAudit.note(QStringLiteral("configure-overlay-attached overlayReady=") +
                      text(m_overlayController != nullptr));
    m_focusAudit.windowList(QStringLiteral("configure-after-overlay-attach"));

    // Must come before the notices below, which take a pointer to the status menu controller as it
    // is now. Built earlier, they would hold null and stay silent for good.
    installStatusMenu(commandController, settings);
    // An expansion fails, or a paste goes nowhere, while the user works in another
    // application: the desktop's notice reaches them there, the studio would not.
    const auto trayNotice = [statusMenu =
                                 QPointer<StatusMenuController>(m_statusMenuController.get())](const QString& title) {
        return [statusMenu, title](const QString& message) {
            if (statusMenu)
                statusMenu->showNotice(title, message);
        };
    };
    runtime.setTextExpansionFailureNotice(trayNotice(QStringLiteral("Text expansion")));
    runtime.setPasteNotDeliveredNotice(trayNotice(QStringLiteral("Paste")));
    // A copy is made in another application: the studio is seldom up to tell it was not kept.
    runtime.setSkippedCopyNotice(trayNotice(QStringLiteral("Copy not kept")));
    m_focusAudit.note(QStringLiteral("configure-status-menu-complete"));

    // Files outliving their rows come from a run that did not end cleanly; else the hourly sweep finds them.
    m_maintenanceScheduler.start({.owner = &runtime,
                                  .backup = &settings.backupViewModel(),
                                  .container = runtime.container(),
                                  .sweepAfterStart = DurableDiagnosticJournal::shared()->hadUncleanPriorExit()});
    m_focusAudit.note(QStringLiteral("configure-maintenance-scheduler-started"));

    m_focusAudit.note(QStringLiteral("configure-shortcut-start-begin"));
    // Started after the overlay is attached, so a shortcut pressed straight away finds the command
    // controller already connected to the studio, if there is one.
    settings.startShortcutMonitoring();
    m_focusAudit.note(QStringLiteral("configure-shortcut-start-end"));

    hideBootstrapWindows(m_overlayController ? &m_overlayController->panel() : nullptr);
    m_focusAudit.windowList(QStringLiteral("configure-after-bootstrap-hide"));
    m_focusAudit.appSnapshot(QStringLiteral("configure-before-deferred-show"));

    const QPointer<AppRuntime> deferredRuntime(&runtime);
    // Waits for the next event loop turn, after configure() has returned. The runtime may be
    // destroyed by then and is checked, while the command controller is kept alive by the captured
    // shared pointer. Permissions are refreshed before the studio is shown.
    QTimer::singleShot(0, this, [this, deferredRuntime, commandController = sharedCommandController] {
        if (!deferredRuntime)
            return;
        m_focusAudit.appSnapshot(QStringLiteral("configure-deferred-show-begin"));
        deferredRuntime->settingsViewModel().permissionsViewModel().refresh();
        commandController->showClipboardStudio();
        m_focusAudit.windowList(QStringLiteral("configure-deferred-show-requested"));
    });
}

// The menu controller is created on the first call and reused later, with only its two targets
// replaced. The rebuild comes last so that the menu is made with both in place.
void AppDelegate::installStatusMenu(AppCommandControlling& commandController, SettingsViewModel& settingsViewModel)
{
    if (!m_statusMenuController) {
        m_statusMenuController = std::make_unique<StatusMenuController>(
            PrivacyLogger(PrivacyLogger::defaultSinks(currentProcessEnvironment())), m_statusIconPath);
    }
    m_statusMenuController->setCommandController(&commandController);
    m_statusMenuController->setSettingsViewModel(&settingsViewModel);
    m_statusMenuController->rebuildMenu();
}

// Marks settings as showing and prepares the studio before the window appears;
// settingsWindowWillClose() undoes both. The window is created on first use and kept, so later
// calls only centre it, show it and bring it to the front.
void AppDelegate::showSettingsWindow(SettingsViewModel& settingsViewModel)
{
    m_focusAudit.appSnapshot(QStringLiteral("settings-show-begin"));
    settingsViewModel.setShowingSettings(true);
    if (m_overlayController)
        m_overlayController->prepareForSettingsPresentation();
    if (!m_settingsWindow) {
        m_focusAudit.note(QStringLiteral("settings-window-create"));
        m_settingsWindow = std::make_unique<SettingsWindow>(settingsViewModel);
        m_settingsWindowViewModel = &settingsViewModel;
        // Applying a mode sets the palette on the top-level windows that exist at that moment, so
        // it is repeated now that this window is one of them.
        applyAppearanceMode(settingsViewModel.appearanceViewModel().mode());
        // Connected only when the window is created. Doing it on each show would run the closing
        // steps once more for every time settings had been opened.
        connect(m_settingsWindow.get(), &SettingsWindow::willClose, this, [this] {
            // After the close has run, as a task of its own.
            QTimer::singleShot(0, this, [this] { settingsWindowWillClose(); });
        });
    }
    m_focusAudit.appSnapshot(QStringLiteral("settings-show-after-activate"));
    // Read before show(), which would make it false every time. A hidden window is centred here
    // and again by eventFilter() at its first expose, when the frame's size counts; one already
    // visible is centred just here.
    m_centreSettingsWhenFramed = !m_settingsWindow->isVisible();
    centerWindowOnMainScreen(*m_settingsWindow);
    m_focusAudit.windowEvent(QStringLiteral("settings-after-center"), *m_settingsWindow);
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
    m_focusAudit.windowEvent(QStringLiteral("settings-after-show"), *m_settingsWindow);
    m_focusAudit.windowList(QStringLiteral("settings-show-end"));
}

// Runs one event loop turn after the window announces its close. The model leaves the settings
// state before the studio is told to finish its own.
void AppDelegate::settingsWindowWillClose()
{
    if (m_settingsWindowViewModel)
        m_settingsWindowViewModel->setShowingSettings(false);
    if (m_overlayController) {
        m_overlayController->finishSettingsPresentation();
        m_focusAudit.windowEvent(QStringLiteral("settings-finish-panel"), m_overlayController->panel());
    }
    m_focusAudit.appSnapshot(QStringLiteral("settings-window-will-close"));
}

// The argument is only logged: the studio is shown whether or not other windows are visible.
// Before configure() there is no command controller, and the call just returns true.
bool AppDelegate::handleReopen(bool hasVisibleWindows)
{
    m_focusAudit.appSnapshot(QStringLiteral("applicationShouldHandleReopen visibleWindows=") + text(hasVisibleWindows));
    if (m_commandController)
        m_commandController->showClipboardStudio();
    return true;
}

// Permissions may be changed in the system's settings while another application is in front, so
// they are read again on each return. Before a runtime is configured there is nothing to refresh.
void AppDelegate::applicationDidBecomeActive()
{
    if (m_runtime)
        m_runtime->settingsViewModel().permissionsViewModel().refresh();
}

// Reached through aboutToQuit, so a run that crashes or is killed leaves no mark. That is the
// difference hadUncleanPriorExit() is asked about when configure() decides on an early sweep.
void AppDelegate::applicationWillTerminate()
{
    DurableDiagnosticJournal::shared()->markCleanExit();
}

} // namespace tovarine
