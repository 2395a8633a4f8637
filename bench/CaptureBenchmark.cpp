// Capturing one 1 KB text clip through the capture service (privacy filter, fingerprint,
// repeat and promotion lookups, prompt classification, title and summary, seal, clip,
// payload and search rows, retention, one transaction), against the same clip, payload and
// search rows written straight through sqlite3 into the same file in one transaction plus
// the seal of the same bytes, the two timed in alternating turns of a few captures on the
// same store. Under the default storage preferences, under an age limit of
// a year that removes nothing, and with a count limit held at the history's size, where
// every capture trashes one clip (the raw side then also trashes the oldest clip: its
// state, payload row, search row and shortcut, and empties the store's queue of trashed
// clips whose payloads are to go, as the service leaves it). The service's growth: its
// captures on the larger store against those on the 10,000-clip store, also in turns. And
// one retention run that trims a history to 100 clips, in one transaction, per trashed clip.
//
// Registered into the storage benchmark, whose report prints the ratios.

#include "StorageBenchmark.h"

#include "diagnostics/PrivacyLogger.h"
#include "services/ClipRetention.h"
#include "services/ClipboardCaptureService.h"
#include "services/ClipboardHistoryEvents.h"
#include "services/ExclusionService.h"
#include "services/HeuristicPromptClassifier.h"
#include "services/PreferenceStores.h"
#include "services/PrivacyFilter.h"
#include "services/SearchServices.h"
#include "storage/files/ExternalPayloadFiles.h"
#include "storage/repositories/AppExclusionRepository.h"
#include "storage/repositories/ClipRows.h"
#include "storage/repositories/ExpansionShortcutAssignmentRepository.h"
#include "storage/repositories/SQLiteClipRepository.h"
#include "storage/repositories/SQLitePayloadRepository.h"
#include "storage/repositories/SQLiteSearchRepository.h"
#include "storage/sqlite/SQLiteDatabase.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>
#include <optional>
#include <stdexcept>
#include <string>

using namespace tovarine;
using namespace tovarine::bench;

namespace {

constexpr double firstCreatedAt = 1700000000.0;
constexpr double spacing = 0.37;
constexpr int retentionLimit = 100;
const SourceApplication editor{QStringLiteral("org.example.Editor"), QStringLiteral("Editor")};

std::shared_ptr<const PayloadEncrypting> encryptor()
{
    return benchmarkEncryptor();
}

/// About 1 KB of prose, different for every `index`.
QString kilobyteText(qint64 index)
{
    static const QString base = [] {
        QString text;
        const char* words[] = {"meeting", "notes",   "quarterly", "figures", "draft",  "review",
                               "design",  "release", "schedule",  "budget",  "client", "summary",
                               "follow",  "up",      "with",      "the",     "team"};
        for (int i = 0; text.size() < 1000; i += 7)
            text += QString::fromLatin1(words[i % std::size(words)]) + QLatin1Char(' ');
        return text;
    }();
    return base.left(1000) + QStringLiteral(" #") + QString::number(index);
}

/// A prepared statement of the raw side.
class Statement final {
public:
    Statement(sqlite3* db, const char* sql)
        : m_db(db)
    {
        check(sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr), db);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& text(int index, const QByteArray& utf8)
    {
        check(sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT), m_db);
        return *this;
    }
    Statement& text(int index, const QString& value) { return text(index, value.toUtf8()); }
    Statement& real(int index, double value)
    {
        check(sqlite3_bind_double(m_statement, index, value), m_db);
        return *this;
    }
    Statement& integer(int index, qint64 value)
    {
        check(sqlite3_bind_int64(m_statement, index, value), m_db);
        return *this;
    }
    Statement& blob(int index, const QByteArray& bytes)
    {
        check(sqlite3_bind_blob(m_statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT), m_db);
        return *this;
    }
    /// Runs to the end; answers the first column of the first row, if any, as text.
    std::optional<QString> run()
    {
        std::optional<QString> first;
        int rc;
        while ((rc = sqlite3_step(m_statement)) == SQLITE_ROW) {
            if (!first)
                first = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_statement, 0)));
        }
        sqlite3_reset(m_statement);
        check(rc, m_db);
        return first;
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

