/*
 * Wraps SQLite's C interface in connections, prepared statements and column records, and turns its
 * failures into PlatformError. The helpers take their statement from a cache keyed by SQL text,
 * bind fresh arguments, step it and reset it on the way out. Record operations build their SQL
 * from column names and pass values only as bound arguments. Transactions queue steps that run
 * just before COMMIT, so their changes stand or fall with the rest. A connection has no lock of
 * its own, so its owner must serialize every use, including the statements made from it.
 */
#include "storage/sqlite/SQLiteConnection.h"

#include "foundation/Error.h"

#include <sqlite3.h>

namespace tovarine {

namespace {

const QString domain = QStringLiteral("SQLite");
// Enough for every statement text the program builds; a full cache is simply emptied.
constexpr qsizetype maximumCachedStatements = 128;

// Doubles inner quotes so that a name stays one identifier: a"b becomes "a""b". Values never go
// through here, they are bound.
QString quoted(const QString& identifier)
{
    QString result = identifier;
    result.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + result + QLatin1Char('"');
}

// The condition goes into the SQL unchanged, so it must be statement text with ? for its values.
// An empty one means the whole table, also for deleteAll.
QString whereClause(const QString& condition)
{
    return condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition;
}

/// Resets a statement when a helper leaves, so no read lock outlives the helper.
class ResetOnExit final {
public:
    explicit ResetOnExit(SQLiteStatement& statement)
        : m_statement(statement)
    {
    }
    // Runs on early returns and exceptions too, so a throwing row callback leaves no open cursor
    // behind.
    ~ResetOnExit() { m_statement.reset(); }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    SQLiteStatement& m_statement;
};

} // namespace

// Copies all columns in row order. The key column must be among those selected, or key() throws
// later.
SQLiteRecord SQLiteRecord::fromRow(QString table, QString keyColumn, const SQLiteRow& row)
{
    SQLiteRecord record(std::move(table), std::move(keyColumn));
    for (int i = 0; i < row.columnCount(); ++i)
        record.m_columns.emplace_back(row.columnNames()[i], row.at(i));
    return record;
}

// Replaces a column already present in its place and appends a new one, so each name set here
// appears once and the column order stays stable for the upsert signature.
SQLiteRecord& SQLiteRecord::set(const QString& column, SQLiteValue value)
{
    for (auto& entry : m_columns) {
        if (entry.first == column) {
            entry.second = std::move(value);
            return *this;
        }
    }
    m_columns.emplace_back(column, std::move(value));
    return *this;
}

// Found by name on each call, so the key may stand anywhere in the record. A record without it
// throws instead of touching the wrong rows.
const SQLiteValue& SQLiteRecord::key() const
{
    for (const auto& entry : m_columns) {
        if (entry.first == m_keyColumn)
            return entry.second;
    }
    throw PlatformError(domain, SQLITE_MISUSE, QStringLiteral("record without key column ") + m_keyColumn);
}

// MARK: statement

void SQLiteStatement::Finalize::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

// Takes over the raw statement but only points at the connection, which must therefore outlive any
// use of this object.
SQLiteStatement::SQLiteStatement(SQLiteConnection& connection, sqlite3_stmt* statement)
    : m_connection(&connection)
    , m_statement(statement)
{
}

SQLiteStatement::SQLiteStatement(SQLiteStatement&&) noexcept = default;
SQLiteStatement& SQLiteStatement::operator=(SQLiteStatement&&) noexcept = default;
SQLiteStatement::~SQLiteStatement() = default;

// Makes a statement ready for a new run. The reset comes first because SQLite refuses to bind to a
// statement that is still being stepped, and the old buffers are released only after the bindings
// that point at them are cleared.
void SQLiteStatement::bind(const SQLiteArguments& arguments)
{
    sqlite3_stmt* statement = m_statement.get();
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    m_bound.clear();
    // SQLite would treat a missing argument as NULL, so a mismatch is refused before anything is
    // bound.
    if (sqlite3_bind_parameter_count(statement) != int(arguments.size()))
        throw PlatformError(domain, SQLITE_RANGE, QStringLiteral("argument count does not match the statement"));
    for (int i = 0; i < int(arguments.size()); ++i) {
        const SQLiteValue& value = arguments[size_t(i)];
        // SQLite numbers parameters from 1, the argument list from 0.
        const int index = i + 1;
        int rc = SQLITE_OK;
        switch (value.type()) {
        case SQLiteValue::Type::Null:
            rc = sqlite3_bind_null(statement, index);
            break;
        case SQLiteValue::Type::Integer:
            rc = sqlite3_bind_int64(statement, index, value.toInt64());
            break;
        case SQLiteValue::Type::Real:
            rc = sqlite3_bind_double(statement, index, value.toDouble());
            break;
        // Texts and blobs are bound in place and kept until the statement is reset: SQLite
        // would otherwise hold a copy of each (a whole payload) for as long as it is cached.
        case SQLiteValue::Type::Text: {
            const QByteArray& utf8 = m_bound.emplace_back(value.toText().toUtf8());
            // The length is passed explicitly, so a NUL inside the text does not cut it short. An
            // empty byte array still gives a non-null pointer, so empty text is bound as text and
            // not as NULL.
            rc = sqlite3_bind_text64(statement, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_STATIC,
                                     SQLITE_UTF8);
            break;
        }
        case SQLiteValue::Type::Blob: {
            const QByteArray& bytes = m_bound.emplace_back(value.toBlob());
            // A zero-length blob must stay a blob, not become NULL.
            rc = bytes.isEmpty() ? sqlite3_bind_zeroblob(statement, index, 0)
                                 : sqlite3_bind_blob64(statement, index, bytes.constData(),
                                                       sqlite3_uint64(bytes.size()), SQLITE_STATIC);
            break;
        }
        }
        if (rc != SQLITE_OK)
            m_connection->fail(rc, false);
    }
}

// Returns true with a row ready to read and false when the statement has finished. Any other
// result resets the statement and throws.
bool SQLiteStatement::step()
{
    // Checked on each step and not when preparing, because a statement cached during a write can
    // be taken up again during a read.
    m_connection->checkWritable(*this);
    const int rc = sqlite3_step(m_statement.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Only constraint messages are kept: they name schema objects, while other
    // messages (a full-text syntax error, say) can quote what was bound.
    const bool withMessage = (rc & 0xff) == SQLITE_CONSTRAINT;
    // Extended codes carry the basic code in the low byte: a unique violation is 2067, and 2067 &
    // 0xff is 19, SQLITE_CONSTRAINT. The error is built before the reset, while the connection's
    // message still belongs to this failure.
    PlatformError error(domain, rc,
                        withMessage ? QString::fromUtf8(sqlite3_errmsg(m_connection->handle()))
                                    : QString::fromUtf8(sqlite3_errstr(rc)));
    sqlite3_reset(m_statement.get());
    throw error;
}

void SQLiteStatement::reset()
{
    sqlite3_reset(m_statement.get());
    // Every use binds afresh, so the bound values are let go here, before their buffers.
    sqlite3_clear_bindings(m_statement.get());
    m_bound.clear();
}

int SQLiteStatement::columnCount() const
{
    return sqlite3_column_count(m_statement.get());
}

// Follows the type of the stored value, not the declared column type, so one column can yield
// different types from row to row. The type is asked first, since SQLite leaves it undefined after
// a conversion.
SQLiteValue SQLiteStatement::column(int index) const
{
    sqlite3_stmt* statement = m_statement.get();
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(statement, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, index);
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
        // The byte count is asked after the text, so it is the length of the UTF-8 form just
        // fetched.
        return QString::fromUtf8(text, sqlite3_column_bytes(statement, index));
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, index));
        const int size = sqlite3_column_bytes(statement, index);
        // SQLite gives a null pointer for a zero-length blob, so an empty but non-null array is
        // returned to keep it apart from NULL.
        return size == 0 ? QByteArray("") : QByteArray(bytes, size);
    }
    default:
        return SQLiteValue();
    }
}

