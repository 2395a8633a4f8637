/*
 * Compares the payload folder with the database and deletes what the rows no longer account for.
 * Inside one read body it first collects the paths that rows name, then walks the folder and hands
 * files outside that set to the store, and last clears old files from the staging folder. The
 * staging folder is left out of the walk because its files are not yet named by a row and are
 * judged by age instead.
 */
#include "storage/files/ExternalPayloadSweeper.h"

#include "foundation/PrivacySafeError.h"
#include "storage/files/PayloadFileLedger.h"
#include "storage/sqlite/SQLiteDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace tovarine {

namespace {

// Qt lists hidden files on request only, so a dot-named leftover would go unseen without Hidden.
const QDir::Filters ownFiles = QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks;

} // namespace

ExternalPayloadSweeper::ExternalPayloadSweeper(SQLiteDatabase& database,
                                               std::shared_ptr<const EncryptedExternalPayloadStore> store)
    : m_database(database)
    , m_store(std::move(store))
{
}

ExternalPayloadSweepResult ExternalPayloadSweeper::sweep(Date now)
{
    // Inside a write the read would run inline and see rows deleted that a rollback brings
    // back, and files committed for rows the transaction has not saved yet.
    if (m_database.isCurrentOnThisThread())
        throw PrivacySafeError::invalidState(QStringLiteral("external-payload-sweep-in-transaction"));
    return m_database.read([&](SQLiteConnection& connection) {
        ExternalPayloadSweepResult result;
        const QSet<QString> referenced = PayloadFileLedger::referencedPaths(connection);

        const QString root = m_store->pathStrategy().payloadRootURL();
        const QString stagingFolder = QDir::cleanPath(m_store->stagingDirectory());
        const QDir rootFolder(root);
        for (QDirIterator files(root, ownFiles, QDirIterator::Subdirectories); files.hasNext();) {
            const QString file = files.next();
            const QString folder = QDir::cleanPath(QFileInfo(file).absolutePath());
            // The slash keeps a sibling out of the match: with staging folder "/a/tmp", "/a/tmp/x"
            // is skipped but "/a/tmp2" is not.
            if (folder == stagingFolder || folder.startsWith(stagingFolder + QLatin1Char('/')))
                continue;
            const QString relativePath =
                m_store->pathStrategy().payloadDirectoryName() + QLatin1Char('/') + rootFolder.relativeFilePath(file);
            if (referenced.contains(relativePath))
                continue;
            try {
                // Counted after the call, so a removal that throws adds nothing.
                m_store->remove({relativePath, 0});
                ++result.removedFileCount;
            } catch (...) {
                // A path the store refuses is not ours to remove.
            }
        }

        // With `now` at 10000 s the limit is 6400 s: a file changed at 6399.9 goes, one changed at
        // exactly 6400 stays.
        const double staleBefore = now.secondsSince1970() - staleStagedFileAge;
        for (const QFileInfo& staged : QDir(stagingFolder).entryInfoList(ownFiles)) {
            if (staged.lastModified().toMSecsSinceEpoch() / 1000.0 < staleBefore &&
                QFile::remove(staged.absoluteFilePath()))
                ++result.removedStagedFileCount;
        }
        return result;
    });
}

} // namespace tovarine
