/*
 * Assembles the studio window from parts the runtime already owns and hands it to a controller
 * that decides when it shows. Construction runs one way: helper services first, then the panel,
 * then the command menu and view that need both, and last the controller, which takes the panel
 * over. Callbacks from the controller reach the view models through weak pointers, while the view
 * and the services take plain references into the runtime. Key presses claimed by the panel come
 * back through the controller's shortcut step to the handler built here.
 */
#include "shell/ClipboardStudio.h"

#include "browser/ClipSavePresenter.h"
#include "browser/ClipSharePresenter.h"
#include "browser/EmptyStateView.h"
#include "browser/MainClipboardView.h"
#include "browser/PermissionRecoveryBanner.h"
#include "preview/ClipSheets.h"
#include "settings/FirstRunOnboardingView.h"
#include "settings/TovarineSettingsView.h"
#include "shell/ShortcutFeedbackIndicator.h"
#include "shell/AppRuntime.h"
#include "shell/ClipboardStudioPanel.h"
#include "shell/ClipboardStudioPanelController.h"
#include "shell/SelectedClipPanelShortcuts.h"
#include "shell/StudioCommandMenu.h"

#include "diagnostics/LogSinks.h"
#include "main/MainClipboardViewModel.h"
#include "platform/AppCommandController.h"
#include "presentation/PermissionsSettingsViewModel.h"
#include "presentation/SettingsViewModel.h"
#include "presentation/SoftwareUpdateManaging.h"

#include "HostKit/DesktopApplications.h"
#include "HostKit/MotionPreference.h"

#include <QMessageBox>

namespace tovarine {

namespace {

/// What the studio view works through and the panel does not own: kept by the
/// controller's own steps, so it outlives the panel and its view.
struct StudioResources {
    std::unique_ptr<hostkit::DesktopApplications> applications = hostkit::createDesktopApplications();
    std::unique_ptr<hostkit::MotionPreference> motion = hostkit::createMotionPreference();
    // Empty until the factory fills it, because it needs the view models and the command
    // controller; the two members above need nothing and build themselves.
    std::unique_ptr<SelectedClipShortcutHandler> shortcutHandler;
};

} // namespace

std::shared_ptr<ClipboardStudioPanelController> makeClipboardStudio(AppRuntime& runtime, ShellFocusAudit& focusAudit)
{
    // A plain reference adds no share of ownership: the runtime's shared pointer must be set here
    // and must keep the controller alive afterwards.
    AppCommandControlling& commandController = *runtime.commandController();
    const QPointer<MainClipboardViewModel> viewModel(&runtime.viewModel());
    const QPointer<SettingsViewModel> settingsViewModel(&runtime.settingsViewModel());
    const QPointer<AppRuntime> weakRuntime(&runtime);
    // Shared because two of the controller's steps each copy the pointer. The view gets only
    // references to what is inside, so those copies keep them valid.
    auto resources = std::make_shared<StudioResources>();
    resources->shortcutHandler = std::make_unique<SelectedClipShortcutHandler>(
        viewModel, settingsViewModel, commandController, runtime.clipSavePresenter(), runtime.logger());

    auto panel = std::make_unique<ClipboardStudioPanel>(runtime.logger());
    // A failed save's message is one of the panel's windows, shown while it is hidden.
    runtime.clipSavePresenter().setWindowParent(panel.get());
    // A child of the panel; its commands read the runtime afresh at each action.
    auto* commandMenu = new StudioCommandMenu(*panel, [weakRuntime] {
        StudioCommandRuntime parts;
        // With the runtime gone, the menu gets a result with nothing filled in.
        if (!weakRuntime)
            return parts;
        // Borrowed pointers, looked up for one action; none of them keeps its object alive.
        parts.viewModel = &weakRuntime->viewModel();
        parts.settingsViewModel = &weakRuntime->settingsViewModel();
        parts.permissions = &weakRuntime->settingsViewModel().permissionsViewModel();
        parts.updateManager = &weakRuntime->softwareUpdateManager();
        parts.commandController = weakRuntime->commandController().get();
        parts.savePresenter = &weakRuntime->clipSavePresenter();
        parts.sharePresenter = &weakRuntime->clipSharePresenter();
        parts.logger = &weakRuntime->logger();
        return parts;
    });
    // Built after the resources and the menu, since its services refer to both. It has no parent
    // until the panel takes it as content.
    auto* view =
        new MainClipboardView(runtime.viewModel(), runtime.settingsViewModel(), runtime.clipListPresentationViewModel(),
                              runtime.onboardingViewModel(), commandController, runtime.appVersionLabel(),
                              MainClipboardViewServices{
                                  .logger = runtime.logger(),
                                  .savePresenter = runtime.clipSavePresenter(),
                                  .sharePresenter = runtime.clipSharePresenter(),
                                  .applications = *resources->applications,
                                  .motion = *resources->motion,
                                  .settings = UserDefaults::standard(),
                                  .commandMenu = commandMenu->menu(),
                              });
    // The panel's layout has no margins, so the view and the window share one smallest size.
    view->setMinimumSize(ClipboardStudioPanel::minimumStudioSize);
    // Adding the view to the panel's layout makes it the panel's child, deleted with it.
    panel->setContent(view);

    // Moving the panel empties the local pointer, so everything that needs the panel is wired
    // above. Auto-hide is refused only while the settings exist and are showing: once that view
    // model is gone, the test yields true and the panel may hide.
    return ClipboardStudioPanelController::create({
        .panel = std::move(panel),
        .commandController = commandController,
        .activationAction =
            [viewModel, resources] {
                if (viewModel)
                    viewModel->prepareForMainWindowOpen();
            },
        .deactivationAction =
            [viewModel] {
                // The counterpart of the opening step, likewise skipped once the view model has
                // been destroyed.
                if (viewModel)
                    viewModel->prepareAfterMainWindowClose();
            },
        .shouldAutoHideOnResignKey =
            [settingsViewModel] { return !settingsViewModel || !settingsViewModel->isShowingSettings(); },
        .selectedClipShortcutHandler =
            [resources](SelectedClipPanelShortcutAction action) { return resources->shortcutHandler->handle(action); },
        .diagnosticsLogger = PrivacyLogger(PrivacyLogger::defaultSinks(currentProcessEnvironment())),
        .focusAudit = focusAudit,
        .clock = [] { return std::chrono::steady_clock::now(); },
        .pointer = {},
        .screens = {},
        .keyboardHold = &runtime.shortcutKeyboardHold(),
        .workspace = &runtime.workspace(),
    });
}

} // namespace tovarine