// Lets a row callback check the type without copying the value. Ask before reading the column in
// another form, which may convert it.
SQLiteValue::Type SQLiteStatement::columnType(int index) const
{
    switch (sqlite3_column_type(m_statement.get(), index)) {
    case SQLITE_INTEGER:
        return SQLiteValue::Type::Integer;
    case SQLITE_FLOAT:
        return SQLiteValue::Type::Real;
    case SQLITE_TEXT:
        return SQLiteValue::Type::Text;
    case SQLITE_BLOB:
        return SQLiteValue::Type::Blob;
    default:
        return SQLiteValue::Type::Null;
    }
}

// The view points into SQLite's own memory and ends with the next step or reset, so a callback
// must copy what it wants to keep. A NULL column gives an empty view.
QByteArrayView SQLiteStatement::columnText(int index) const
{
    sqlite3_stmt* statement = m_statement.get();
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    return QByteArrayView(text, sqlite3_column_bytes(statement, index));
}

// SQLite converts here without an error: NULL and text that is no number read as 0. Check
// columnType first where that matters.
double SQLiteStatement::columnDouble(int index) const
{
    return sqlite3_column_double(m_statement.get(), index);
}

qint64 SQLiteStatement::columnInt64(int index) const
{
    return sqlite3_column_int64(m_statement.get(), index);
}