std::unique_ptr<SQLiteDatabase> migratedStore(const QString& path)
{
    auto database = std::make_unique<SQLiteDatabase>(path, PrivacyLogger::noop());
    SQLiteMigrationRunner(*database, SQLiteMigrationRunner::initialMigrations(), PrivacyLogger::noop()).migrate();
    return database;
}

/// A migrated store in `folder` of `size` active text clips, captured through the service in
/// large transactions, with a plain sqlite3 connection on the same file.
struct CaptureStore {
    CaptureStore(const QString& folder, int size)
        : database(migratedStore(folder + QStringLiteral("/Tovarine.sqlite")))
        , clips(*database)
        , search(*database, clips)
        , payloads(*database, encryptor(),
                   std::make_shared<EncryptedExternalPayloadStore>(ExternalPayloadPathStrategy(folder), encryptor()),
                   ExternalPayloadStoragePolicy())
        , assignments(*database)
        , transactions(*database)
        , exclusionRows(*database)
        , exclusions(exclusionRows)
        , filter(exclusions)
        , preferences(UserDefaults(folder + QStringLiteral("/Tovarine.conf")), preferenceKeys::storage)
        , capture(clips, payloads, search, assignments, transactions, filter, publisher, RetentionPolicy{500, true},
                  &preferences, classifier)
    {
        preferences.saveStoragePreferences(StoragePreferences::defaults());
        for (int start = 0; start < size; start += 10000) {
            database->transaction([&] {
                for (int i = start; i < std::min(size, start + 10000); ++i)
                    capture.capture(candidate());
            });
        }
        // Opened as the store opens its own connection.
        check(sqlite3_open_v2(database->path().toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                              nullptr),
              raw);
        execute(raw, "PRAGMA foreign_keys = ON");
        execute(raw, "PRAGMA temp_store = MEMORY");
    }
    ~CaptureStore() { sqlite3_close_v2(raw); }

    ClipboardCandidate candidate()
    {
        const QString text = kilobyteText(++written);
        return {ClipKind::Text, text.toUtf8(), text,
                std::nullopt,   editor,        Date::fromSecondsSince1970(firstCreatedAt + double(written) * spacing),
                std::nullopt};
    }

    void setLimits(StorageAutoCleanQuantity quantity, StorageAutoClearTime time)
    {
        StoragePreferences limits;
        limits.autoCleanQuantity = quantity;
        limits.autoClearTime = time;
        preferences.saveStoragePreferences(limits);
    }

    qint64 activeCount()
    {
        return database->read([](SQLiteConnection& connection) {
            return connection.count(QStringLiteral("clips"), QStringLiteral("deletion_state = 'active'"));
        });
    }

    std::unique_ptr<SQLiteDatabase> database;
    SQLiteClipRepository clips;
    SQLiteSearchRepository search;
    SQLitePayloadRepository payloads;
    SQLiteExpansionShortcutAssignmentRepository assignments;
    SQLiteTransactionRunner transactions;
    SQLiteAppExclusionRepository exclusionRows;
    LocalExclusionService exclusions;
    DefaultPrivacyFilter filter;
    SettingsStoragePreferenceStore preferences;
    HeuristicPromptClassifier classifier;
    InMemoryClipboardHistoryEventPublisher publisher;
    ClipboardCaptureService capture;
    LocalSidebarCountService counts{clips, publisher};
    sqlite3* raw = nullptr;
    qint64 written = 0;
};

CaptureStore& storeOf(int size)
{
    static QTemporaryDir folder;
    static std::map<int, std::unique_ptr<CaptureStore>> stores;
    auto& store = stores[size];
    if (!store) {
        std::fprintf(stderr, "building a capture store of %d clips...\n", size);
        const QString path = folder.filePath(QString::number(size));
        QDir().mkpath(path);
        store = std::make_unique<CaptureStore>(path, size);
    }
    return *store;
}

enum class Limits { Default, Year, CountHeld };

std::optional<StorageAutoCleanQuantity> quantityOf(int size)
{
    if (size == 10000)
        return StorageAutoCleanQuantity::TenThousand;
    if (size == 100000)
        return StorageAutoCleanQuantity::HundredThousand;
    return std::nullopt;
}

