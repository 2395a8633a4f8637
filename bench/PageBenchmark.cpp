// The list's first page and the next one (50 clips) for a rare, a medium and a very common
// prefix and for no text, under the default filter, a kind filter (links), the text filter
// (manual order first) and pinned: through the search repository, and as the raw
// newest-first statement on the same file, timed in alternating turns. Each page is
// checked against the plain statement of the list order before it is timed.

#include "StorageBenchmark.h"

#include "support/ReferencePage.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <stdexcept>

using namespace tovarine;
using namespace tovarine::bench;

namespace {

// Per repetition of a page pair, both sides together.
constexpr double minimumTime = 0.2;
const char* const prefixes[] = {"none", "rare", "medium", "common"};

struct Filter {
    const char* name;
    ClipFilter filter;
    const char* condition;
    // The index that serves the condition without text, and the order it holds.
    const char* index;
    const char* order = "c.rowid DESC";
};

const Filter filters[] = {
    {"all", ClipFilter::all(), "c.deletion_state = 'active'", "idx_clips_state"},
    {"links", ClipFilter::links(), "c.deletion_state = 'active' AND c.kind = 'link'", "idx_clips_active_kind"},
    {"text", ClipFilter::text(), "c.deletion_state = 'active' AND c.kind = 'text'", "idx_clips_active_kind"},
    {"pinned", ClipFilter::pinned(), "c.deletion_state = 'active' AND c.pinned_at IS NOT NULL", "idx_clips_pinned",
     "c.created_at DESC, c.id DESC"},
};

/// A prefix by how many clips match it: the start of the commonest word, a word in about
/// one clip in a hundred, one in a few thousand; or no text.
QString prefixText(const std::string& which)
{
    if (which == "common")
        return QString::fromStdString(vocabulary().word(0).substr(0, 3));
    if (which == "medium")
        return QString::fromStdString(vocabulary().word(220));
    if (which == "rare")
        return QString::fromStdString(vocabulary().word(4000));
    return {};
}

/// The raw newest-first statement: the page's rows with every column read, and the
/// rowid to continue below.
class RawPage final {
public:
    RawPage(sqlite3* db, const Filter& filter, bool fullText, bool next)
        : m_statement(db, fullText ? std::string("SELECT c.rowid, c.* FROM clip_search_fts CROSS JOIN clips c "
                                                 "ON c.rowid = clip_search_fts.rowid "
                                                 "WHERE clip_search_fts MATCH ?1 AND ") +
                                         filter.condition + (next ? " AND clip_search_fts.rowid < ?2" : "") +
                                         " ORDER BY clip_search_fts.rowid DESC LIMIT 51"
                                   : std::string("SELECT c.rowid, c.* FROM clips c INDEXED BY ") + filter.index +
                                         " WHERE " + filter.condition + (next ? " AND c.rowid < ?2" : "") +
                                         " ORDER BY c.rowid DESC LIMIT 51")
        , m_fullText(fullText)
    {
    }

    /// Ids of the rows read, newest first.
    std::vector<std::string> run(const QString& match, sqlite3_int64 below)
    {
        sqlite3_stmt* s = m_statement.get();
        if (m_fullText)
            m_statement.text(1, match);
        if (sqlite3_bind_parameter_count(s) >= 2)
            sqlite3_bind_int64(s, 2, below);
        std::vector<std::string> ids;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(s); ++column) {
                switch (sqlite3_column_type(s, column)) {
                case SQLITE_INTEGER:
                    benchmark::DoNotOptimize(sqlite3_column_int64(s, column));
                    break;
                case SQLITE_FLOAT:
                    benchmark::DoNotOptimize(sqlite3_column_double(s, column));
                    break;
                case SQLITE_NULL:
                    break;
                default:
                    benchmark::DoNotOptimize(sqlite3_column_text(s, column));
                    benchmark::DoNotOptimize(sqlite3_column_bytes(s, column));
                }
            }
            m_last = sqlite3_column_int64(s, 0);
            ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
        }
        sqlite3_reset(s);
        check(rc, nullptr);
        return ids;
    }

    sqlite3_int64 lastRowid() const { return m_last; }

private:
    RawStatement m_statement;
    bool m_fullText;
    sqlite3_int64 m_last = 0;
};

std::vector<std::string> idsOf(const SearchPage& page)
{
    std::vector<std::string> ids;
    for (const ClipMetadata& clip : page.items)
        ids.push_back(clip.id.text().toStdString());
    return ids;
}

