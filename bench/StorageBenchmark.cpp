// Storage costs against the plainest way to do the same work, on the same data:
//
// - The list's first page and the next one (50 clips) for a rare, a medium and a very
//   common prefix and for no text, under the default filter, a kind filter (links), the
//   text filter (manual order first) and pinned: through the search repository, and as the
//   raw newest-first statement on the same file (the full-text query of the prefix ordered
//   by rowid, or the filter's rows through the index that serves them, with the filter's
//   condition, LIMIT 51).
// - One capture (a clip, its search text and its sealed payload in one transaction):
//   through the repositories, and in a minimal design doing the same work (a clip table
//   with one index and the sealed payload, a full-text table with the same tokenizer and
//   columns: a seal and two inserts), with the same synchronous setting.
// - Clearing 100,000 clips and purging them, against one UPDATE and one DELETE (of the clip
//   rows and their full-text rows) in the minimal design; and both files' sizes.
// - Deleting 10,000 trashed clips that 8,000 group items were taken from, against the same
//   deletion with no group items.
// PayloadBenchmark.cpp adds a 2 MB image put and read back against its raw file baseline.
//
// Stores hold 10,000 and 100,000 clips (1,000,000 with --million) of about 120 characters
// drawn from a skewed vocabulary, with distinct fingerprints, a few pinned and hand-placed
// clips and 1% in the trash. Repetitions are interleaved at random and every ratio is
// taken between medians; a page and its raw statement are timed in alternating turns
// within each repetition and their ratio is the median of the repetitions' ratios. Each
// page is checked against the plain statement of the list order before it is timed, and
// the raw side against it, so neither side can skip work.

#include "StorageBenchmark.h"

#include "support/ReferencePage.h"

#include "diagnostics/PrivacyLogger.h"
#include "storage/crypto/Crypto.h"
#include "storage/repositories/ClipRows.h"
#include "storage/repositories/SQLiteClipRepository.h"
#include "storage/repositories/SQLitePayloadRepository.h"
#include "storage/repositories/SQLiteSearchRepository.h"
#include "storage/sqlite/SQLiteDatabase.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tovarine;

namespace tovarine::bench {

void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

void execute(sqlite3* db, const char* sql)
{
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
}

std::shared_ptr<const PayloadEncrypting> benchmarkEncryptor()
{
    static const auto encryptor = std::make_shared<CryptoKitPayloadEncryptor>(
        std::make_shared<InMemoryEncryptionKeyStore>(SymmetricKeyData(crypto::randomBytes(32))));
    return encryptor;
}

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace tovarine::bench

using namespace tovarine::bench;

namespace {

constexpr int pageSize = 50;
constexpr int repetitions = 7;
// Whole-store writes take seconds each and copy the store first.
constexpr int storeWriteRepetitions = 5;
// Per repetition of a page pair, both sides together.
constexpr double minimumTime = 0.2;
bool g_million = false;

// MARK: data

/// Pronounceable words, used with Zipf weights: the first few start most texts' words.
class Vocabulary final {
public:
    Vocabulary()
    {
        const char* syllables[] = {"ka",  "lo", "mi",  "ren", "to", "sa", "vel", "nu", "pi", "dor", "qua", "te",
                                   "bri", "so", "mun", "ga",  "fe", "li", "zor", "ha", "cy", "we",  "jo",  "rix"};
        std::mt19937_64 random(42);
        std::map<std::string, bool> seen;
        while (m_words.size() < 5000) {
            std::string word;
            for (int n = 2 + int(random() % 3); n > 0; --n)
                word += syllables[random() % std::size(syllables)];
            if (!seen[word]) {
                seen[word] = true;
                m_words.push_back(word);
            }
        }
        std::vector<double> weights;
        for (std::size_t rank = 0; rank < m_words.size(); ++rank)
            weights.push_back(1.0 / double(rank + 1));
        m_pick = std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
    }

    const std::string& word(std::size_t rank) const { return m_words[rank]; }