// Built on first use and then shared, so each fetched row holds a pointer instead of its own list
// of names.
std::shared_ptr<const QStringList> SQLiteStatement::columnNames() const
{
    if (!m_columnNames) {
        QStringList names;
        for (int i = 0; i < columnCount(); ++i)
            names.append(QString::fromUtf8(sqlite3_column_name(m_statement.get(), i)));
        m_columnNames = std::make_shared<const QStringList>(std::move(names));
    }
    return m_columnNames;
}

// Copies the values out, so the row stays valid after the statement moves on or is reset.
SQLiteRow SQLiteStatement::row() const
{
    std::vector<SQLiteValue> values;
    const int count = columnCount();
    values.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        values.push_back(column(i));
    return SQLiteRow(columnNames(), std::move(values));
}

bool SQLiteStatement::isReadOnly() const
{
    // SQLite judges by direct effect on the database file: SELECT counts as read-only, while BEGIN
    // IMMEDIATE does not.
    return sqlite3_stmt_readonly(m_statement.get()) != 0;
}

// MARK: connection

void SQLiteConnection::Close::operator()(sqlite3* handle) const
{
    // This form of close accepts statements not yet finalized and frees the handle after the last
    // of them, so cached statements may be destroyed later than the handle.
    sqlite3_close_v2(handle);
}

SQLiteConnection::SQLiteConnection(sqlite3* handle)
    : m_handle(handle)
{
}

SQLiteConnection::~SQLiteConnection() = default;

// Creates the database when it does not exist and refuses a path that is a symbolic link. Extended
// result codes are on from the start, which is why step masks the low byte.
std::unique_ptr<SQLiteConnection> SQLiteConnection::open(const QString& path)
{
    sqlite3* raw = nullptr;
    // No mutex inside SQLite: every use of a connection is serialized by its owner (SQLiteDatabase).
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, flags, nullptr);
    // SQLite hands back a handle even when opening fails; it must be closed either way.
    std::unique_ptr<SQLiteConnection> connection(new SQLiteConnection(raw));
    if (rc != SQLITE_OK)
        throw PlatformError(domain, rc, QString::fromUtf8(sqlite3_errstr(rc)));
    if (!raw)
        throw PlatformError(domain, SQLITE_NOMEM, QString::fromUtf8(sqlite3_errstr(SQLITE_NOMEM)));
    return connection;
}

// The fixed text for a code reveals nothing about the data. The connection's own message can quote
// it and describes the latest call, so ask for it only straight after the failure and only where
// its content may be kept.
void SQLiteConnection::fail(int code, bool withMessage) const
{
    throw PlatformError(domain, code,
                        withMessage ? QString::fromUtf8(sqlite3_errmsg(m_handle.get()))
                                    : QString::fromUtf8(sqlite3_errstr(code)));
}

