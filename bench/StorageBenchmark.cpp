// Storage costs at history sizes of 10,000 and 100,000 clips (1,000,000 with --million):
// writing one clip with its search text, and the first page of a search for a rare, a
// medium and a very common prefix. Each runs through the repositories and, beside it,
// as the same statements straight through sqlite3 on the same file; the ratios are
// printed at the end, with the growth of one clip write from 10,000 to 100,000 clips.
// Deleting 10,000 trashed clips that 8,000 group items were taken from runs beside the
// same deletion with no group items; the median of each, taken in turns, is compared.
// PayloadBenchmark.cpp adds payloads put and read back beside the cost of sealing them.

#include "BenchmarkStore.h"
#include "diagnostics/PrivacyLogger.h"
#include "storage/repositories/SQLiteClipRepository.h"
#include "storage/sqlite/SQLiteDatabase.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"
#include "storage/repositories/SQLiteSearchRepository.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tovarine;
using tovarine::bench::clipAt;
using tovarine::bench::searchTextOf;

namespace {

constexpr int pageSize = 30;
constexpr benchmark::IterationCount writesPerRun = 300;
constexpr int repetitions = 3;

struct Prefix {
    const char* name;
    const char* text;
};
// "zyxw" begins one clip's word, "median" one clip's in a hundred, "lor" every clip's.
const Prefix prefixes[] = {{"rare", "zyxw"}, {"medium", "median"}, {"common", "lor"}};

void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

/// A prepared statement of the direct side.
class Statement final {
public:
    Statement(sqlite3* db, const char* sql)
        : m_db(db)
    {
        check(sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr), db);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return m_statement; }
    void bindText(int index, const std::string& text)
    {
        sqlite3_bind_text(m_statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    }
    void run()
    {
        int rc;
        while ((rc = sqlite3_step(m_statement)) == SQLITE_ROW) {
        }
        check(rc, m_db);
        sqlite3_reset(m_statement);
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

const char* const clipColumns[] = {"kind",
                                   "title",
                                   "summary",
                                   "source_bundle_id",
                                   "source_name",
                                   "created_at",
                                   "updated_at",
                                   "pinned_at",
                                   "deletion_state",
                                   "content_fingerprint",
                                   "category",
                                   "category_assignment_source",
                                   "category_confidence",
                                   "category_order",
                                   "is_prompt",
                                   "user_category_id",
                                   "image_width",
                                   "image_height",
                                   "image_byte_size",
                                   "friendly_title"};

std::string updateClipSQL()
{
    std::string sql = "UPDATE \"clips\" SET ";
    for (size_t i = 0; i < std::size(clipColumns); ++i)
        sql += std::string(i ? ", \"" : "\"") + clipColumns[i] + "\" = ?";
    return sql + " WHERE \"id\" = ?";
}

std::string insertClipSQL()
{
    std::string columns = "\"id\"";
    std::string values = "?";
    for (const char* column : clipColumns) {
        columns += std::string(", \"") + column + "\"";
        values += ", ?";
    }
    return "INSERT INTO \"clips\" (" + columns + ") VALUES (" + values + ")";
}

/// One store of `size` clips, written through the repositories, with a second, plain
/// sqlite3 connection on the same file for the direct side.
struct Store {
    explicit Store(int size)
        : database(folder.filePath(QStringLiteral("Tovarine.sqlite")), PrivacyLogger::noop())
        , clips(database)
        , search(database, clips)
    {
        SQLiteMigrationRunner(database, SQLiteMigrationRunner::initialMigrations(), PrivacyLogger::noop()).migrate();
        bench::fillStore(database, clips, search, size);
        check(sqlite3_open_v2(database.path().toUtf8().constData(), &direct, SQLITE_OPEN_READWRITE, nullptr), direct);
        check(sqlite3_exec(direct, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr), direct);
        nextCreatedAt = 1700000000.0 + size * 0.37;
    }
    ~Store() { sqlite3_close_v2(direct); }

    QTemporaryDir folder;
    SQLiteDatabase database;
    SQLiteClipRepository clips;
    SQLiteSearchRepository search;
    sqlite3* direct = nullptr;
    double nextCreatedAt = 0;
};

bool g_million = false;

Store& storeOf(int size)
{
    static std::map<int, std::unique_ptr<Store>> stores;
    auto& store = stores[size];
    if (!store) {
        std::fprintf(stderr, "building a store of %d clips...\n", size);
        store = std::make_unique<Store>(size);
    }
    return *store;
}

void insertThroughRepositories(benchmark::State& state, int size)
{
    Store& store = storeOf(size);
    for (auto _ : state) {
        const ClipMetadata clip = clipAt(store.nextCreatedAt += 0.37, 1);
        store.database.transaction([&] {
            store.clips.insert(clip);
            store.search.index(clip, QStringLiteral("lorem ipsum inserted"));
        });
    }
}

void insertDirectly(benchmark::State& state, int size)
{
    Store& store = storeOf(size);
    sqlite3* db = store.direct;
    Statement begin(db, "BEGIN IMMEDIATE");
    Statement commit(db, "COMMIT");
    Statement updateClip(db, updateClipSQL().c_str());
    Statement insertClip(db, insertClipSQL().c_str());
    Statement updateSearch(db, "UPDATE \"search_index\" SET \"normalized_text\" = ? WHERE \"clip_id\" = ?");
    Statement insertSearch(db, "INSERT INTO \"search_index\" (\"clip_id\", \"normalized_text\") VALUES (?, ?)");

    for (auto _ : state) {
        const std::string id = ClipID::random().text().toStdString();
        const double created = store.nextCreatedAt += 0.37;
        // Columns in clipColumns order; optional ones stay NULL.
        const auto bindClip = [&](sqlite3_stmt* s, int first) {
            sqlite3_bind_text(s, first + 0, "text", -1, SQLITE_STATIC);
            sqlite3_bind_text(s, first + 1, "Clip 1", -1, SQLITE_STATIC);
            sqlite3_bind_text(s, first + 2, "Copied text", -1, SQLITE_STATIC);
            sqlite3_bind_text(s, first + 3, "org.example.Editor", -1, SQLITE_STATIC);
            sqlite3_bind_text(s, first + 4, "Editor", -1, SQLITE_STATIC);
            sqlite3_bind_double(s, first + 5, created);
            sqlite3_bind_double(s, first + 6, created);
            sqlite3_bind_text(s, first + 8, "active", -1, SQLITE_STATIC);
            sqlite3_bind_text(s, first + 9, "fingerprint", -1, SQLITE_STATIC);
            sqlite3_bind_text(s, first + 10, "text", -1, SQLITE_STATIC);
            sqlite3_bind_text(s, first + 11, "automatic", -1, SQLITE_STATIC);
            sqlite3_bind_int64(s, first + 14, 0);
        };
        begin.run();
        bindClip(updateClip.get(), 1);
        updateClip.bindText(int(std::size(clipColumns)) + 1, id);
        updateClip.run();
        if (sqlite3_changes(db) == 0) {
            insertClip.bindText(1, id);
            bindClip(insertClip.get(), 2);
            insertClip.run();
        }
        updateSearch.bindText(1, "lorem ipsum inserted");
        updateSearch.bindText(2, id);
        updateSearch.run();
        if (sqlite3_changes(db) == 0) {
            insertSearch.bindText(1, id);
            insertSearch.bindText(2, "lorem ipsum inserted");
            insertSearch.run();
        }
        commit.run();
    }
}

void firstPageThroughRepository(benchmark::State& state, int size, const char* prefix)
{
    Store& store = storeOf(size);
    const PagedSearchQuery query{QString::fromLatin1(prefix), ClipFilter::all(), pageSize};
    for (auto _ : state)
        benchmark::DoNotOptimize(store.search.searchPage(query));
}

void firstPageDirectly(benchmark::State& state, int size, const char* prefix)
{
    Store& store = storeOf(size);
    Statement page(store.direct, "SELECT c.*\n"
                                 "FROM clips c\n"
                                 "JOIN clip_search_fts ON clip_search_fts.clip_id = c.id\n"
                                 "WHERE clip_search_fts MATCH ?\n"
                                 "  AND c.deletion_state = ?\n"
                                 "ORDER BY c.pinned_at IS NULL ASC, c.created_at DESC, c.id DESC\n"
                                 "LIMIT ?");
    const std::string match = std::string("\"") + prefix + "\"*";
    for (auto _ : state) {
        sqlite3_stmt* s = page.get();
        page.bindText(1, match);
        sqlite3_bind_text(s, 2, "active", -1, SQLITE_STATIC);
        sqlite3_bind_int64(s, 3, pageSize + 1);
        size_t bytes = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(s); ++column)
                bytes += size_t(sqlite3_column_bytes(s, column));
        }
        sqlite3_reset(s);
        benchmark::DoNotOptimize(bytes);
    }
}

constexpr int deletedClipCount = 10000;
constexpr int sourcedItemCount = 8000;
constexpr int itemsPerGroup = 100;
constexpr int deletionRounds = 5;
const std::string deletionWithItems = "DeleteTrashedClips/with-group-items";
const std::string deletionWithoutItems = "DeleteTrashedClips/without-group-items";

/// A store refilled before each deletion: trashed clips and, when asked, groups whose items
/// were taken from them.
struct DeletionStore {
    DeletionStore()
        : database(folder.filePath(QStringLiteral("Tovarine.sqlite")), PrivacyLogger::noop())
        , clips(database)
    {
        SQLiteMigrationRunner(database, SQLiteMigrationRunner::initialMigrations(), PrivacyLogger::noop()).migrate();
    }