    /// About 120 characters of words for clip `index`, the same on every run.
    QString text(int index) const
    {
        std::mt19937_64 random(0x9e3779b97f4a7c15ULL ^ std::uint64_t(index));
        auto pick = m_pick;
        std::string text;
        while (text.size() < 112)
            text += (text.empty() ? "" : " ") + m_words[pick(random)];
        return QString::fromStdString(text);
    }

private:
    std::vector<std::string> m_words;
    std::discrete_distribution<std::size_t> m_pick;
};

const Vocabulary& vocabulary()
{
    static const Vocabulary instance;
    return instance;
}

/// The clip at `index` of a store of `size`, oldest first, as a capture would store it.
struct ClipSpec {
    ClipMetadata metadata;
    QString text;
};

ClipSpec clipAt(int index, int size)
{
    const QString text = vocabulary().text(index);
    const Date created = Date::fromSecondsSince1970(1700000000.0 + index * 0.37);
    const ClipKind kinds[] = {ClipKind::Text, ClipKind::Text, ClipKind::Text,  ClipKind::Text,
                              ClipKind::Text, ClipKind::Text, ClipKind::Link,  ClipKind::Link,
                              ClipKind::Code, ClipKind::File, ClipKind::Image, ClipKind::Group};
    const ClipKind kind = kinds[(qint64(index) * 7919) % 12];
    const QString id = QUuid::createUuidV5(QUuid(), QString::number(index)).toString(QUuid::WithoutBraces).toUpper();
    const QString fingerprint =
        QString::fromLatin1(QCryptographicHash::hash(QByteArray::number(index), QCryptographicHash::Sha256).toHex());
    std::optional<Date> pinned;
    if (index % std::max(1, size / 20) == 7)
        pinned = created;
    std::optional<double> order;
    if (kind == ClipKind::Text && index % std::max(1, size / 10) == 3)
        order = double(index % 7);
    return {ClipMetadata(*ClipID::fromText(id), kind, text.left(80), text.left(160), std::nullopt,
                         SourceApplication{QStringLiteral("org.example.Editor"), QStringLiteral("Editor")}, created,
                         created, pinned, index % 100 == 50 ? ClipDeletionState::Deleted : ClipDeletionState::Active,
                         fingerprint, std::nullopt, ClipCategoryAssignmentSource::Automatic, std::nullopt, order,
                         kind == ClipKind::Text && index % 37 == 0, std::nullopt, std::nullopt),
            text};
}

ClipPayload payloadOf(const ClipSpec& spec)
{
    return ClipPayload{spec.metadata.id, spec.metadata.kind, spec.text.toUtf8(), spec.text};
}

// MARK: raw statements

class Statement final {
public:
    Statement(sqlite3* db, const std::string& sql)
        : m_db(db)
    {
        check(sqlite3_prepare_v2(db, sql.c_str(), -1, &m_statement, nullptr), db);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return m_statement; }
    void text(int index, const QString& value)
    {
        const QByteArray utf8 = value.toUtf8();
        check(sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT), m_db);
    }
    void run()
    {
        int rc;
        while ((rc = sqlite3_step(m_statement)) == SQLITE_ROW) {
        }
        sqlite3_reset(m_statement);
        check(rc, m_db);
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

// MARK: stores

// The plain connections open as the repositories' does: without SQLite's own mutex.
constexpr int connectionFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;

const char* const clipColumns = "id, kind, title, summary, source_bundle_id, source_name, created_at, updated_at, "
                                "pinned_at, deletion_state, content_fingerprint, category, category_assignment_source, "
                                "category_confidence, category_order, is_prompt, user_category_id, image_width, "
                                "image_height, image_byte_size, friendly_title";

/// Binds the clip's columns in `clipColumns` order from parameter 1.
void bindClip(Statement& statement, const ClipMetadata& clip)
{
    const SQLiteRecord row = clip_rows::record(clip);
    int index = 1;
    for (const char* column : {"id",
                               "kind",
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
                               "friendly_title"}) {
        for (const auto& [name, value] : row.columns()) {
            if (name != QLatin1String(column))
                continue;
            sqlite3_stmt* s = statement.get();
            switch (value.type()) {
            case SQLiteValue::Type::Null:
                sqlite3_bind_null(s, index);
                break;
            case SQLiteValue::Type::Integer:
                sqlite3_bind_int64(s, index, value.toInt64());
                break;
            case SQLiteValue::Type::Real:
                sqlite3_bind_double(s, index, value.toDouble());
                break;
            default:
                statement.text(index, value.toText());
            }
        }
        ++index;
    }
}

/// The minimal design: one clip table keyed by id holding the sealed payload, one
/// full-text table with the same tokenizer and columns.
struct MinimalStore {
    explicit MinimalStore(const QString& file)
        : path(file)
    {
        check(sqlite3_open_v2(path.toUtf8().constData(), &db, connectionFlags | SQLITE_OPEN_CREATE, nullptr), db);
        execute(db, "PRAGMA journal_mode = WAL");
        execute(db, (std::string("CREATE TABLE IF NOT EXISTS clips (id TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, "
                                 "title TEXT NOT NULL, summary TEXT NOT NULL, source_bundle_id TEXT, source_name TEXT, "
                                 "created_at REAL NOT NULL, updated_at REAL NOT NULL, pinned_at REAL, "
                                 "deletion_state TEXT NOT NULL, content_fingerprint TEXT NOT NULL, "
                                 "category TEXT NOT NULL, category_assignment_source TEXT NOT NULL, "
                                 "category_confidence REAL, category_order REAL, is_prompt INTEGER NOT NULL, "
                                 "user_category_id TEXT, image_width INTEGER, image_height INTEGER, "
                                 "image_byte_size INTEGER, friendly_title TEXT, payload BLOB NOT NULL)"))
                        .c_str());
        execute(db, "CREATE VIRTUAL TABLE IF NOT EXISTS clip_search USING fts5(clip_id UNINDEXED, title, "
                    "friendly_title, summary, normalized_text, tokenize = 'unicode61 remove_diacritics 2')");
    }
    ~MinimalStore() { sqlite3_close_v2(db); }

    /// Seals the payload and inserts the clip and its full-text row.
    void capture(const ClipSpec& spec, bool inTransaction = true)
    {
        if (!insertClip) {
            insertClip = std::make_unique<Statement>(
                db, std::string("INSERT INTO clips (") + clipColumns +
                        ", payload) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            insertText = std::make_unique<Statement>(db, "INSERT INTO clip_search (rowid, clip_id, title, "
                                                         "friendly_title, summary, normalized_text) "
                                                         "VALUES (last_insert_rowid(), ?, ?, '', ?, ?)");
            begin = std::make_unique<Statement>(db, "BEGIN IMMEDIATE");
            commit = std::make_unique<Statement>(db, "COMMIT");
        }
        const QByteArray sealed = benchmarkEncryptor()->encrypt(spec.text.toUtf8());
        const ClipMetadata& clip = spec.metadata;
        if (inTransaction)
            begin->run();
        bindClip(*insertClip, clip);
        check(sqlite3_bind_blob(insertClip->get(), 22, sealed.constData(), int(sealed.size()), SQLITE_TRANSIENT), db);
        insertClip->run();
        insertText->text(1, clip.id.text());
        insertText->text(2, clip.title);
        insertText->text(3, clip.summary);
        insertText->text(4, SQLiteSearchRepository::normalizedSearchText(spec.text));
        insertText->run();
        if (inTransaction)
            commit->run();
    }

    QString path;
    sqlite3* db = nullptr;
    std::unique_ptr<Statement> insertClip, insertText, begin, commit;
};

/// The store as the app keeps it, through its repositories, with a plain second
/// connection on the same file for the raw statements.
struct RepositoryStore {
    explicit RepositoryStore(const QString& file)
        : database(file, PrivacyLogger::noop())
        , clips(database)
        , search(database, clips)
        , payloads(database, benchmarkEncryptor(), nullptr, ExternalPayloadStoragePolicy())
    {
        SQLiteMigrationRunner(database, SQLiteMigrationRunner::initialMigrations(), PrivacyLogger::noop()).migrate();
        check(sqlite3_open_v2(file.toUtf8().constData(), &raw, connectionFlags, nullptr), raw);
    }
    ~RepositoryStore() { sqlite3_close_v2(raw); }

    /// The capture's writes: the clip, its sealed payload and its search text, in one transaction.
    void capture(const ClipSpec& spec)
    {
        database.transaction([&] {
            clips.insert(spec.metadata);
            payloads.put(payloadOf(spec));
            search.index(spec.metadata, spec.text);
        });
    }

    SQLiteDatabase database;
    SQLiteClipRepository clips;
    SQLiteSearchRepository search;
    SQLitePayloadRepository payloads;
    sqlite3* raw = nullptr;
};

/// The same clips in both designs, built once per size and kept on disk.
struct Stores {
    explicit Stores(int size)
        : size(size)
        , repository(folder.filePath(QStringLiteral("Tovarine.sqlite")))
        , minimal(folder.filePath(QStringLiteral("Minimal.sqlite")))
    {
        std::fprintf(stderr, "building two stores of %d clips...\n", size);
        for (int start = 0; start < size; start += 5000) {
            const int end = std::min(size, start + 5000);
            repository.database.transaction([&] {
                for (int i = start; i < end; ++i) {
                    const ClipSpec spec = clipAt(i, size);
                    repository.clips.insert(spec.metadata);
                    repository.payloads.put(payloadOf(spec));
                    repository.search.index(spec.metadata, spec.text);
                }
            });
            execute(minimal.db, "BEGIN");
            for (int i = start; i < end; ++i)
                minimal.capture(clipAt(i, size), false);
            execute(minimal.db, "COMMIT");
        }
        checkpoint();
    }

    void checkpoint()
    {
        execute(repository.raw, "PRAGMA wal_checkpoint(TRUNCATE)");
        execute(minimal.db, "PRAGMA wal_checkpoint(TRUNCATE)");
    }

    int size;
    QTemporaryDir folder;
    RepositoryStore repository;
    MinimalStore minimal;
    // The next clip each side captures: the same clips, in the same order, on both.
    int nextRepository = size;
    int nextMinimal = size;
};

Stores& storesOf(int size)
{
    static std::map<int, std::unique_ptr<Stores>> stores;
    auto& entry = stores[size];
    if (!entry)
        entry = std::make_unique<Stores>(size);
    return *entry;
}

// MARK: pages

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
    Statement m_statement;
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

// MARK: writes

/// Captures through the repositories and in the minimal design, in turns.
void capturePair(benchmark::State& state, int size)
{
    Stores& stores = storesOf(size);
    timeInTurns(
        state, wallSeconds, capturesPerTurn, [&] { stores.repository.capture(clipAt(stores.nextRepository++, size)); },
        [&] { stores.minimal.capture(clipAt(stores.nextMinimal++, size)); }, "repository_us", "minimal_us");
}

/// Captures through the repositories into the store of `size` clips and into the one of
/// 10,000, in turns.
void captureGrowthPair(benchmark::State& state, int size)
{
    Stores& large = storesOf(size);
    Stores& small = storesOf(10000);
    timeInTurns(
        state, wallSeconds, capturesPerTurn, [&] { large.repository.capture(clipAt(large.nextRepository++, size)); },
        [&] { small.repository.capture(clipAt(small.nextRepository++, 10000)); }, "large_us", "small_us");
}

/// A fresh copy of both stores of `size`, for a write that changes every clip.
struct StoreCopies {
    explicit StoreCopies(Stores& source)
    {
        source.checkpoint();
        for (const char* name : {"Tovarine.sqlite", "Minimal.sqlite"}) {
            if (!QFile::copy(source.folder.filePath(QString::fromLatin1(name)),
                             folder.filePath(QString::fromLatin1(name))))
                throw std::runtime_error("copying a store failed");
        }
        repository = std::make_unique<RepositoryStore>(folder.filePath(QStringLiteral("Tovarine.sqlite")));
        minimal = std::make_unique<MinimalStore>(folder.filePath(QStringLiteral("Minimal.sqlite")));
        // The copies' dirty pages go to disk now, not during whatever is timed next.
        ::sync();
    }

    QTemporaryDir folder;
    std::unique_ptr<RepositoryStore> repository;
    std::unique_ptr<MinimalStore> minimal;
};

const Date clearedAt = Date::fromSecondsSince1970(1800000000);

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
        execute(copies.minimal->db, "UPDATE clips SET deletion_state = 'deleted'");
    }
}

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
        execute(copies.minimal->db, "BEGIN IMMEDIATE");
        execute(copies.minimal->db, "DELETE FROM clip_search WHERE rowid IN "
                                    "(SELECT rowid FROM clips WHERE deletion_state = 'deleted')");
        execute(copies.minimal->db, "DELETE FROM clips WHERE deletion_state = 'deleted'");
        execute(copies.minimal->db, "COMMIT");
    }
}

