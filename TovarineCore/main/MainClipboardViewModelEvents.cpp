#include "main/MainClipboardViewModel.h"

#include "main/MainClipboardViewModelInbox.h"
#include "services/LocalClipPreviewService.h"

#include <QSet>

#include <algorithm>

namespace tovarine {

namespace {

// More insertions and deletions than this in one burst reload the first page
// once: placing or removing clips one by one would cost more than one page.
int burstReloadThreshold(int pageSize)
{
    return std::max(pageSize, MainClipboardViewModel::defaultSearchPageSize);
}

/// After a cleared store: its categories read again. A shown category the store no longer
/// has would list nothing, with no entry to leave it by: the list shows everything, as after a start.
void followRestoredCategories(MainClipboardViewModel& model)
{
    model.refreshUserCategories();
    const std::optional<UserClipCategoryID> shown = model.selectedFilter().userCategoryID();
    const QList<UserClipCategory>& categories = model.userCategories();
    if (shown && std::none_of(categories.cbegin(), categories.cend(),
                              [&](const UserClipCategory& category) { return category.id == *shown; }))
        model.setSelectedFilter(ClipFilter::all());
}

} // namespace

void MainClipboardViewModel::subscribeToHistoryEvents()
{
    // Any thread: queue the event and post one drain for everything queued until it runs.
    m_eventSubscription = m_eventPublisher.subscribe([inbox = m_inbox](const ClipboardHistoryMutation& mutation) {
        bool postDrain = false;
        {
            std::lock_guard lock(inbox->mutex);
            inbox->pendingEvents.append(mutation);
            postDrain = !std::exchange(inbox->drainPosted, true);
        }
        if (postDrain) {
            Inbox::post([inbox] {
                if (MainClipboardViewModel* model = inbox->model.data()) {
                    model->drainHistoryEvents();
                } else {
                    std::lock_guard lock(inbox->mutex);
                    inbox->pendingEvents.clear();
                    inbox->drainPosted = false;
                }
            });
        }
    });
}

void MainClipboardViewModel::drainHistoryEvents()
{
    QList<ClipboardHistoryMutation> events;
    {
        std::lock_guard lock(m_inbox->mutex);
        events.swap(m_inbox->pendingEvents);
        m_inbox->drainPosted = false;
    }
    if (events.isEmpty())
        return;

    // One pass in queued order: a clip deleted after it was inserted goes, one
    // inserted again after its deletion stays.
    const bool placesInserted = m_searchDebounceNanoseconds == 0 || m_appliedQueryText.trimmed().isEmpty();
    bool reload = false;
    bool invalidatesAll = false;
    bool rereadsCategories = false;
    QSet<ClipID> deleted;
    QSet<ClipID> removed;
    QList<ClipMetadata> inserted;
    for (const ClipboardHistoryMutation& event : std::as_const(events)) {
        if (const auto* insertion = event.as<ClipboardHistoryMutation::Inserted>()) {
            if (placesInserted) {
                inserted.append(insertion->metadata);
                removed.remove(insertion->metadata.id);
            } else {
                reload = true;
            }
        } else if (event.as<ClipboardHistoryMutation::Updated>()) {
            reload = true;
        } else if (const auto* deletion = event.as<ClipboardHistoryMutation::Deleted>()) {
            deleted.insert(deletion->id);
            removed.insert(deletion->id);
        } else if (event.as<ClipboardHistoryMutation::Cleared>()) {
            // Also what a restore announces: the whole store, its categories too, was replaced.
            invalidatesAll = true;
            reload = true;
            rereadsCategories = true;
        } else if (event.as<ClipboardHistoryMutation::EmptiedTrash>()) {
            invalidatesAll = true;
            reload = true;
        }
    }

    if (inserted.size() + deleted.size() > burstReloadThreshold(m_searchPageSize))
        reload = true;

    // The reloads below would each refresh the counts; the turn does it once, at its end.
    m_isDrainingHistoryEvents = true;
    if (invalidatesAll)
        m_previewService.invalidatePreviews(std::nullopt);
    else if (!deleted.isEmpty())
        m_previewService.invalidatePreviews(deleted);
    for (const ClipID& id : std::as_const(deleted))
        m_expansionAssignmentsByClipID.remove(id);

    if (rereadsCategories)
        followRestoredCategories(*this);
    if (reload) {
        reloadFirstPage(m_queryText, m_selectedFilter, 0, false);
    } else {
        for (const ClipMetadata& clip : std::as_const(inserted))
            applyInsertedClip(clip);
        if (!deleted.isEmpty()) {
            removeClips(removed);
            if (!pruneSelectionToVisibleClips())
                selectedClipDidChange();
        }
        // The page still loading was read before these events: it must not land as it is.
        if (m_isLoadingFirstPage && (!inserted.isEmpty() || !deleted.isEmpty()))
            m_pendingFirstPageIsStale = true;
        // A next page lies past every listed clip, where new clips never land; but a
        // clip it holds may have been trashed or deleted since it was read.
        if (m_isLoadingMoreClips && !deleted.isEmpty())
            m_pendingNextPageIsStale = true;
    }
    m_isDrainingHistoryEvents = false;
    scheduleSidebarCountsRefresh();
}

void MainClipboardViewModel::removeClips(const QSet<ClipID>& ids)
{
    removeClipsWithIDs(ids);
}

} // namespace tovarine
