// Clearing 100,000 clips and purging them, against one UPDATE and one DELETE (of the clip
// rows and their full-text rows) in the minimal design; and deleting 10,000 trashed clips
// that 8,000 group items were taken from, against the same deletion with no group items.

#include "StorageBenchmark.h"

#include "diagnostics/PrivacyLogger.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"

#include <QFile>

#include <unistd.h>

#include <cstring>
#include <stdexcept>

using namespace tovarine;
using namespace tovarine::bench;

namespace {

/// A fresh copy of both stores of `size`, for a write that changes every clip.
struct StoreCopies {
    // Only the main database files are copied, so the checkpoint has to come first: rows still
    // sitting in a write-ahead log would be absent from the copies.
    explicit StoreCopies(Stores& source)
    {
        source.checkpoint();
        for (const char* name : {"Tovarine.sqlite", "Minimal.sqlite"}) {
            if (!QFile::copy(source.folder.filePath(QString::fromLatin1(name)),
                             folder.filePath(QString::fromLatin1(name))))
                throw std::runtime_error("copying a store failed");
        }
        // Opened only once both files are in place, because QFile::copy refuses to overwrite and
        // would fail on a name that opening had already created.
        repository = std::make_unique<RepositoryStore>(folder.filePath(QStringLiteral("Tovarine.sqlite")));
        minimal = std::make_unique<MinimalStore>(folder.filePath(QStringLiteral("Minimal.sqlite")));
        // The copies' dirty pages go to disk now, not during whatever is timed next.
        ::sync();
    }

    // Declared before the stores, so it is destroyed after them: both databases are closed before
    // their directory is removed.
    QTemporaryDir folder;
    std::unique_ptr<RepositoryStore> repository;
    std::unique_ptr<MinimalStore> minimal;
};

const Date clearedAt = Date::fromSecondsSince1970(1800000000);

// Each iteration works on its own copy, since a clear leaves no active clips for a second one to
// change; copying and opening happen while the clock is paused.
void clearThroughRepository(benchmark::State& state, int size)
{
    for (auto _ : state) {
        state.PauseTiming();
        StoreCopies copies(storesOf(size));
        state.ResumeTiming();
        copies.repository->clips.clearHistory(false, clearedAt);
    }
}

void clearMinimal(benchmark::State& state, int size)
{
    for (auto _ : state) {
        state.PauseTiming();
        StoreCopies copies(storesOf(size));
        state.ResumeTiming();
        // With no WHERE clause this touches every row, and outside an explicit transaction SQLite
        // commits the statement by itself.
        execute(copies.minimal->db, "UPDATE clips SET deletion_state = 'deleted'");
    }
}

// The clear runs untimed to give the purge its trash. The count is taken after it and covers clips
// in any state, so the comparison holds only if the clear trashed every clip and the purge then
// removed each one.
void purgeThroughRepository(benchmark::State& state, int size)
{
    for (auto _ : state) {
        state.PauseTiming();
        StoreCopies copies(storesOf(size));
        copies.repository->clips.clearHistory(false, clearedAt);
        const qint64 all = copies.repository->database.read(
            [](SQLiteConnection& connection) { return connection.count(QStringLiteral("clips")); });
        state.ResumeTiming();
        if (copies.repository->clips.permanentlyDeleteTrashed() != all)
            state.SkipWithError("the purge missed clips");
    }
}

void purgeMinimal(benchmark::State& state, int size)
{
    for (auto _ : state) {
        state.PauseTiming();
        StoreCopies copies(storesOf(size));
        execute(copies.minimal->db, "UPDATE clips SET deletion_state = 'deleted'");
        state.ResumeTiming();
        // One transaction around both deletions means a single commit; IMMEDIATE takes the write
        // lock at the start rather than at the first DELETE.
        execute(copies.minimal->db, "BEGIN IMMEDIATE");
        // The full-text rows go first because the subquery finds them through the clip rows. Once
        // those were deleted it would match nothing and the search rows would stay behind.
        execute(copies.minimal->db, "DELETE FROM clip_search WHERE rowid IN "
                                    "(SELECT rowid FROM clips WHERE deletion_state = 'deleted')");
        execute(copies.minimal->db, "DELETE FROM clips WHERE deletion_state = 'deleted'");
        execute(copies.minimal->db, "COMMIT");
    }
}

constexpr int deletedClipCount = 10000;
// Must not exceed deletedClipCount, as item i names trashed clip i as its source. With 100 items
// per group, 8,000 items make 80 groups.
constexpr int sourcedItemCount = 8000;
constexpr int itemsPerGroup = 100;

/// A store refilled before each deletion: trashed clips and, when asked, groups whose items
/// were taken from them.
struct DeletionStore {
    DeletionStore()
        : database(folder.filePath(QStringLiteral("Tovarine.sqlite")), PrivacyLogger::noop())
        , clips(database)
    {
        SQLiteMigrationRunner(database, SQLiteMigrationRunner::initialMigrations(), PrivacyLogger::noop()).migrate();
    }

