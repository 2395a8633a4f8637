/*
 * Passes searches on to the repository and serves sidebar counts, from memory where it can. With
 * events, a refresh first tries to move the kept counts by the clips announced since, and falls
 * back to a full recount when that fails. The event handler only queues inserts or discards the
 * kept state, so it does no repository work. A generation number tells a refresh whether such a
 * discard happened while it worked without the lock.
 */
#include "services/SearchServices.h"

#include "services/ClipboardHistoryEvents.h"
#include "storage/repositories/SearchRepository.h"
#include "storage/repositories/UserClipCategoryRepository.h"

#include <algorithm>

namespace tovarine {

SearchPage SearchServicing::searchPage(const PagedSearchQuery& query)
{
    if (query.cursor)
        return {};
    SearchPage page;
    page.items = search(SearchQuery{query.text, query.filter, query.pageSize});
    // A full page may also be the last: 50 clips at page size 50 give a cursor, 49 give none. The
    // test for a positive size keeps constLast() off an empty list.
    if (query.pageSize > 0 && page.items.size() == query.pageSize) {
        const ClipMetadata& last = page.items.constLast();
        page.nextCursor = SearchPageCursor{last.id, last.pinnedAt, last.categoryOrder, last.createdAt};
    }
    page.hasMore = page.nextCursor.has_value();
    return page;
}

QList<ClipMetadata> LocalSearchService::search(const SearchQuery& query)
{
    return m_repository.search(query);
}

SearchPage LocalSearchService::searchPage(const PagedSearchQuery& query)
{
    return m_repository.searchPage(query);
}

LocalSidebarCountService::LocalSidebarCountService(SidebarCountRepository& repository)
    : m_repository(repository)
{
}

LocalSidebarCountService::LocalSidebarCountService(SidebarCountRepository& repository,
                                                   ClipboardHistoryEventPublishing& events)
    : m_repository(repository)
{
    // Subscribed in the body, once every member exists, since the handler may run on another
    // thread.
    m_subscription = events.subscribe([this](const ClipboardHistoryMutation& mutation) { follow(mutation); });
}

LocalSidebarCountService::~LocalSidebarCountService()
{
    // The handler holds a bare `this`, so it is cancelled before the members it uses are
    // destroyed.
    if (m_subscription)
        m_subscription->cancel();
}

void LocalSidebarCountService::follow(const ClipboardHistoryMutation& mutation)
{
    if (mutation.as<ClipboardHistoryMutation::IgnoredDuplicate>())
        return;
    const std::lock_guard lock(m_lock);
    const auto* inserted = mutation.as<ClipboardHistoryMutation::Inserted>();
    // With nothing kept, an insert falls through and moves the generation, so a first recount
    // running at that time is not kept.
    if (inserted && m_kept) {
        m_inserted.append(inserted->metadata);
        return;
    }
    ++m_generation;
    m_kept.reset();
    m_inserted.clear();
}

std::optional<SidebarCounts> LocalSidebarCountService::keptCounts()
{
    SidebarCountRepository::Snapshot kept;
    QList<ClipMetadata> inserted;
    quint64 generation = 0;
    {
        // State is copied under the lock and the repository is asked without it, so announcing
        // threads do not wait for a lookup.
        const std::lock_guard lock(m_lock);
        if (!m_kept)
            return std::nullopt;
        kept = *m_kept;
        inserted = m_inserted;
        generation = m_generation;
    }
    QList<ClipID> ids;
    for (const ClipMetadata& clip : inserted)
        ids.append(clip.id);
    const QHash<ClipID, quint64> order = ids.isEmpty() ? QHash<ClipID, quint64>() : m_repository.clipInsertOrder(ids);
    QHash<ClipFilter, qint64> values = kept.counts.values();
    for (const ClipMetadata& clip : inserted) {
        const auto place = order.constFind(clip.id);
        if (place == order.constEnd())
            return std::nullopt;
        // Notices come in any order (captures announce from their own thread), so each is
        // tested against the recount alone, never against another notice.
        if (*place <= kept.lastInsert)
            continue;
        if (clip.userCategoryID && !values.contains(ClipFilter::userCategory(*clip.userCategoryID)))
            return std::nullopt;
        const bool trashed = clip.deletionState == ClipDeletionState::Deleted;
        // The trash entry counts only deleted clips and the other entries only clips not deleted,
        // whatever filterAdmits() says.
        for (auto value = values.begin(); value != values.end(); ++value) {
            if ((value.key() == ClipFilter::trash()) == trashed && filterAdmits(value.key(), clip))
                ++value.value();
        }
    }
    // A category made or dropped since changes the counts' entries, not a clip.
    QSet<UserClipCategoryID> listed;
    for (auto value = values.cbegin(); value != values.cend(); ++value) {
        if (value.key().userCategoryID())
            listed.insert(*value.key().userCategoryID());
    }
    // Checked even when no clip is waiting, since a category change may come without an insert.
    if (listed != m_repository.countedUserCategoryIDs())
        return std::nullopt;
    kept.counts = SidebarCounts(std::move(values));
    const std::lock_guard lock(m_lock);
    // An unchanged generation means the queue only grew at its end: if 3 clips were copied and 5
    // wait now, the first 3 go and 2 stay. `lastInsert` stays at the recount's place, because an
    // insert with a lower place than one just added may still be announced.
    if (m_generation == generation && m_kept) {
        m_kept = kept;
        m_inserted.erase(m_inserted.begin(), m_inserted.begin() + std::min(inserted.size(), m_inserted.size()));
    }
    return kept.counts;
}

SidebarCounts LocalSidebarCountService::sidebarCounts()
{
    if (!m_subscription)
        return m_repository.sidebarCounts();
    // Held for the whole refresh, so two callers cannot add the same waiting clips twice. It is
    // taken before `m_lock`, and the handler never takes it.
    const std::lock_guard serving(m_serving);
    if (std::optional<SidebarCounts> counts = keptCounts())
        return *std::move(counts);
    quint64 generation = 0;
    qsizetype announced = 0;
    {
        // Read before the recount, so that a change during it shows as a moved generation; the
        // counts are then returned but not kept.
        const std::lock_guard lock(m_lock);
        generation = m_generation;
        announced = m_inserted.size();
    }
    SidebarCountRepository::Snapshot snapshot = m_repository.sidebarCountSnapshot();
    const std::lock_guard lock(m_lock);
    if (m_generation == generation) {
        m_kept = snapshot;
        // Announced before the recount, so committed before it: counted there. Those
        // announced since are told apart by their place in the commit order.
        m_inserted.erase(m_inserted.begin(), m_inserted.begin() + announced);
    }
    return snapshot.counts;
}

} // namespace tovarine