/// Applies `limits` to the store; under the count held at the history's size, first trims
/// what other runs added.
void applyLimits(CaptureStore& store, int size, Limits limits)
{
    switch (limits) {
    case Limits::Default:
        store.setLimits(StorageAutoCleanQuantity::Unlimited, StorageAutoClearTime::Never);
        break;
    case Limits::Year:
        store.setLimits(StorageAutoCleanQuantity::Unlimited, StorageAutoClearTime::Year);
        break;
    case Limits::CountHeld:
        store.setLimits(*quantityOf(size), StorageAutoClearTime::Never);
        store.capture.capture(store.candidate());
        break;
    }
}

/// Captures through the service on the store of `size` clips and on the 10,000-clip store, in
/// alternating turns, for the service's growth; with `refreshesCounts`, each followed by the
/// sidebar counts' refresh that the studio asks for after every capture.
void serviceGrowthPair(benchmark::State& state, int size, bool refreshesCounts)
{
    CaptureStore& large = storeOf(size);
    CaptureStore& small = storeOf(10000);
    applyLimits(large, size, Limits::Default);
    applyLimits(small, 10000, Limits::Default);
    const qint64 largeBefore = large.activeCount();
    const qint64 smallBefore = small.activeCount();
    std::optional<ClipMetadata> lastLarge;
    std::optional<ClipMetadata> lastSmall;
    const auto captureInto = [refreshesCounts](CaptureStore& store, std::optional<ClipMetadata>& last) {
        last = store.capture.capture(store.candidate());
        if (refreshesCounts)
            benchmark::DoNotOptimize(store.counts.sidebarCounts());
    };
    timeInTurns(
        state, wallSeconds, capturesPerTurn, [&] { captureInto(large, lastLarge); },
        [&] { captureInto(small, lastSmall); }, "large_us", "small_us");

    const qint64 captures = state.iterations() * capturesPerTurn;
    if (!lastLarge || !lastSmall || large.activeCount() != largeBefore + captures ||
        small.activeCount() != smallBefore + captures)
        state.SkipWithError("the captures did not store what they should");
    if (refreshesCounts && (large.counts.sidebarCounts() != large.clips.sidebarCounts() ||
                            small.counts.sidebarCounts() != small.clips.sidebarCounts()))
        state.SkipWithError("the kept counts differ from a recount");
}

/// The same clip, payload and search rows as a capture writes, in one transaction, and the
/// seal of the same bytes; with `trash`, the oldest active clip also goes to the trash.
class StraightCapture final {
public:
    StraightCapture(CaptureStore& store, bool trash)
        : m_store(store)
        , m_trash(trash)
    {
    }

