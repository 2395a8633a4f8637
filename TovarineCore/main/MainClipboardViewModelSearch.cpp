/*
 * Keeps the clip list in step with the search text and the filter, page by page, and repairs
 * badges, focus and selection afterwards. A first page is either read directly or waits for the
 * debounce timer and runs on the pool, from where the answer returns to the main thread through
 * the inbox. Each reload raises m_searchGeneration, and answers of an older generation are
 * ignored. The applied text and filter belong together with the cursor, so a next page continues
 * the list that is shown and not a query still being edited. Two stale flags have a page read
 * again when the list changed after it was read.
 */
#include "main/MainClipboardViewModel.h"

#include "main/MainClipboardViewModelInbox.h"
#include "services/LocalTextExpansionAssignmentService.h"
#include "services/SearchServices.h"

#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace tovarine {

QList<ClipRowViewState> MainClipboardViewModel::clipRows() const
{
    QList<ClipRowViewState> rows;
    rows.reserve(m_clips.size());
    for (qsizetype index = 0; index < m_clips.size(); ++index)
        rows.append(clipRow(index));
    return rows;
}

ClipRowViewState MainClipboardViewModel::clipRow(qsizetype index) const
{
    // The index must lie between 0 and the size minus 1, as at() does not accept others. The
    // reference is valid only while m_clips stays unchanged.
    const ClipMetadata& clip = m_clips.at(index);
    const auto assignment = m_expansionAssignmentsByClipID.constFind(clip.id);
    return ClipRowViewState(clip,
                            assignment == m_expansionAssignmentsByClipID.cend()
                                ? std::nullopt
                                : std::optional<ExpansionShortcutAssignment>(*assignment),
                            m_textExpansionPreferences, rowSnippetLimit);
}

// Covers both stages of a load: stopping the timer and dropping the request ends one that still
// waits, and the token ends one already handed to the pool. A service call in progress runs on,
// but its page is discarded when it returns.
void MainClipboardViewModel::cancelSearchLoad()
{
    m_searchDebounceTimer.stop();
    m_pendingFirstPageRequest.reset();
    if (m_searchLoadTask)
        m_searchLoadTask->store(true);
    // A running job holds its own share of the flag, so it can still read it after this reset.
    m_searchLoadTask.reset();
}

// Starts the list over for a text and a filter. The old rows stay until the new page is applied,
// but paging stops at once because the cursor and m_hasMoreClips are reset.
void MainClipboardViewModel::reloadFirstPage(const QString& text, const ClipFilter& filter, quint64 debounceNanoseconds,
                                             bool selectsFirstClip)
{
    cancelSearchLoad();
    // The token alone would not be enough: failures are delivered even when it is set, and only
    // the changed generation keeps an old one from being shown.
    ++m_searchGeneration;
    m_appliedQueryText = text;
    m_appliedFilter = filter;
    m_moreClipsCursor.reset();
    m_pendingFirstPageIsStale = false;
    m_pendingNextPageIsStale = false;
    publish(m_hasMoreClips, false, &MainClipboardViewModel::hasMoreClipsChanged);
    publish(m_isLoadingMoreClips, false, &MainClipboardViewModel::isLoadingMoreClipsChanged);
    const PagedSearchQuery request{text, filter, m_searchPageSize, std::nullopt};

    // Only when the model's own debounce is 0 as well is the page read and applied before this
    // returns. A caller that passes 0 while the model's value is 150000000 still goes through the
    // timer and the pool.
    if (debounceNanoseconds == 0 && m_searchDebounceNanoseconds == 0) {
        try {
            const SearchPage page = m_searchService.searchPage(request);
            // Cleared before the page applies, so a failed badge lookup's message stays.
            setErrorMessage(std::nullopt);
            applyFirstPage(page, m_searchGeneration, selectsFirstClip);
            scheduleSidebarCountsRefresh();
        } catch (const std::exception& error) {
            m_logger.log(AppLogLevel::Error, AppLogCategory::Ui, QStringLiteral("refresh-clips"),
                         QStringLiteral("Refreshing visible clips failed"),
                         {{QStringLiteral("filter"), filter.rawValue()}}, &error);
            setErrorMessage(PrivacyLogger::userFacingDescription(error));
        }
        return;
    }

    publish(m_isLoadingFirstPage, true, &MainClipboardViewModel::isLoadingFirstPageChanged);
    m_pendingFirstPageRequest = request;
    m_pendingSelectsFirstClip = selectsFirstClip;
    // Must exist before startSearchJob runs, since the job reads through its copy of this pointer
    // without a null check.
    m_searchLoadTask = std::make_shared<std::atomic<bool>>(false);
    m_searchDebounceTimer.start(debounceInterval(debounceNanoseconds));
}