// Accepts exactly one statement per text.
SQLiteStatement SQLiteConnection::prepare(const QString& sql)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(m_handle.get(), utf8.constData(), int(utf8.size()), 0, &raw, &tail);
    // Wrapped before the checks below, so each throw also finalizes the statement.
    SQLiteStatement statement(*this, raw);
    // Statement texts come from code, so the message (naming the fault in it) is safe to keep.
    if (rc != SQLITE_OK)
        fail(rc, true);
    // SQLite reports success with no statement for a text that is blank or only a comment.
    if (!raw)
        throw PlatformError(domain, SQLITE_MISUSE, QStringLiteral("empty statement"));
    // The tail starts after the first statement. "SELECT 1; " leaves only a space and passes,
    // while "SELECT 1; SELECT 2" leaves a second statement, which would otherwise be silently
    // ignored.
    const qsizetype consumed = tail ? tail - utf8.constData() : utf8.size();
    if (!QString::fromUtf8(utf8.mid(consumed)).trimmed().isEmpty())
        throw PlatformError(domain, SQLITE_MISUSE, QStringLiteral("more than one statement in one text"));
    return statement;
}

// Finds a statement by its exact text, so values belong in the arguments, or each one would fill
// another cache entry. Binding restarts the statement, so a forEachRow callback must not run the
// text it is being called from.
std::shared_ptr<SQLiteStatement> SQLiteConnection::cached(const QString& sql, const SQLiteArguments& arguments)
{
    std::shared_ptr<SQLiteStatement> statement = m_cache.value(sql);
    if (!statement) {
        if (m_cache.size() >= maximumCachedStatements)
            m_cache.clear();
        // Callers hold a shared pointer, so a statement still in use survives the emptying of the
        // cache.
        statement = std::make_shared<SQLiteStatement>(prepare(sql));
        m_cache.insert(sql, statement);
    }
    statement->bind(arguments);
    return statement;
}

void SQLiteConnection::checkWritable(const SQLiteStatement& statement) const
{
    if (m_readOnly && !statement.isReadOnly())
        throw PlatformError(domain, SQLITE_READONLY, QStringLiteral("a read may not change the database"));
}

void SQLiteConnection::execute(const QString& sql, const SQLiteArguments& arguments)
{
    const auto statement = cached(sql, arguments);
    // Declared after the shared pointer and so destroyed before it: the reset happens while the
    // statement is surely alive.
    ResetOnExit guard(*statement);
    // Rows are stepped over and dropped, so a statement that returns some still runs to its end.
    while (statement->step()) {
    }
}

QList<SQLiteRow> SQLiteConnection::fetchAll(const QString& sql, const SQLiteArguments& arguments)
{
    const auto statement = cached(sql, arguments);
    ResetOnExit guard(*statement);
    QList<SQLiteRow> rows;
    while (statement->step())
        rows.append(statement->row());
    return rows;
}

std::optional<SQLiteRow> SQLiteConnection::fetchOne(const QString& sql, const SQLiteArguments& arguments)
{
    const auto statement = cached(sql, arguments);
    ResetOnExit guard(*statement);
    if (!statement->step())
        return std::nullopt;
    // The row is copied before the guard resets the statement. Further rows are never stepped to.
    return statement->row();
}

// The callback returns false to stop early. The statement it receives stands on the current row
// and must not be kept after the call.
void SQLiteConnection::forEachRow(const QString& sql, const SQLiteArguments& arguments,
                                  const std::function<bool(const SQLiteStatement&)>& body)
{
    const auto statement = cached(sql, arguments);
    ResetOnExit guard(*statement);
    while (statement->step()) {
        if (!body(*statement))
            return;
    }
}

