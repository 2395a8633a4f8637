#include "backup/StoreSnapshot.h"

#include "foundation/Error.h"
#include "storage/files/ExternalPayloadFiles.h"
#include "storage/sqlite/SQLiteConnection.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tovarine::storeSnapshot {

namespace {

[[noreturn]] void failSQLite(sqlite3* handle, int code)
{
    throw PlatformError(QStringLiteral("SQLite"), code,
                        handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(code)));
}

// What every store has had since its first migration: without them it is another program's file.
const QStringList storeTables{QStringLiteral("clips"), QStringLiteral("clip_payloads"),
                              QStringLiteral("schema_migrations")};
// nonce (12) and tag (16) around the sealed bytes.
constexpr qint64 sealingOverhead = 28;

QSet<QString> namesOf(SQLiteConnection& connection, const QString& sql)
{
    QSet<QString> names;
    for (const SQLiteRow& row : connection.fetchAll(sql))
        names.insert(row.at(0).toText());
    return names;
}

/// The smallest payload file that the rows name and `payloadBase` holds, opened; true
/// when there is none.
bool smallestPayloadFileOpens(SQLiteConnection& connection, const QString& payloadBase,
                              const std::shared_ptr<const PayloadEncrypting>& encryptor)
{
    const QSet<QString> columns =
        namesOf(connection, QStringLiteral("SELECT name FROM pragma_table_info('clip_payloads')"));
    if (!columns.contains(QStringLiteral("payload_relative_path")) ||
        !columns.contains(QStringLiteral("payload_storage_kind")) ||
        !columns.contains(QStringLiteral("payload_byte_size")))
        return true;
    const EncryptedExternalPayloadStore files(ExternalPayloadPathStrategy(payloadBase), encryptor);
    std::optional<ExternalPayloadReference> found;
    connection.forEachRow(
        QStringLiteral(
            "SELECT payload_relative_path, payload_byte_size FROM clip_payloads "
            "WHERE payload_storage_kind = 'external_file' "
            "AND payload_relative_path IS NOT NULL AND payload_byte_size IS NOT NULL ORDER BY payload_byte_size"),
        {}, [&](const SQLiteStatement& row) {
            const ExternalPayloadReference reference{row.column(0).toText(), row.column(1).toInt64()};
            if (!files.exists(reference))
                return true;
            found = reference;
            return false;
        });
    if (!found)
        return true;
    // Read only a file of the size its row gives, so a crafted archive cannot make this read a huge file.
    const qint64 size = QFileInfo(files.pathStrategy().url(*found)).size();
    if (found->byteSize < 0 || size != found->byteSize + sealingOverhead)
        return false;
    files.read(*found);
    return true;
}

} // namespace

void writeDatabaseCopy(SQLiteConnection& live, const QString& destination)
{
    const QByteArray path = QFile::encodeName(destination);
    // SQLite would create the file with the umask's mode; it must be private and new.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw PlatformError(QStringLiteral("POSIX"), errno,
                            QStringLiteral("create failed: ") + QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);

    const std::unique_ptr<SQLiteConnection> copy = SQLiteConnection::open(destination);
    // Nothing reads the copy before it is complete, so it needs no journal of its own.
    copy->execute(QStringLiteral("PRAGMA journal_mode = OFF"));
    copy->execute(QStringLiteral("PRAGMA synchronous = OFF"));
    sqlite3_backup* backup = sqlite3_backup_init(copy->handle(), "main", live.handle(), "main");
    if (!backup)
        failSQLite(copy->handle(), sqlite3_errcode(copy->handle()));
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE)
        failSQLite(nullptr, stepped);
    if (finished != SQLITE_OK)
        failSQLite(copy->handle(), finished);
}

bool isSoundDatabase(const QString& path)
{
    try {
        const std::unique_ptr<SQLiteConnection> connection = SQLiteConnection::open(path);
        // Leaving the log for a rollback journal moves every logged page into the main file.
        const auto mode = connection->fetchValue(QStringLiteral("PRAGMA journal_mode = DELETE"));
        if (!mode || mode->toText() != QLatin1String("delete"))
            return false;
        const QList<SQLiteRow> findings = connection->fetchAll(QStringLiteral("PRAGMA quick_check"));
        return findings.size() == 1 && findings[0].at(0).toText() == QLatin1String("ok");
    } catch (const std::exception&) {
        return false;
    }
}

bool belongsToThisStore(const QString& path, const QString& payloadBase,
                        const std::shared_ptr<const PayloadEncrypting>& encryptor,
                        const QSet<QString>& knownMigrationIDs)
{
    try {
        const std::unique_ptr<SQLiteConnection> connection = SQLiteConnection::open(path);
        const QSet<QString> tables =
            namesOf(*connection, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
        for (const QString& table : storeTables) {
            if (!tables.contains(table))
                return false;
        }
        // A migration this build does not know made a schema it cannot promise to run.
        if (!knownMigrationIDs.contains(namesOf(*connection, QStringLiteral("SELECT id FROM schema_migrations"))))
            return false;
        // A store sealed under another key would restore as clips that can never be read.
        const std::optional<SQLiteRow> sealed = connection->fetchOne(
            QStringLiteral("SELECT encrypted_data FROM clip_payloads ORDER BY length(encrypted_data) LIMIT 1"));
        if (sealed)
            encryptor->decrypt(sealed->at(0).toBlob());
        return smallestPayloadFileOpens(*connection, payloadBase, encryptor);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace tovarine::storeSnapshot