void MainClipboardViewModel::startFirstPageJob()
{
    if (!m_pendingFirstPageRequest)
        return;
    // Taking the request out means a second call finds nothing to start. The current generation
    // still fits it, because a reload that raises the number also drops the pending request.
    const PagedSearchQuery request = *std::exchange(m_pendingFirstPageRequest, std::nullopt);
    startSearchJob(request, m_searchGeneration, LoadingFlag::FirstPage, m_pendingSelectsFirstClip);
}

// Skips what is left of the debounce. Without a pending request it does nothing, so a job already
// running is not started twice.
void MainClipboardViewModel::startPendingFirstPageNow()
{
    if (!m_pendingFirstPageRequest)
        return;
    m_searchDebounceTimer.stop();
    startFirstPageJob();
}

void MainClipboardViewModel::startSearchJob(const PagedSearchQuery& request, qint64 generation, LoadingFlag flag,
                                            bool selectsFirstClip)
{
    const bool firstPage = flag == LoadingFlag::FirstPage;
    // The job owns copies only; the model is reached back through the inbox on the main thread.
    // Nothing waits on its future: the result comes back as a queued call.
    const QFuture<void> job =
        QtConcurrent::run(&m_jobs, [service = &m_searchService, request, generation, flag, selectsFirstClip, firstPage,
                                    token = m_searchLoadTask, inbox = m_inbox, logger = m_logger] {
            // A job cancelled while it queued in the pool posts nothing, so the loading flags are
            // left to the code that cancelled it.
            if (token->load())
                return;
            std::optional<SearchPage> page;
            QString failure;
            try {
                page = service->searchPage(request);
            } catch (const std::exception& error) {
                // Logged even when superseded meanwhile; only a cancellation before the call stays quiet.
                logger.log(AppLogLevel::Error, AppLogCategory::Ui,
                           firstPage ? QStringLiteral("refresh-clips") : QStringLiteral("load-next-clip-page"),
                           firstPage ? QStringLiteral("Refreshing visible clips failed")
                                     : QStringLiteral("Loading next visible clip page failed"),
                           {{QStringLiteral("filter"), request.filter.rawValue()}}, &error);
                failure = PrivacyLogger::userFacingDescription(error);
            }
            Inbox::post([page = std::move(page), failure, generation, flag, selectsFirstClip, token, inbox] {
                MainClipboardViewModel* model = inbox->model.data();
                if (!model)
                    return;
                // A failure is passed on even with the token set, and the generation check in
                // handleSearchLoadFailure decides whether it still counts. A page needs both a
                // clear token and a matching generation.
                if (!page) {
                    model->handleSearchLoadFailure(generation, failure, flag);
                } else if (!token->load()) {
                    if (flag == LoadingFlag::FirstPage)
                        model->onFirstPageLoaded(*page, generation, selectsFirstClip);
                    else
                        model->onMoreClipsLoaded(*page, generation);
                }
            });
        });
    Q_UNUSED(job)
}

