/*
 * Deletes the focused clip or a multi-selection, clears the history and empties the trash. A
 * single delete runs at once, while the other three go through a request that opens a confirmation
 * and a confirm that acts only while it is open. Clip deletes run directly inside
 * performViewModelAction; the two store clears run on the m_jobs pool and come back through
 * Inbox::post to onStoreClearFinished. After a clip delete the next focus is worked out from
 * m_clips before the list is reloaded.
 */
#include "main/MainClipboardViewModel.h"

#include "main/MainClipboardViewModelInbox.h"
#include "services/DeletionServices.h"
#include "services/LocalClipPreviewService.h"
#include "services/PreferenceStores.h"

#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace tovarine {

// Walks m_clips rather than the selection, so the ids come out in list order, and selected ids
// that are not in the list or no longer active drop out.
QList<ClipID> MainClipboardViewModel::deletableSelectedClipIDs() const
{
    const QSet<ClipID> selected(m_selectedClipIDs.cbegin(), m_selectedClipIDs.cend());
    QList<ClipID> ids;
    for (const ClipMetadata& clip : m_clips) {
        if (selected.contains(clip.id) && clip.deletionState == ClipDeletionState::Active)
            ids.append(clip.id);
    }
    return ids;
}

QString MainClipboardViewModel::bulkDeleteConfirmationTitle() const
{
    return QStringLiteral("Delete Selected Clips?");
}

QString MainClipboardViewModel::bulkDeleteConfirmationMessage() const
{
    // Once a request is pending its ids are counted, so the text matches what will be deleted even
    // if the selection changes. Three pending ids give "This will move 3 selected clips to Trash."
    const qsizetype count =
        m_pendingBulkDeleteClipIDs.isEmpty() ? deletableSelectedClipIDs().size() : m_pendingBulkDeleteClipIDs.size();
    return QStringLiteral("This will move ") + QString::number(count) + QStringLiteral(" selected ") +
           (count == 1 ? QStringLiteral("clip") : QStringLiteral("clips")) + QStringLiteral(" to Trash.");
}

QString MainClipboardViewModel::bulkDeleteConfirmationButtonTitle() const
{
    const qsizetype count =
        m_pendingBulkDeleteClipIDs.isEmpty() ? deletableSelectedClipIDs().size() : m_pendingBulkDeleteClipIDs.size();
    // Only a count of exactly one reads as singular here, whereas the action titles below use the
    // singular for zero as well.
    return count == 1 ? QStringLiteral("Delete Clip") : QStringLiteral("Delete Selected Clips");
}

QString MainClipboardViewModel::selectedDeleteActionTitle() const
{
    return deletableSelectedClipIDs().size() < 2 ? QStringLiteral("Delete Clip")
                                                 : QStringLiteral("Delete Selected Clips");
}

QString MainClipboardViewModel::selectedDeleteActionHelp() const
{
    return deletableSelectedClipIDs().size() < 2 ? QStringLiteral("Delete selected clip")
                                                 : QStringLiteral("Delete selected clips");
}

QString MainClipboardViewModel::clearHistoryConfirmationTitle() const
{
    return QStringLiteral("Clear History?");
}

QString MainClipboardViewModel::clearHistoryConfirmationMessage() const
{
    return QStringLiteral("This will remove non-pinned clips from history. Pinned clips are kept.");
}

QString MainClipboardViewModel::emptyTrashConfirmationTitle() const
{
    return QStringLiteral("Empty Trash?");
}

QString MainClipboardViewModel::emptyTrashConfirmationMessage() const
{
    return QStringLiteral("This will permanently delete every clip in Trash. This cannot be undone.");
}

void MainClipboardViewModel::deleteSelected()
{
    if (!m_selectedClipID || isShowingAttention())
        return;
    // With fewer than two deletable clips selected, the command falls back to the focused clip.
    if (deletableSelectedClipIDs().size() >= 2) {
        requestBulkDeleteSelected();
        return;
    }
    const ClipID focused = *m_selectedClipID;
    // A clip in the trash is deleted already: deleting it again would restart its age.
    if (m_selectedFilter == ClipFilter::trash())
        return;
    // Lists other than the trash can also hold a clip that is no longer active. If selectedClip()
    // finds nothing, the delete still goes ahead.
    if (const std::optional<ClipMetadata> clip = selectedClip();
        clip && clip->deletionState != ClipDeletionState::Active)
        return;
    // The delete comes first: if it throws, the remaining steps are skipped and the focus,
    // selection and list stay as they were.
    performViewModelAction([&] {
        m_deletionService.deleteClip(focused);
        m_previewService.invalidatePreviews(QSet<ClipID>{focused});
        // Has to run before the reload, because it looks up the deleted clip's position in the
        // current m_clips. The multi-selection is then reset to the new focus.
        focusClipAfterDeleting(focused);
        resetMultiSelection(m_selectedClipID);
        reloadFirstPage(m_queryText, m_selectedFilter, 0, false);
    });
}

