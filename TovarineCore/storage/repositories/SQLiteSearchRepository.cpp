#include "storage/repositories/SQLiteSearchRepository.h"

#include "foundation/PrivacySafeError.h"
#include "model/TextRules.h"
#include "storage/repositories/ClipListOrder.h"
#include "storage/repositories/ClipRows.h"
#include "storage/sqlite/SQLiteDatabase.h"

#include <algorithm>
#include <vector>

namespace tovarine {

namespace {

const QString searchTable = QStringLiteral("search_index");
const QString ftsTable = QStringLiteral("clip_search_fts");
const QString placedFtsTable = QStringLiteral("clip_search_fts_placed");

/// Each token as a quoted prefix term, so no query text can act as full-text syntax.
QString matchExpression(const QStringList& tokens)
{
    QStringList terms;
    for (QString token : tokens)
        terms.append(QLatin1Char('"') + token.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1String("\"*"));
    return terms.join(QLatin1Char(' '));
}

/// The condition that continues after the cursor's row in the category order.
QString keysetSQL(const QString& p)
{
    return QStringLiteral("(\n"
                          "    (%1pinned_at IS NULL) > ?\n"
                          "    OR ((%1pinned_at IS NULL) = ? AND (%1category_order IS NULL) > ?)\n"
                          "    OR ((%1pinned_at IS NULL) = ? AND (%1category_order IS NULL) = ? AND "
                          "COALESCE(%1category_order, 0) > ?)\n"
                          "    OR ((%1pinned_at IS NULL) = ? AND (%1category_order IS NULL) = ? AND "
                          "COALESCE(%1category_order, 0) = ? AND %1created_at < ?)\n"
                          "    OR ((%1pinned_at IS NULL) = ? AND (%1category_order IS NULL) = ? AND "
                          "COALESCE(%1category_order, 0) = ? AND %1created_at = ? AND %1id < ?)\n"
                          ")")
        .arg(p);
}

/// The arguments of `keysetSQL` for the cursor.
SQLiteArguments keysetArguments(const SearchPageCursor& cursor)
{
    const SQLiteValue pinned(cursor.pinnedAt ? 0 : 1);
    // The stored doubles, unchanged, so the boundary row compares equal to itself.
    const SQLiteValue created(cursor.createdAt.secondsSince1970());
    const SQLiteValue id(cursor.id.text());
    const SQLiteValue unordered(cursor.categoryOrder ? 0 : 1);
    const SQLiteValue order(cursor.categoryOrder.value_or(0.0));
    return {pinned, pinned,  unordered, pinned,    unordered, order,   pinned, unordered,
            order,  created, pinned,    unordered, order,     created, id};
}

/// Which rows a page statement reads; with the filter's condition it fixes the statement's text.
struct PartShape {
    bool fullText = false;
    bool byCategory = false;
    // The pinned clips (under the category order also those placed by hand), else the others.
    bool placed = false;
    // Continuing after a cursor: below a rowid, or under the category order after the
    // cursor's values.
    bool after = false;