void MainClipboardViewModel::onFirstPageLoaded(const SearchPage& page, qint64 generation, bool selectsFirstClip)
{
    if (generation != m_searchGeneration)
        return;
    // The reload clears this flag and raises the generation, and it uses the applied text and
    // filter, so the same query is repeated.
    if (m_pendingFirstPageIsStale) {
        // Events were applied after this page was read; read it again rather than undo them.
        reloadFirstPage(m_appliedQueryText, m_appliedFilter, 0, selectsFirstClip);
        return;
    }
    setErrorMessage(std::nullopt);
    applyFirstPage(page, generation, selectsFirstClip);
    scheduleSidebarCountsRefresh();
    // Comes last, because the clearing above and the badge lookup inside applyFirstPage would both
    // replace the restored message.
    restoreKeptPasteFailure();
}

void MainClipboardViewModel::onMoreClipsLoaded(const SearchPage& page, qint64 generation)
{
    if (generation != m_searchGeneration)
        return;
    // Goes to startNextPageJob directly: m_isLoadingMoreClips is still true here, so loadMoreClips
    // would return without asking.
    if (m_pendingNextPageIsStale) {
        // Clips left the list after this page was read: as it is, it would bring
        // them back with their old state. The cursor has not moved, so ask again.
        startNextPageJob();
        return;
    }
    setErrorMessage(std::nullopt);
    appendMoreClips(page);
}

void MainClipboardViewModel::applyFirstPage(const SearchPage& page, qint64 generation, bool selectsFirstClip)
{
    if (generation != m_searchGeneration)
        return;
    resetClips(page.items);
    m_moreClipsCursor = page.nextCursor;
    publish(m_hasMoreClips, page.hasMore, &MainClipboardViewModel::hasMoreClipsChanged);
    publish(m_isLoadingFirstPage, false, &MainClipboardViewModel::isLoadingFirstPageChanged);
    publish(m_isLoadingMoreClips, false, &MainClipboardViewModel::isLoadingMoreClipsChanged);
    // Needs the new rows in place, as the lookup collects its IDs from m_clips.
    refreshExpansionAssignmentBadges();

    bool hubRan = false;
    if (selectsFirstClip) {
        // An empty page gives no ID, which clears both selection and focus.
        const std::optional<ClipID> first = m_clips.isEmpty() ? std::nullopt : std::optional(m_clips.first().id);
        resetMultiSelection(first);
        hubRan = changeFocus(first);
    } else {
        hubRan = pruneSelectionToVisibleClips();
    }
    // Once per page: a focus change has run it already.
    if (!hubRan)
        selectedClipDidChange();
}

// The cursor advances together with the rows, so a page that was not appended can be requested
// again from the same place.
void MainClipboardViewModel::appendMoreClips(const SearchPage& page)
{
    appendClips(page.items);
    m_moreClipsCursor = page.nextCursor;
    publish(m_hasMoreClips, page.hasMore, &MainClipboardViewModel::hasMoreClipsChanged);
    publish(m_isLoadingMoreClips, false, &MainClipboardViewModel::isLoadingMoreClipsChanged);
    // Appending removes nothing, so a focus and selection in the list stay valid.
    if (!m_selectedClipID)
        pruneSelectionToVisibleClips();
}

// Keeps the listed clips. After a failed next page the cursor and m_hasMoreClips are untouched
// too, so scrolling on can try again.
void MainClipboardViewModel::handleSearchLoadFailure(qint64 generation, const QString& description, LoadingFlag flag)
{
    if (generation != m_searchGeneration)
        return;
    if (flag == LoadingFlag::FirstPage) {
        // Dropped here, or an old paste failure would surface with some later page that loads
        // well.
        m_pasteFailureToRestore.reset();
        m_pendingFirstPageIsStale = false;
        publish(m_isLoadingFirstPage, false, &MainClipboardViewModel::isLoadingFirstPageChanged);
    } else {
        m_pendingNextPageIsStale = false;
        publish(m_isLoadingMoreClips, false, &MainClipboardViewModel::isLoadingMoreClipsChanged);
    }
    setErrorMessage(description);
}

