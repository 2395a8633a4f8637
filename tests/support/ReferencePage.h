/*
 * Answers a search query with one directly written SQL statement, giving tests a result to hold
 * other search code against. The page function builds the statement and its argument list side by
 * side: an optional full-text match, then the filter condition, then the cursor condition, then
 * the limit. Placeholders are bound by position, so every piece must append its values in the
 * order its question marks appear. The rows read are cut to the page size, and a cursor for the
 * following page is taken from the last one kept.
 */
#pragma once

#include "model/SearchQuery.h"
#include "storage/repositories/ClipRows.h"
#include "storage/repositories/SQLiteSearchRepository.h"
#include "storage/sqlite/SQLiteDatabase.h"

#include <QStringList>

#include <algorithm>

namespace tovarine::test {

// The page as the plain statement answers it: every match joined to its clip through the
// text id, sorted whole, with the keyset condition on the cursor's values.
namespace reference {

// Returns a condition on the alias `c` and appends its values to `arguments`, so it must be called
// exactly when its text takes its place in the statement.
inline QString filterSQL(const ClipFilter& filter, SQLiteArguments& arguments)
{
    const auto state = [&](const char* value) {
        arguments.push_back(QString::fromLatin1(value));
        return QStringLiteral("c.deletion_state = ?");
    };
    // `state` runs first because its question mark comes first: for images the arguments gain
    // "active" and then "image".
    const auto ofKind = [&](const char* kind) {
        const QString sql = state("active") + QStringLiteral(" AND c.kind = ?");
        arguments.push_back(QString::fromLatin1(kind));
        return sql;
    };
    switch (filter.kind()) {
    case ClipFilter::Kind::All:
        return state("active");
    case ClipFilter::Kind::Pinned:
        return state("active") + QStringLiteral(" AND c.pinned_at IS NOT NULL");
    case ClipFilter::Kind::Prompts:
        return state("active") + QStringLiteral(" AND c.is_prompt = 1");
    case ClipFilter::Kind::Images:
        return ofKind("image");
    case ClipFilter::Kind::Text:
        return ofKind("text");
    case ClipFilter::Kind::Links:
        return ofKind("link");
    case ClipFilter::Kind::Code:
        return ofKind("code");
    case ClipFilter::Kind::Files:
        return ofKind("file");
    case ClipFilter::Kind::Trash:
        return state("deleted");
    // Leaves the switch for the code below, which dereferences the category id, so a filter of
    // this kind must carry one.
    case ClipFilter::Kind::UserCategory:
        break;
    }
    const QString sql = state("active") + QStringLiteral(" AND c.user_category_id = ?");
    arguments.push_back(filter.userCategoryID()->text());
    return sql;
}

inline SearchPage page(SQLiteDatabase& database, const PagedSearchQuery& query)
{
    // A page size of zero or less becomes 1, so a page with more rows behind it has a last item to
    // build the cursor from.
    const int size = std::max(query.pageSize, 1);
    const QStringList tokens = SQLiteSearchRepository::queryTokens(query.text);
    const bool byCategory = query.filter == ClipFilter::text();
    QStringList lines{QStringLiteral("SELECT c.*"), QStringLiteral("FROM clips c")};
    SQLiteArguments arguments;
    if (!tokens.isEmpty()) {
        QStringList terms;
        // Each token becomes a quoted prefix term, and terms separated by a space must all match:
        // the tokens foo and ba give "foo"* "ba"*.
        for (const QString& token : tokens)
            terms.append(QLatin1Char('"') + token + QStringLiteral("\"*"));
        lines << QStringLiteral("JOIN clip_search_fts ON clip_search_fts.clip_id = c.id")
              << QStringLiteral("WHERE clip_search_fts MATCH ?") << QStringLiteral("  AND ");
        arguments.push_back(terms.join(QLatin1Char(' ')));
    } else {
        lines << QStringLiteral("WHERE ");
    }
    // Completes the line left open above, after either "AND" or "WHERE". The match text is already
    // in the arguments, ahead of the filter's values.
    lines.last() += filterSQL(query.filter, arguments);
    if (const auto& cursor = query.cursor) {
        // Mirrors what `pinned_at IS NULL` yields in SQL: 0 for a pinned cursor clip and 1 for an
        // unpinned one, so pinned clips sort first.
        const SQLiteValue p(cursor->pinnedAt ? 0 : 1);
        const SQLiteValue created(cursor->createdAt.secondsSince1970());
        const SQLiteValue id(cursor->id.text());
        if (byCategory) {
            const SQLiteValue n(cursor->categoryOrder ? 0 : 1);
            // A missing order becomes 0.0, just as COALESCE turns a null column into 0, so two
            // clips without an order compare equal here and are told apart by date and id.
            const SQLiteValue v(cursor->categoryOrder.value_or(0.0));
            // One branch for each sort column: the earlier columns tie and the next one lies past
            // the cursor. The branches take 1, 2, 3, 4 and 5 values, which makes the 15 arguments
            // below.
            lines << QStringLiteral(
                "  AND ((c.pinned_at IS NULL) > ? OR ((c.pinned_at IS NULL) = ? AND (c.category_order IS NULL) > ?) "
                "OR ((c.pinned_at IS NULL) = ? AND (c.category_order IS NULL) = ? AND COALESCE(c.category_order, 0) > "
                "?) "
                "OR ((c.pinned_at IS NULL) = ? AND (c.category_order IS NULL) = ? AND COALESCE(c.category_order, 0) = "
                "? "
                "AND c.created_at < ?) "
                "OR ((c.pinned_at IS NULL) = ? AND (c.category_order IS NULL) = ? AND COALESCE(c.category_order, 0) = "
                "? "
                "AND c.created_at = ? AND c.id < ?))");
            arguments.insert(arguments.end(), {p, p, n, p, n, v, p, n, v, created, p, n, v, created, id});
        } else {
            // The same scheme without the category order, taking 1, 2 and 3 values. With a pinned
            // cursor p is 0, so every unpinned clip passes the first branch, while pinned ones
            // must be older, or equally old with a smaller id.
            lines << QStringLiteral(
                "  AND ((c.pinned_at IS NULL) > ? OR ((c.pinned_at IS NULL) = ? AND c.created_at < ?) "
                "OR ((c.pinned_at IS NULL) = ? AND c.created_at = ? AND c.id < ?))");
            arguments.insert(arguments.end(), {p, p, created, p, created, id});
        }
    }
    // The sort must agree with the cursor condition column by column and in direction, or pages
    // would repeat or skip clips. The id comes last to settle equal dates.
    lines << (byCategory ? QStringLiteral("ORDER BY c.pinned_at IS NULL ASC, c.category_order IS NULL ASC, "
                                          "c.category_order ASC, c.created_at DESC, c.id DESC")
                         : QStringLiteral("ORDER BY c.pinned_at IS NULL ASC, c.created_at DESC, c.id DESC"))
          << QStringLiteral("LIMIT ?");
    // Asks for one row beyond the page to learn whether more follow: with a size of 2 the limit is
    // 3, and a third row sets `hasMore` without being returned.
    arguments.push_back(size + 1);
    return database.read([&](SQLiteConnection& connection) {
        const QList<SQLiteRow> rows = connection.fetchAll(lines.join(QLatin1Char('\n')), arguments);
        SearchPage result;
        result.items = clip_rows::metadata(rows.first(std::min<qsizetype>(rows.size(), size)));
        result.hasMore = rows.size() > size;
        if (result.hasMore) {
            // The cursor comes from the last clip kept, not from the extra row, so that the extra
            // row opens the next page.
            const ClipMetadata& last = result.items.last();
            result.nextCursor = SearchPageCursor{last.id, last.pinnedAt, last.categoryOrder, last.createdAt};
        }
        return result;
    });
}

} // namespace reference

} // namespace tovarine::test