    int bits() const { return int(fullText) | int(byCategory) << 1 | int(placed) << 2 | int(after) << 3; }
};

/// One part of a page, newest first except for the category order: the full-text table (or
/// the filter's index) in rowid order, each match finding its clip by rowid.
QString partSQL(const PartShape& shape, const QString& filter)
{
    const QString fts = shape.placed ? placedFtsTable : ftsTable;
    const QString rowid = shape.fullText ? fts + QStringLiteral(".rowid") : QStringLiteral("c.rowid");
    QStringList lines{QStringLiteral("SELECT c.*")};
    if (shape.fullText) {
        lines << QStringLiteral("FROM ") + fts + QStringLiteral(" CROSS JOIN clips c ON c.rowid = ") + rowid
              << QStringLiteral("WHERE ") + fts + QStringLiteral(" MATCH ?") << QStringLiteral("  AND ") + filter;
    } else if (!shape.placed) {
        lines << QStringLiteral("FROM clips c") << QStringLiteral("WHERE ") + filter;
    } else if (!shape.byCategory) {
        // The partial index holds the pinned clips whole, in (created_at, id) order: rowid order.
        lines << QStringLiteral("FROM clips c INDEXED BY idx_clips_pinned") << QStringLiteral("WHERE ") + filter;
    } else {
        // Without an outer sort: the caller puts these few rows in order.
        const QString after = shape.after ? QStringLiteral(" AND ") + keysetSQL(QStringLiteral("c.")) : QString();
        lines.clear();
        lines << QStringLiteral("SELECT c.* FROM clips c INDEXED BY idx_clips_pinned WHERE ") + filter +
                     QStringLiteral(" AND c.pinned_at IS NOT NULL") + after
              << QStringLiteral("UNION ALL")
              << QStringLiteral("SELECT c.* FROM clips c INDEXED BY idx_clips_ordered WHERE ") + filter +
                     QStringLiteral(" AND c.pinned_at IS NULL AND c.category_order IS NOT NULL") + after;
        return lines.join(QLatin1Char('\n'));
    }
    if (!shape.placed) {
        lines << (shape.byCategory ? QStringLiteral("  AND c.pinned_at IS NULL AND c.category_order IS NULL")
                                   : QStringLiteral("  AND c.pinned_at IS NULL"));
    } else if (!shape.byCategory) {
        lines << QStringLiteral("  AND c.pinned_at IS NOT NULL");
    } else {
        lines << QStringLiteral("  AND (c.pinned_at IS NOT NULL OR c.category_order IS NOT NULL)");
    }
    if (shape.placed && shape.byCategory) {
        if (shape.after)
            lines << QStringLiteral("  AND ") + keysetSQL(QStringLiteral("c."));
    } else if (shape.placed && !shape.fullText) {
        if (shape.after)
            lines << QStringLiteral("  AND (c.created_at, c.id) < (?, ?)");
        lines << QStringLiteral("ORDER BY c.created_at DESC, c.id DESC") << QStringLiteral("LIMIT ?");
    } else {
        if (shape.after)
            lines << QStringLiteral("  AND ") + rowid + QStringLiteral(" < ?");
        lines << QStringLiteral("ORDER BY ") + rowid + QStringLiteral(" DESC") << QStringLiteral("LIMIT ?");
    }
    return lines.join(QLatin1Char('\n'));
}

/// The arguments of `partSQL`, in the order of its parameters.
SQLiteArguments partArguments(const PartShape& shape, const std::optional<QString>& match,
                              const clip_rows::Condition& filter, const std::optional<SearchPageCursor>& cursor,
                              std::optional<qint64> below, qint64 limit)
{
    SQLiteArguments arguments;
    const auto add = [&](const SQLiteArguments& values) {
        arguments.insert(arguments.end(), values.begin(), values.end());
    };
    const bool sortedHere = shape.placed && shape.byCategory;
    // The category order's placed clips without text come in two parts, each with the filter and keyset.
    for (int part = 0; part < (sortedHere && !shape.fullText ? 2 : 1); ++part) {
        if (match)
            arguments.push_back(*match);
        add(filter.arguments);
        if (shape.after && sortedHere)
            add(keysetArguments(*cursor));
    }
    if (!sortedHere) {
        if (shape.after && shape.placed && !shape.fullText) {
            arguments.push_back(cursor->createdAt.secondsSince1970());
            arguments.push_back(cursor->id.text());
        } else if (shape.after) {
            arguments.push_back(*below);
        }
        arguments.push_back(limit);
    }
    return arguments;
}

/// The clips of a page, from rows in list order except that, under the category order, the
/// placed clips that lead come unsorted: the first `size` clips, and whether more rows follow.
struct PageRows {
    PageRows(int size, bool byCategory)
        : size(size)
        , byCategory(byCategory)
    {
    }

    /// Reads the statement's rows until the page and the row after it are known.
    void add(SQLiteConnection& connection, const clip_rows::Condition& statement)
    {
        std::optional<clip_rows::ClipReader> reader;
        connection.forEachRow(statement.sql, statement.arguments, [&](const SQLiteStatement& row) {
            if (!reader)
                reader.emplace(row);
            if (byCategory && !restStarted) {
                ClipMetadata clip = reader->read(row);
                if (clip.pinnedAt || clip.categoryOrder) {
                    placed.push_back({std::move(clip), reader->idText(row)});
                    return true;
                }
                flushPlaced();
                return take(std::move(clip));
            }
            // Only clips that make the page are read; the row after them only counts.
            return items.size() < size ? take(reader->read(row)) : countRow();
        });
    }