// MARK: group items

constexpr int deletedClipCount = 10000;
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

    void fill(bool withItems)
    {
        database.transaction([&] {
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
                    if (i % itemsPerGroup == 0) {
                        ClipMetadata clip = clipAt(2000000 + i, deletedClipCount).metadata;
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

// MARK: report

/// Prints each ratio of medians with its target, and the stores' sizes.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Ratio> ratios)
        : ConsoleReporter(OO_Tabular)
        , m_ratios(std::move(ratios))
    {
    }

    // Only the medians are shown and compared.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> medians;
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_medians[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
                for (const auto& [name, counter] : run.counters)
                    m_counters[run.run_name.function_name][name] = counter.value;
                medians.push_back(run);
            }
        }
        if (!medians.empty())
            ConsoleReporter::ReportRuns(medians);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nmedians of interleaved repetitions (%d, or %d for whole-store writes and payloads) "
                    "against their baselines:\n",
                    repetitions, storeWriteRepetitions);
        int over = 0;
        for (const Ratio& ratio : m_ratios) {
            double value = 0;
            if (!ratio.counter.empty()) {
                const auto counters = m_counters.find(ratio.subject);
                if (counters == m_counters.end() || !counters->second.contains(ratio.counter))
                    continue;
                value = ratio.scale * counters->second.at(ratio.counter);
            } else {
                const auto subject = m_medians.find(ratio.subject);
                const auto baseline = m_medians.find(ratio.baseline);
                if (subject == m_medians.end() || baseline == m_medians.end())
                    continue;
                value = ratio.scale * (ratio.cpuTime ? subject->second.second / baseline->second.second
                                                     : subject->second.first / baseline->second.first);
            }
            if (ratio.target <= 0) {
                std::printf("  %-44s %6.2fx  (no target, %s time)\n", ratio.name.c_str(), value,
                            ratio.cpuTime ? "CPU" : "real");
                continue;
            }
            const bool within = value <= ratio.target;
            over += within ? 0 : 1;
            std::printf("  %-44s %6.2fx  (target %.1fx, %s time) %s\n", ratio.name.c_str(), value, ratio.target,
                        ratio.cpuTime ? "CPU" : "real", within ? "within" : "OVER");
        }
        std::printf("%s\n", over ? "some ratios are OVER their targets" : "every ratio is within its target");
    }

private:
    std::vector<Ratio> m_ratios;
    // Real and CPU time of each benchmark, and the medians of its counters.
    std::map<std::string, std::pair<double, double>> m_medians;
    std::map<std::string, std::map<std::string, double>> m_counters;
};

