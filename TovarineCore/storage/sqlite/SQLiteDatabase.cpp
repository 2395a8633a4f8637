/*
 * Serializes access to one SQLite connection with a mutex, and lets a thread that already holds it
 * call back in without deadlocking. Thread-local markers steer each call: inside a write or
 * transaction body it runs inline on the open connection, inside a hold it takes the top-level
 * path without locking again, and inside a read body it is refused. Outermost writes and
 * transactions also tell the observers how they ended before the queue is released. Opening
 * narrows file modes before SQLite touches the file; closing for file work ends with a reopen, the
 * migrations and the stored connection setups.
 */
#include "storage/sqlite/SQLiteDatabase.h"

#include "HostKit/AppFolders.h"
#include "foundation/PrivacySafeError.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"
#include "foundation/CallStack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovarine {

namespace {

const QString inMemoryPath = QStringLiteral(":memory:");

// The connection whose write or transaction body runs on this thread. One slot per
// thread, shared by every database; each database runs inline only on its own connection.
thread_local SQLiteConnection* t_currentConnection = nullptr;
// The read bodies running on this thread, innermost first: a call from inside one to its
// own database would wait for the queue this thread holds, so it is refused instead.
struct ReadingDatabase {
    const SQLiteDatabase* database;
    // Points into the enclosing ReadScope on this thread's stack, so the chain needs no
    // allocation. Reading A and then B inside it gives B -> A -> null.
    const ReadingDatabase* outer;
};
thread_local const ReadingDatabase* t_readingDatabases = nullptr;
// The database whose queue this thread holds through runHolding or runWhileClosed: its
// calls from here run at the top level without waiting for the queue again.
thread_local const SQLiteDatabase* t_holdingDatabase = nullptr;

// Marks the database as held by this thread so that lockQueue skips the mutex. Construct it only
// after locking: being destroyed first, it then clears the marker while the mutex is still held.
class HoldScope final {
public:
    explicit HoldScope(const SQLiteDatabase* database)
        : m_remembered(t_holdingDatabase)
    {
        t_holdingDatabase = database;
    }
    ~HoldScope() { t_holdingDatabase = m_remembered; }
    HoldScope(const HoldScope&) = delete;
    HoldScope& operator=(const HoldScope&) = delete;

private:
    const SQLiteDatabase* m_remembered;
};

/// Puts the thread's current connection back, whether the body returned or threw.
class CurrentConnectionScope final {
public:
    explicit CurrentConnectionScope(SQLiteConnection* connection)
        : m_remembered(t_currentConnection)
    {
        t_currentConnection = connection;
    }
    ~CurrentConnectionScope() { t_currentConnection = m_remembered; }
    CurrentConnectionScope(const CurrentConnectionScope&) = delete;
    CurrentConnectionScope& operator=(const CurrentConnectionScope&) = delete;

private:
    SQLiteConnection* m_remembered;
};

// Puts back the read bodies found on entry: a read of another database, inside this
// one's read body or before it, leaves the outer ones still refusing calls.
class ReadScope final {
public:
    ReadScope(const SQLiteDatabase* database, SQLiteConnection& connection)
        : m_connection(connection)
        , m_reading{database, t_readingDatabases}
    {
        m_connection.setReadOnly(true);
        t_readingDatabases = &m_reading;
    }
    ~ReadScope()
    {
        t_readingDatabases = m_reading.outer;
        // A plain false is enough, with no earlier value to restore: a second read of the same
        // database inside this one is refused before it gets a scope.
        m_connection.setReadOnly(false);
    }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    SQLiteConnection& m_connection;
    ReadingDatabase m_reading;
};

bool isReadingOnThisThread(const SQLiteDatabase* database)
{
    // The whole chain is searched, not just its head: with A read outside B, a call to A from B's
    // body must be found too.
    for (const ReadingDatabase* reading = t_readingDatabases; reading; reading = reading->outer) {
        if (reading->database == database)
            return true;
    }
    return false;
}

// Call this before lockQueue, which does not recognize a read body and would lock a mutex this
// thread already owns.
void refuseCallFromReadBody(const SQLiteDatabase* database)
{
    if (isReadingOnThisThread(database))
        throw PlatformError(QStringLiteral("SQLite"), SQLITE_MISUSE,
                            QStringLiteral("a read body may not call its database"));
}

PlatformError posixError(int code)
{
    return PlatformError(QStringLiteral("POSIX"), code, QString::fromLocal8Bit(std::strerror(code)));
}

// Gives the catch-all handlers a std::exception to log when the thrown object is not one.
PlatformError unknownError()
{
    return PlatformError(QStringLiteral("Unknown"), 0, QStringLiteral("an error of an unknown type"));
}

/// Creates the main file 0600 when missing and narrows it, and any side file already
/// there, to 0600: SQLite gives the side files it creates the main file's mode.
void restrictDatabaseFiles(const QString& path)
{
    // Must finish before SQLite opens the file: the file then already exists with its narrow mode,
    // and closing a descriptor drops the process's POSIX record locks on that file.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw posixError(errno);
    struct stat info {};
    // The mode given to open counts only for a file it creates, so an existing one is checked
    // here. The mask 07777 keeps the permission and special bits: a file at 0644 differs from 0600
    // and is changed, one already at 0600 skips the fchmod.
    const bool ok =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ((info.st_mode & 07777) == 0600 || ::fchmod(fd, 0600) == 0);
    // Taken before close, which may overwrite errno. EINVAL keeps the code non-zero when no call
    // has set errno, as can happen when the path is not a regular file.
    const int failure = ok ? 0 : (errno ? errno : EINVAL);
    ::close(fd);
    if (!ok)
        throw posixError(failure);

    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QByteArray side = native + suffix;
        const int sideFd = ::open(side.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        // A side file that is absent or cannot be opened is passed over; only a failure on the
        // main file stops the opening.
        if (sideFd < 0)
            continue;
        struct stat sideInfo {};
        if (::fstat(sideFd, &sideInfo) == 0 && S_ISREG(sideInfo.st_mode) && (sideInfo.st_mode & 07777) != 0600)
            ::fchmod(sideFd, 0600);
        ::close(sideFd);
    }
}

/// The user's data home, whose subfolders stand in for the application-support folder.
QString dataHome()
{
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset variable reads as an empty string, which is not absolute, so it falls back to the
    // home folder just as a relative value does.
    if (QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/share"));
}

bool isUnder(const QString& path, const QString& folder)
{
    // The slash keeps the match on whole folder names: "/tmp" covers "/tmp/a.sqlite" but not
    // "/tmpfiles/a.sqlite". The comparison is on text alone, so links are not resolved.
    return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

// The order decides the answer. Data home and the temporary folder are themselves absolute paths,
// so they are tested before the general case, and a data home inside the temporary folder still
// counts as application-support.
QString locationClass(const QString& path)
{
    if (path == inMemoryPath)
        return QStringLiteral("in-memory");
    if (isUnder(path, dataHome()))
        return QStringLiteral("application-support");
    if (isUnder(path, QDir::tempPath()))
        return QStringLiteral("temporary-directory");
    if (path.startsWith(QLatin1Char('/')))
        return QStringLiteral("absolute-path");
    return QStringLiteral("relative-path");
}

} // namespace

QString SQLiteError::description() const
{
    if (m_case == Case::OpenFailed)
        return QStringLiteral("SQLite open failed.");
    return QStringLiteral("SQLite operation failed: ") + m_message;
}

QString SQLiteDatabase::productionPath()
{
    QString error;
    const auto folder = hostkit::appDataFolder(&error);
    if (!folder)
        throw PlatformError(QStringLiteral("AppFolders"), 0, error);
    return *folder + QLatin1Char('/') + QLatin1String(databaseFileName);
}

SQLiteDatabase::SQLiteDatabase(QString path, PrivacyLogger logger)
    : m_path(std::move(path))
    , m_logger(std::move(logger))
{
    open();
}

std::unique_ptr<SQLiteDatabase> SQLiteDatabase::inMemory(PrivacyLogger logger)
{
    return std::make_unique<SQLiteDatabase>(inMemoryPath, std::move(logger));
}

SQLiteDatabase::~SQLiteDatabase() = default;

void SQLiteDatabase::open()
{
    try {
        if (m_path != inMemoryPath)
            restrictDatabaseFiles(m_path);
        auto connection = SQLiteConnection::open(m_path);
        // Foreign key enforcement belongs to the connection, not the file, so it has to be turned
        // on again at every reopen.
        connection->execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        // Statement journals and temporary tables stay in memory: no temporary file per write.
        connection->execute(QStringLiteral("PRAGMA temp_store = MEMORY"));
        // An in-memory database keeps its own journal mode; that is no failure.
        connection->execute(QStringLiteral("PRAGMA journal_mode = WAL"));
        m_connection = std::move(connection);
        m_openConnection = m_connection.get();
    } catch (const std::exception& error) {
        logFailure(AppLogLevel::Fault, QStringLiteral("database-open"), QStringLiteral("SQLite open failed"), &error);
        throw SQLiteError::openFailed();
    }
}

bool SQLiteDatabase::isCurrentOnThisThread() const
{
    const SQLiteConnection* open = m_openConnection.load();
    // The null test matters: while the database is closed, a thread with no marker would otherwise
    // compare null with null and appear to be inside a body.
    return open && t_currentConnection == open;
}

quint64 SQLiteDatabase::addTransactionObserver(TransactionObserver observer)
{
    refuseCallFromReadBody(this);
    const auto lock = lockQueue();
    // The counter is shared with the connection setups, so a number is never given out twice
    // across the two lists.
    const quint64 id = m_nextObserverID++;
    m_transactionObservers.emplace_back(id, std::move(observer));
    return id;
}

void SQLiteDatabase::removeTransactionObserver(quint64 id)
{
    refuseCallFromReadBody(this);
    const auto lock = lockQueue();
    std::erase_if(m_transactionObservers, [id](const auto& entry) { return entry.first == id; });
}

// Runs with the queue held. Observers are looked up one by one, so one that an
// earlier observer removed is not called.
void SQLiteDatabase::notifyTransactionObservers(bool committed)
{
    // The connection can be missing here: runTransaction also reports a rollback when
    // openConnection has thrown because the database is closed.
    if (m_transactionObservers.empty() || !m_connection)
        return;
    // Observers may add or remove entries while being called, so the loop walks a copy of the
    // numbers. One added during this round is first called at the next.
    std::vector<quint64> ids;
    for (const auto& entry : m_transactionObservers)
        ids.push_back(entry.first);
    // With the marker set, an observer's own write runs inline, without BEGIN and without
    // notifying again, so observers cannot set each other off endlessly.
    CurrentConnectionScope scope(m_connection.get());
    for (const quint64 id : ids) {
        const auto found = std::find_if(m_transactionObservers.begin(), m_transactionObservers.end(),
                                        [id](const auto& entry) { return entry.first == id; });
        if (found == m_transactionObservers.end())
            continue;
        // Copied so that the callable survives an observer that removes itself or makes the vector
        // reallocate.
        const TransactionObserver observer = found->second;
        try {
            observer(committed);
        } catch (...) {
            // The transaction's outcome stands; an observer cannot change it.
        }
    }
}

LogMetadata SQLiteDatabase::metadata(const QString& operation) const
{
    return {
        {QStringLiteral("operation"), operation},
        {QStringLiteral("database"),
         m_path == inMemoryPath ? QStringLiteral("in-memory") : QFileInfo(m_path).fileName()},
        {QStringLiteral("databaseLocation"), locationClass(m_path)},
        {QStringLiteral("databasePath"), m_path},
    };
}

void SQLiteDatabase::logFailure(AppLogLevel level, const QString& operation, const QString& message,
                                const std::exception* error) const
{
    // A null error means there is no exception to describe; the entry is then logged without a
    // call stack.
    if (error)
        m_logger.logFailure(level, AppLogCategory::Sqlite, operation, message, metadata(operation), *error,
                            callStackSymbols());
    else
        m_logger.log(level, AppLogCategory::Sqlite, operation, message, metadata(operation));
}

void SQLiteDatabase::runAtTopLevel(const QString& operation, const QString& message, const std::function<void()>& step)
{
    // The refusal and the lock stay outside the try block, so a call from a read body gets its
    // PlatformError directly, neither logged nor converted.
    refuseCallFromReadBody(this);
    const auto lock = lockQueue();
    const auto fail = [&](const std::exception& error) {
        logFailure(AppLogLevel::Error, operation, message, &error);
        throw PrivacySafeError::persistenceFailed(operation);
    };
    try {
        step();
    } catch (const StoreRefusal&) {
        throw; // the caller's answer, not a failure of the database
    } catch (const std::exception& error) {
        fail(error);
    } catch (...) {
        fail(unknownError());
    }
}

void SQLiteDatabase::runRead(const std::function<void(SQLiteConnection&)>& body)
{
    // Inside a write or transaction body, or an observer, the query runs directly on the shared
    // connection. It sees the open transaction's uncommitted changes, and its error goes to the
    // outer operation to be logged there.
    if (isCurrentOnThisThread()) {
        body(*m_connection);
        return;
    }
    runAtTopLevel(QStringLiteral("database-read"), QStringLiteral("SQLite read failed"), [&] {
        SQLiteConnection& connection = openConnection();
        ReadScope scope(this, connection);
        body(connection);
    });
}

void SQLiteDatabase::runWrite(const std::function<void(SQLiteConnection&)>& body)
{
    if (isCurrentOnThisThread()) {
        body(*m_connection);
        return;
    }
    runAtTopLevel(QStringLiteral("database-write"), QStringLiteral("SQLite write failed"), [&] {
        // Fetched outside the inner try, so a closed database fails the write without telling the
        // observers of a rollback.
        SQLiteConnection& connection = openConnection();
        try {
            connection.inTransaction([&] {
                // Set inside the transaction callback, so the marker covers the body alone and not
                // BEGIN or COMMIT.
                CurrentConnectionScope scope(&connection);
                body(connection);
                return SQLiteConnection::Completion::Commit;
            });
        } catch (...) {
            // Reached for a throwing body and for a failed BEGIN or COMMIT alike. The error then
            // travels on to runAtTopLevel, which logs and converts it.
            notifyTransactionObservers(false);
            throw;
        }
        notifyTransactionObservers(true);
    });
}

void SQLiteDatabase::runTransaction(const std::function<void()>& body)
{
    if (isCurrentOnThisThread()) {
        body();
        return;
    }
    refuseCallFromReadBody(this);

    const auto lock = lockQueue();
    bool succeeded = false;
    std::exception_ptr failure;
    const auto bodyFailed = [&](const std::exception& error) {
        logFailure(AppLogLevel::Error, QStringLiteral("database-transaction-operation"),
                   QStringLiteral("SQLite transaction operation failed; rolling back"), &error);
        // Keeps the exception being handled, not the one passed for logging, so a thrown object of
        // unknown type also reaches the caller unchanged. This works only while called from inside
        // a catch block.
        failure = std::current_exception();
    };
    const auto transactionFailed = [this](const std::exception& error) {
        logFailure(AppLogLevel::Error, QStringLiteral("database-transaction"),
                   QStringLiteral("SQLite transaction failed"), &error);
        throw PrivacySafeError::persistenceFailed(QStringLiteral("database-transaction"));
    };
    try {
        openConnection().inTransaction([&] {
            try {
                // The scope ends before the handlers below run, so the marker is
                // already restored when the failure is logged.
                CurrentConnectionScope scope(m_connection.get());
                body();
                succeeded = true;
                return SQLiteConnection::Completion::Commit;
            } catch (const std::exception& error) {
                bodyFailed(error);
            } catch (...) {
                bodyFailed(unknownError());
            }
            // The body's error is turned into a rollback answer instead of being thrown through
            // inTransaction. What the outer handlers catch is therefore a failure of the
            // transaction itself, which is converted, unlike a body error.
            return SQLiteConnection::Completion::Rollback;
        });
    } catch (const std::exception& error) {
        // Passes false outright, because succeeded is already true when the body finished and only
        // the COMMIT failed.
        notifyTransactionObservers(false);
        transactionFailed(error);
    } catch (...) {
        notifyTransactionObservers(false);
        transactionFailed(unknownError());
    }
    notifyTransactionObservers(succeeded);
    // Rethrown only after the rollback and the observers, so the caller finds the transaction
    // already ended.
    if (failure)
        std::rethrow_exception(failure);
    if (!succeeded) {
        logFailure(AppLogLevel::Error, QStringLiteral("database-transaction"),
                   QStringLiteral("SQLite transaction completed without result"), nullptr);
        throw PrivacySafeError::persistenceFailed(QStringLiteral("database-transaction"));
    }
}

SQLiteConnection& SQLiteDatabase::openConnection() const
{
    if (!m_connection)
        throw PlatformError(QStringLiteral("SQLite"), SQLITE_MISUSE, QStringLiteral("the database is closed"));
    return *m_connection;
}

std::unique_lock<std::mutex> SQLiteDatabase::lockQueue()
{
    // The mutex is not recursive. When this thread already holds it, the returned lock owns
    // nothing and its destructor releases nothing, leaving the outer holder's lock in place.
    std::unique_lock lock(m_queue, std::defer_lock);
    if (!isCurrentOnThisThread() && t_holdingDatabase != this)
        lock.lock();
    return lock;
}

void SQLiteDatabase::refuseNestedHold() const
{
    // In all three cases this thread already holds the queue. Locking again would block it, and
    // closing would take the connection from under the running body.
    if (isCurrentOnThisThread() || t_holdingDatabase == this || isReadingOnThisThread(this))
        throw PrivacySafeError::invalidState(QStringLiteral("database-hold-nested"));
}

void SQLiteDatabase::runHolding(const std::function<void(SQLiteConnection&)>& body)
{
    refuseNestedHold();
    std::lock_guard lock(m_queue);
    if (!m_connection)
        throw PrivacySafeError::persistenceFailed(QStringLiteral("database-closed"));
    HoldScope scope(this);
    // The current-connection marker is deliberately left unset: calls the body makes to the
    // database then take the full path, each with its own transaction and observers.
    body(*m_connection);
}

void SQLiteDatabase::runWhileClosed(const std::function<void()>& body, const QList<SQLiteMigration>& migrations)
{
    refuseNestedHold();
    if (m_path == inMemoryPath)
        throw PrivacySafeError::invalidState(QStringLiteral("database-close-in-memory"));
    std::lock_guard lock(m_queue);
    HoldScope scope(this);
    if (m_connection) {
        // TRUNCATE leaves nothing in the log, so the main file alone holds every commit.
        const auto result = m_connection->fetchOne(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        // The first column of the checkpoint's row is its busy flag; anything but 0 means a reader
        // or writer kept it from completing.
        if (!result || result->at(0).toInt64() != 0)
            throw PlatformError(QStringLiteral("SQLite"), SQLITE_BUSY,
                                QStringLiteral("the write-ahead log could not be checkpointed"));
        // Cleared before the connection is destroyed, so isOpen on another thread never reports a
        // connection that is already gone.
        m_openConnection = nullptr;
        m_connection.reset();
    }

    std::exception_ptr bodyFailure;
    try {
        body();
    } catch (...) {
        // Held back so that the reopening below happens in either case. If reopening, migrating or
        // a setup fails, that error is thrown and this one is dropped.
        bodyFailure = std::current_exception();
    }

    open();
    try {
        // This thread still holds the queue, so calls made to the database from here on rely on
        // the HoldScope above to get past lockQueue.
        SQLiteMigrationRunner(*this, migrations, m_logger).migrate();
        for (const auto& entry : m_connectionSetups)
            write(entry.second);
    } catch (...) {
        // A store that is only partly migrated or set up is closed again, so later calls fail as
        // closed instead of working on it.
        m_openConnection = nullptr;
        m_connection.reset();
        throw;
    }
    if (bodyFailure)
        std::rethrow_exception(bodyFailure);
}

quint64 SQLiteDatabase::addConnectionSetup(ConnectionSetup setup)
{
    // Run first, so a setup that throws is never stored. The write also refuses a call from a read
    // body, which is why there is no separate check here.
    write(setup);
    const auto lock = lockQueue();
    const quint64 id = m_nextObserverID++;
    m_connectionSetups.emplace_back(id, std::move(setup));
    return id;
}

void SQLiteDatabase::removeConnectionSetup(quint64 id)
{
    refuseCallFromReadBody(this);
    const auto lock = lockQueue();
    std::erase_if(m_connectionSetups, [id](const auto& entry) { return entry.first == id; });
}

} // namespace tovarine