/// Checks a page of the repository against the plain statement, and the raw page against
/// the repository's: once the pinned and placed clips leading the repository's page are set
/// aside, its other clips must open the raw page.
void checkPages(RepositoryStore& store, const Filter& filter, const QString& text)
{
    const auto fail = [&](const char* what) {
        throw std::runtime_error(std::string(what) + " (" + filter.name + ", \"" + text.toStdString() + "\")");
    };
    const PagedSearchQuery first{text, filter.filter, pageSize};
    const SearchPage page = store.search.searchPage(first);
    if (page != test::reference::page(store.database, first))
        fail("the first page differs from the plain statement's");
    if (page.hasMore) {
        const PagedSearchQuery next{text, filter.filter, pageSize, page.nextCursor};
        if (store.search.searchPage(next) != test::reference::page(store.database, next))
            fail("the next page differs from the plain statement's");
    }
    RawPage raw(store.raw, filter, !text.isEmpty(), false);
    std::vector<std::string> rawIds = raw.run(QLatin1Char('"') + text + QStringLiteral("\"*"), 0);
    std::vector<std::string> rest;
    for (const ClipMetadata& clip : page.items) {
        const bool placed = clip.pinnedAt || (filter.filter == ClipFilter::text() && clip.categoryOrder);
        if (!placed)
            rest.push_back(clip.id.text().toStdString());
    }
    std::erase_if(rawIds, [&](const std::string& id) {
        const auto ids = idsOf(page);
        return std::find(ids.begin(), ids.end(), id) != ids.end() &&
               std::find(rest.begin(), rest.end(), id) == rest.end();
    });
    if (rawIds.size() < rest.size() || !std::equal(rest.begin(), rest.end(), rawIds.begin()))
        fail("the raw page does not hold the repository's newest rows");
}

/// A page through the repository and the raw statement's page, timed in alternating turns of
/// about a millisecond each, so that whatever else the machine does in the meantime falls on
/// both alike. Each repetition reports both sides' CPU time per page and their quotient.
void pagePair(benchmark::State& state, int size, Filter filter, std::string prefix, bool next)
{
    Stores& stores = storesOf(size);
    const QString text = prefixText(prefix);
    const QString match = QLatin1Char('"') + text + QStringLiteral("\"*");
    std::optional<SearchPageCursor> cursor;
    sqlite3_int64 below = 0;
    if (next) {
        cursor = stores.repository.search.searchPage(PagedSearchQuery{text, filter.filter, pageSize}).nextCursor;
        RawPage first(stores.repository.raw, filter, !text.isEmpty(), false);
        first.run(match, 0);
        below = first.lastRowid();
    }
    const PagedSearchQuery query{text, filter.filter, pageSize, cursor};
    RawPage raw(stores.repository.raw, filter, !text.isEmpty(), next);

    const auto ours = [&] { benchmark::DoNotOptimize(stores.repository.search.searchPage(query)); };
    const auto theirs = [&] { benchmark::DoNotOptimize(raw.run(match, below)); };
    // Pages per turn: as many as the raw statement reads in about a millisecond.
    const double start = threadSeconds();
    theirs();
    const int perTurn = std::clamp(int(0.001 / std::max(threadSeconds() - start, 1e-6)), 1, 64);
    timeInTurns(state, threadSeconds, perTurn, ours, theirs, "repository_us", "raw_us");
}

} // namespace

namespace tovarine::bench {

std::map<std::string, bool> checkEveryPage(const std::vector<int>& sizes)
{
    // Every page is checked before anything is timed; a wrong page stops the run. A next
    // page is timed only where the first page has more.
    std::map<std::string, bool> hasNext;
    for (int size : sizes) {
        Stores& stores = storesOf(size);
        for (const char* prefix : prefixes) {
            const QString text = prefixText(prefix);
            const qint64 matches =
                text.isEmpty() ? size : stores.repository.database.read([&](SQLiteConnection& connection) {
                    return connection
                        .fetchValue(QStringLiteral("SELECT COUNT(*) FROM clip_search_fts "
                                                   "WHERE clip_search_fts MATCH ?"),
                                    {QLatin1Char('"') + text + QStringLiteral("\"*")})
                        ->toInt64();
                });
            std::printf("%d clips, prefix %-6s \"%s\": %lld matches\n", size, prefix, qPrintable(text),
                        static_cast<long long>(matches));
            for (const Filter& filter : filters) {
                checkPages(stores.repository, filter, text);
                hasNext[std::string(filter.name) + prefix + std::to_string(size)] =
                    stores.repository.search.searchPage(PagedSearchQuery{text, filter.filter, pageSize}).hasMore;
            }
        }
    }
    return hasNext;
}

void registerPageBenchmarks(std::vector<Ratio>& ratios, int size, const std::map<std::string, bool>& hasNext)
{
    const std::string n = std::to_string(size);
    // Pages are held to their targets from 100,000 clips on; 10,000 serves the capture's growth.
    for (const Filter& filter : size < 100000 ? std::span<const Filter>() : std::span<const Filter>(filters)) {
        for (const char* prefix : prefixes) {
            for (bool next : {false, true}) {
                if (next && !hasNext.at(std::string(filter.name) + prefix + n))
                    continue;
                const std::string page =
                    std::string(next ? "NextPage/" : "FirstPage/") + filter.name + "/" + prefix + "/";
                configured(
                    benchmark::RegisterBenchmark((page + n).c_str(), pagePair, size, filter, std::string(prefix), next))
                    ->MinTime(minimumTime);
                ratios.push_back(ratioInTurns(page + n, page + n, 1.5, true));
            }
        }
    }
}

} // namespace tovarine::bench
