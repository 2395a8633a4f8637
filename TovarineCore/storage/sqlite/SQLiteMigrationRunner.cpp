/*
 * Brings a database schema up to date and keeps a table of the migrations that have run. The
 * runner creates that table if it is absent, reads the recorded ids, runs the listed migrations
 * whose ids are not among them, and ends with one audit log entry. The repository works on the
 * same database reference as the runner, which lets a migration's statements and its record share
 * a transaction. A failing step is logged first and then leaves as an error built from a step
 * code.
 */
#include "storage/sqlite/SQLiteMigrationRunner.h"

#include "foundation/PrivacySafeError.h"
#include "storage/sqlite/SQLiteDatabase.h"

#include <algorithm>

namespace tovarine {

namespace {

const QString migrationTable = QStringLiteral("schema_migrations");

// Each count comes from the list that is joined beside it, so the two agree: previous a, b and
// applied c give "a,b" with 2 and "c" with 1. An empty list gives an empty string and 0.
LogMetadata auditMetadata(const QStringList& previous, const QStringList& applied, const QStringList& final)
{
    const QString comma = QStringLiteral(",");
    return {
        {QStringLiteral("previousMigrationIDs"), previous.join(comma)},
        {QStringLiteral("previousMigrationCount"), QString::number(previous.size())},
        {QStringLiteral("appliedMigrationIDs"), applied.join(comma)},
        {QStringLiteral("appliedMigrationCount"), QString::number(applied.size())},
        {QStringLiteral("finalMigrationIDs"), final.join(comma)},
        {QStringLiteral("finalMigrationCount"), QString::number(final.size())},
    };
}

} // namespace

QSet<QString> SQLiteMigrationRepository::appliedMigrationIDs()
{
    return m_database.read([](SQLiteConnection& connection) {
        QSet<QString> ids;
        // The strict text reader throws when an id is NULL or not text, so one malformed record
        // fails the whole read instead of being skipped.
        for (const SQLiteRow& row : connection.fetchAll(QStringLiteral("SELECT * FROM schema_migrations")))
            ids.insert(row.text(QStringLiteral("id")));
        return ids;
    });
}

void SQLiteMigrationRepository::recordAppliedMigration(const QString& id, Date appliedAt)
{
    m_database.write([&](SQLiteConnection& connection) {
        connection.save(SQLiteRecord(migrationTable, QStringLiteral("id"))
                            .set(QStringLiteral("id"), id)
                            .set(QStringLiteral("applied_at"), appliedAt));
    });
}

SQLiteMigrationRunner::SQLiteMigrationRunner(SQLiteDatabase& database, QList<SQLiteMigration> migrations,
                                             PrivacyLogger logger)
    : m_database(database)
    , m_migrations(std::move(migrations))
    , m_logger(std::move(logger))
{
}

// Known ids come first, in migration list order. Ids that no listed migration has follow, sorted
// because a QSet iterates in no fixed order. With migrations a, b, c, the ids {z, c, a, x} give a,
// c, x, z.
QStringList SQLiteMigrationRunner::ordered(const QSet<QString>& ids) const
{
    QStringList result;
    for (const SQLiteMigration& migration : m_migrations) {
        if (ids.contains(migration.id))
            result.append(migration.id);
    }
    QStringList unknown;
    for (const QString& id : ids) {
        if (!result.contains(id))
            unknown.append(id);
    }
    std::sort(unknown.begin(), unknown.end());
    return result + unknown;
}

void SQLiteMigrationRunner::migrate()
{
    // Calling this always leaves by an exception, so the code after each catch block runs only
    // when its step succeeded. The caught error goes to the logger; the thrown one is given just
    // the code.
    const auto fail = [this](const QString& operation, const QString& message, const LogMetadata& metadata,
                             const std::exception& error, const QString& code) {
        m_logger.logFailure(AppLogLevel::Error, AppLogCategory::Migration, operation, message, metadata, error, {});
        throw PrivacySafeError::persistenceFailed(code);
    };
    // Used by the two steps that can fail before the history is known, so its zero counts do not
    // mean that the table is empty.
    const LogMetadata emptyAudit = auditMetadata({}, {}, {});

    try {
        // Must come before the history read, which needs the table on a new database. IF NOT
        // EXISTS leaves the existing records alone on later starts.
        m_database.write([](SQLiteConnection& connection) {
            connection.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_migrations ("
                                              "id TEXT PRIMARY KEY NOT NULL, "
                                              "applied_at REAL NOT NULL)"));
        });
    } catch (const std::exception& error) {
        fail(QStringLiteral("prepare-migration-table"), QStringLiteral("SQLite migration metadata preparation failed"),
             emptyAudit, error, QStringLiteral("prepare-migration-table"));
    }

    SQLiteMigrationRepository repository(m_database);
    QSet<QString> appliedSet;
    try {
        appliedSet = repository.appliedMigrationIDs();
    } catch (const std::exception& error) {
        fail(QStringLiteral("read-migration-history"), QStringLiteral("SQLite migration history read failed"),
             emptyAudit, error, QStringLiteral("read-migration-history"));
    }

    const QStringList previous = ordered(appliedSet);
    QStringList appliedNow;
    for (const SQLiteMigration& migration : m_migrations) {
        if (appliedSet.contains(migration.id))
            continue;
        try {
            // The record is written inside the transaction. Written after the commit, it could be
            // lost in a crash, and the next start would run the same statements again.
            m_database.transaction([&] {
                m_database.write([&](SQLiteConnection& connection) {
                    for (const QString& statement : migration.statements)
                        connection.execute(statement);
                });
                repository.recordAppliedMigration(migration.id, Date::now());
            });
        } catch (const std::exception& error) {
            // The final list here is what has been committed so far. With a recorded, b applied
            // and c failing, it is "a,b" with 2; c appears only under the two keys set below.
            LogMetadata metadata = auditMetadata(previous, appliedNow, previous + appliedNow);
            metadata[QStringLiteral("failedMigrationID")] = migration.id;
            metadata[QStringLiteral("migrationID")] = migration.id;
            fail(QStringLiteral("run-migration"), QStringLiteral("SQLite migration failed"), metadata, error,
                 QStringLiteral("run-migration-") + migration.id);
        }
        appliedNow.append(migration.id);
    }

    // Ordering the union again puts new ids in their list position. With a and an unlisted x
    // recorded and b just applied, this gives a, b, x, where appending would give a, x, b.
    QSet<QString> finalSet = appliedSet;
    for (const QString& id : appliedNow)
        finalSet.insert(id);
    m_logger.log(AppLogLevel::Info, AppLogCategory::Migration, QStringLiteral("startup-migration-audit"),
                 QStringLiteral("SQLite migration audit completed"),
                 auditMetadata(previous, appliedNow, ordered(finalSet)));
}

} // namespace tovarine