    /// Captures the store's next candidate; answers the new clip's id.
    QString capture()
    {
        const ClipboardCandidate copy = m_store.candidate();
        const QString id = ClipID::random().text();
        const QString text = *copy.plainText;
        const double at = copy.capturedAt.secondsSince1970();
        const QByteArray sealed = encryptor()->encrypt(copy.data);
        m_begin.run();
        m_insertClip.text(1, id)
            .text(2, text.left(80))
            .text(3, text.left(160))
            .text(4, *editor.bundleIdentifier)
            .text(5, *editor.localizedName)
            .real(6, at)
            .real(7, at)
            .text(8, ClipboardCaptureService::fingerprint(copy.data))
            .run();
        m_insertPayload.text(1, id).blob(2, sealed).text(3, text).integer(4, copy.data.size()).run();
        m_insertSearch.text(1, id).text(2, SQLiteSearchRepository::normalizedSearchText(text)).run();
        if (m_trash) {
            const QString victim = *m_oldest.run();
            m_trashClip.real(1, at).text(2, victim).run();
            m_removePayload.text(1, victim).run();
            m_removeSearch.text(1, victim).run();
            m_clearTrashedQueue.run();
            m_removeAssignment.text(1, victim).run();
        }
        m_commit.run();
        return id;
    }

private:
    CaptureStore& m_store;
    bool m_trash;
    sqlite3* m_db = m_store.raw;
    Statement m_begin{m_db, "BEGIN IMMEDIATE"};
    Statement m_commit{m_db, "COMMIT"};
    // The clip waits for its search text (search_pending), so its full-text row is written once,
    // with that text; the newest clip takes the next rowid, which keeps the list order.
    Statement m_insertClip{m_db, "INSERT INTO clips (rowid, search_pending, id, kind, title, summary, "
                                 "source_bundle_id, source_name, created_at, updated_at, deletion_state, "
                                 "content_fingerprint, category, category_assignment_source, is_prompt) "
                                 "VALUES ((SELECT MAX(rowid) FROM clips) + 1048576, 1, ?, 'text', ?, ?, ?, ?, ?, ?, "
                                 "'active', ?, 'text', 'automatic', 0)"};
    // The payload row as the repository writes it: the plain text and byte count beside the sealed bytes.
    Statement m_insertPayload{m_db, "INSERT INTO clip_payloads (clip_id, kind, encrypted_data, plain_text, "
                                    "payload_byte_size) VALUES (?, 'text', ?, ?, ?)"};
    Statement m_insertSearch{m_db, "INSERT INTO search_index (clip_id, normalized_text) VALUES (?, ?)"};
    Statement m_oldest{m_db, "SELECT id FROM clips WHERE deletion_state = 'active' ORDER BY rowid LIMIT 1"};
    Statement m_trashClip{m_db, "UPDATE clips SET deletion_state = 'deleted', updated_at = ? WHERE id = ?"};
    Statement m_removePayload{m_db, "DELETE FROM clip_payloads WHERE clip_id = ?"};
    Statement m_removeSearch{m_db, "DELETE FROM search_index WHERE clip_id = ?"};
    // The store's triggers queue every trashed clip for its payload's removal; the service
    // empties the queue once the payloads are gone, and drops the clip's shortcut.
    Statement m_clearTrashedQueue{m_db, "DELETE FROM trashed_payload_queue"};
    Statement m_removeAssignment{m_db, "DELETE FROM expansion_shortcut_assignments WHERE clip_id = ?"};
};

/// Captures through the service and straight through sqlite3 on the same store, in
/// alternating turns of a few captures each, so that whatever the disk and the machine do
/// in the meantime falls on both alike. Each repetition reports both sides' time per capture
/// and their quotient.
void capturePair(benchmark::State& state, int size, Limits limits)
{
    CaptureStore& store = storeOf(size);
    applyLimits(store, size, limits);
    StraightCapture straight(store, limits == Limits::CountHeld);
    const qint64 activeBefore = store.activeCount();
    std::optional<ClipMetadata> last;
    QString lastStraight;
    timeInTurns(
        state, wallSeconds, capturesPerTurn, [&] { last = store.capture.capture(store.candidate()); },
        [&] { lastStraight = straight.capture(); }, "service_us", "sqlite3_us");

    const qint64 captures = state.iterations() * capturesPerTurn;
    const qint64 expected = activeBefore + (limits == Limits::CountHeld ? 0 : 2 * captures);
    if (!last || store.activeCount() != expected || !store.payloads.payload(last->id) ||
        !store.payloads.payload(*ClipID::fromText(lastStraight)))
        state.SkipWithError("the captures did not store what they should");
}

/// The file of a closed store of `size` active clips, copied afresh for every retention run.
const QString& retentionTemplate(int size)
{
    static QTemporaryDir folder;
    static std::map<int, QString> files;
    QString& file = files[size];
    if (file.isEmpty()) {
        std::fprintf(stderr, "building a retention store of %d clips...\n", size);
        const QString path = folder.filePath(QString::number(size));
        QDir().mkpath(path);
        CaptureStore(path, size); // closing folds its log into the file
        file = path + QStringLiteral("/Tovarine.sqlite");
    }
    return file;
}

