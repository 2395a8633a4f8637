#pragma once

#include "shell/SelectedClipPanelShortcutAction.h"

#include "diagnostics/PrivacyLogger.h"
#include "presentation/ClipActionViewStates.h"

#include <QPointer>

namespace tovarine {

class AppCommandControlling;
class ClipSavePresenting;
class MainClipboardViewModel;
class SettingsViewModel;

/// What blocks the clip actions and what each could do now; no settings view model
/// counts as settings not showing.
SelectedClipShortcutAvailability selectedClipShortcutAvailability(const MainClipboardViewModel& viewModel,
                                                                  const SettingsViewModel* settingsViewModel);
bool isSelectedClipShortcutAllowed(SelectedClipPanelShortcutAction action,
                                   const SelectedClipShortcutAvailability& availability);
void logSelectedClipShortcutAvailability(SelectedClipPanelShortcutAction action,
                                         const SelectedClipShortcutAvailability& availability,
                                         const MainClipboardViewModel& viewModel, const PrivacyLogger& logger);

/// Runs one action on the selected clip; whether it did what it was asked. A save
/// hides the studio and counts once the presenter took it; its end is reported to
/// the view model through the presenter's `done`.
bool performSelectedClipShortcut(SelectedClipPanelShortcutAction action, MainClipboardViewModel& viewModel,
                                 AppCommandControlling& commandController, ClipSavePresenting& savePresenter);

/// Availability, log, dispatch and feedback: the Ctrl keys and the menu commands
/// share it. An action not allowed shows why and answers false.
bool runSelectedClipCommand(SelectedClipPanelShortcutAction action, MainClipboardViewModel& viewModel,
                            const SettingsViewModel* settingsViewModel, AppCommandControlling& commandController,
                            ClipSavePresenting& savePresenter, const PrivacyLogger& logger);

/// Pastes the selection. Several clips: the studio hides first, since the target
/// must be in front, and the clips taken before that paste a turn later; when that
/// fails the studio comes back with the error. One clip: the studio hides only when
/// the paste succeeded.
void pasteSelectedClips(MainClipboardViewModel& viewModel, AppCommandControlling& commandController);

/// The panel's handler of the Ctrl keys. The view models are held weakly; the command
/// controller and the presenter live as long as the runtime. Main thread only.
class SelectedClipShortcutHandler final {
public:
    SelectedClipShortcutHandler(MainClipboardViewModel* viewModel, SettingsViewModel* settingsViewModel,
                                AppCommandControlling& commandController, ClipSavePresenting& savePresenter,
                                PrivacyLogger logger);

    /// False, with nothing logged or shown, once the main view model is gone.
    bool handle(SelectedClipPanelShortcutAction action);

private:
    QPointer<MainClipboardViewModel> m_viewModel;
    QPointer<SettingsViewModel> m_settingsViewModel;
    AppCommandControlling& m_commandController;
    ClipSavePresenting& m_savePresenter;
    PrivacyLogger m_logger;
};

} // namespace tovarine