// Looks up the assignments for the whole list but announces only rows whose assignment differs. A
// failed lookup leaves the new hash empty, so badges shown until then disappear.
void MainClipboardViewModel::refreshExpansionAssignmentBadges()
{
    QList<ClipID> ids;
    ids.reserve(m_clips.size());
    for (const ClipMetadata& clip : std::as_const(m_clips))
        ids.append(clip.id);
    QHash<ClipID, ExpansionShortcutAssignment> assignments;
    try {
        assignments = m_textExpansionAssignmentService.assignments(ids);
        // Success clears the current message, so a caller that wants to keep one has to set it
        // after this call.
        setErrorMessage(std::nullopt);
    } catch (const std::exception& error) {
        m_logger.log(AppLogLevel::Error, AppLogCategory::Ui, QStringLiteral("refresh-expansion-assignment-badges"),
                     QStringLiteral("Refreshing expansion assignment badges failed"),
                     {{QStringLiteral("visibleClipCount"), QString::number(m_clips.size())}}, &error);
        setErrorMessage(PrivacyLogger::userFacingDescription(error));
    }
    if (assignments == m_expansionAssignmentsByClipID)
        return;
    // The first pass finds removed and altered entries, the second finds added ones. With A=1, B=2
    // before and B=3, C=4 now, the first yields A and B and the second C.
    QSet<ClipID> changed;
    for (auto it = m_expansionAssignmentsByClipID.cbegin(); it != m_expansionAssignmentsByClipID.cend(); ++it) {
        const auto now = assignments.constFind(it.key());
        if (now == assignments.cend() || *now != it.value())
            changed.insert(it.key());
    }
    for (auto it = assignments.cbegin(); it != assignments.cend(); ++it) {
        if (!m_expansionAssignmentsByClipID.contains(it.key()))
            changed.insert(it.key());
    }
    // Moved only after both passes, which compare the old hash with the new one.
    m_expansionAssignmentsByClipID = std::move(assignments);
    announceUpdatedRows(changed);
}

// The same for some clips only: entries of clips outside ids are left as they are. After a failed
// lookup the given clips lose their entries.
void MainClipboardViewModel::refreshExpansionAssignmentBadges(const QList<ClipID>& ids)
{
    if (ids.isEmpty())
        return;
    QHash<ClipID, ExpansionShortcutAssignment> assignments;
    try {
        assignments = m_textExpansionAssignmentService.assignments(ids);
        setErrorMessage(std::nullopt);
    } catch (const std::exception& error) {
        m_logger.log(AppLogLevel::Error, AppLogCategory::Ui, QStringLiteral("refresh-expansion-assignment-badges"),
                     QStringLiteral("Refreshing expansion assignment badges failed"),
                     {{QStringLiteral("visibleClipCount"), QString::number(ids.size())}}, &error);
        setErrorMessage(PrivacyLogger::userFacingDescription(error));
    }
    QSet<ClipID> changed;
    for (const ClipID& id : ids) {
        const auto now = assignments.constFind(id);
        const auto before = m_expansionAssignmentsByClipID.constFind(id);
        const bool had = before != m_expansionAssignmentsByClipID.cend();
        // With A=1 stored, ids A and B, and an answer of only B=2, A is removed, B is inserted and
        // both are announced. The old value is compared before the hash changes, since a change
        // can invalidate the iterator.
        if (now == assignments.cend()) {
            if (had) {
                m_expansionAssignmentsByClipID.remove(id);
                changed.insert(id);
            }
        } else if (!had || *before != *now) {
            m_expansionAssignmentsByClipID.insert(id, *now);
            changed.insert(id);
        }
    }
    announceUpdatedRows(changed);
}

