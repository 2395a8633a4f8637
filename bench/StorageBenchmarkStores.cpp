// The helpers and stores that every part of the storage benchmark shares.

#include "StorageBenchmark.h"

#include "diagnostics/PrivacyLogger.h"
#include "storage/crypto/Crypto.h"
#include "storage/repositories/ClipRows.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"

#include <QCryptographicHash>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace tovarine::bench {

// Accepts SQLITE_ROW and SQLITE_DONE beside SQLITE_OK, so the result of a step can be passed in as
// it is. Without a connection the message is the generic text of the code.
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
    // The key is random and lives only as long as the process, so sealed payloads cannot be opened
    // by a later run.
    static const auto encryptor = std::make_shared<CryptoKitPayloadEncryptor>(
        std::make_shared<InMemoryEncryptionKeyStore>(SymmetricKeyData(crypto::randomBytes(32))));
    return encryptor;
}

// Only differences between two calls on the same thread mean something. Time spent waiting, as for
// a sync, does not count here, which is why writes are compared by `wallSeconds` instead.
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

// MARK: data

Vocabulary::Vocabulary()
{
    const char* syllables[] = {"ka",  "lo", "mi",  "ren", "to", "sa", "vel", "nu", "pi", "dor", "qua", "te",
                               "bri", "so", "mun", "ga",  "fe", "li", "zor", "ha", "cy", "we",  "jo",  "rix"};
    // The fixed seed gives the same words in the same ranks on every run.
    std::mt19937_64 random(42);
    std::map<std::string, bool> seen;
    while (m_words.size() < 5000) {
        std::string word;
        // Two to four syllables a word; a repeated word is dropped, so the 5,000 ranks hold
        // distinct words.
        for (int n = 2 + int(random() % 3); n > 0; --n)
            word += syllables[random() % std::size(syllables)];
        if (!seen[word]) {
            seen[word] = true;
            m_words.push_back(word);
        }
    }
    std::vector<double> weights;
    // Weight 1/(rank + 1): the weights of 5,000 words add up to about 9.1, so rank 0 is drawn
    // about 11% of the time and rank 9 about 1.1%.
    for (std::size_t rank = 0; rank < m_words.size(); ++rank)
        weights.push_back(1.0 / double(rank + 1));
    m_pick = std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
}

QString Vocabulary::text(int index) const
{
    // Each index seeds its own generator, so a clip's text does not depend on which clips were
    // made before it.
    std::mt19937_64 random(0x9e3779b97f4a7c15ULL ^ std::uint64_t(index));
    // Drawing changes a distribution, so this const method draws from a copy.
    auto pick = m_pick;
    std::string text;
    // Stops at the first word that reaches 112 characters. A word has at most 12 letters and a
    // space before it, so the longest text is 111 + 13 = 124 characters.
    while (text.size() < 112)
        text += (text.empty() ? "" : " ") + m_words[pick(random)];
    return QString::fromStdString(text);
}

const Vocabulary& vocabulary()
{
    static const Vocabulary instance;
    return instance;
}

ClipSpec clipAt(int index, int size)
{
    const QString text = vocabulary().text(index);
    const Date created = Date::fromSecondsSince1970(1700000000.0 + index * 0.37);
    const ClipKind kinds[] = {ClipKind::Text, ClipKind::Text, ClipKind::Text,  ClipKind::Text,
                              ClipKind::Text, ClipKind::Text, ClipKind::Link,  ClipKind::Link,
                              ClipKind::Code, ClipKind::File, ClipKind::Image, ClipKind::Group};
    // 7919 leaves 11 on division by 12, so consecutive indexes walk the table backwards: index 0
    // takes entry 0, index 1 entry 11, index 2 entry 10. Any 12 clips in a row thus use each entry
    // once, making half of them text and a sixth links. The product is taken in 64 bits because it
    // passes the int range at a million clips.
    const ClipKind kind = kinds[(qint64(index) * 7919) % 12];
    const QString id = QUuid::createUuidV5(QUuid(), QString::number(index)).toString(QUuid::WithoutBraces).toUpper();
    // Hashes the index and not the text, so fingerprints stay distinct even if two texts were
    // equal.
    const QString fingerprint =
        QString::fromLatin1(QCryptographicHash::hash(QByteArray::number(index), QCryptographicHash::Sha256).toHex());
    std::optional<Date> pinned;
    // A store of 10,000 pins every 500th clip from index 7 on (7, 507, ... 9507), 20 in all. The
    // lower bound of 1 avoids a division by zero for sizes under 20, where no clip is pinned.
    if (index % std::max(1, size / 20) == 7)
        pinned = created;
    std::optional<double> order;
    // In a store of 10,000 the candidates are 3, 1003, 2003 and so on, and those that are not text
    // drop out. Positions can tie: 1003 and 8003 both get 2.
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

RawStatement::RawStatement(sqlite3* db, const std::string& sql)
    : m_db(db)
{
    // On failure SQLite leaves the statement null, so nothing leaks when this throws and the
    // destructor does not run.
    check(sqlite3_prepare_v2(db, sql.c_str(), -1, &m_statement, nullptr), db);
}

RawStatement::~RawStatement()
{
    sqlite3_finalize(m_statement);
}

void RawStatement::text(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLite must copy the bytes, since `utf8` is gone when this returns.
    check(sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT), m_db);
}

void RawStatement::run()
{
    int rc;
    while ((rc = sqlite3_step(m_statement)) == SQLITE_ROW) {
    }
    // The reset comes before the check so that the statement can run again even after a failed
    // step. It keeps the bindings, which callers overwrite before the next run.
    sqlite3_reset(m_statement);
    check(rc, m_db);
}

