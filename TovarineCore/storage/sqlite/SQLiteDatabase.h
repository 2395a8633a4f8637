#pragma once

#include "foundation/Error.h"
#include "foundation/PrivacySafeError.h"
#include "diagnostics/PrivacyLogger.h"
#include "storage/sqlite/SQLiteConnection.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tovarine {

struct SQLiteMigration;

namespace detail {

/// Hands `runner` a type-erased step that calls `body` with the step's arguments, and
/// answers the body's value; `runner` runs the step exactly once or throws.
template <class... Args, class Runner, class Body>
auto returning(Runner&& runner, Body& body) -> std::invoke_result_t<Body&, Args&...>
{
    using Result = std::invoke_result_t<Body&, Args&...>;
    if constexpr (std::is_void_v<Result>) {
        runner([&](Args&... args) { body(args...); });
    } else {
        std::optional<Result> result;
        runner([&](Args&... args) { result.emplace(body(args...)); });
        return std::move(*result);
    }
}

} // namespace detail

/// The failure of opening the database. Only `OpenFailed` is ever thrown.
class SQLiteError final : public Error {
public:
    enum class Case { OperationFailed, OpenFailed };

    static SQLiteError operationFailed(QString message) { return SQLiteError(Case::OperationFailed, message); }
    static SQLiteError openFailed() { return SQLiteError(Case::OpenFailed, {}); }

    Case errorCase() const { return m_case; }
    QString typeName() const override { return QStringLiteral("TovarineCore.SQLiteError"); }
    QString domain() const override { return typeName(); }
    qint64 code() const override { return static_cast<qint64>(m_case); }
    QString localizedDescription() const override { return description(); }
    QString description() const override;

private:
    SQLiteError(Case errorCase, QString message)
        : m_case(errorCase)
        , m_message(std::move(message))
    {
    }
    Case m_case;
    QString m_message;
};

/// A change a repository declines on purpose (a duplicate name, a missing row), as
/// opposed to a database failure. Thrown from a read or write body it rolls back and
/// reaches the caller unchanged and unlogged; inside a caller's transaction it passes
/// like any body error.
class StoreRefusal final : public PrivacySafeError {
public:
    static StoreRefusal invalidState(QString operation) { return StoreRefusal(std::move(operation)); }

private:
    explicit StoreRefusal(QString operation)
        : PrivacySafeError(Kind::InvalidState, std::move(operation))
    {
    }
};

/// The one handle on the store's database: one connection behind one serial queue,
/// entered synchronously from the calling thread. A database call made on a thread
/// while this database's write or transaction body runs there runs inline, on the
/// same connection and inside the same transaction. A failure is logged once, by the
/// outermost operation.
class SQLiteDatabase final {
public:
    static constexpr const char* databaseFileName = "Tovarine.sqlite";

    /// The production file: "Tovarine.sqlite" in the app's data folder, which is
    /// created 0700 when missing. Throws `PlatformError` when the folder cannot be made.
    static QString productionPath();

    /// Opens the database file at `path` (created 0600 when missing; its side files
    /// follow the main file's mode), turns on foreign keys and the write-ahead log.
    /// Throws `SQLiteError::openFailed()` after logging "database-open".
    SQLiteDatabase(QString path, PrivacyLogger logger);
    /// A database that lives only in memory.
    static std::unique_ptr<SQLiteDatabase> inMemory(PrivacyLogger logger);
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    const QString& path() const { return m_path; }

    /// Runs a query body with the connection, read-only. At the top level a failure
    /// is logged and thrown as `PrivacySafeError` "database-read" (a `StoreRefusal`
    /// passes unchanged); nested, the body's error passes unchanged. A read body makes no further database call.
    template <class Body> auto read(Body&& body) -> std::invoke_result_t<Body&, SQLiteConnection&>
    {
        return detail::returning<SQLiteConnection>(
            [&](const std::function<void(SQLiteConnection&)>& step) { runRead(step); }, body);
    }

    /// Runs a change body as one transaction. At the top level a failure rolls back,
    /// is logged and thrown as `PrivacySafeError` "database-write" (a `StoreRefusal`
    /// rolls back and passes unchanged); nested, the body joins the open transaction
    /// and its error passes unchanged.
    template <class Body> auto write(Body&& body) -> std::invoke_result_t<Body&, SQLiteConnection&>
    {
        return detail::returning<SQLiteConnection>(
            [&](const std::function<void(SQLiteConnection&)>& step) { runWrite(step); }, body);
    }

    /// Runs a body as one transaction that every database call it makes joins.
    /// A body error rolls back and is rethrown unchanged; a failure of the
    /// transaction itself is thrown as `PrivacySafeError` "database-transaction".
    template <class Body> auto transaction(Body&& body) -> std::invoke_result_t<Body&>
    {
        return detail::returning<>([&](const std::function<void()>& step) { runTransaction(step); }, body);
    }

