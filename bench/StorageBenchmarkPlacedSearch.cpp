// A search of the pinned clips by text, through the search repository, on a store whose 40
// pinned clips went through 10,000 pin and unpin changes made through the clip repository,
// against the raw full-text query on a full-text table of the same pinned clips built once
// (in a plain copy of the same store: the same clip rows, the same tokenizer and columns,
// the same statement with every column read, newest first, LIMIT 51). Both are timed in
// alternating turns and each page is checked against the raw one first.
//
// Registered into the storage benchmark, whose report prints the ratios.

#include "StorageBenchmark.h"

#include "BenchmarkStore.h"

#include "diagnostics/PrivacyLogger.h"
#include "storage/repositories/SQLiteClipRepository.h"
#include "storage/repositories/SQLiteSearchRepository.h"
#include "storage/sqlite/SQLiteDatabase.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"

#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace tovarine;
using namespace tovarine::bench;

namespace {

constexpr int historySize = 2000;
constexpr int pinnedCount = 40;
constexpr int pinChanges = 10000;
constexpr int pageSize = 50;
constexpr int searchesPerTurn = 20;

/// About 25 words of a few thousand, with one word every clip shares.
QString wordsOf(int index)
{
    std::mt19937 random(std::uint32_t(index) * 2654435761u);
    QStringList words{QStringLiteral("shared")};
    for (int k = 0; k < 24; ++k)
        words.append(QStringLiteral("w") + QString::number(random() % 3000));
    return words.join(QLatin1Char(' '));
}

/// The store after the pin changes, and a plain copy of it with its own full-text table
/// of the pinned clips.
struct PinnedStores {
    PinnedStores()
        : database(folder.filePath(QStringLiteral("Tovarine.sqlite")), PrivacyLogger::noop())
        , clips(database)
        , search(database, clips)
    {
        SQLiteMigrationRunner(database, SQLiteMigrationRunner::initialMigrations(), PrivacyLogger::noop()).migrate();
        std::fprintf(stderr, "building a store of %d clips and making %d pin changes...\n", historySize, pinChanges);
        std::vector<ClipID> pinned;
        database.transaction([&] {
            for (int i = 0; i < historySize; ++i) {
                ClipMetadata clip = clipAt(1700000000.0 + i * 0.37, i);
                if (i % (historySize / pinnedCount) == 7) {
                    clip.pinnedAt = clip.createdAt;
                    pinned.push_back(clip.id);
                }
                clips.insert(clip);
                search.index(clip, wordsOf(i));
            }
        });
        // Each change unpins a clip or pins it again; the last round leaves all pinned.
        for (int start = 0; start < pinChanges; start += 500) {
            database.transaction([&] {
                for (int n = start; n < start + 500; ++n) {
                    const bool pin = (n / pinnedCount) % 2 == 1;
                    clips.setPinned(pinned[std::size_t(n % pinnedCount)],
                                    pin ? std::optional<Date>(Date::fromSecondsSince1970(1800000000.0 + n))
                                        : std::nullopt);
                }
            });
        }
        const QString plainPath = folder.filePath(QStringLiteral("Plain.sqlite"));
        database.runHolding(
            [&](SQLiteConnection& connection) { connection.execute(QStringLiteral("VACUUM INTO ?"), {plainPath}); });
        check(sqlite3_open_v2(plainPath.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                              nullptr),
              plain);
        execute(plain, "CREATE VIRTUAL TABLE pinned_search USING fts5(clip_id UNINDEXED, title, friendly_title, "
                       "summary, normalized_text, tokenize = 'unicode61 remove_diacritics 2')");
        execute(plain, "INSERT INTO pinned_search (rowid, clip_id, title, friendly_title, summary, normalized_text) "
                       "SELECT c.rowid, c.id, c.title, COALESCE(c.friendly_title, ''), c.summary, "
                       "COALESCE(s.normalized_text, '') FROM clips c LEFT JOIN search_index s ON s.clip_id = c.id "
                       "WHERE c.pinned_at IS NOT NULL ORDER BY c.rowid");
        check(sqlite3_prepare_v2(plain,
                                 "SELECT c.rowid, c.* FROM pinned_search CROSS JOIN clips c "
                                 "ON c.rowid = pinned_search.rowid WHERE pinned_search MATCH ?1 "
                                 "AND c.deletion_state = 'active' AND c.pinned_at IS NOT NULL "
                                 "ORDER BY pinned_search.rowid DESC LIMIT 51",
                                 -1, &raw, nullptr),
              plain);
    }
    ~PinnedStores()
    {
        sqlite3_finalize(raw);
        sqlite3_close_v2(plain);
    }
    PinnedStores(const PinnedStores&) = delete;
    PinnedStores& operator=(const PinnedStores&) = delete;

