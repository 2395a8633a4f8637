#pragma once

#include "storage/repositories/SearchRepository.h"

#include <QHash>
#include <QStringList>

namespace tovarine {

class SQLiteDatabase;
class SQLiteClipRepository;

/// Search text in "search_index" and the list's pages: full-text prefix search over
/// "clip_search_fts" and keyset paging over "clips", in one read per page.
class SQLiteSearchRepository final : public SearchRepository {
public:
    SQLiteSearchRepository(SQLiteDatabase& database, SQLiteClipRepository& clipRepository)
        : m_database(database)
        , m_clipRepository(clipRepository)
    {
    }

    void index(const ClipMetadata& clip, const std::optional<QString>& searchableText) override;
    void indexNormalized(const ClipMetadata& clip, const std::optional<QString>& normalizedText) override;
    QList<ClipMetadata> search(const SearchQuery& query) override;
    SearchPage searchPage(const PagedSearchQuery& query) override;
    void removeIndex(const ClipID& id) override;
    void removeIndexesForDeletedClips() override;

    /// The words of a query: folded and lower-cased runs of letters and numbers.
    static QStringList queryTokens(const QString& text);

private:
    SQLiteDatabase& m_database;
    [[maybe_unused]] SQLiteClipRepository& m_clipRepository;
    // Page statement texts by shape and filter condition; used only inside a read.
    QHash<std::pair<int, QString>, QString> m_statements;
};

} // namespace tovarine
