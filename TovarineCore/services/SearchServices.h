#pragma once

#include "model/ClipFilter.h"
#include "model/SearchQuery.h"

#include <QList>

// Search and the sidebar counts, read straight from the store. Every operation
// throws what the repository throws (`PrivacySafeError`), unchanged.
namespace tovarine {

class SearchRepository;
class SidebarCountRepository;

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

class LocalSidebarCountService final : public SidebarCountServicing {
public:
    explicit LocalSidebarCountService(SidebarCountRepository& repository)
        : m_repository(repository)
    {
    }

    SidebarCounts sidebarCounts() override;

private:
    SidebarCountRepository& m_repository;
};

/// Where there is no store: counts with no entries.
class NoopSidebarCountService final : public SidebarCountServicing {
public:
    SidebarCounts sidebarCounts() override { return {}; }
};

} // namespace tovarine
