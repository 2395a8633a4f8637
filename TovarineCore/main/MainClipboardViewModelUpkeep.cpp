/*
 * Keeps a loaded clip list, the sidebar counts and the category and expansion labels in step with
 * changes as they happen. An inserted clip is tested against the filter and query the list was
 * loaded with, placed in store order and held to one page, with the paging cursor moved to match.
 * Counts come from a cancellable pool job that reports back through the inbox, or directly when
 * the debounce is zero. Creating or renaming a category refreshes the category list first and
 * schedules the counts afterwards.
 */
#include "main/MainClipboardViewModel.h"

#include "main/MainClipboardViewModelInbox.h"
#include "presentation/ClipDisplayTitle.h"
#include "services/CategoryServices.h"
#include "services/PreferenceStores.h"
#include "services/SearchServices.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace tovarine {

bool MainClipboardViewModel::clipMatchesCurrentView(const ClipMetadata& clip) const
{
    // The pair the list was loaded for, not what is typed or bound but not yet loaded.
    const bool inTrash = clip.deletionState == ClipDeletionState::Deleted;
    // A deleted clip belongs only in the trash view and a live one only outside it, so both sides
    // must agree before the filter itself is asked.
    if (inTrash != (m_appliedFilter == ClipFilter::trash()))
        return false;
    if (!filterAdmits(m_appliedFilter, clip))
        return false;
    // Outer blanks and case do not count: "  Foo " becomes "foo", and a query of blanks alone
    // admits whatever the filter let through.
    const QString query = m_appliedQueryText.trimmed().toLower();
    if (query.isEmpty())
        return true;
    // The query is one substring, not a list of words, so inner blanks must match as typed. A hit
    // in any one of these texts is enough.
    return clip.title.toLower().contains(query) ||
           (clip.friendlyTitle && clip.friendlyTitle->toLower().contains(query)) ||
           displayTitle(clip).toLower().contains(query) || clip.summary.toLower().contains(query);
}

void MainClipboardViewModel::applyInsertedClip(const ClipMetadata& clip)
{
    // Its old row goes first: a placement may move it, and a clip that no longer
    // matches leaves the list.
    if (m_listedClipIDs.contains(clip.id))
        removeClipsWithIDs({clip.id});

    if (!clipMatchesCurrentView(clip)) {
        // The clip may have been the selected one and has just left the list, so pruning comes
        // first; the selection is announced here only when pruning returns false.
        if (!pruneSelectionToVisibleClips())
            selectedClipDidChange();
        return;
    }

    // The list is in store order, so the clip goes before the first row it precedes.
    qsizetype position = m_clips.size();
    for (qsizetype index = 0; index < m_clips.size(); ++index) {
        if (isClipOrderedBefore(clip, m_clips[index])) {
            position = index;
            break;
        }
    }
    const qsizetype pageSize = m_searchPageSize;
    // Counts the rows as if the clip were already in. With a page size of 50, a list of 50 gives
    // 51 and is cut, while one of 49 is not.
    const bool cutsTail = m_clips.size() + 1 > pageSize;
    // Room is made before the insert so that the list ends at exactly one page. With a page size
    // of 50 and 120 rows, position 10 cuts to 49 and the insert makes 50; position 80 cuts to 50
    // and the clip is left to a later page.
    if (cutsTail)
        truncateClips(position < pageSize ? pageSize - 1 : pageSize);
    // Without a cut the position is at most the row count, which is then below the page size, so
    // the clip does go in.
    if (position < pageSize)
        insertClip(position, clip);
    if (cutsTail) {
        // The next page continues right after the new last clip, so the dropped ones come back.
        const ClipMetadata& last = m_clips.last();
        m_moreClipsCursor = SearchPageCursor{last.id, last.pinnedAt, last.categoryOrder, last.createdAt};
        publish(m_hasMoreClips, true, &MainClipboardViewModel::hasMoreClipsChanged);
        // A next page on its way continues from the old cursor and would skip the dropped clips.
        if (m_isLoadingMoreClips) {
            // The flag has to be set before the pointer is let go: resetting alone would forget
            // the load without cancelling it.
            if (m_searchLoadTask)
                m_searchLoadTask->store(true);
            m_searchLoadTask.reset();
            publish(m_isLoadingMoreClips, false, &MainClipboardViewModel::isLoadingMoreClipsChanged);
        }
    }

    // With a page size of at least 1 the list has a row here, either the new clip or what the cut
    // kept. The first row takes the focus, and that need not be the new clip.
    if (!m_selectedClipID)
        changeFocus(m_clips.first().id);
    else if (*m_selectedClipID == clip.id)
        selectedClipDidChange();
    // A clip that fell beyond the page has no row, so there is no badge to refresh.
    if (m_listedClipIDs.contains(clip.id))
        refreshExpansionAssignmentBadges(QList<ClipID>{clip.id});
    pruneSelectionToVisibleClips();
}

// Answers from the counts published last and asks no service, so it can lag behind until a refresh
// lands.
std::optional<qint64> MainClipboardViewModel::sidebarCount(const ClipFilter& filter) const
{
    return m_sidebarCounts.count(filter);
}