    /// Puts the placed clips read so far in the category order, ahead of the rest: pins first,
    /// then the manual order, then creation time and id, newest first, as SQLite compares them.
    void flushPlaced()
    {
        restStarted = true;
        std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
            if (a.clip.pinnedAt.has_value() != b.clip.pinnedAt.has_value())
                return a.clip.pinnedAt.has_value();
            if (a.clip.categoryOrder.has_value() != b.clip.categoryOrder.has_value())
                return a.clip.categoryOrder.has_value();
            if (a.clip.categoryOrder != b.clip.categoryOrder)
                return *a.clip.categoryOrder < *b.clip.categoryOrder;
            if (a.clip.createdAt != b.clip.createdAt)
                return a.clip.createdAt > b.clip.createdAt;
            return a.id > b.id;
        });
        for (Placed& entry : placed)
            take(std::move(entry.clip));
        placed.clear();
    }

    bool full() const { return count > size; }

    qsizetype size;
    bool byCategory;
    QList<ClipMetadata> items;
    qsizetype count = 0;

private:
    struct Placed {
        ClipMetadata clip;
        QByteArray id;
    };

    /// Keeps a clip while the page has room and counts its row; answers whether to read on.
    bool take(ClipMetadata&& clip)
    {
        if (items.size() < size) {
            if (items.isEmpty())
                items.reserve(size);
            items.append(std::move(clip));
        }
        return countRow();
    }

    bool countRow()
    {
        ++count;
        return !full();
    }

    std::vector<Placed> placed;
    bool restStarted = false;
};

/// One read transaction around a page's statements, so the database's locks are taken once
/// (each statement on its own would take and drop them). Inside a caller's transaction it does nothing.
class ReadTransaction final {
public:
    explicit ReadTransaction(SQLiteConnection& connection)
        : m_connection(connection)
        , m_owned(!connection.isInTransaction())
    {
        if (m_owned)
            m_connection.execute(QStringLiteral("BEGIN"));
    }
    ~ReadTransaction()
    {
        if (!m_owned)
            return;
        try {
            m_connection.rollback();
        } catch (...) {
            // Nothing was written; the read's own outcome stands.
        }
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    SQLiteConnection& m_connection;
    bool m_owned;
};

/// The rowid below which the rest continues after an unpinned cursor; no value when every
/// clip orders before the cursor's position.
std::optional<qint64> boundaryOf(SQLiteConnection& connection, const SearchPageCursor& cursor)
{
    const double createdAt = cursor.createdAt.secondsSince1970();
    // Usually the cursor's clip is still where the last page saw it.
    if (const auto row =
            connection.fetchOne(QStringLiteral("SELECT rowid, created_at FROM clips WHERE id = ?"), {cursor.id.text()});
        row && row->at(1).toDouble() == createdAt)
        return row->at(0).toInt64();
    return clip_order::firstAtOrAfter(connection, clip_order::Key(createdAt, cursor.id.text()));
}

} // namespace

QStringList SQLiteSearchRepository::queryTokens(const QString& text)
{
    QStringList tokens;
    QString token;
    for (const char32_t scalar : text::foldForComparison(text).toUcs4()) {
        if (QChar::isLetterOrNumber(scalar)) {
            token.append(QString::fromUcs4(&scalar, 1));
        } else if (!token.isEmpty()) {
            tokens.append(std::exchange(token, QString()));
        }
    }
    if (!token.isEmpty())
        tokens.append(token);
    return tokens;
}

void SQLiteSearchRepository::index(const ClipMetadata& clip, const std::optional<QString>& searchableText)
{
    indexNormalized(clip, searchableText ? std::optional(normalizedSearchText(*searchableText)) : std::nullopt);
}