// Takes clips that are no longer listed out of the selection, then the range anchor, then the
// focus. The result tells whether the focus change ran the hub, so that a caller can run it
// otherwise.
bool MainClipboardViewModel::pruneSelectionToVisibleClips()
{
    const QSet<ClipID>& visible = m_listedClipIDs;
    QList<ClipID> selection;
    for (const ClipID& id : std::as_const(m_selectedClipIDs)) {
        if (visible.contains(id))
            selection.append(id);
    }
    setSelectedClipIDs(selection);
    if (m_rangeSelectionAnchorClipID && !visible.contains(*m_rangeSelectionAnchorClipID))
        m_rangeSelectionAnchorClipID = selection.isEmpty() ? std::nullopt : std::optional(selection.first());

    // A focus that is still listed stays and must be part of the selection. If B survives in the
    // selection and the focus C is not in it, the selection becomes B, C.
    if (m_selectedClipID && visible.contains(*m_selectedClipID)) {
        if (selection.isEmpty())
            resetMultiSelection(m_selectedClipID);
        else if (!selection.contains(*m_selectedClipID))
            setSelectedClipIDs(selection + QList<ClipID>{*m_selectedClipID});
        return false;
    }

    // A lost focus goes to the first selected clip that survived, else to the first listed clip,
    // else to none.
    std::optional<ClipID> focus;
    if (!selection.isEmpty())
        focus = selection.first();
    else if (!m_clips.isEmpty())
        focus = m_clips.first().id;
    const bool hubRan = changeFocus(focus);
    // Only the new focus stays selected: with A, B and C selected and A gone, B takes the focus
    // and C is deselected.
    resetMultiSelection(focus);
    return hubRan;
}

void MainClipboardViewModel::updateSearch(const QString& text)
{
    // Worked out before setQueryText overwrites the old text. Emptying the field selects the first
    // clip, as does text beyond spaces, while going from empty to a single space keeps the focus.
    const bool cleared = !m_queryText.isEmpty() && text.isEmpty();
    const bool hasText = !text.trimmed().isEmpty();
    resetMultiSelection(m_selectedClipID);
    setQueryText(text);
    reloadFirstPage(text, m_selectedFilter, m_searchDebounceNanoseconds, hasText || cleared);
}

// Asks for the next page when a row near the end comes into view. With 100 clips and a threshold
// of 20, rows 80 to 99 would ask; a clip that is not listed asks for nothing.
void MainClipboardViewModel::loadMoreClipsIfNeeded(const ClipID& visibleClip)
{
    if (!m_hasMoreClips || m_isLoadingFirstPage || m_isLoadingMoreClips)
        return;
    const qsizetype count = m_clips.size();
    for (qsizetype index = 0; index < count; ++index) {
        if (m_clips[index].id == visibleClip) {
            if (count < pagingThreshold || index >= count - pagingThreshold)
                loadMoreClips();
            return;
        }
    }
}

void MainClipboardViewModel::loadMoreClips()
{
    if (!m_hasMoreClips || m_isLoadingFirstPage || m_isLoadingMoreClips || !m_moreClipsCursor)
        return;
    // Set before the job starts, so further rows coming into view do not request the same page
    // twice.
    publish(m_isLoadingMoreClips, true, &MainClipboardViewModel::isLoadingMoreClipsChanged);
    startNextPageJob();
}

void MainClipboardViewModel::startNextPageJob()
{
    // Cleared before the read, so only changes made from here on count against this page.
    m_pendingNextPageIsStale = false;
    // The applied pair: a filter written through the binding since must not get this cursor.
    const PagedSearchQuery request{m_appliedQueryText, m_appliedFilter, m_searchPageSize, m_moreClipsCursor};
    m_searchLoadTask = std::make_shared<std::atomic<bool>>(false);
    startSearchJob(request, m_searchGeneration, LoadingFlag::MoreClips, false);
}

