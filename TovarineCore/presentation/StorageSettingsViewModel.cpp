/*
 * Edits the storage preferences and runs the clears started by hand. Each preference setter goes
 * through change(), which edits a copy, saves it and publishes it. A clear passes through four
 * steps: a request stores the pending action and opens the dialog, confirmClear hands the work to
 * the pool, the worker calls the deletion service, and finishClear applies the result on this
 * object's thread. The pending action and the busy flag link these steps, and both are touched
 * only outside the worker.
 */
#include "presentation/StorageSettingsViewModel.h"

#include "diagnostics/PrivacyLogger.h"
#include "presentation/Published.h"
#include "services/DeletionServices.h"
#include "services/PreferenceStores.h"

#include <QMetaObject>

namespace tovarine {

StorageSettingsViewModel::StorageSettingsViewModel(StoragePreferenceStoring& preferenceStore,
                                                   DeletionServicing& deletionService, std::function<void()> onCleared,
                                                   QObject* parent)
    : PreferenceSettingsViewModelBase(parent)
    , m_preferences(preferenceStore.loadStoragePreferences())
    , m_preferenceStore(preferenceStore)
    , m_deletionService(deletionService)
    , m_onCleared(std::move(onCleared))
{
    // With one thread, tasks in this pool can never overlap, whatever the busy flag says.
    m_worker.setMaxThreadCount(1);
}

// The running task uses `this` and the deletion service, so both must stay alive until it ends. A
// clear that finishes during this wait no longer reaches finishClear, so its callback does not
// run.
StorageSettingsViewModel::~StorageSettingsViewModel()
{
    // A result posted to this object after it is gone is dropped with it.
    m_worker.waitForDone();
}

void StorageSettingsViewModel::change(const std::function<void(StoragePreferences&)>& edit)
{
    // Editing a copy keeps m_preferences at its old value until the publish step, so a save that
    // fails has nothing to undo.
    StoragePreferences copy = m_preferences;
    edit(copy);
    // Applies to every edit, not just the sync switch. If the loaded value has isAvailable false
    // and isEnabled true, changing only the auto-clear time also saves isEnabled as false.
    if (!copy.sync.isAvailable)
        copy.sync.isEnabled = false;
    saveThenPublish([&] { m_preferenceStore.saveStoragePreferences(copy); },
                    [&] { publish(this, m_preferences, copy, &StorageSettingsViewModel::preferencesChanged); });
}

void StorageSettingsViewModel::setSelectedAutoClearTime(StorageAutoClearTime time)
{
    change([&](StoragePreferences& copy) { copy.autoClearTime = time; });
}

void StorageSettingsViewModel::setSelectedAutoCleanQuantity(StorageAutoCleanQuantity quantity)
{
    change([&](StoragePreferences& copy) { copy.autoCleanQuantity = quantity; });
}

void StorageSettingsViewModel::setIncludesCollectionListItems(bool includes)
{
    change([&](StoragePreferences& copy) { copy.clearScope.includesCollectionListItems = includes; });
}

void StorageSettingsViewModel::setIncludesAliasedItems(bool includes)
{
    change([&](StoragePreferences& copy) { copy.clearScope.includesAliasedItems = includes; });
}

void StorageSettingsViewModel::setSyncEnabled(bool enabled)
{
    change([&](StoragePreferences& copy) { copy.sync.isEnabled = enabled; });
}

void StorageSettingsViewModel::setShowingClearConfirmation(bool showing)
{
    publish(this, m_isShowingClearConfirmation, showing, &StorageSettingsViewModel::isShowingClearConfirmationChanged);
}

void StorageSettingsViewModel::setPendingClearAction(const std::optional<PendingClearAction>& action)
{
    publish(this, m_pendingClearAction, action, &StorageSettingsViewModel::pendingClearActionChanged);
}

void StorageSettingsViewModel::setBusy(bool busy)
{
    publish(this, m_isBusy, busy, &StorageSettingsViewModel::isBusyChanged);
}

QString StorageSettingsViewModel::clearConfirmationTitle() const
{
    // cancelClear drops the action before it hides the dialog, so a title read between those two
    // steps needs this general wording.
    if (!m_pendingClearAction)
        return QStringLiteral("Clear Storage?");
    return *m_pendingClearAction == PendingClearAction::ByScope ? QStringLiteral("Clear by Scope?")
                                                                : QStringLiteral("Clear All Content?");
}

QString StorageSettingsViewModel::clearConfirmationMessage() const
{
    if (!m_pendingClearAction)
        return QStringLiteral("This action changes local clipboard history.");
    return *m_pendingClearAction == PendingClearAction::ByScope
               ? QStringLiteral("This will remove every clip that is not pinned. Pinned clips are kept.")
               : QStringLiteral("This will remove all local clipboard history content. This cannot be undone.");
}

void StorageSettingsViewModel::requestClearOnceByScope()
{
    // One clear at a time: the dialog and the pending action belong to the running one.
    if (m_isBusy)
        return;
    // The action is set before the dialog is shown, so that a listener to the dialog's signal
    // already reads the matching title and message. A request made while another is waiting for
    // confirmation replaces it.
    setPendingClearAction(PendingClearAction::ByScope);
    setShowingClearConfirmation(true);
}

void StorageSettingsViewModel::requestClearAllContent()
{
    if (m_isBusy)
        return;
    setPendingClearAction(PendingClearAction::AllContent);
    setShowingClearConfirmation(true);
}

// Does not stop a clear that is already running: it only withdraws the question, and finishClear
// later copes with the empty action.
void StorageSettingsViewModel::cancelClear()
{
    setPendingClearAction(std::nullopt);
    setShowingClearConfirmation(false);
}

void StorageSettingsViewModel::confirmClear()
{
    if (!m_pendingClearAction || m_isBusy)
        return;
    // Copied by value for the worker, because cancelClear may reset the member on the main thread
    // while the clear runs.
    const PendingClearAction action = *m_pendingClearAction;
    // Set before the task starts, so a second confirmation is already refused by the check above.
    setBusy(true);
    m_worker.start([this, action] {
        // An exception must not leave a pool task, so a failure travels back as text; an empty
        // value means success.
        std::optional<QString> failure;
        try {
            // Only the pinned flag differs: the scope flags and the age and count
            // limits take no part in a clear started by hand.
            m_deletionService.clearHistory(action == PendingClearAction::ByScope);
            // Trashed clips keep their titles and summaries: all content is gone
            // only once the trash is emptied too.
            if (action == PendingClearAction::AllContent)
                m_deletionService.emptyTrash();
        } catch (const std::exception& error) {
            failure = PrivacyLogger::safeDiagnosticDescription(error);
        }
        // The queued call moves the result to the thread this object lives in, where properties
        // may be written and signals sent without locking.
        QMetaObject::invokeMethod(
            this, [this, action, failure] { finishClear(action, failure); }, Qt::QueuedConnection);
    });
}

void StorageSettingsViewModel::finishClear(PendingClearAction action, const std::optional<QString>& failure)
{
    if (failure) {
        setMessage(failure);
        // The flag must fall on this path too, or confirmClear would refuse the retry.
        setBusy(false);
        return;
    }
    setMessage(action == PendingClearAction::ByScope ? QStringLiteral("Cleared eligible storage items.")
                                                     : QStringLiteral("Cleared all local clipboard history content."));
    // Cancelled while it ran: the dialog and the pending action name nothing of it any more.
    if (m_pendingClearAction == action) {
        // Requests are refused while busy, so the pending action is either this one or none. The
        // dialog closes before the action goes, so its title keeps its specific wording until
        // then.
        setShowingClearConfirmation(false);
        setPendingClearAction(std::nullopt);
    }
    // Cleared before the callback, which thus finds the model ready for another clear.
    setBusy(false);
    if (m_onCleared)
        m_onCleared();
}

} // namespace tovarine
