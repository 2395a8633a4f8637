#pragma once

#include "foundation/Date.h"
#include "model/BackupArchive.h"
#include "model/BackupPreferences.h"

#include <QList>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace tovarine {

/// Backup archives of the store in the folder the backup preferences name. Every
/// operation runs on the calling thread and never logs; failures are thrown as
/// `PrivacySafeError` codes, or as the file system's or the JSON decoder's own error.
class BackupServicing {
public:
    virtual ~BackupServicing() = default;

    /// Probes the backup folder, creating it when missing. Never throws.
    virtual BackupDestinationValidationResult validateBackupDestination() = 0;
    /// Writes a new archive of the live store. Throws invalidState "backup-in-memory-store",
    /// persistenceFailed "backup-destination-<status>" when the folder probe fails, or the
    /// copy's and the file system's errors; a failed creation removes the archive folder it
    /// made, unless only the automatic backup's preference save or pruning failed after it.
    virtual BackupListItem createBackup(BackupKind kind, Date at) = 0;
    /// Every archive in the backup folder, newest first; unreadable ones come last as
    /// placeholders. A folder carrying the manifest id of another listed one (a copy) is
    /// listed under an identifier of its own. Throws when the folder exists but cannot be listed.
    virtual QList<BackupListItem> listBackups() = 0;
    /// Throws invalidState "backup-not-found", or the manifest's read or decoding error.
    virtual BackupValidationStatus validateBackup(const QUuid& id) = 0;
    /// The archive's folder. Throws "backup-not-found" or "backup-missing-file".
    virtual QUrl revealURL(const QUuid& id) = 0;
    /// Removes the listed archives with these identifiers; an empty set touches nothing.
    /// Throws "backup-not-found" when none of the identifiers is listed, or the first
    /// removal error, the folders removed before it staying removed.
    virtual void deleteBackups(const QSet<QUuid>& ids) = 0;
    /// Replaces the live store with the archive's, after a safety backup, with capture
    /// paused. Throws persistenceFailed "restore-stage-store", with nothing live touched,
    /// for an archive whose database is damaged, is not a store, records a migration this
    /// build does not know, or holds payloads the live key cannot open. A failure leaves the
    /// former store in place and open, or, when nothing could be reopened, throws
    /// persistenceFailed "restore-store-closed".
    virtual void restoreBackup(const QUuid& id) = 0;
    /// An automatic backup when they are on and one is due, else none.
    virtual std::optional<BackupListItem> runAutomaticBackupIfNeeded(Date now) = 0;
    /// Removes the automatic archives the retention policy does not keep. Throws only
    /// when the folder cannot be listed; a folder that cannot be removed stays.
    virtual void pruneAutomaticBackups(Date now) = 0;
};

} // namespace tovarine