// No row gives an empty optional, while a row whose first column is NULL gives a null value, so
// callers may have to test for both.
std::optional<SQLiteValue> SQLiteConnection::fetchValue(const QString& sql, const SQLiteArguments& arguments)
{
    const auto statement = cached(sql, arguments);
    ResetOnExit guard(*statement);
    if (!statement->step() || statement->columnCount() < 1)
        return std::nullopt;
    return statement->column(0);
}

qint64 SQLiteConnection::count(const QString& table, const QString& condition, const SQLiteArguments& arguments)
{
    const auto value =
        fetchValue(QStringLiteral("SELECT COUNT(*) FROM ") + quoted(table) + whereClause(condition), arguments);
    return value ? value->toInt64() : 0;
}

// Updates by key first and inserts only when no row matched. Columns absent from the record keep
// their stored values on an update.
void SQLiteConnection::save(const SQLiteRecord& record)
{
    QStringList assignments;
    SQLiteArguments arguments;
    for (const auto& [column, value] : record.columns()) {
        if (column == record.keyColumn())
            continue;
        assignments.append(quoted(column) + QStringLiteral(" = ?"));
        arguments.push_back(value);
    }
    // With only a key column there is nothing to set, so the row is inserted if missing and
    // otherwise left alone.
    if (assignments.isEmpty()) {
        if (count(record.table(), quoted(record.keyColumn()) + QStringLiteral(" = ?"), {record.key()}) == 0)
            insert(record);
        return;
    }
    // The key comes last because its placeholder stands in the WHERE clause, after all
    // assignments.
    arguments.push_back(record.key());
    execute(QStringLiteral("UPDATE ") + quoted(record.table()) + QStringLiteral(" SET ") +
                assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + quoted(record.keyColumn()) +
                QStringLiteral(" = ?"),
            arguments);
    // SQLite counts matched rows even when the new values equal the old ones, so saving an
    // unchanged record does not lead to an insert.
    if (changes() == 0)
        insert(record);
}

// Writes in one statement, inserting or updating on a key conflict. The key column must be unique
// in the schema, and a conflict on another unique column still fails.
void SQLiteConnection::upsert(const SQLiteRecord& record)
{
    QString signature = QStringLiteral("upsert ") + record.table();
    SQLiteArguments arguments;
    arguments.reserve(record.columns().size());
    for (const auto& [column, value] : record.columns()) {
        // Column order is part of the signature because the arguments are bound in that order.
        // Records with the same columns in another order get their own SQL.
        signature += QLatin1Char(' ') + column;
        arguments.push_back(value);
    }
    auto found = m_recordStatements.constFind(signature);
    if (found == m_recordStatements.constEnd()) {
        QStringList columns;
        QStringList placeholders;
        QStringList assignments;
        for (const auto& entry : record.columns()) {
            const QString column = quoted(entry.first);
            columns.append(column);
            placeholders.append(QStringLiteral("?"));
            if (entry.first != record.keyColumn())
                assignments.append(column + QStringLiteral(" = excluded.") + column);
        }
        // For table t with key id and column name this gives INSERT INTO "t" ("id", "name") VALUES
        // (?, ?) ON CONFLICT ("id") DO UPDATE SET "name" = excluded."name".
        QString sql = QStringLiteral("INSERT INTO ") + quoted(record.table()) + QStringLiteral(" (") +
                      columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                      placeholders.join(QStringLiteral(", ")) + QStringLiteral(") ON CONFLICT (") +
                      quoted(record.keyColumn()) + QStringLiteral(") DO ") +
                      (assignments.isEmpty() ? QStringLiteral("NOTHING")
                                             : QStringLiteral("UPDATE SET ") + assignments.join(QStringLiteral(", ")));
        if (m_recordStatements.size() >= maximumCachedStatements)
            m_recordStatements.clear();
        found = m_recordStatements.insert(signature, sql);
    }
    execute(*found, arguments);
}

// A plain insert: an existing key fails as a constraint error and is not written over.
void SQLiteConnection::insert(const SQLiteRecord& record)
{
    QStringList columns;
    QStringList placeholders;
    SQLiteArguments arguments;
    for (const auto& [column, value] : record.columns()) {
        columns.append(quoted(column));
        placeholders.append(QStringLiteral("?"));
        arguments.push_back(value);
    }
    execute(QStringLiteral("INSERT INTO ") + quoted(record.table()) + QStringLiteral(" (") +
                columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                placeholders.join(QStringLiteral(", ")) + QLatin1Char(')'),
            arguments);
}