    // Rebuilds the whole content in one transaction, so a fill does not depend on what the
    // previous deletion left.
    void fill(bool withItems)
    {
        database.transaction([&] {
            // Group clips are active and outlive the purge, so they are removed here too. Their
            // items have to disappear with them, or the item count checked after the next deletion
            // would include old ones.
            database.write(
                [](SQLiteConnection& connection) { connection.execute(QStringLiteral("DELETE FROM clips")); });
            QStringList trashed;
            for (int i = 0; i < deletedClipCount; ++i) {
                ClipMetadata clip = clipAt(i, deletedClipCount).metadata;
                clip.deletionState = ClipDeletionState::Deleted;
                clips.insert(clip);
                trashed.append(clip.id.text());
            }
            if (!withItems)
                return;
            database.write([&](SQLiteConnection& connection) {
                QString group;
                for (int i = 0; i < sourcedItemCount; ++i) {
                    // Starts a group at every hundredth item, including item 0, so the group id is
                    // set before the first insert. Item 250, for example, goes into the group
                    // created at 200, at position 50, with trashed clip 250 as its source.
                    if (i % itemsPerGroup == 0) {
                        ClipMetadata clip = clipAt(2000000 + i, deletedClipCount).metadata;
                        // Active, so that purging the trash removes the items' sources but not the
                        // group that holds them.
                        clip.deletionState = ClipDeletionState::Active;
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

/// Deleting 10,000 trashed clips that 8,000 group items were taken from, or none.
void deleteTrashedClips(benchmark::State& state, bool withItems)
{
    // Shared by both variants and all repetitions, so the migrations run once; the untimed refill
    // gives each iteration the same starting rows.
    static DeletionStore store;
    for (auto _ : state) {
        state.PauseTiming();
        store.fill(withItems);
        state.ResumeTiming();
        const qint64 deleted = store.clips.permanentlyDeleteTrashed();
        state.PauseTiming();
        // Deleting a source clip must keep the item and set its source to NULL. All 8,000 items
        // should therefore match with groups, and none without.
        const qint64 items = store.database.read([](SQLiteConnection& connection) {
            return connection.count(QStringLiteral("grouped_clip_items"), QStringLiteral("source_clip_id IS NULL"));
        });
        if (deleted != deletedClipCount || items != (withItems ? sourcedItemCount : 0))
            state.SkipWithError("the deletion left a trashed clip or a group item naming one");
        // The timer has to be running again here, because the next pass, or the end of the loop,
        // pauses it.
        state.ResumeTiming();
    }
}

} // namespace

namespace tovarine::bench {

void registerClearBenchmarks(std::vector<Ratio>& ratios)
{
    const auto pair = [&](const std::string& name, double target, bool cpuTime, const std::string& subject,
                          const std::string& baseline, auto&& registerOne) {
        // The ratio refers to its two benchmarks by name, so the names registered here and those
        // stored in it must be identical.
        registerOne(subject);
        registerOne(baseline);
        ratios.push_back({name, subject, baseline, target, cpuTime});
    };
    for (const char* what : {"Clear", "Purge"}) {
        const bool clear = std::strcmp(what, "Clear") == 0;
        const std::string base = std::string(what) + "/";
        pair(base + "100000", 2.0, false, base + "repository/100000", base + "minimal/100000",
             [&](const std::string& name) {
                 // The name alone selects the function: "Clear/repository/100000" runs the
                 // repository's clear, "Clear/minimal/100000" the plain UPDATE.
                 const bool ours = name.find("/repository/") != std::string::npos;
                 configured(benchmark::RegisterBenchmark(name.c_str(),
                                                         clear ? (ours ? clearThroughRepository : clearMinimal)
                                                               : (ours ? purgeThroughRepository : purgeMinimal),
                                                         100000))
                     ->Iterations(1)
                     ->Repetitions(storeWriteRepetitions)
                     ->Unit(benchmark::kMillisecond);
             });
    }
    pair("DeleteTrashedClips with group items / without", 1.5, false, "DeleteTrashedClips/with-group-items",
         "DeleteTrashedClips/without-group-items", [&](const std::string& name) {
             // The hyphen matters: "/with-" occurs in "/with-group-items" but not in
             // "/without-group-items", whereas "/with" would match both.
             configured(benchmark::RegisterBenchmark(name.c_str(), deleteTrashedClips,
                                                     name.find("/with-") != std::string::npos))
                 ->Iterations(1)
                 ->Repetitions(storeWriteRepetitions)
                 ->Unit(benchmark::kMillisecond);
         });
}

} // namespace tovarine::bench