    /// The raw page's ids, newest first, with every column read.
    std::vector<std::string> rawPage(const std::string& match)
    {
        check(sqlite3_bind_text(raw, 1, match.c_str(), int(match.size()), SQLITE_TRANSIENT), plain);
        std::vector<std::string> ids;
        int rc;
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(raw); ++column) {
                if (sqlite3_column_type(raw, column) == SQLITE_TEXT)
                    benchmark::DoNotOptimize(sqlite3_column_text(raw, column));
                else
                    benchmark::DoNotOptimize(sqlite3_column_double(raw, column));
            }
            ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(raw, 1)));
        }
        sqlite3_reset(raw);
        check(rc, plain);
        return ids;
    }

    std::vector<std::string> repositoryPage(const QString& text)
    {
        std::vector<std::string> ids;
        for (const ClipMetadata& clip : search.searchPage(PagedSearchQuery{text, ClipFilter::pinned(), pageSize}).items)
            ids.push_back(clip.id.text().toStdString());
        return ids;
    }

    QTemporaryDir folder;
    SQLiteDatabase database;
    SQLiteClipRepository clips;
    SQLiteSearchRepository search;
    sqlite3* plain = nullptr;
    sqlite3_stmt* raw = nullptr;
};

PinnedStores& pinnedStores()
{
    static PinnedStores stores;
    return stores;
}

/// `everyPinned`: the word is in every pinned clip, so the page holds all of them.
void placedSearchPair(benchmark::State& state, const std::string& word, bool everyPinned)
{
    PinnedStores& stores = pinnedStores();
    const QString text = QString::fromStdString(word);
    // The repository's own match expression for one word: a quoted prefix.
    const std::string match = "\"" + word + "\"*";
    const std::vector<std::string> page = stores.repositoryPage(text);
    if (page != stores.rawPage(match) || page.empty() || (everyPinned && page.size() != pinnedCount)) {
        state.SkipWithError("the repository's page differs from the raw query's");
        return;
    }
    timeInTurns(
        state, threadSeconds, searchesPerTurn, [&] { benchmark::DoNotOptimize(stores.repositoryPage(text)); },
        [&] { benchmark::DoNotOptimize(stores.rawPage(match)); }, "repository_us", "raw_us");
}

} // namespace

namespace tovarine::bench {

void registerPlacedSearchBenchmarks(std::vector<Ratio>& ratios, int repetitions)
{
    // Every pinned clip, and those with a word starting "w12".
    for (const auto& [word, everyPinned] : {std::pair<std::string, bool>{"shared", true}, {"w12", false}}) {
        const std::string name = "PinnedSearch/" + word + "/after-" + std::to_string(pinChanges) + "-pin-changes";
        benchmark::RegisterBenchmark(name.c_str(), placedSearchPair, word, everyPinned)
            ->Repetitions(repetitions)
            ->ReportAggregatesOnly(true)
            ->MinTime(0.2)
            ->Unit(benchmark::kMicrosecond);
        ratios.push_back(ratioInTurns(name, name, 1.5, true));
    }
}

} // namespace tovarine::bench
