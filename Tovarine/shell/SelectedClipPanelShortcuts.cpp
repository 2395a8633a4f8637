/*
 * Takes a selected-clip command from a key or a menu to its effect and its feedback. A run reads
 * both view models into one availability snapshot, logs it, refuses or performs the action from
 * that same snapshot, and then shows the outcome on the main view model. An action may outlive the
 * model, since a save can turn the event loop, so weak pointers guard what runs after it. Pasting
 * takes a path of its own: it skips the snapshot, the log and the feedback, and chooses when the
 * studio hides by whether one clip or several are selected.
 */
#include "shell/SelectedClipPanelShortcuts.h"

#include "browser/ClipSavePresenting.h"
#include "main/MainClipboardViewModel.h"
#include "platform/AppCommandControlling.h"
#include "presentation/SettingsViewModel.h"

#include <QTimer>

namespace tovarine {

namespace {

// 1.4 seconds: 1,400,000,000 divided by the 1,000,000,000 nanoseconds of a second. Refusals,
// failures and successes stay equally long.
constexpr quint64 feedbackDurationNanoseconds = 1'400'000'000;

QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

SelectedClipShortcutAvailability selectedClipShortcutAvailability(const MainClipboardViewModel& viewModel,
                                                                  const SettingsViewModel* settingsViewModel)
{
    // The attention state stands in for the list: no clip there is the user's to act on.
    const bool listShown = !viewModel.isShowingAttention();
    // The three blocking flags are read whatever the attention state is; only the six abilities
    // are forced to false by it. The answers hold for this moment, so take a new snapshot for each
    // command.
    return SelectedClipShortcutAvailability{
        .isSettingsShowing = settingsViewModel && settingsViewModel->isShowingSettings(),
        .isRenamePresented = viewModel.renameTarget().has_value(),
        .isMoveCategoryPickerPresented = viewModel.moveCategoryPicker().has_value(),
        .canOpenSelected = listShown && viewModel.canOpenSelectedInDefaultApplication(),
        .canSaveSelected = listShown && viewModel.canSaveSelected(),
        .canMoveSelectedToCategory = listShown && viewModel.canMoveSelectedToAnyCategory(),
        .canPinSelected = listShown && viewModel.canPinSelected(),
        .canRenameSelected = listShown && viewModel.canRenameSelected(),
        .canGroupSelected = listShown && viewModel.canCombineSelectedClips(),
    };
}

// Answers from the snapshot alone, so the decision matches what was logged even if the model
// changes in between.
bool isSelectedClipShortcutAllowed(SelectedClipPanelShortcutAction action,
                                   const SelectedClipShortcutAvailability& availability)
{
    switch (action) {
    case SelectedClipPanelShortcutAction::Open:
        return availability.canOpenClip();
    case SelectedClipPanelShortcutAction::Save:
        return availability.canSaveClip();
    case SelectedClipPanelShortcutAction::Move:
        return availability.canMoveClipToCategory();
    case SelectedClipPanelShortcutAction::Pin:
        return availability.canPinOrUnpinClip();
    case SelectedClipPanelShortcutAction::Rename:
        return availability.canRenameClip();
    case SelectedClipPanelShortcutAction::Group:
        return availability.canGroupSelectedClips();
    }
    // Reached only by a value outside the six: refused. The switch has no default, so a compiler
    // that checks enum switches can point at a new action left out here.
    return false;
}

// Writes all six answers on every call, not just the one asked for. The selection facts come from
// the model, not from the snapshot, so call this before the action changes the selection. Only
// flags, a count and the action's raw value go in, no clip content.
void logSelectedClipShortcutAvailability(SelectedClipPanelShortcutAction action,
                                         const SelectedClipShortcutAvailability& availability,
                                         const MainClipboardViewModel& viewModel, const PrivacyLogger& logger)
{
    logger.log(AppLogLevel::Notice, AppLogCategory::Shortcuts, QStringLiteral("selected-clip-shortcut-availability"),
               QStringLiteral("Selected clip shortcut availability evaluated"),
               {
                   {QStringLiteral("action"), rawValue(action)},
                   {QStringLiteral("settingsShowing"), text(availability.isSettingsShowing)},
                   {QStringLiteral("renamePresented"), text(availability.isRenamePresented)},
                   {QStringLiteral("moveCategoryPickerPresented"), text(availability.isMoveCategoryPickerPresented)},
                   {QStringLiteral("selectedClipPresent"), text(viewModel.selectedClip().has_value())},
                   {QStringLiteral("selectedCount"), QString::number(viewModel.multiSelectionCount())},
                   {QStringLiteral("openAllowed"), text(availability.canOpenClip())},
                   {QStringLiteral("saveAllowed"), text(availability.canSaveClip())},
                   {QStringLiteral("moveAllowed"), text(availability.canMoveClipToCategory())},
                   {QStringLiteral("pinAllowed"), text(availability.canPinOrUnpinClip())},
                   {QStringLiteral("renameAllowed"), text(availability.canRenameClip())},
                   {QStringLiteral("groupAllowed"), text(availability.canGroupSelectedClips())},
               });
}

bool performSelectedClipShortcut(SelectedClipPanelShortcutAction action, MainClipboardViewModel& viewModel,
                                 AppCommandControlling& commandController, ClipSavePresenting& savePresenter)
{
    switch (action) {
    case SelectedClipPanelShortcutAction::Open:
        viewModel.openSelectedInDefaultApplication();
        // Success is read back from the model: an error message standing after the call means the
        // action failed.
        return !viewModel.errorMessage().has_value();
    case SelectedClipPanelShortcutAction::Save: {
        const std::optional<ClipSaveItem> item = viewModel.saveItemForSelectedClip();
        // No item to save: false before the studio hides, so it stays up to show the failure.
        if (!item)
            return false;
        commandController.hideClipboardStudio(false);
        // The save may end after the model is gone; the weak pointer then makes its report do
        // nothing. The controller is captured by reference and must outlive the dialog.
        const QPointer<MainClipboardViewModel> model(&viewModel);
        savePresenter.save(
            *item,
            [model](const std::optional<PrivacySafeError>& error) {
                if (!model)
                    return;
                if (error)
                    model->reportSaveFailureShownInItsWindow(*error);
                else
                    model->clearActionError();
            },
            // Put away for the dialog only: a save the user called off leaves them in the studio.
            [&commandController] { commandController.presentClipboardStudio(); });
        return true;
    }
    case SelectedClipPanelShortcutAction::Move:
        viewModel.requestMoveSelectedCategoryPicker();
        // Success here means the picker is open, not that a clip has moved.
        return viewModel.moveCategoryPicker().has_value();
    case SelectedClipPanelShortcutAction::Pin:
        viewModel.togglePinSelected();
        return !viewModel.errorMessage().has_value();
    case SelectedClipPanelShortcutAction::Rename:
        viewModel.requestRenameSelected();
        return viewModel.renameTarget().has_value();
    case SelectedClipPanelShortcutAction::Group:
        return viewModel.createCombinedClipFromSelection();
    }
    return false;
}

bool runSelectedClipCommand(SelectedClipPanelShortcutAction action, MainClipboardViewModel& viewModel,
                            const SettingsViewModel* settingsViewModel, AppCommandControlling& commandController,
                            ClipSavePresenting& savePresenter, const PrivacyLogger& logger)
{
    const SelectedClipShortcutAvailability availability =
        selectedClipShortcutAvailability(viewModel, settingsViewModel);
    logSelectedClipShortcutAvailability(action, availability, viewModel, logger);
    // Taken before the action runs: a weak pointer made from the reference afterwards could start
    // from a destroyed object.
    const QPointer<MainClipboardViewModel> model(&viewModel);
    if (!isSelectedClipShortcutAllowed(action, availability)) {
        // Group needs more than one clip, so its refusal carries a hint on what to select; the
        // other five show only the short word.
        const bool isGroup = action == SelectedClipPanelShortcutAction::Group;
        viewModel.showShortcutFeedback(
            feedbackShortcutText(action), isGroup ? QStringLiteral("Not available") : QStringLiteral("Unavailable"),
            ShortcutFeedbackOutcome::Unavailable,
            isGroup ? std::optional(QStringLiteral("Select 2 compatible clips")) : std::nullopt,
            feedbackDurationNanoseconds);
        return false;
    }
    const bool handled = performSelectedClipShortcut(action, viewModel, commandController, savePresenter);
    // An action may turn the event loop (a save dialog); the model may be gone after it.
    if (model) {
        model->showShortcutFeedback(feedbackShortcutText(action),
                                    handled ? successMessage(action) : QStringLiteral("Failed"),
                                    handled ? ShortcutFeedbackOutcome::Completed : ShortcutFeedbackOutcome::Failed,
                                    std::nullopt, feedbackDurationNanoseconds);
    }
    return handled;
}

void pasteSelectedClips(MainClipboardViewModel& viewModel, AppCommandControlling& commandController)
{
    // Hidden behind the attention state, the selection is not the user's to paste.
    if (viewModel.isShowingAttention())
        return;
    if (viewModel.hasMultiSelection()) {
        // Hiding clears the query, which collapses the selection: take it now.
        const QList<ClipID> ids = viewModel.selectedClipIDsInVisibleOrder();
        commandController.hideClipboardStudio(false);
        const QPointer<MainClipboardViewModel> model(&viewModel);
        // Zero delay runs this once control is back in the event loop, after the hide has been
        // asked for. The view model is the context, so its destruction cancels the call. With
        // three clips selected, their three ids travel in the capture, and the collapsed selection
        // no longer matters.
        QTimer::singleShot(0, &viewModel, [model, ids, &commandController] {
            if (model && !model->pasteCombinedClips(ids))
                commandController.showClipboardStudio();
        });
        return;
    }
    // One clip pastes while the studio is still up, so a failed paste leaves it in place and
    // nothing has to be brought back.
    if (viewModel.pasteSelected())
        commandController.hideClipboardStudio(false);
}

SelectedClipShortcutHandler::SelectedClipShortcutHandler(MainClipboardViewModel* viewModel,
                                                         SettingsViewModel* settingsViewModel,
                                                         AppCommandControlling& commandController,
                                                         ClipSavePresenting& savePresenter, PrivacyLogger logger)
    : m_viewModel(viewModel)
    , m_settingsViewModel(settingsViewModel)
    , m_commandController(commandController)
    , m_savePresenter(savePresenter)
    , m_logger(std::move(logger))
{
}

bool SelectedClipShortcutHandler::handle(SelectedClipPanelShortcutAction action)
{
    // The main view model is required, the settings one is not: once gone, it is passed on as null
    // and the command still runs.
    if (!m_viewModel)
        return false;
    return runSelectedClipCommand(action, *m_viewModel, m_settingsViewModel.data(), m_commandController,
                                  m_savePresenter, m_logger);
}

} // namespace tovarine
