#include "storage/repositories/SQLiteSearchRepository.h"

#include "foundation/PrivacySafeError.h"
#include "model/TextRules.h"
#include "storage/repositories/ClipRows.h"
#include "storage/sqlite/SQLiteDatabase.h"

namespace tovarine {

namespace {

const QString searchTable = QStringLiteral("search_index");
const QString ftsTable = QStringLiteral("clip_search_fts");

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

} // namespace

QString SQLiteSearchRepository::normalizedSearchText(const QString& text)
{
    return text::collapsedWhiteSpace(text::foldForSearchText(text));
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
        connection.save(SQLiteRecord(searchTable, QStringLiteral("clip_id"))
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
    const bool fullText = !tokens.isEmpty();
    const bool byCategory = query.filter == ClipFilter::text();
    const QString p = fullText ? QStringLiteral("c.") : QString();
    const clip_rows::Condition filter = clip_rows::filterCondition(query.filter, p);

    QStringList lines;
    SQLiteArguments arguments;
    if (fullText) {
        lines << QStringLiteral("SELECT c.*") << QStringLiteral("FROM clips c")
              << QStringLiteral("JOIN ") + ftsTable + QStringLiteral(" ON ") + ftsTable +
                     QStringLiteral(".clip_id = c.id")
              << QStringLiteral("WHERE ") + ftsTable + QStringLiteral(" MATCH ?")
              << QStringLiteral("  AND ") + filter.sql;
        arguments.push_back(matchExpression(tokens));
    } else {
        lines << QStringLiteral("SELECT *") << QStringLiteral("FROM clips") << QStringLiteral("WHERE ") + filter.sql;
    }
    arguments.insert(arguments.end(), filter.arguments.begin(), filter.arguments.end());
    if (query.cursor) {
        const clip_rows::Condition after = keyset(byCategory, p, *query.cursor);
        lines << QStringLiteral("  AND ") + after.sql;
        arguments.insert(arguments.end(), after.arguments.begin(), after.arguments.end());
    }
    lines << orderBy(byCategory, p) << QStringLiteral("LIMIT ?");
    arguments.push_back(qint64(pageSize) + 1);
    const QString sql = lines.join(QLatin1Char('\n'));

    return m_database.read([&](SQLiteConnection& connection) {
        const QList<SQLiteRow> rows = connection.fetchAll(sql, arguments);
        SearchPage page;
        const qsizetype kept = std::min<qsizetype>(rows.size(), pageSize);
        page.items.reserve(kept);
        for (qsizetype i = 0; i < kept; ++i)
            page.items.append(clip_rows::metadata(rows[i]));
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

void SQLiteSearchRepository::removeIndexesForDeletedClips()
{
    // The full-text mirror of each row follows through its delete trigger.
    m_database.write([](SQLiteConnection& connection) {
        connection.deleteAll(searchTable, QStringLiteral("clip_id IN (SELECT id FROM clips WHERE deletion_state = ?)"),
                             {rawValue(ClipDeletionState::Deleted)});
    });
}

} // namespace tovarine
