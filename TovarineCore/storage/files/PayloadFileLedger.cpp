#include "storage/files/PayloadFileLedger.h"

#include "foundation/Error.h"
#include "storage/sqlite/SQLiteDatabase.h"

#include <QFile>

namespace tovarine {

namespace {

// Temporary objects live on this connection only and never reach the database file.
// The triggers fire for every deletion, cascades from deleted clips included, and their
// notes roll back with the transaction that made them.
const QString installStatements[] = {
    QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS released_payload_files (relative_path TEXT NOT NULL)"),
    QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS release_payload_files_on_delete\n"
                   "AFTER DELETE ON main.clip_payloads\n"
                   // Most rows name no file: their deletion skips the body.
                   "WHEN OLD.payload_relative_path IS NOT NULL OR OLD.preview_relative_path IS NOT NULL\n"
                   "BEGIN\n"
                   "    INSERT INTO released_payload_files (relative_path)\n"
                   "    SELECT OLD.payload_relative_path WHERE OLD.payload_relative_path IS NOT NULL\n"
                   "    UNION ALL\n"
                   "    SELECT OLD.preview_relative_path WHERE OLD.preview_relative_path IS NOT NULL;\n"
                   "END"),
    QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS release_payload_files_on_update\n"
                   "AFTER UPDATE OF payload_relative_path, preview_relative_path ON main.clip_payloads\n"
                   "BEGIN\n"
                   "    INSERT INTO released_payload_files (relative_path)\n"
                   "    SELECT OLD.payload_relative_path\n"
                   "    WHERE OLD.payload_relative_path IS NOT NULL\n"
                   "      AND OLD.payload_relative_path IS NOT NEW.payload_relative_path\n"
                   "    UNION ALL\n"
                   "    SELECT OLD.preview_relative_path\n"
                   "    WHERE OLD.preview_relative_path IS NOT NULL\n"
                   "      AND OLD.preview_relative_path IS NOT NEW.preview_relative_path;\n"
                   "END"),
    QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS release_grouped_payload_files_on_delete\n"
                   "AFTER DELETE ON main.grouped_clip_items\n"
                   "WHEN OLD.payload_relative_path IS NOT NULL\n"
                   "BEGIN\n"
                   "    INSERT INTO released_payload_files (relative_path) VALUES (OLD.payload_relative_path);\n"
                   "END"),
    QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS release_grouped_payload_files_on_update\n"
                   "AFTER UPDATE OF payload_relative_path ON main.grouped_clip_items\n"
                   "WHEN OLD.payload_relative_path IS NOT NULL\n"
                   "  AND OLD.payload_relative_path IS NOT NEW.payload_relative_path\n"
                   "BEGIN\n"
                   "    INSERT INTO released_payload_files (relative_path) VALUES (OLD.payload_relative_path);\n"
                   "END"),
};

} // namespace

PayloadFileLedger::PayloadFileLedger(SQLiteDatabase& database, std::shared_ptr<const ExternalPayloadStoring> store)
    : m_database(database)
    , m_store(std::move(store))
{
    // A connection the store reopens (after a restore) needs them again.
    m_setupID = m_database.addConnectionSetup([](SQLiteConnection& connection) {
        for (const QString& statement : installStatements)
            connection.execute(statement);
    });
    m_observerID = m_database.addTransactionObserver([this](bool committed) { transactionEnded(committed); });
}

PayloadFileLedger::~PayloadFileLedger()
{
    m_database.removeTransactionObserver(m_observerID);
    m_database.removeConnectionSetup(m_setupID);
}

ExternalPayloadReference PayloadFileLedger::commit(const ExternalPayloadStagedWrite& staged)
{
    if (!m_database.isCurrentOnThisThread()) {
        QFile::remove(staged.temporaryURL);
        throw PlatformError(QStringLiteral("TovarineCore.PayloadFileLedger"), 1,
                            QStringLiteral("a payload file was committed outside a write or transaction"));
    }
    const ExternalPayloadReference reference = m_store->commit(staged);
    m_written.push_back(reference);
    return reference;
}

// A file that cannot be removed is one no row names; the sweep removes it later.
void PayloadFileLedger::revertTo(std::size_t mark)
{
    while (m_written.size() > mark) {
        try {
            m_store->remove(m_written.back());
        } catch (...) {
        }
        m_written.pop_back();
    }
}

void PayloadFileLedger::transactionEnded(bool committed)
{
    if (!committed) {
        revertTo(0);
        return;
    }
    m_written.clear();
    deleteReleasedFiles();
}

void PayloadFileLedger::deleteReleasedFiles()
{
    // Runs inline, outside any transaction, while the database is still held: no other
    // write can name a path again between the check and the deletion.
    m_database.write([this](SQLiteConnection& connection) {
        // Made distinct here: DISTINCT in SQL opens a scratch table on every commit, mostly to find nothing.
        QSet<QString> released;
        connection.forEachRow(QStringLiteral("SELECT relative_path FROM temp.released_payload_files"), {},
                              [&](const SQLiteStatement& statement) {
                                  released.insert(statement.column(0).toText());
                                  return true;
                              });
        if (released.isEmpty())
            return;
        connection.execute(QStringLiteral("DELETE FROM temp.released_payload_files"));
        const QSet<QString> referenced = referencedPaths(connection);
        for (const QString& path : released) {
            if (referenced.contains(path))
                continue;
            try {
                m_store->remove({path, 0});
            } catch (...) {
                // Left for the sweep.
            }
        }
    });
}

QSet<QString> PayloadFileLedger::referencedPaths(SQLiteConnection& connection)
{
    QSet<QString> paths;
    const QList<SQLiteRow> rows = connection.fetchAll(
        QStringLiteral("SELECT payload_relative_path AS path FROM clip_payloads\n"
                       "WHERE payload_relative_path IS NOT NULL\n"
                       "UNION\n"
                       "SELECT preview_relative_path FROM clip_payloads WHERE preview_relative_path IS NOT NULL\n"
                       "UNION\n"
                       "SELECT payload_relative_path FROM grouped_clip_items WHERE payload_relative_path IS NOT NULL"));
    for (const SQLiteRow& row : rows)
        paths.insert(row.text(QStringLiteral("path")));
    return paths;
}

} // namespace tovarine
