#include "backup/LocalBackupService.h"

#include "backup/BackupArchiveFormat.h"
#include "backup/StoreSnapshot.h"
#include "foundation/PrivacySafeError.h"
#include "storage/files/ExternalPayloadFiles.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"

#include <QFileInfo>

// Restoring never leaves the live database path without a complete database: the
// archive's copy is checked in staging, payload files are only ever added, and the new
// database file takes the live name by one rename while the former one keeps a second
// name until the store has reopened on the new one.
namespace tovarine {

namespace {

const QString payloadFolderName = QLatin1String(ExternalPayloadPathStrategy::defaultPayloadDirectoryName);
const QString stagingParentName = QStringLiteral(".restore");
// One short name for every payload file on its way in: a name built from the file's own
// could pass the file system's limit.
const QString stagedPayloadName = QStringLiteral(".incoming-payload");

QString child(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

/// A hidden name beside the live database file.
QString besideDatabase(const QString& databasePath, const char* role)
{
    const QFileInfo info(databasePath);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') + QLatin1String(role);
}

PrivacySafeError storeClosed()
{
    return PrivacySafeError::persistenceFailed(QStringLiteral("database-closed"));
}

QSet<QString> knownMigrationIDs()
{
    QSet<QString> ids;
    for (const SQLiteMigration& migration : SQLiteMigrationRunner::initialMigrations())
        ids.insert(migration.id);
    return ids;
}

} // namespace

void LocalBackupService::removeRestoreLeftovers() const noexcept
{
    if (m.databasePath == QLatin1String(":memory:"))
        return;
    discard(child(liveFolder(), stagingParentName));
    discard(besideDatabase(m.databasePath, "restore-incoming"));
    discard(besideDatabase(m.databasePath, "restore-kept"));
}

void LocalBackupService::restoreBackup(const QUuid& id)
{
    // What an interrupted restore left holds plain titles and search text, and would be in the way.
    removeRestoreLeftovers();
    const BackupListItem item = findArchive(id);
    const QString archive = item.url.toLocalFile();
    if (validateManifest(readManifest(archive), archive) != BackupValidationStatus::Valid)
        throw PrivacySafeError::invalidState(QStringLiteral("restore-invalid-backup"));

    m.pauseCapture();
    std::optional<BackupListItem> safety;
    try {
        safety = createBackup(BackupKind::PreRestoreSafety, m.nowProvider());
    } catch (const PrivacySafeError& error) {
        // A store that an earlier restore left closed has no open state to keep; restoring
        // another archive is how the user gets it back.
        if (!(error == storeClosed())) {
            m.resumeCapture();
            throw;
        }
    } catch (...) {
        m.resumeCapture();
        throw;
    }

    // Beside the live store: the same file system, so clones and renames work, and
    // nothing of the store lands in a shared or memory-backed folder.
    const QString stagingParent = child(liveFolder(), stagingParentName);
    const QString staging = child(stagingParent, QStringLiteral("TovarineRestore-") +
                                                     QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    try {
        m.fileManager->createDirectory(staging);
    } catch (...) {
        m.resumeCapture();
        throw;
    }

    std::exception_ptr failure;
    try {
        stageAndReplaceStore(child(archive, QLatin1String(backupArchive::storeFolderName)), staging, safety);
        m.reloadAfterRestore();
    } catch (...) {
        failure = std::current_exception();
    }
    discard(staging);
    try {
        // Only an empty folder is removed.
        m.fileManager->removeItem(stagingParent);
    } catch (...) {
    }
    m.resumeCapture();
    if (failure)
        std::rethrow_exception(failure);
}

void LocalBackupService::stageAndReplaceStore(const QString& archiveStore, const QString& staging,
                                              const std::optional<BackupListItem>& safety)
{
    const QString name = databaseFileName();
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString source = child(archiveStore, name + QLatin1String(suffix));
        if (m.fileManager->attributes(source).kind == BackupFileKind::File)
            m.fileCopier->copyBackupFile(source, child(staging, name + QLatin1String(suffix)));
    }
    const QString staged = child(staging, name);
    // A store of another installation, another program or a later build would restore as
    // clips that cannot be read, an empty history, or a schema this build cannot run.
    if (m.fileManager->attributes(staged).kind != BackupFileKind::File || !storeSnapshot::isSoundDatabase(staged) ||
        !storeSnapshot::belongsToThisStore(staged, archiveStore, m.payloadEncryptor, knownMigrationIDs()))
        throw PrivacySafeError::persistenceFailed(QStringLiteral("restore-stage-store"));
    replaceLiveStore(staged, child(archiveStore, payloadFolderName), staging, safety);
}

void LocalBackupService::replaceLiveStore(const QString& stagedDatabase, const QString& archivePayloads,
                                          const QString& staging, const std::optional<BackupListItem>& safety)
{
    const QString live = m.databasePath;
    const QString incoming = besideDatabase(live, "restore-incoming");
    const QString kept = besideDatabase(live, "restore-kept");
    bool closed = false;
    bool replaced = false;
    std::exception_ptr replaceFailure;
    try {
        m.closeStore([&] {
            closed = true;
            try {
                // A file already at a payload path belongs to the same clip, so only missing ones are added.
                addMissingFiles(archivePayloads, child(liveFolder(), payloadFolderName), staging);
                // The live log was folded into the main file on closing; a log left beside
                // the new file would be replayed into it.
                removeIfPresent(live + QStringLiteral("-wal"));
                removeIfPresent(live + QStringLiteral("-shm"));
                m.fileCopier->copyBackupFile(stagedDatabase, incoming);
                m.fileManager->sync(incoming);
                removeIfPresent(kept);
                m.fileManager->link(live, kept);
                m.fileManager->rename(incoming, live);
                replaced = true;
                syncLiveFolder();
            } catch (...) {
                replaceFailure = std::current_exception();
                discard(incoming);
                discard(kept);
            }
        });
    } catch (...) {
        if (!closed)
            throw;
        recoverClosedStore(replaced, safety, std::current_exception());
    }
    if (replaceFailure)
        std::rethrow_exception(replaceFailure);
    discard(kept);
}

void LocalBackupService::syncLiveFolder() const noexcept
{
    try {
        m.fileManager->sync(liveFolder());
    } catch (...) {
        // The rename is done and the process works on the new file; should it not outlast a
        // power cut, the former complete store is what comes back.
    }
}

void LocalBackupService::addMissingFiles(const QString& from, const QString& to, const QString& staging)
{
    if (m.fileManager->attributes(from).kind != BackupFileKind::Directory)
        return;
    bool folderMade = false;
    for (const QString& name : m.fileManager->entries(from)) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString source = child(from, name);
        const QString target = child(to, name);
        const BackupFileKind kind = m.fileManager->requireAttributes(source).kind;
        if (kind == BackupFileKind::Directory) {
            addMissingFiles(source, target, staging);
        } else if (kind == BackupFileKind::File && m.fileManager->attributes(target).kind == BackupFileKind::Missing) {
            if (!folderMade) {
                m.fileManager->createDirectory(to);
                folderMade = true;
            }
            // Under its own name only once complete, so a file at a payload path is always whole.
            const QString partial = child(staging, stagedPayloadName);
            try {
                m.fileCopier->copyBackupFile(source, partial);
                m.fileManager->rename(partial, target);
            } catch (...) {
                discard(partial);
                throw;
            }
        }
    }
}

void LocalBackupService::recoverClosedStore(bool replaced, const std::optional<BackupListItem>& safety,
                                            std::exception_ptr failure)
{
    const QString live = m.databasePath;
    const QString incoming = besideDatabase(live, "restore-incoming");
    const QString kept = besideDatabase(live, "restore-kept");
    const auto withoutLog = [&] {
        removeIfPresent(live + QStringLiteral("-wal"));
        removeIfPresent(live + QStringLiteral("-shm"));
    };
    const auto putBack = [&] {
        try {
            withoutLog();
            m.fileManager->rename(kept, live);
            return true;
        } catch (...) {
            return false;
        }
    };
    bool triedSafety = false;
    const auto restoreSafety = [&] {
        if (!safety)
            return;
        triedSafety = true;
        try {
            withoutLog();
            const QString store = child(safety->url.toLocalFile(), QLatin1String(backupArchive::storeFolderName));
            m.fileCopier->copyBackupFile(child(store, databaseFileName()), incoming);
            m.fileManager->sync(incoming);
            m.fileManager->rename(incoming, live);
            syncLiveFolder();
        } catch (...) {
            discard(incoming);
        }
    };
    const auto reopenedAfter = [&](const std::function<void()>& body) {
        try {
            m.closeStore(body);
            return true;
        } catch (...) {
            return false;
        }
    };

    bool reopened = replaced && reopenedAfter([&] {
                        if (!putBack())
                            restoreSafety();
                    });
    if (!reopened && safety && !triedSafety)
        reopened = reopenedAfter(restoreSafety);
    if (!reopened)
        throw PrivacySafeError::persistenceFailed(QStringLiteral("restore-store-closed"));
    discard(kept);
    std::rethrow_exception(failure);
}

} // namespace tovarine
