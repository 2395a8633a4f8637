#pragma once

#include "model/ClipMetadata.h"
#include "model/SearchQuery.h"
#include "model/TextRules.h"

#include <QList>
#include <QString>

#include <optional>

namespace tovarine {

/// Search text per clip and the list's pages. Throws `PrivacySafeError` "database-read"
/// or "database-write" at the top level (a page row that cannot be read fails the page),
/// or the underlying error when it runs inside the caller's write or transaction.
class SearchRepository {
public:
    virtual ~SearchRepository() = default;

    /// Stores the clip's search text in its normalized form (none stores no text).
    virtual void index(const ClipMetadata& clip, const std::optional<QString>& searchableText) = 0;
    /// Stores search text already in its normalized form (`normalizedSearchText`), as it is
    /// given: folding a long text takes a while, so a caller folds it before it holds the store.
    virtual void indexNormalized(const ClipMetadata& clip, const std::optional<QString>& normalizedText) = 0;
    /// The first page of the query, at most `limit` clips.
    virtual QList<ClipMetadata> search(const SearchQuery& query) = 0;
    /// One page in list order; every word of the text must begin a word of a clip's titles,
    /// summary or search text. A text without words lists the filter alone.
    virtual SearchPage searchPage(const PagedSearchQuery& query) = 0;
    /// Removes the clip's search text; a clip without one is no failure.
    virtual void removeIndex(const ClipID& id) = 0;
    /// Removes the search text of every clip in the trash.
    virtual void removeIndexesForDeletedClips() = 0;

    /// The stored form of search text: folded without lower-casing, white-space runs as one space.
    static QString normalizedSearchText(const QString& text)
    {
        return text::collapsedWhiteSpace(text::foldForSearchText(text));
    }
};

} // namespace tovarine
