/*
 * Keeps the excluded apps in one table keyed by bundle identifier, each call running as a single
 * read or write on the shared database.
 */
#include "storage/repositories/AppExclusionRepository.h"

#include "storage/sqlite/SQLiteDatabase.h"

namespace tovarine {

namespace {

const QString table = QStringLiteral("app_exclusions");
const QString key = QStringLiteral("bundle_identifier");

} // namespace

void SQLiteAppExclusionRepository::add(const AppExclusion& exclusion)
{
    m_database.write([&](SQLiteConnection& connection) {
        // Saving goes by the key column named in the record, so adding a stored identifier again
        // overwrites its name and creation time.
        connection.save(SQLiteRecord(table, key)
                            .set(key, exclusion.bundleIdentifier)
                            .set(QStringLiteral("name"), exclusion.name)
                            .set(QStringLiteral("created_at"), exclusion.createdAt));
    });
}

void SQLiteAppExclusionRepository::remove(const QString& bundleIdentifier)
{
    m_database.write([&](SQLiteConnection& connection) { connection.deleteByKey(table, key, bundleIdentifier); });
}

QList<AppExclusion> SQLiteAppExclusionRepository::all()
{
    return m_database.read([](SQLiteConnection& connection) {
        QList<AppExclusion> exclusions;
        // SQLite sorts NULL names first, so unnamed apps lead the list; an empty table gives an
        // empty list.
        for (const SQLiteRow& row : connection.fetchAll(QStringLiteral("SELECT * FROM app_exclusions ORDER BY name")))
            exclusions.append(AppExclusion{row.text(key), row.optionalText(QStringLiteral("name")),
                                           row.date(QStringLiteral("created_at"))});
        return exclusions;
    });
}

bool SQLiteAppExclusionRepository::contains(const QString& bundleIdentifier)
{
    return m_database.read([&](SQLiteConnection& connection) {
        // Counting answers without mapping a row, so the name and date are not read.
        return connection.count(table, QStringLiteral("bundle_identifier = ?"), {bundleIdentifier}) > 0;
    });
}

} // namespace tovarine
