/*
 * Gives a test a real SQLite file with the initial migrations applied, plus short ways to run a
 * statement and count rows, each in its own write or read.
 */
#pragma once

#include "support/ClipFixture.h"
#include "storage/sqlite/SQLiteDatabase.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <memory>

namespace tovarine::test {

/// A migrated store in a fresh temporary folder, with its log recorded.
struct StoreFixture {
    StoreFixture()
        : database(std::make_unique<SQLiteDatabase>(folder.filePath(QStringLiteral("Tovarine.sqlite")), log.logger()))
    {
        SQLiteMigrationRunner(*database, SQLiteMigrationRunner::initialMigrations(), log.logger()).migrate();
        // Drops what opening and migrating logged, so tests see only their own entries.
        log.clear();
    }

    void execute(const QString& sql, const SQLiteArguments& arguments = {})
    {
        database->write([&](SQLiteConnection& connection) { connection.execute(sql, arguments); });
    }

    qint64 count(const QString& table, const QString& condition = {}, const SQLiteArguments& arguments = {})
    {
        return database->read(
            [&](SQLiteConnection& connection) { return connection.count(table, condition, arguments); });
    }

    // Declared before the database, so it is destroyed after it and the file is closed before its
    // folder is removed.
    QTemporaryDir folder;
    RecordingLog log;
    std::unique_ptr<SQLiteDatabase> database;
};

} // namespace tovarine::test