// Focus moves to the clip that takes the deleted one's place, or to the new last clip. In A, B, C,
// deleting B (position 1) leaves A, C and picks C; deleting C (position 2) is capped to 1 and
// picks B. An id not in the list, or an empty remainder, clears the focus.
void MainClipboardViewModel::focusClipAfterDeleting(const ClipID& id)
{
    std::optional<qsizetype> position;
    QList<ClipID> remaining;
    for (qsizetype index = 0; index < m_clips.size(); ++index) {
        if (m_clips[index].id == id) {
            if (!position)
                position = index;
        } else {
            remaining.append(m_clips[index].id);
        }
    }
    std::optional<ClipID> focus;
    if (position && !remaining.isEmpty())
        focus = remaining[std::min(*position, remaining.size() - 1)];
    changeFocus(focus);
}

std::optional<qsizetype> MainClipboardViewModel::firstVisibleIndex(const QSet<ClipID>& ids) const
{
    for (qsizetype index = 0; index < m_clips.size(); ++index) {
        if (ids.contains(m_clips[index].id))
            return index;
    }
    return std::nullopt;
}

// The clips before firstIndex are all kept, so the same index in the remainder is the next
// survivor. Deleting B and D from A, B, C, D, E gives firstIndex 1 and a remainder of A, C, E, so
// C is focused. Without an index the first remaining clip is taken.
void MainClipboardViewModel::focusClipAfterDeleting(const QSet<ClipID>& ids, std::optional<qsizetype> firstIndex)
{
    QList<ClipID> remaining;
    for (const ClipMetadata& clip : std::as_const(m_clips)) {
        if (!ids.contains(clip.id))
            remaining.append(clip.id);
    }
    std::optional<ClipID> focus;
    if (!remaining.isEmpty())
        focus = remaining[std::min(remaining.size() - 1, firstIndex.value_or(0))];
    changeFocus(focus);
}

void MainClipboardViewModel::requestBulkDeleteSelected()
{
    QList<ClipID> ids = deletableSelectedClipIDs();
    if (ids.size() < 2 || isShowingAttention())
        return;
    // Stored before the confirmation opens, so its texts count these ids and a later selection
    // change does not alter what gets deleted.
    m_pendingBulkDeleteClipIDs = std::move(ids);
    setShowingBulkDeleteConfirmation(true);
}

void MainClipboardViewModel::cancelBulkDeleteSelected()
{
    // Hidden before the ids are cleared, because with an empty list the confirmation texts would
    // count the current selection instead.
    setShowingBulkDeleteConfirmation(false);
    m_pendingBulkDeleteClipIDs.clear();
}

void MainClipboardViewModel::confirmBulkDeleteSelected()
{
    if (!m_isShowingBulkDeleteConfirmation || isShowingAttention())
        return;
    if (m_pendingBulkDeleteClipIDs.isEmpty()) {
        cancelBulkDeleteSelected();
        return;
    }
    // The action works on its own copies, since cancelBulkDeleteSelected empties the member list
    // before the focus is moved.
    const QList<ClipID> pending = m_pendingBulkDeleteClipIDs;
    const QSet<ClipID> pendingSet(pending.cbegin(), pending.cend());
    // Read before the delete runs, while the list still holds these clips.
    const std::optional<qsizetype> firstIndex = firstVisibleIndex(pendingSet);
    performViewModelAction([&] {
        // If this throws, the confirmation stays open with its ids, so the user can confirm again
        // or cancel.
        m_deletionService.deleteClips(pending);
        m_previewService.invalidatePreviews(pendingSet);
        cancelBulkDeleteSelected();
        focusClipAfterDeleting(pendingSet, firstIndex);
        resetMultiSelection(m_selectedClipID);
        // No clip is left to focus, so the preview of a deleted clip and its pending option loads
        // are dropped here.
        if (!m_selectedClipID) {
            publish(m_selectedPreview, ClipPreviewViewState::noSelection(),
                    &MainClipboardViewModel::selectedPreviewChanged);
            discardSelectedActionOptionLoads();
        }
        reloadFirstPage(m_queryText, m_selectedFilter, 0, false);
    });
}