// MARK: stores

namespace {

// The plain connections open as the repositories' does: without SQLite's own mutex.
constexpr int connectionFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;

// These 21 names, the list in `bindClip` and the placeholders of the insert in
// `MinimalStore::capture` must keep the same order and count; the payload follows as parameter 22.
const char* const clipColumns = "id, kind, title, summary, source_bundle_id, source_name, created_at, updated_at, "
                                "pinned_at, deletion_state, content_fingerprint, category, category_assignment_source, "
                                "category_confidence, category_order, is_prompt, user_category_id, image_width, "
                                "image_height, image_byte_size, friendly_title";

/// Binds the clip's columns in `clipColumns` order from parameter 1.
void bindClip(RawStatement& statement, const ClipMetadata& clip)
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
        // Values are found by name, so the order of the record's columns does not matter. The
        // record has to name each listed column: one it lacks would keep the value bound for the
        // previous clip.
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
        // Advances once per listed column, whether or not the record had it, so later columns keep
        // their positions.
        ++index;
    }
}

} // namespace

MinimalStore::MinimalStore(const QString& file)
    : path(file)
{
    check(sqlite3_open_v2(path.toUtf8().constData(), &db, connectionFlags | SQLITE_OPEN_CREATE, nullptr), db);
    execute(db, "PRAGMA journal_mode = WAL");
    // The text primary key brings the table's one index, and the table keeps its implicit rowid,
    // which the full-text row reuses.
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

MinimalStore::~MinimalStore()
{
    // The prepared statements are members and are finalized only after this body.
    // `sqlite3_close_v2` allows that by putting off the real close until the last of them is gone.
    sqlite3_close_v2(db);
}

void MinimalStore::capture(const ClipSpec& spec, bool inTransaction)
{
    // Prepared on the first capture and kept, so later captures do not pay for parsing SQL.
    if (!insertClip) {
        insertClip = std::make_unique<RawStatement>(
            db, std::string("INSERT INTO clips (") + clipColumns +
                    ", payload) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // Takes the rowid of the latest insert on this connection, so it must run right after
        // `insertClip`; the clip and its full-text row then share a rowid.
        insertText = std::make_unique<RawStatement>(db, "INSERT INTO clip_search (rowid, clip_id, title, "
                                                        "friendly_title, summary, normalized_text) "
                                                        "VALUES (last_insert_rowid(), ?, ?, '', ?, ?)");
        begin = std::make_unique<RawStatement>(db, "BEGIN IMMEDIATE");
        commit = std::make_unique<RawStatement>(db, "COMMIT");
    }
    // Sealed before the transaction begins, so the write lock is not held during encryption.
    const QByteArray sealed = benchmarkEncryptor()->encrypt(spec.text.toUtf8());
    const ClipMetadata& clip = spec.metadata;
    // Callers passing false hold a transaction of their own, as SQLite refuses a BEGIN inside
    // another.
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

RepositoryStore::RepositoryStore(const QString& file)
    : database(file, PrivacyLogger::noop())
    , clips(database)
    , search(database, clips)
    , payloads(database, benchmarkEncryptor(), nullptr, ExternalPayloadStoragePolicy())
{
    SQLiteMigrationRunner(database, SQLiteMigrationRunner::initialMigrations(), PrivacyLogger::noop()).migrate();
    // Opened after the migration because these flags do not create a missing file; the raw
    // statements also need the tables to be there.
    check(sqlite3_open_v2(file.toUtf8().constData(), &raw, connectionFlags, nullptr), raw);
}

RepositoryStore::~RepositoryStore()
{
    sqlite3_close_v2(raw);
}

void RepositoryStore::capture(const ClipSpec& spec)
{
    // One commit covers the three writes, matching the single BEGIN and COMMIT of the minimal
    // design.
    database.transaction([&] {
        clips.insert(spec.metadata);
        payloads.put(payloadOf(spec));
        search.index(spec.metadata, spec.text);
    });
}

// The folder is declared before both stores, so it is created before their files and removed after
// their connections close.
Stores::Stores(int size)
    : size(size)
    , repository(folder.filePath(QStringLiteral("Tovarine.sqlite")))
    , minimal(folder.filePath(QStringLiteral("Minimal.sqlite")))
{
    std::fprintf(stderr, "building two stores of %d clips...\n", size);
    // Commits once per 5,000 clips, as a commit for each would make building far slower. The last
    // batch is cut to `size`.
    for (int start = 0; start < size; start += 5000) {
        const int end = std::min(size, start + 5000);
        // Repeats the writes of `RepositoryStore::capture`, which would open a transaction for
        // each clip.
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

// Moves both write-ahead logs into the database files and empties them, so that timing starts
// without a backlog and the size of the main file counts all the clips.
void Stores::checkpoint()
{
    execute(repository.raw, "PRAGMA wal_checkpoint(TRUNCATE)");
    execute(minimal.db, "PRAGMA wal_checkpoint(TRUNCATE)");
}

Stores& storesOf(int size)
{
    // The map owns each store through a pointer, so returned references stay valid as other sizes
    // are added. A size is built on its first request, which takes long enough that it belongs
    // outside timed code.
    static std::map<int, std::unique_ptr<Stores>> stores;
    auto& entry = stores[size];
    if (!entry)
        entry = std::make_unique<Stores>(size);
    return *entry;
}

} // namespace tovarine::bench