void SQLiteSearchRepository::indexNormalized(const ClipMetadata& clip, const std::optional<QString>& normalizedText)
{
    const SQLiteValue normalized = normalizedText ? SQLiteValue(*normalizedText) : SQLiteValue();
    m_database.write([&](SQLiteConnection& connection) {
        connection.upsert(SQLiteRecord(searchTable, QStringLiteral("clip_id"))
                              .set(QStringLiteral("clip_id"), clip.id.text())
                              .set(QStringLiteral("normalized_text"), normalized));
    });
}

QList<ClipMetadata> SQLiteSearchRepository::search(const SearchQuery& query)
{
    return searchPage(PagedSearchQuery{query.text, query.filter, query.limit, std::nullopt}).items;
}

SearchPage SQLiteSearchRepository::searchPage(const PagedSearchQuery& query)
{
    const int pageSize = std::max(query.pageSize, 1);
    const QStringList tokens = queryTokens(query.text);
    const std::optional<QString> match =
        tokens.isEmpty() ? std::nullopt : std::optional<QString>(matchExpression(tokens));
    const bool byCategory = query.filter == ClipFilter::text();
    const clip_rows::Condition filter = clip_rows::filterCondition(query.filter, QStringLiteral("c."));
    const std::optional<SearchPageCursor>& cursor = query.cursor;
    // The list leads with the few pinned clips (under the text filter also those placed by
    // hand) in their own order; the rest follow newest first, which is rowid order.
    const bool cursorIsPlaced = cursor && (cursor->pinnedAt || (byCategory && cursor->categoryOrder));
    const bool hasRest = query.filter != ClipFilter::pinned();

    // Rows after the cursor in rowid order lie below the first row at or after its place.
    // (Placed clips are continued by the cursor's values, except pins found by text.)
    const bool needsBoundary = cursor && (!cursorIsPlaced || (!byCategory && match));
    const bool readsPlaced = !cursor || cursorIsPlaced;
    const bool severalStatements = int(needsBoundary) + int(readsPlaced) + int(hasRest) > 1;

    return m_database.read([&](SQLiteConnection& connection) {
        std::optional<ReadTransaction> snapshot;
        if (severalStatements)
            snapshot.emplace(connection);
        const std::optional<qint64> below = needsBoundary ? boundaryOf(connection, *cursor) : std::optional<qint64>();
        PageRows rows(pageSize, byCategory);
        const auto read = [&](const PartShape& shape) {
            // Built once per shape and filter; the read holds the database, so the cache needs no lock.
            const std::pair<int, QString> key{shape.bits(), filter.sql};
            auto sql = m_statements.constFind(key);
            if (sql == m_statements.constEnd())
                sql = m_statements.insert(key, partSQL(shape, filter.sql));
            rows.add(connection, {*sql, partArguments(shape, match, filter, cursor, below, pageSize + 1)});
            rows.flushPlaced();
        };
        if (readsPlaced)
            read(PartShape{match.has_value(), byCategory, true, cursorIsPlaced && (byCategory || !match || below)});
        if (hasRest && !rows.full())
            read(PartShape{match.has_value(), byCategory, false, cursor && !cursorIsPlaced && below});
        SearchPage page;
        page.hasMore = rows.full();
        if (page.hasMore) {
            const ClipMetadata& last = rows.items.last();
            page.nextCursor = SearchPageCursor{last.id, last.pinnedAt, last.categoryOrder, last.createdAt};
        }
        page.items = std::move(rows.items);
        return page;
    });
}

void SQLiteSearchRepository::removeIndex(const ClipID& id)
{
    m_database.write([&](SQLiteConnection& connection) {
        connection.deleteByKey(searchTable, QStringLiteral("clip_id"), id.text());
    });
}

void SQLiteSearchRepository::removeIndexesForDeletedClips()
{
    // The full-text mirror of each row follows through its delete trigger.
    m_database.write([](SQLiteConnection& connection) {
        connection.deleteAll(searchTable, QStringLiteral("clip_id IN (SELECT id FROM clips WHERE deletion_state = ?)"),
                             {rawValue(ClipDeletionState::Deleted)});
    });
}

} // namespace tovarine