std::string synchronousOf(sqlite3* db)
{
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db, "PRAGMA synchronous", -1, &s, nullptr), db);
    sqlite3_step(s);
    const std::string value = std::to_string(sqlite3_column_int(s, 0));
    sqlite3_finalize(s);
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    // Our own flag, taken out before the benchmark library sees the arguments; repetitions
    // of every benchmark are interleaved at random.
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--million") == 0)
            g_million = true;
        else
            arguments.push_back(argv[i]);
    }
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;

    std::vector<int> sizes{10000, 100000};
    if (g_million)
        sizes.push_back(1000000);
    const char* const prefixes[] = {"none", "rare", "medium", "common"};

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
    Stores& hundred = storesOf(100000);
    hundred.checkpoint();
    const double ours = double(QFileInfo(hundred.folder.filePath(QStringLiteral("Tovarine.sqlite"))).size());
    const double minimal = double(QFileInfo(hundred.folder.filePath(QStringLiteral("Minimal.sqlite"))).size());
    std::printf("synchronous: repository %s, minimal design %s\n", synchronousOf(hundred.repository.raw).c_str(),
                synchronousOf(hundred.minimal.db).c_str());

    std::vector<Ratio> ratios;
    const auto pair = [&](const std::string& name, double target, bool cpuTime, const std::string& subject,
                          const std::string& baseline, auto&& registerOne) {
        registerOne(subject);
        registerOne(baseline);
        ratios.push_back({name, subject, baseline, target, cpuTime});
    };
    const auto configure = [](benchmark::internal::Benchmark* b) {
        b->Repetitions(repetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
        return b;
    };
    for (int size : sizes) {
        const std::string n = std::to_string(size);
        // Pages are held to their targets from 100,000 clips on; 10,000 serves the capture's growth.
        for (const Filter& filter : size < 100000 ? std::span<const Filter>() : std::span<const Filter>(filters)) {
            for (const char* prefix : prefixes) {
                for (bool next : {false, true}) {
                    if (next && !hasNext[std::string(filter.name) + prefix + n])
                        continue;
                    const std::string page =
                        std::string(next ? "NextPage/" : "FirstPage/") + filter.name + "/" + prefix + "/";
                    configure(benchmark::RegisterBenchmark((page + n).c_str(), pagePair, size, filter,
                                                           std::string(prefix), next))
                        ->MinTime(minimumTime);
                    ratios.push_back(ratioInTurns(page + n, page + n, 1.5, true));
                }
            }
        }
        // Turns of a few captures each; as many as 100 captures on each side per repetition.
        const std::string capture = "Capture/" + n;
        configure(benchmark::RegisterBenchmark(capture.c_str(), capturePair, size))->Iterations(100 / capturesPerTurn);
        // Held to 1.5x from 100,000 clips on; at 10,000 the ratio is shown beside them (the
        // minimal design's small file syncs fewer pages), and the capture's growth is held below.
        ratios.push_back(ratioInTurns(capture, capture, size < 100000 ? 0.0 : 1.5));
    }
    const std::string growth = "Capture growth " + std::to_string(sizes.back()) + " / 10000";
    configure(benchmark::RegisterBenchmark(growth.c_str(), captureGrowthPair, sizes.back()))
        ->Iterations(100 / capturesPerTurn);
    ratios.push_back(ratioInTurns(growth, growth, 1.3));
    for (const char* what : {"Clear", "Purge"}) {
        const bool clear = std::strcmp(what, "Clear") == 0;
        const std::string base = std::string(what) + "/";
        pair(base + "100000", 2.0, false, base + "repository/100000", base + "minimal/100000",
             [&](const std::string& name) {
                 const bool ours = name.find("/repository/") != std::string::npos;
                 configure(benchmark::RegisterBenchmark(name.c_str(),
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
             configure(benchmark::RegisterBenchmark(name.c_str(), deleteTrashedClips,
                                                    name.find("/with-") != std::string::npos))
                 ->Iterations(1)
                 ->Repetitions(storeWriteRepetitions)
                 ->Unit(benchmark::kMillisecond);
         });
    registerPayloadBenchmarks(ratios, storeWriteRepetitions);
    registerCaptureBenchmarks(ratios, sizes, repetitions);
    registerPlacedSearchBenchmarks(ratios, repetitions);

    RatioReporter reporter(ratios);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("database at 100000 clips: %.1f MB, minimal design %.1f MB: %.2fx  (target 2.0x) %s\n", ours / 1e6,
                minimal / 1e6, ours / minimal, ours / minimal <= 2.0 ? "within" : "OVER");
    benchmark::Shutdown();
    return 0;
}