    /// Whether a write or transaction body of this database is running on the calling thread.
    bool isCurrentOnThisThread() const;

    /// Runs `body` with the connection while holding the queue, outside any transaction:
    /// no read, write, transaction or transaction observer runs until it returns. Calls
    /// the body makes to this database on its own thread run at the top level, each in its
    /// own transaction. The body's error passes unchanged. Throws invalidState
    /// "database-hold-nested" inside a body of this database and persistenceFailed
    /// "database-closed" while the database is closed.
    void runHolding(const std::function<void(SQLiteConnection&)>& body);

    /// Waits for queued work, checkpoints the write-ahead log into the main file, closes
    /// the connection and runs `body`; then, whether the body returned or threw, reopens
    /// over the files now at `path()` and applies `migrations`, all while holding the
    /// queue, so other callers wait and then see the reopened store. The body's error is
    /// rethrown once the store is open again. When reopening or migrating fails, that
    /// failure is thrown and the database stays closed (every call fails) until a later
    /// call reopens it; a closed database skips the checkpoint. A checkpoint that cannot
    /// complete throws with nothing closed. Throws invalidState "database-hold-nested"
    /// inside a body of this database, "database-close-in-memory" for the in-memory one.
    void runWhileClosed(const std::function<void()>& body, const QList<SQLiteMigration>& migrations);

    bool isOpen() const { return m_openConnection.load() != nullptr; }

    /// State that lives on the connection only (temporary tables and triggers): runs as a
    /// write now, and again on each connection `runWhileClosed` opens, after migrating.
    using ConnectionSetup = std::function<void(SQLiteConnection&)>;
    /// Throws what the write throws, keeping nothing; else the setup is kept until removed
    /// with the answered number.
    quint64 addConnectionSetup(ConnectionSetup setup);
    void removeConnectionSetup(quint64 id);

    /// Called once each outermost write or transaction has ended: with true after it
    /// committed, false after it rolled back. It runs on that operation's thread while
    /// the database is still held, so database calls it makes run inline and outside any
    /// transaction, and no other operation runs in between; what it throws is dropped.
    using TransactionObserver = std::function<void(bool committed)>;
    /// Adds an observer, called until it is removed with the answered number.
    quint64 addTransactionObserver(TransactionObserver observer);
    void removeTransactionObserver(quint64 id);

private:
    void open();

    /// Runs `step` on the queue; any failure but a refusal is logged as `operation` and
    /// thrown as persistenceFailed(operation).
    void runAtTopLevel(const QString& operation, const QString& message, const std::function<void()>& step);
    void runRead(const std::function<void(SQLiteConnection&)>& body);
    void runWrite(const std::function<void(SQLiteConnection&)>& body);
    void runTransaction(const std::function<void()>& body);
    void logFailure(AppLogLevel level, const QString& operation, const QString& message,
                    const std::exception* error) const;
    LogMetadata metadata(const QString& operation) const;
    void notifyTransactionObservers(bool committed);
    /// The open connection; throws `PlatformError` while the database is closed.
    SQLiteConnection& openConnection() const;
    /// Locks the queue unless this thread already holds it: inside a body, or through
    /// `runHolding` or `runWhileClosed`.
    std::unique_lock<std::mutex> lockQueue();
    void refuseNestedHold() const;

    QString m_path;
    PrivacyLogger m_logger;
    std::mutex m_queue;
    std::unique_ptr<SQLiteConnection> m_connection;
    // What other threads compare with while the queue's holder may close or reopen.
    std::atomic<const SQLiteConnection*> m_openConnection = nullptr;
    std::vector<std::pair<quint64, TransactionObserver>> m_transactionObservers;
    quint64 m_nextObserverID = 1;
    std::vector<std::pair<quint64, ConnectionSetup>> m_connectionSetups;
};

/// Commits several repository writes as one transaction.
class DatabaseTransactionRunner {
public:
    virtual ~DatabaseTransactionRunner() = default;

    /// Runs `body` as one transaction and returns its value. A body error rolls
    /// everything back and reaches the caller unchanged.
    template <class Body> auto write(Body&& body) -> std::invoke_result_t<Body&>
    {
        return detail::returning<>([&](const std::function<void()>& step) { runInTransaction(step); }, body);
    }

protected:
    virtual void runInTransaction(const std::function<void()>& body) = 0;
};

class SQLiteTransactionRunner final : public DatabaseTransactionRunner {
public:
    explicit SQLiteTransactionRunner(SQLiteDatabase& database)
        : m_database(database)
    {
    }

protected:
    void runInTransaction(const std::function<void()>& body) override { m_database.transaction(body); }

private:
    SQLiteDatabase& m_database;
};

} // namespace tovarine