    void fill(bool withItems)
    {
        database.transaction([&] {
            database.write(
                [](SQLiteConnection& connection) { connection.execute(QStringLiteral("DELETE FROM clips")); });
            QStringList trashed;
            for (int i = 0; i < deletedClipCount; ++i) {
                ClipMetadata clip = clipAt(1700000000.0 + i, i);
                clip.deletionState = ClipDeletionState::Deleted;
                clips.insert(clip);
                trashed.append(clip.id.text());
            }
            if (!withItems)
                return;
            database.write([&](SQLiteConnection& connection) {
                QString group;
                for (int i = 0; i < sourcedItemCount; ++i) {
                    if (i % itemsPerGroup == 0) {
                        const ClipMetadata clip = clipAt(1800000000.0 + i, i);
                        clips.insert(clip);
                        group = clip.id.text();
                    }
                    connection.execute(QStringLiteral("INSERT INTO grouped_clip_items (id, group_clip_id, "
                                                      "source_clip_id, position, kind, encrypted_data, created_at) "
                                                      "VALUES (?, ?, ?, ?, 'text', x'00', 1)"),
                                       {GroupedClipItemID::random().text(), group, trashed[i], i % itemsPerGroup});
                }
            });
        });
    }

    QTemporaryDir folder;
    SQLiteDatabase database;
    SQLiteClipRepository clips;
};

void deleteTrashedClips(benchmark::State& state, bool withItems)
{
    static DeletionStore store;
    for (auto _ : state) {
        state.PauseTiming();
        store.fill(withItems);
        state.ResumeTiming();
        const qint64 deleted = store.clips.permanentlyDeleteTrashed();
        state.PauseTiming();
        const qint64 items = store.database.read([](SQLiteConnection& connection) {
            return connection.count(QStringLiteral("grouped_clip_items"), QStringLiteral("source_clip_id IS NULL"));
        });
        if (deleted != deletedClipCount || items != (withItems ? sourcedItemCount : 0))
            state.SkipWithError("the deletion left a trashed clip or a group item naming one");
        state.ResumeTiming();
    }
}

/// Prints each repository/sqlite3 pair as a ratio, the growth of one clip write, and the deletion pair.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    RatioReporter()
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The fastest repetition of each: the one least disturbed by anything else on the machine.
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = run.run_name.function_name;
            const double time = run.GetAdjustedRealTime();
            if (const auto found = m_times.find(name); found == m_times.end() || time < found->second)
                m_times[name] = time;
            m_allTimes[name].push_back(time);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nrepository / direct sqlite3 (same statements, same data; fastest of %d runs):\n", repetitions);
        printRatios("/sqlite3/");
        std::printf("\npayload put and read back / sealing and opening the same bytes (fastest of %d runs):\n",
                    repetitions);
        printRatios("/seal/");
        const auto small = m_times.find("InsertClip/repository/10000");
        const auto large = m_times.find("InsertClip/repository/100000");
        if (small != m_times.end() && large != m_times.end()) {
            const double growth = large->second / small->second;
            std::printf("\none clip write at 100000 clips / at 10000 clips: %.2fx (%s 1.5x)\n", growth,
                        growth <= 1.5 ? "within" : "OVER");
        }
        const double withItems = median(deletionWithItems);
        const double withoutItems = median(deletionWithoutItems);
        if (withItems > 0 && withoutItems > 0) {
            const double ratio = withItems / withoutItems;
            std::printf("\ndeleting %d trashed clips that %d group items point at / with no group items "
                        "(medians of %d runs in turns): %.2fx (%s 1.5x)\n",
                        deletedClipCount, sourcedItemCount, deletionRounds, ratio, ratio <= 1.5 ? "within" : "OVER");
        }
    }