bool SQLiteConnection::deleteRecord(const SQLiteRecord& record)
{
    return deleteByKey(record.table(), record.keyColumn(), record.key());
}

// Tells whether a row was there. A NULL key deletes nothing, since = is never true for NULL.
bool SQLiteConnection::deleteByKey(const QString& table, const QString& keyColumn, const SQLiteValue& key)
{
    return deleteAll(table, quoted(keyColumn) + QStringLiteral(" = ?"), {key}) > 0;
}

qint64 SQLiteConnection::deleteAll(const QString& table, const QString& condition, const SQLiteArguments& arguments)
{
    execute(QStringLiteral("DELETE FROM ") + quoted(table) + whereClause(condition), arguments);
    // Read straight after the delete, before another statement replaces the number. Rows removed
    // by triggers or foreign key actions are not included.
    return changes();
}

void SQLiteConnection::inTransaction(const std::function<Completion()>& body)
{
    // Outside the try block, because a failed begin leaves nothing of this call to roll back.
    begin();
    Completion completion = Completion::Rollback;
    try {
        completion = body();
    } catch (...) {
        try {
            rollback();
        } catch (...) {
            // The body's error is the one worth reporting.
        }
        throw;
    }
    // Also outside the try block: commit rolls back on its own failure.
    if (completion == Completion::Commit)
        commit();
    else
        rollback();
}

void SQLiteConnection::begin()
{
    // Takes the write lock at once, so a busy database fails here, before the body has done any
    // work. SQLite does not nest BEGIN, so this fails inside an open transaction.
    execute(QStringLiteral("BEGIN IMMEDIATE"));
}

void SQLiteConnection::commit()
{
    try {
        // A step may add further steps; each runs once.
        for (std::size_t i = 0; i < m_beforeCommit.size(); ++i) {
            // Copied first, because a step that queues another may move the list's storage while
            // it is running.
            const auto step = m_beforeCommit[i];
            step(*this);
        }
        m_beforeCommit.clear();
        // Reached only when each step has succeeded. A throwing step leads to the rollback below
        // instead.
        execute(QStringLiteral("COMMIT"));
    } catch (...) {
        // A failed COMMIT can leave the transaction open; end it so the connection stays usable.
        try {
            rollback();
        } catch (...) {
        }
        throw;
    }
}

void SQLiteConnection::rollback()
{
    // Queued steps belong to the transaction being dropped and must not run in the next one.
    m_beforeCommit.clear();
    // SQLite ends the transaction itself after some errors, such as a full disk, and a ROLLBACK
    // would then fail.
    if (isInTransaction())
        execute(QStringLiteral("ROLLBACK"));
}

bool SQLiteConnection::isInTransaction() const
{
    // Autocommit is off exactly while a transaction is open, so this also notices one that SQLite
    // has ended itself.
    return sqlite3_get_autocommit(m_handle.get()) == 0;
}

// Inside a transaction the step waits for commit and is dropped on rollback. Outside one it runs
// before this call returns, and its errors reach the caller directly.
void SQLiteConnection::beforeCommit(std::function<void(SQLiteConnection&)> step)
{
    if (!isInTransaction()) {
        step(*this);
        return;
    }
    m_beforeCommit.push_back(std::move(step));
}

qint64 SQLiteConnection::changes() const
{
    // Covers the latest INSERT, UPDATE or DELETE. Other statements leave the number standing, so
    // it means something only right after a change.
    return sqlite3_changes64(m_handle.get());
}

qint64 SQLiteConnection::totalChanges() const
{
    // Counts since the connection was opened, including changes made by triggers, so two readings
    // can be compared to see whether anything was changed between them.
    return sqlite3_total_changes64(m_handle.get());
}

} // namespace tovarine
