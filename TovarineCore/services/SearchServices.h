#pragma once

#include "model/ClipFilter.h"
#include "model/SearchQuery.h"

#include "storage/repositories/UserClipCategoryRepository.h"

#include <QList>

#include <memory>
#include <mutex>
#include <optional>

// Search and the sidebar counts, read straight from the store. Every operation
// throws what the repository throws (`PrivacySafeError`), unchanged.
namespace tovarine {

class ClipboardHistoryEventPublishing;
class ClipboardHistoryEventSubscription;
struct ClipboardHistoryMutation;
class SearchRepository;

class SearchServicing {
public:
    virtual ~SearchServicing() = default;

    /// At most `query.limit` clips in list order.
    virtual QList<ClipMetadata> search(const SearchQuery& query) = 0;
    /// One page in list order. The default serves a service that implements only
    /// `search`: without a cursor it answers that search's first page, with a next
    /// cursor only when the page is full; with a cursor it answers the empty last page,
    /// since it cannot continue and repeating the first page would never end paging.
    /// A failing `search` is rethrown.
    virtual SearchPage searchPage(const PagedSearchQuery& query);
};

class LocalSearchService final : public SearchServicing {
public:
    explicit LocalSearchService(SearchRepository& repository)
        : m_repository(repository)
    {
    }

    QList<ClipMetadata> search(const SearchQuery& query) override;
    SearchPage searchPage(const PagedSearchQuery& query) override;

private:
    SearchRepository& m_repository;
};

class SidebarCountServicing {
public:
    virtual ~SidebarCountServicing() = default;

    /// One count per list filter.
    virtual SidebarCounts sidebarCounts() = 0;
};

/// Recounts on every call when built over the repository alone. Built over the history
/// events too, it keeps the last counts and moves them by each inserted clip that committed
/// after the last recount, in whatever order the inserts are announced, so a refresh after a
/// page or a capture costs a lookup of the new clips, not a count of the history;
/// any other change, a new or missing user category, or a failed refresh leaves the next
/// call to recount. Safe from any thread.
class LocalSidebarCountService final : public SidebarCountServicing {
public:
    explicit LocalSidebarCountService(SidebarCountRepository& repository);
    LocalSidebarCountService(SidebarCountRepository& repository, ClipboardHistoryEventPublishing& events);
    ~LocalSidebarCountService() override;

    SidebarCounts sidebarCounts() override;

private:
    void follow(const ClipboardHistoryMutation& mutation);
    /// The kept counts moved by the waiting inserted clips; none when they cannot be.
    std::optional<SidebarCounts> keptCounts();

    SidebarCountRepository& m_repository;
    std::shared_ptr<ClipboardHistoryEventSubscription> m_subscription;
    /// One refresh at a time; `m_lock` guards the state shared with the event handler.
    std::mutex m_serving;
    std::mutex m_lock;
    std::optional<SidebarCountRepository::Snapshot> m_kept;
    /// Inserted clips not yet added to `m_kept`, each added only when its insert committed
    /// after the kept counts' recount: its event may come after a recount that saw it.
    QList<ClipMetadata> m_inserted;
    /// Moves at every change but an insert onto kept counts, so a recount that ran across one is not kept.
    quint64 m_generation = 0;
};

/// Where there is no store: counts with no entries.
class NoopSidebarCountService final : public SidebarCountServicing {
public:
    SidebarCounts sidebarCounts() override { return {}; }
};

} // namespace tovarine
