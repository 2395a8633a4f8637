#include "backup/StoreSnapshot.h"

#include "foundation/Error.h"
#include "storage/sqlite/SQLiteConnection.h"

#include <QFile>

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

} // namespace tovarine::storeSnapshot
