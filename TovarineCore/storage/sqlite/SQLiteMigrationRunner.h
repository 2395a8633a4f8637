#pragma once

#include "diagnostics/PrivacyLogger.h"
#include "foundation/Date.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tovarine {

class SQLiteDatabase;

/// One schema step: an identifier recorded once applied, and statements run in order without arguments.
struct SQLiteMigration {
    QString id;
    QStringList statements;
};

class MigrationRepository {
public:
    virtual ~MigrationRepository() = default;
    /// Every recorded identifier. Throws on a database failure.
    virtual QSet<QString> appliedMigrationIDs() = 0;
    /// Records `id` as applied at `appliedAt` (updating an existing record). Throws on a database failure.
    virtual void recordAppliedMigration(const QString& id, Date appliedAt) = 0;
};

class SQLiteMigrationRepository final : public MigrationRepository {
public:
    explicit SQLiteMigrationRepository(SQLiteDatabase& database)
        : m_database(database)
    {
    }

    QSet<QString> appliedMigrationIDs() override;
    void recordAppliedMigration(const QString& id, Date appliedAt) override;

private:
    SQLiteDatabase& m_database;
};

/// Brings the schema up to date at start-up: every migration not yet recorded runs,
/// in list order, together with its record in one transaction; one audit event follows.
class SQLiteMigrationRunner final {
public:
    SQLiteMigrationRunner(SQLiteDatabase& database, QList<SQLiteMigration> migrations, PrivacyLogger logger);

    /// The store's migrations, in order.
    static const QList<SQLiteMigration>& initialMigrations();

    /// Throws `PrivacySafeError` "prepare-migration-table", "read-migration-history" or
    /// "run-migration-<id>" (after logging it); the migrations applied before a failing
    /// one stay committed, the later ones are not attempted.
    void migrate();

private:
    QStringList ordered(const QSet<QString>& ids) const;

    SQLiteDatabase& m_database;
    QList<SQLiteMigration> m_migrations;
    PrivacyLogger m_logger;
};

} // namespace tovarine
