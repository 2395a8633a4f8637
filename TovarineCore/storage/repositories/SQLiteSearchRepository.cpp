#include "storage/repositories/SQLiteSearchRepository.h"

#include "foundation/PrivacySafeError.h"
#include "model/TextRules.h"
#include "storage/repositories/ClipListOrder.h"
#include "storage/repositories/ClipRows.h"
#include "storage/sqlite/SQLiteDatabase.h"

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

QString orderBy(bool byCategory, const QString& p)
{
    if (byCategory)
        return QStringLiteral("ORDER BY %1pinned_at IS NULL ASC, %1category_order IS NULL ASC, %1category_order ASC, "
                              "%1created_at DESC, %1id DESC")
            .arg(p);
    return QStringLiteral("ORDER BY %1pinned_at IS NULL ASC, %1created_at DESC, %1id DESC").arg(p);
}

/// The condition that continues after the cursor's row in the list order, and its arguments.
clip_rows::Condition keyset(bool byCategory, const QString& p, const SearchPageCursor& cursor)
{
    const SQLiteValue pinned(cursor.pinnedAt ? 0 : 1);
    // The stored doubles, unchanged, so the boundary row compares equal to itself.
    const SQLiteValue created(cursor.createdAt.secondsSince1970());
    const SQLiteValue id(cursor.id.text());
    if (!byCategory) {
        return {QStringLiteral("(\n"
                               "    (%1pinned_at IS NULL) > ?\n"
                               "    OR ((%1pinned_at IS NULL) = ? AND %1created_at < ?)\n"
                               "    OR ((%1pinned_at IS NULL) = ? AND %1created_at = ? AND %1id < ?)\n"
                               ")")
                    .arg(p),
                {pinned, pinned, created, pinned, created, id}};
    }
    const SQLiteValue unordered(cursor.categoryOrder ? 0 : 1);
    const SQLiteValue order(cursor.categoryOrder.value_or(0.0));
    return {QStringLiteral("(\n"
                           "    (%1pinned_at IS NULL) > ?\n"
                           "    OR ((%1pinned_at IS NULL) = ? AND (%1category_order IS NULL) > ?)\n"
                           "    OR ((%1pinned_at IS NULL) = ? AND (%1category_order IS NULL) = ? AND "
                           "COALESCE(%1category_order, 0) > ?)\n"
                           "    OR ((%1pinned_at IS NULL) = ? AND (%1category_order IS NULL) = ? AND "
                           "COALESCE(%1category_order, 0) = ? AND %1created_at < ?)\n"
                           "    OR ((%1pinned_at IS NULL) = ? AND (%1category_order IS NULL) = ? AND "
                           "COALESCE(%1category_order, 0) = ? AND %1created_at = ? AND %1id < ?)\n"
                           ")")
                .arg(p),
            {pinned, pinned, unordered, pinned, unordered, order, pinned, unordered, order, created, pinned, unordered,
             order, created, id}};
}

SearchPageCursor cursorOf(const SQLiteRow& row)
{
    try {
        if (const auto id = ClipID::fromText(row.text(QStringLiteral("id"))))
            return SearchPageCursor{*id, row.optionalDate(QStringLiteral("pinned_at")),
                                    row.optionalReal(QStringLiteral("category_order")),
                                    row.date(QStringLiteral("created_at"))};
    } catch (const std::exception&) {
        // Falls through to the mapping failure.
    }
    throw PrivacySafeError::persistenceFailed(QStringLiteral("map-clip-record"));
}

/// The pinned clips (and under the category order those placed by hand) that match, in
/// list order, after the cursor when it points among them. Without text they come from the
/// partial indexes that hold only them.
QList<SQLiteRow> placedRows(SQLiteConnection& connection, const std::optional<QString>& match,
                            const clip_rows::Condition& filter, bool byCategory,
                            const std::optional<SearchPageCursor>& cursor, qint64 limit)
{
    const QString c = QStringLiteral("c.");
    QStringList lines;
    SQLiteArguments arguments;
    const auto addFilter = [&] { arguments.insert(arguments.end(), filter.arguments.begin(), filter.arguments.end()); };
    if (match) {
        lines << QStringLiteral("SELECT c.*")
              << QStringLiteral("FROM ") + placedFtsTable + QStringLiteral(" CROSS JOIN clips c ON c.rowid = ") +
                     placedFtsTable + QStringLiteral(".rowid")
              << QStringLiteral("WHERE ") + placedFtsTable + QStringLiteral(" MATCH ?")
              << QStringLiteral("  AND ") + filter.sql
              << (byCategory ? QStringLiteral("  AND (c.pinned_at IS NOT NULL OR c.category_order IS NOT NULL)")
                             : QStringLiteral("  AND c.pinned_at IS NOT NULL"));
        arguments.push_back(*match);
        addFilter();
    } else if (!byCategory) {
        lines << QStringLiteral("SELECT c.*") << QStringLiteral("FROM clips c INDEXED BY idx_clips_pinned")
              << QStringLiteral("WHERE ") + filter.sql << QStringLiteral("  AND c.pinned_at IS NOT NULL");
        addFilter();
    } else {
        lines << QStringLiteral("SELECT c.*") << QStringLiteral("FROM (")
              << QStringLiteral("    SELECT c.* FROM clips c INDEXED BY idx_clips_pinned WHERE ") + filter.sql +
                     QStringLiteral(" AND c.pinned_at IS NOT NULL")
              << QStringLiteral("    UNION ALL")
              << QStringLiteral("    SELECT c.* FROM clips c INDEXED BY idx_clips_ordered WHERE ") + filter.sql +
                     QStringLiteral(" AND c.pinned_at IS NULL AND c.category_order IS NOT NULL")
              << QStringLiteral(") AS c") << QStringLiteral("WHERE 1");
        addFilter();
        addFilter();
    }
    if (cursor) {
        const clip_rows::Condition after = keyset(byCategory, c, *cursor);
        lines << QStringLiteral("  AND ") + after.sql;
        arguments.insert(arguments.end(), after.arguments.begin(), after.arguments.end());
    }
    lines << orderBy(byCategory, c) << QStringLiteral("LIMIT ?");
    arguments.push_back(limit);
    return connection.fetchAll(lines.join(QLatin1Char('\n')), arguments);
}

