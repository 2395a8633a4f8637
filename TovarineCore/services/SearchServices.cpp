#include "services/SearchServices.h"

#include "storage/repositories/SearchRepository.h"
#include "storage/repositories/UserClipCategoryRepository.h"

namespace tovarine {

SearchPage SearchServicing::searchPage(const PagedSearchQuery& query)
{
    if (query.cursor)
        return {};
    SearchPage page;
    page.items = search(SearchQuery{query.text, query.filter, query.pageSize});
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

SidebarCounts LocalSidebarCountService::sidebarCounts()
{
    return m_repository.sidebarCounts();
}

} // namespace tovarine