// Judged from the clips in the current list: at least one must be active and not pinned. The trash
// is ruled out first.
bool MainClipboardViewModel::canClearHistory() const
{
    if (m_selectedFilter == ClipFilter::trash())
        return false;
    return std::any_of(m_clips.cbegin(), m_clips.cend(), [](const ClipMetadata& clip) {
        return clip.deletionState == ClipDeletionState::Active && !clip.pinnedAt;
    });
}

void MainClipboardViewModel::requestClearHistory()
{
    if (!m_isClearingStore && canClearHistory())
        setShowingClearHistoryConfirmation(true);
}

// Only hides the confirmation; a clear that is already running goes on.
void MainClipboardViewModel::cancelClearHistory()
{
    setShowingClearHistoryConfirmation(false);
}

void MainClipboardViewModel::confirmClearHistory()
{
    // The confirmation stays open while the job runs and closes when it succeeds, so
    // m_isClearingStore is what stops a second confirm from starting another job.
    if (m_isShowingClearHistoryConfirmation && !m_isClearingStore)
        runStoreClear(false);
}

bool MainClipboardViewModel::canEmptyTrash() const
{
    // m_clips holds trashed clips only under the trash filter, so the filter is tested along with
    // the count.
    return m_selectedFilter == ClipFilter::trash() && !m_clips.isEmpty();
}

void MainClipboardViewModel::requestEmptyTrash()
{
    if (!m_isClearingStore && canEmptyTrash())
        setShowingEmptyTrashConfirmation(true);
}

void MainClipboardViewModel::cancelEmptyTrash()
{
    setShowingEmptyTrashConfirmation(false);
}

void MainClipboardViewModel::confirmEmptyTrash()
{
    if (m_isShowingEmptyTrashConfirmation && !m_isClearingStore)
        runStoreClear(true);
}

void MainClipboardViewModel::runStoreClear(bool emptiesTrash)
{
    // A large history takes a while to clear: the window stays responsive meanwhile.
    publish(m_isClearingStore, true, &MainClipboardViewModel::isClearingStoreChanged);
    // The job captures no pointer to the model, which may be gone before it ends; the posted
    // function asks the inbox for it and does nothing if it is null. The deletion service is held
    // by a bare pointer, so it must outlive the job.
    const QFuture<void> job = QtConcurrent::run(&m_jobs, [service = &m_deletionService, emptiesTrash, inbox = m_inbox] {
        std::exception_ptr failure;
        try {
            if (emptiesTrash)
                service->emptyTrash();
            else
                service->clearHistory(true);
        } catch (...) {
            // Carried over as a value, because an exception leaving the job would skip the post
            // below and m_isClearingStore would stay true.
            failure = std::current_exception();
        }
        Inbox::post([emptiesTrash, failure, inbox] {
            if (MainClipboardViewModel* model = inbox->model.data())
                model->onStoreClearFinished(emptiesTrash, failure);
        });
    });
    Q_UNUSED(job)
}

void MainClipboardViewModel::onStoreClearFinished(bool emptiesTrash, const std::exception_ptr& failure)
{
    // Reset for success and failure alike, so that a failed clear can be tried again.
    publish(m_isClearingStore, false, &MainClipboardViewModel::isClearingStoreChanged);
    // Through the runner, so a failure is logged and shown as any command's is.
    performViewModelAction([&] {
        // Rethrowing skips the steps below, so after a failure the confirmation, focus and list
        // stay as they are.
        if (failure)
            std::rethrow_exception(failure);
        // The job reports no ids, so no set is passed, unlike in the clip deletes above.
        m_previewService.invalidatePreviews(std::nullopt);
        if (emptiesTrash)
            setShowingEmptyTrashConfirmation(false);
        else
            setShowingClearHistoryConfirmation(false);
        clearFocusAfterStoreClear();
        reloadFirstPage(m_queryText, m_selectedFilter, 0, false);
    });
}

// Focus, multi-selection, preview and option loads are dropped together, even if the focused clip
// was pinned and survived the clear.
void MainClipboardViewModel::clearFocusAfterStoreClear()
{
    changeFocus(std::nullopt);
    resetMultiSelection(std::nullopt);
    publish(m_selectedPreview, ClipPreviewViewState::noSelection(), &MainClipboardViewModel::selectedPreviewChanged);
    discardSelectedActionOptionLoads();
}

void MainClipboardViewModel::completeOnboarding()
{
    // Stored before the onboarding is hidden, so an exception here leaves it on screen.
    m_onboardingService.setHasCompletedPrivacyOnboarding(true);
    setShowsOnboarding(false);
}

} // namespace tovarine
