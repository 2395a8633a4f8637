#pragma once

#include "storage/sqlite/SQLiteValue.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tovarine {

class SQLiteConnection;

/// One row of a table as column/value pairs, with the column that is its key.
/// Table and column names come from code, never from outside input.
class SQLiteRecord final {
public:
    SQLiteRecord(QString table, QString keyColumn)
        : m_table(std::move(table))
        , m_keyColumn(std::move(keyColumn))
    {
    }

    /// Every column of a fetched row, as read.
    static SQLiteRecord fromRow(QString table, QString keyColumn, const SQLiteRow& row);

    SQLiteRecord& set(const QString& column, SQLiteValue value);

    const QString& table() const { return m_table; }
    const QString& keyColumn() const { return m_keyColumn; }
    const std::vector<std::pair<QString, SQLiteValue>>& columns() const { return m_columns; }
    /// The value set for the key column; throws `PlatformError` when it was not set.
    const SQLiteValue& key() const;

private:
    QString m_table;
    QString m_keyColumn;
    std::vector<std::pair<QString, SQLiteValue>> m_columns;
};

/// A prepared statement. Failures throw `PlatformError` (domain "SQLite", the
/// extended result code); their descriptions never hold bound values.
class SQLiteStatement final {
public:
    SQLiteStatement(SQLiteStatement&&) noexcept;
    SQLiteStatement& operator=(SQLiteStatement&&) noexcept;
    ~SQLiteStatement();

    /// Resets the statement and binds `arguments` to its parameters in order;
    /// a count that differs from the statement's parameters throws.
    void bind(const SQLiteArguments& arguments);
    /// Advances to the next row: true when a row is available, false when done.
    bool step();
    void reset();

    int columnCount() const;
    SQLiteValue column(int index) const;
    /// A column of the current row read in place: its storage class, its UTF-8 text (for a
    /// text value; valid until the statement steps or resets) and its number.
    SQLiteValue::Type columnType(int index) const;
    QByteArrayView columnText(int index) const;
    double columnDouble(int index) const;
    qint64 columnInt64(int index) const;
    std::shared_ptr<const QStringList> columnNames() const;
    SQLiteRow row() const;
    bool isReadOnly() const;

private:
    friend class SQLiteConnection;
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const;
    };
    SQLiteStatement(SQLiteConnection& connection, sqlite3_stmt* statement);

    SQLiteConnection* m_connection;
    std::unique_ptr<sqlite3_stmt, Finalize> m_statement;
    mutable std::shared_ptr<const QStringList> m_columnNames;
    /// The bound texts' and blobs' bytes, which SQLite reads in place until the next bind or reset.
    std::vector<QByteArray> m_bound;
};

/// One open SQLite connection. Not thread-safe, and SQLite's own mutex is off: `SQLiteDatabase`
/// serializes every use.
/// Every helper binds its values as arguments and throws `PlatformError` on failure.
class SQLiteConnection final {
public:
    enum class Completion { Commit, Rollback };

    /// Opens (creating when missing) the database at `path`, or an in-memory database
    /// for ":memory:", with extended result codes and without following a symbolic link.
    static std::unique_ptr<SQLiteConnection> open(const QString& path);
    ~SQLiteConnection();
    SQLiteConnection(const SQLiteConnection&) = delete;
    SQLiteConnection& operator=(const SQLiteConnection&) = delete;

    /// A fresh statement owned by the caller. Exactly one statement per text.
    SQLiteStatement prepare(const QString& sql);

    /// Runs one statement to completion, discarding any rows.
    void execute(const QString& sql, const SQLiteArguments& arguments = {});
    QList<SQLiteRow> fetchAll(const QString& sql, const SQLiteArguments& arguments = {});
    std::optional<SQLiteRow> fetchOne(const QString& sql, const SQLiteArguments& arguments = {});
    /// Calls `body` with the statement at each row, until the rows end or `body` answers
    /// false; no value is copied unless the body reads it.
    void forEachRow(const QString& sql, const SQLiteArguments& arguments,
                    const std::function<bool(const SQLiteStatement&)>& body);
    /// The first column of the first row; no value when there is no row.
    std::optional<SQLiteValue> fetchValue(const QString& sql, const SQLiteArguments& arguments = {});
    /// Rows of `table` matching `condition` (SQL text from code; empty for all rows).
    qint64 count(const QString& table, const QString& condition = {}, const SQLiteArguments& arguments = {});

    /// UPDATE of every column by key; when no row has the key, INSERT.
    void save(const SQLiteRecord& record);
    /// The same outcome as `save` in one statement: INSERT, or on a conflict of the key, UPDATE
    /// of every other column. For tables whose key is their only unique constraint.
    void upsert(const SQLiteRecord& record);
    /// INSERT without a conflict clause: an existing key fails.
    void insert(const SQLiteRecord& record);
    /// Deletes the row with the record's key; answers whether a row was deleted.
    bool deleteRecord(const SQLiteRecord& record);
    bool deleteByKey(const QString& table, const QString& keyColumn, const SQLiteValue& key);
    /// Deletes the rows matching `condition` (empty for all rows); answers how many.
    qint64 deleteAll(const QString& table, const QString& condition = {}, const SQLiteArguments& arguments = {});

    /// Runs `body` between BEGIN IMMEDIATE and COMMIT, or ROLLBACK when it answers
    /// so. A throwing body is rolled back and its error passes on unchanged.
    void inTransaction(const std::function<Completion()>& body);
    void begin();
    void commit();
    /// Rolls back the open transaction; nothing happens when none is open (SQLite
    /// may already have rolled it back itself).
    void rollback();
    bool isInTransaction() const;
    /// Runs `step` on this connection just before the open transaction commits (after the
    /// steps added before it); a rollback drops it. A failing step fails the commit, which
    /// then rolls back. Outside a transaction the step runs at once.
    void beforeCommit(std::function<void(SQLiteConnection&)> step);

    /// Rows changed by the last statement, and by every statement (triggers included) since opening.
    qint64 changes() const;
    qint64 totalChanges() const;

    /// While set, statements that could change the database (PRAGMAs included) are refused
    /// before they run. (The query_only pragma would expire every prepared statement at each toggle.)
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

    /// The raw handle, for code that needs SQLite directly (benchmarks).
    sqlite3* handle() const { return m_handle.get(); }

private:
    friend class SQLiteStatement;
    struct Close {
        void operator()(sqlite3* handle) const;
    };
    explicit SQLiteConnection(sqlite3* handle);

    /// A cached statement, bound and ready to step; left reset by the helpers.
    std::shared_ptr<SQLiteStatement> cached(const QString& sql, const SQLiteArguments& arguments);
    void checkWritable(const SQLiteStatement& statement) const;
    [[noreturn]] void fail(int code, bool withMessage) const;

    std::unique_ptr<sqlite3, Close> m_handle;
    QHash<QString, std::shared_ptr<SQLiteStatement>> m_cache;
    // Generated statement texts, keyed by table and columns, so a record's SQL is built once.
    QHash<QString, QString> m_recordStatements;
    std::vector<std::function<void(SQLiteConnection&)>> m_beforeCommit;
    bool m_readOnly = false;
};

} // namespace tovarine