/// One retention run that trims a history of `size` active clips to 100, in one transaction.
void retentionRun(benchmark::State& state, int size)
{
    const QString& file = retentionTemplate(size);
    const Date now = Date::fromSecondsSince1970(firstCreatedAt + double(size + 1) * spacing);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        QFile::copy(file, folder.filePath(QStringLiteral("Tovarine.sqlite")));
        SQLiteDatabase database(folder.filePath(QStringLiteral("Tovarine.sqlite")), PrivacyLogger::noop());
        SQLiteClipRepository clips(database);
        SQLiteSearchRepository search(database, clips);
        SQLitePayloadRepository payloads(
            database, encryptor(),
            std::make_shared<EncryptedExternalPayloadStore>(ExternalPayloadPathStrategy(folder.path()), encryptor()),
            ExternalPayloadStoragePolicy());
        SQLiteExpansionShortcutAssignmentRepository assignments(database);
        SettingsStoragePreferenceStore preferences(UserDefaults(folder.filePath(QStringLiteral("Tovarine.conf"))),
                                                   preferenceKeys::storage);
        StoragePreferences limits;
        limits.autoCleanQuantity = StorageAutoCleanQuantity::Hundred;
        preferences.saveStoragePreferences(limits);
        const ClipRetention retention(clips, payloads, search, assignments, RetentionPolicy{500, true}, &preferences);
        state.ResumeTiming();

        const QList<ClipID> trashed = database.transaction([&] { return retention.apply(now); });

        state.PauseTiming();
        const qint64 active = database.read([](SQLiteConnection& connection) {
            return connection.count(QStringLiteral("clips"), QStringLiteral("deletion_state = 'active'"));
        });
        if (trashed.size() != size - retentionLimit || active != retentionLimit)
            state.SkipWithError("the run did not trim the history to its limit");
        state.ResumeTiming();
    }
    state.counters["trashed"] = double(size - retentionLimit);
}

} // namespace

namespace tovarine::bench {

void registerCaptureBenchmarks(std::vector<Ratio>& ratios, const std::vector<int>& sizes, int repetitions)
{
    for (int size : sizes) {
        const std::string n = std::to_string(size);
        const auto add = [&](const std::string& name, auto function, auto... arguments) {
            return benchmark::RegisterBenchmark((name + "/" + n).c_str(), function, size, arguments...)
                ->Repetitions(repetitions)
                ->ReportAggregatesOnly(true)
                ->MinTime(0.2)
                ->Unit(benchmark::kMicrosecond);
        };
        // Both sides share the time of a repetition; a capture's time is mostly its sync, so
        // more repetitions steady the median.
        const auto addInTurns = [&](const std::string& name, auto function, auto... arguments) {
            return add(name, function, arguments...)->MinTime(0.4)->Repetitions(2 * repetitions + 1);
        };
        const std::vector<std::pair<std::string, Limits>> cases = {
            {"default", Limits::Default}, {"year", Limits::Year}, {"count-held", Limits::CountHeld}};
        for (const auto& [limitsName, limits] : cases) {
            if (limits == Limits::CountHeld && !quantityOf(size))
                continue;
            const std::string name = "Capture/paired/" + limitsName + "/" + n;
            addInTurns("Capture/paired/" + limitsName, capturePair, limits);
            ratios.push_back(ratioInTurns("Capture service " + limitsName + " / sqlite3 " + n, name, 1.2));
        }
        if (size != 10000) {
            // The larger store against the 10,000-clip one, in turns like the targets above.
            addInTurns("Capture/service/growth", serviceGrowthPair, false);
            ratios.push_back(
                ratioInTurns("Capture service growth " + n + " / 10000", "Capture/service/growth/" + n, 1.3));
            addInTurns("Capture/counted/growth", serviceGrowthPair, true);
            ratios.push_back(ratioInTurns("Capture and sidebar counts growth " + n + " / 10000",
                                          "Capture/counted/growth/" + n, 1.1));
        }
    }
    for (int size : {10000, 100000}) {
        benchmark::RegisterBenchmark(("Retention/service/" + std::to_string(size)).c_str(), retentionRun, size)
            ->Iterations(1)
            ->Repetitions(repetitions)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    }
    // Per trashed clip: each run trims its history to the limit.
    ratios.push_back({"Retention per trashed clip 100000 / 10000", "Retention/service/100000",
                      "Retention/service/10000", 1.5, false,
                      double(10000 - retentionLimit) / double(100000 - retentionLimit)});
}

} // namespace tovarine::bench
