#pragma once

#include "model/ClipMetadata.h"
#include "model/ClipFilter.h"

#include <QList>
#include <QString>

#include <optional>

namespace tovarine {

/// One unpaged search request.
struct SearchQuery {
    QString text;
    ClipFilter filter;
    int limit = 0;

    friend bool operator==(const SearchQuery&, const SearchQuery&) = default;
};

/// The keyset position after which the next page starts: the values of the
/// last clip of the page before.
struct SearchPageCursor {
    ClipID id;
    std::optional<Date> pinnedAt;
    std::optional<double> categoryOrder;
    Date createdAt;

    friend bool operator==(const SearchPageCursor&, const SearchPageCursor&) = default;
};

/// One page request; no cursor asks for the first page. The page size is
/// passed on as given, neither clamped nor validated.
struct PagedSearchQuery {
    QString text;
    ClipFilter filter;
    int pageSize = 0;
    std::optional<SearchPageCursor> cursor = std::nullopt;

    friend bool operator==(const PagedSearchQuery&, const PagedSearchQuery&) = default;
};

/// One page of results in list order.
struct SearchPage {
    QList<ClipMetadata> items;
    std::optional<SearchPageCursor> nextCursor = std::nullopt;
    bool hasMore = false;

    friend bool operator==(const SearchPage&, const SearchPage&) = default;
};

} // namespace tovarine