void MainClipboardViewModel::prepareForMainWindowOpen()
{
    // The reload below clears the message; a combined paste that failed while the
    // studio was hidden is what the studio was shown again for.
    m_pasteFailureToRestore = std::exchange(m_pasteFailureForNextOpen, std::nullopt);
    setQueryText(QString());
    setSelectedFilter(ClipFilter::all());
    resetMultiSelection(m_selectedClipID);
    reloadFirstPage(m_queryText, m_selectedFilter, 0, false);
    // Read at once: through the zero timer the read would wait behind the panel's first paint.
    startPendingFirstPageNow();
    // When the read runs on the pool, this picks from the rows still listed. The page that arrives
    // later only prunes, because the reload was told not to select the first clip.
    const std::optional<ClipMetadata> target = focusCandidateForOpen();
    const std::optional<ClipID> targetID = target ? std::optional(target->id) : std::nullopt;
    // The hub is run by hand here, since the focus does not change and the preview and options
    // should still be refreshed.
    if (m_selectedClipID == targetID) {
        resetMultiSelection(targetID);
        selectedClipDidChange();
    } else {
        changeFocus(targetID);
    }
    // After a direct read the message is already cleared and can be restored now. Otherwise
    // onFirstPageLoaded restores it once the page has arrived.
    if (!m_isLoadingFirstPage)
        restoreKeptPasteFailure();
}

void MainClipboardViewModel::restoreKeptPasteFailure()
{
    // Emptied as it is read, so a kept failure is shown once.
    const std::optional<KeptPasteFailure> kept = std::exchange(m_pasteFailureToRestore, std::nullopt);
    if (!kept)
        return;
    setErrorMessage(kept->errorMessage);
    setPasteRecovery(kept->pasteRecovery);
}

void MainClipboardViewModel::prepareAfterMainWindowClose()
{
    if (!m_queryText.isEmpty())
        updateSearch(QString());
}

// Finds the newest clip by createdAt in one pass and falls back to pinned clips only when there is
// no other. With a pinned clip at 10 and unpinned ones at 7 and 8, the one at 8 is chosen. On
// equal times the earlier row wins.
std::optional<ClipMetadata> MainClipboardViewModel::focusCandidateForOpen() const
{
    const ClipMetadata* newestUnpinned = nullptr;
    const ClipMetadata* newest = nullptr;
    for (const ClipMetadata& clip : m_clips) {
        if (!newest || clip.createdAt > newest->createdAt)
            newest = &clip;
        if (!clip.pinnedAt && (!newestUnpinned || clip.createdAt > newestUnpinned->createdAt))
            newestUnpinned = &clip;
    }
    if (newestUnpinned)
        return *newestUnpinned;
    if (newest)
        return *newest;
    return std::nullopt;
}

bool MainClipboardViewModel::isClipOrderedBefore(const ClipMetadata& a, const ClipMetadata& b) const
{
    // The store's order: pinned first whatever their pin times, so a cursor taken
    // from this order matches the one the store continues from.
    if (a.pinnedAt.has_value() != b.pinnedAt.has_value())
        return a.pinnedAt.has_value();
    // Only the text filter uses categoryOrder: clips that have one come first, lowest value first.
    // Orders 2, none and 1 become 1, 2, none.
    if (m_selectedFilter == ClipFilter::text()) {
        if (a.categoryOrder.has_value() != b.categoryOrder.has_value())
            return a.categoryOrder.has_value();
        // Both clips have an order or both lack one at this point, so testing a is enough before
        // reading b.
        if (a.categoryOrder && *a.categoryOrder != *b.categoryOrder)
            return *a.categoryOrder < *b.categoryOrder;
    }
    if (a.createdAt != b.createdAt)
        return a.createdAt > b.createdAt;
    // Breaks ties between equal times, so that two different clips keep a fixed order.
    return a.id.text() > b.id.text();
}

} // namespace tovarine