void MainClipboardViewModel::scheduleSidebarCountsRefresh()
{
    // A call made during the drain leaves no trace, so the counts stay as they are until a later
    // call.
    if (m_isDrainingHistoryEvents)
        return;
    if (m_sidebarCountsTask)
        m_sidebarCountsTask->store(true);
    m_sidebarCountsTask.reset();
    // Zero debounce delivers the counts before this returns. The older job is already cancelled,
    // so it cannot overwrite them later.
    if (m_searchDebounceNanoseconds == 0) {
        refreshSidebarCountsNow();
        return;
    }

    // The model and the job share this flag. The job also holds the address of the count service,
    // which must outlive it, and reaches the model only through the inbox, where it may be gone by
    // then.
    const CancelToken token = std::make_shared<std::atomic<bool>>(false);
    m_sidebarCountsTask = token;
    // No generation: the last refresh not cancelled wins. Nothing waits on the future.
    const QFuture<void> job = QtConcurrent::run(&m_jobs, [service = &m_sidebarCountService, filter = m_selectedFilter,
                                                          token, inbox = m_inbox, logger = m_logger] {
        // Spares the count query when a newer refresh overtook this job while it waited in the
        // pool.
        if (token->load())
            return;
        // Nobody reads the future, so an exception that left the job would go unnoticed; it is
        // logged and the old counts stand.
        try {
            SidebarCounts counts = service->sidebarCounts();
            Inbox::post([counts = std::move(counts), token, inbox] {
                if (MainClipboardViewModel* model = inbox->model.data())
                    model->onSidebarCountsLoaded(counts, token);
            });
        } catch (const std::exception& error) {
            logger.log(AppLogLevel::Error, AppLogCategory::Ui, QStringLiteral("refresh-sidebar-counts"),
                       QStringLiteral("Refreshing sidebar counts failed"),
                       {{QStringLiteral("filter"), filter.rawValue()}}, &error);
        }
    });
    Q_UNUSED(job)
}

void MainClipboardViewModel::onSidebarCountsLoaded(const SidebarCounts& counts, const CancelToken& token)
{
    // Checked again because a newer refresh may have cancelled this one after its counts were
    // posted.
    if (token->load())
        return;
    if (m_sidebarCountsTask == token)
        m_sidebarCountsTask.reset();
    publish(m_sidebarCounts, counts, &MainClipboardViewModel::sidebarCountsChanged);
}

void MainClipboardViewModel::refreshSidebarCountsNow()
{
    try {
        publish(m_sidebarCounts, m_sidebarCountService.sidebarCounts(), &MainClipboardViewModel::sidebarCountsChanged);
    } catch (const std::exception& error) {
        m_logger.log(AppLogLevel::Error, AppLogCategory::Ui, QStringLiteral("refresh-sidebar-counts"),
                     QStringLiteral("Refreshing sidebar counts failed"),
                     {{QStringLiteral("filter"), m_selectedFilter.rawValue()}}, &error);
    }
}

std::optional<UserClipCategory> MainClipboardViewModel::createUserCategory(const QString& name)
{
    std::optional<UserClipCategory> category;
    try {
        category = m_userCategoryService.createCategory(name);
    } catch (const std::exception& error) {
        m_logger.log(AppLogLevel::Error, AppLogCategory::Ui, QStringLiteral("create-user-category"),
                     QStringLiteral("Creating custom category failed"), {}, &error);
        publish(m_categoryNameError, std::optional<QString>(PrivacyLogger::userFacingDescription(error)),
                &MainClipboardViewModel::categoryNameErrorChanged);
        return std::nullopt;
    }
    // Reached only after the service succeeded, so a failed create leaves the filter and the list
    // alone.
    refreshUserCategories();
    setSelectedFilter(ClipFilter::userCategory(category->id));
    reloadFirstPage(m_queryText, m_selectedFilter, 0, true);
    scheduleSidebarCountsRefresh();
    clearCategoryNameError();
    return category;
}

std::optional<UserClipCategory> MainClipboardViewModel::renameUserCategory(const UserClipCategoryID& id,
                                                                           const QString& name)
{
    std::optional<UserClipCategory> category;
    try {
        category = m_userCategoryService.renameCategory(id, name);
    } catch (const std::exception& error) {
        m_logger.log(AppLogLevel::Error, AppLogCategory::Ui, QStringLiteral("rename-user-category"),
                     QStringLiteral("Renaming custom category failed"), {{QStringLiteral("categoryID"), id.text()}},
                     &error);
        publish(m_categoryNameError, std::optional<QString>(PrivacyLogger::userFacingDescription(error)),
                &MainClipboardViewModel::categoryNameErrorChanged);
        return std::nullopt;
    }
    // The id stays the same, so unlike after a create there is no filter to switch and no page to
    // reload here.
    refreshUserCategories();
    // The filter's value is unchanged, so its notify signal stays quiet; views showing its name listen here.
    if (m_selectedFilter == ClipFilter::userCategory(id))
        Q_EMIT selectedFilterReannounced();
    scheduleSidebarCountsRefresh();
    clearCategoryNameError();
    return category;
}

void MainClipboardViewModel::clearCategoryNameError()
{
    publish(m_categoryNameError, std::optional<QString>(), &MainClipboardViewModel::categoryNameErrorChanged);
}

void MainClipboardViewModel::refreshTextExpansionPresentation()
{
    const TextExpansionPreferences preferences = m_textExpansionPreferenceStore
                                                     ? m_textExpansionPreferenceStore->loadTextExpansionPreferences()
                                                     : TextExpansionPreferences::defaults();
    if (preferences != m_textExpansionPreferences) {
        m_textExpansionPreferences = preferences;
        // An empty list would give the row range 0 to -1.
        if (!m_clips.isEmpty())
            Q_EMIT clipRowsUpdated(0, m_clips.size() - 1);
        Q_EMIT clipRowsChanged();
    }
    // Runs even when the preferences are equal, since assignments can change without them.
    refreshExpansionAssignmentBadges();
}

} // namespace tovarine