/// The other matching clips, newest first, with rowids below `before` when given.
QList<SQLiteRow> restRows(SQLiteConnection& connection, const std::optional<QString>& match,
                          const clip_rows::Condition& filter, bool byCategory, std::optional<qint64> before,
                          qint64 limit)
{
    QStringList lines{QStringLiteral("SELECT c.*")};
    SQLiteArguments arguments;
    QString rowid = QStringLiteral("c.rowid");
    if (match) {
        // The full-text table leads, newest first, and each match finds its clip by rowid.
        rowid = ftsTable + QStringLiteral(".rowid");
        lines << QStringLiteral("FROM ") + ftsTable + QStringLiteral(" CROSS JOIN clips c ON c.rowid = ") + rowid
              << QStringLiteral("WHERE ") + ftsTable + QStringLiteral(" MATCH ?") << QStringLiteral("  AND ");
        arguments.push_back(*match);
    } else {
        lines << QStringLiteral("FROM clips c") << QStringLiteral("WHERE ");
    }
    lines.last() += filter.sql;
    arguments.insert(arguments.end(), filter.arguments.begin(), filter.arguments.end());
    lines << (byCategory ? QStringLiteral("  AND c.pinned_at IS NULL AND c.category_order IS NULL")
                         : QStringLiteral("  AND c.pinned_at IS NULL"));
    if (before) {
        lines << QStringLiteral("  AND ") + rowid + QStringLiteral(" < ?");
        arguments.push_back(*before);
    }
    lines << QStringLiteral("ORDER BY ") + rowid + QStringLiteral(" DESC") << QStringLiteral("LIMIT ?");
    arguments.push_back(limit);
    return connection.fetchAll(lines.join(QLatin1Char('\n')), arguments);
}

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

QString SQLiteSearchRepository::normalizedSearchText(const QString& text)
{
    const QString folded = text::foldForSearchText(text);
    QStringList pieces;
    QString piece;
    for (const char32_t scalar : folded.toUcs4()) {
        if (text::isWhiteSpace(scalar)) {
            if (!piece.isEmpty())
                pieces.append(std::exchange(piece, QString()));
        } else {
            piece.append(QString::fromUcs4(&scalar, 1));
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return text::trimmed(pieces.join(QLatin1Char(' ')));
}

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
    const SQLiteValue normalized = searchableText ? SQLiteValue(normalizedSearchText(*searchableText)) : SQLiteValue();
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

    return m_database.read([&](SQLiteConnection& connection) {
        const qint64 wanted = qint64(pageSize) + 1;
        QList<SQLiteRow> rows;
        if (!cursor || cursorIsPlaced)
            rows = placedRows(connection, match, filter, byCategory, cursor, wanted);
        if (hasRest && rows.size() < wanted) {
            const std::optional<qint64> before =
                cursor && !cursorIsPlaced ? boundaryOf(connection, *cursor) : std::nullopt;
            rows += restRows(connection, match, filter, byCategory, before, wanted - rows.size());
        }
        SearchPage page;
        const qsizetype kept = std::min<qsizetype>(rows.size(), pageSize);
        page.items = clip_rows::metadata(rows.first(kept));
        page.hasMore = rows.size() > pageSize;
        if (page.hasMore)
            page.nextCursor = cursorOf(rows[kept - 1]);
        return page;
    });
}

void SQLiteSearchRepository::removeIndex(const ClipID& id)
{
    m_database.write([&](SQLiteConnection& connection) {
        connection.deleteByKey(searchTable, QStringLiteral("clip_id"), id.text());
    });
}

} // namespace tovarine