private:
    /// Each "/repository/" time over the time of the same name with `baseline` in its place.
    void printRatios(const std::string& baseline) const
    {
        for (const auto& [name, time] : m_times) {
            const std::string marker = "/repository/";
            const size_t at = name.find(marker);
            if (at == std::string::npos)
                continue;
            std::string other = name;
            other.replace(at, marker.size(), baseline);
            if (const auto found = m_times.find(other); found != m_times.end())
                std::printf("  %-40s %6.2fx\n", name.c_str(), time / found->second);
        }
    }

    /// The median of every run of `name`, or 0 when it has none.
    double median(const std::string& name) const
    {
        const auto found = m_allTimes.find(name);
        if (found == m_allTimes.end() || found->second.empty())
            return 0;
        std::vector<double> times = found->second;
        std::sort(times.begin(), times.end());
        const size_t middle = times.size() / 2;
        return times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
    }

    std::map<std::string, double> m_times;
    std::map<std::string, std::vector<double>> m_allTimes;
};

} // namespace

int main(int argc, char** argv)
{
    // Our own flag, taken out before the benchmark library sees the arguments.
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--million") == 0)
            g_million = true;
        else
            arguments.push_back(argv[i]);
    }
    int count = int(arguments.size());

    std::vector<int> sizes{10000, 100000};
    if (g_million)
        sizes.push_back(1000000);
    for (int size : sizes) {
        const std::string n = std::to_string(size);
        benchmark::RegisterBenchmark(("InsertClip/repository/" + n).c_str(), insertThroughRepositories, size)
            ->Iterations(writesPerRun)
            ->Repetitions(repetitions)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("InsertClip/sqlite3/" + n).c_str(), insertDirectly, size)
            ->Iterations(writesPerRun)
            ->Repetitions(repetitions)
            ->Unit(benchmark::kMicrosecond);
        for (const Prefix& prefix : prefixes) {
            const std::string suffix = std::string(prefix.name) + "/" + n;
            benchmark::RegisterBenchmark(("FirstPage/repository/" + suffix).c_str(), firstPageThroughRepository, size,
                                         prefix.text)
                ->Repetitions(repetitions)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("FirstPage/sqlite3/" + suffix).c_str(), firstPageDirectly, size, prefix.text)
                ->Repetitions(repetitions)
                ->Unit(benchmark::kMicrosecond);
        }
    }

    // Registered in turns, one run each, so that whatever else the machine does falls on both sides alike.
    for (int round = 0; round < deletionRounds; ++round) {
        benchmark::RegisterBenchmark(deletionWithItems.c_str(), deleteTrashedClips, true)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(deletionWithoutItems.c_str(), deleteTrashedClips, false)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }

    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
