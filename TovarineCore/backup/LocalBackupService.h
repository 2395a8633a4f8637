#pragma once

#include "backup/BackupFileCopier.h"
#include "backup/BackupFileOperations.h"
#include "backup/BackupServicing.h"
#include "services/PreferenceStores.h"

#include <QHash>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <mutex>

namespace tovarine {

class PayloadEncrypting;
class SQLiteConnection;
class SQLiteDatabase;
struct SQLiteMigration;

/// Archives of the live store: "<backup folder>/<name>.tovarinebackup/" with "manifest.json"
/// and "store/", a consistent copy of the database and of the payload files beside it.
class LocalBackupService final : public BackupServicing {
public:
    static constexpr qint64 currentArchiveFormatVersion = 1;
    static constexpr qint64 currentSchemaVersion = 2;

    using DestinationValidator =
        std::function<BackupDestinationValidationResult(const QString& folder, const BackupFileOperations& files)>;
    /// Runs a body with the store's connection while no read, write or checkpoint of the
    /// store can run.
    using StoreHolder = std::function<void(const std::function<void(SQLiteConnection&)>&)>;
    /// Closes the store, runs a body, then reopens the store over the files in place and
    /// migrates it; throws when it cannot be reopened, leaving it closed.
    using StoreCloser = std::function<void(const std::function<void()>&)>;

    struct Options {
        QString databasePath;
        std::shared_ptr<BackupPreferenceStoring> preferenceStore;
        /// Defaults to the local file system.
        std::shared_ptr<const BackupFileOperations> fileManager;
        /// Defaults to a clone-preferring copier over `fileManager`.
        std::shared_ptr<BackupFileCopying> fileCopier;
        /// Defaults to `probeDestination`.
        DestinationValidator destinationValidator;
        std::function<QString()> appVersionProvider;
        std::function<Date()> nowProvider = &Date::now;
        /// Called on the restoring thread; they must not wait for the main thread, which
        /// may be waiting for that thread.
        std::function<void()> pauseCapture = [] {};
        std::function<void()> resumeCapture = [] {};
        std::function<void()> reloadAfterRestore = [] {};
        StoreHolder holdStore;
        StoreCloser closeStore;
        /// The live payload key: a restore takes only a store whose payloads it opens.
        std::shared_ptr<const PayloadEncrypting> payloadEncryptor;
        /// Where calendar days, months and years begin when pruning.
        QTimeZone timeZone = QTimeZone::systemTimeZone();
    };

    /// Throws std::invalid_argument without a preference store, an app version provider,
    /// the two store operations or the payload key. Removes what an interrupted restore left
    /// beside the store.
    explicit LocalBackupService(Options options);

    /// The store operations over a live database, reopened with `migrations`.
    static StoreHolder holding(SQLiteDatabase& database);
    static StoreCloser closing(SQLiteDatabase& database, QList<SQLiteMigration> migrations);

    /// The default folder probe: creates the folder, then writes and removes
    /// ".tovarine-backup-access-check" in it. The folder is left created.
    static BackupDestinationValidationResult probeDestination(const QString& folder, const BackupFileOperations& files);

    BackupDestinationValidationResult validateBackupDestination() override;
    BackupListItem createBackup(BackupKind kind, Date at) override;
    QList<BackupListItem> listBackups() override;
    BackupValidationStatus validateBackup(const QUuid& id) override;
    QUrl revealURL(const QUuid& id) override;
    void deleteBackups(const QSet<QUuid>& ids) override;
    void restoreBackup(const QUuid& id) override;
    std::optional<BackupListItem> runAutomaticBackupIfNeeded(Date now) override;
    void pruneAutomaticBackups(Date now) override;

private:
    struct MeasuredSize {
        QList<BackupFileAttributes> signature;
        BackupDirectorySize size;
    };

    QString liveFolder() const;
    QString databaseFileName() const;
    void requireUsableDestination();
    BackupStorageStrategy copyStore(const QString& storeFolder);
    /// Copies the regular files under `from` into `to` (created as needed), hidden names left out.
    void copyTree(const QString& from, const QString& to, QList<BackupFileCopyOutcome>& outcomes);
    BackupManifest readManifest(const QString& archive) const;
    BackupValidationStatus validateManifest(const BackupManifest& manifest, const QString& archive) const;
    BackupListItem readListItem(const QString& archive, const QString& name);
    /// The archive's size, measured again only when the archive has changed since.
    BackupDirectorySize measuredSize(const QString& archive);
    BackupListItem findArchive(const QUuid& id);

    /// Writes the archive's folder, store and manifest; throws with the folder partly written.
    BackupListItem writeArchive(const QString& archive, const QUuid& id, BackupKind kind, Date at);
    /// Gives every archive whose manifest id another listed archive carries an identifier of its own.
    static void separateCopies(QList<BackupListItem>& items);

    /// The staging folder, the incoming database and the kept former one: full copies of
    /// the store that only a restore in progress may leave.
    void removeRestoreLeftovers() const noexcept;
    void stageAndReplaceStore(const QString& archiveStore, const QString& staging,
                              const std::optional<BackupListItem>& safety);
    void replaceLiveStore(const QString& stagedDatabase, const QString& archivePayloads, const QString& staging,
                          const std::optional<BackupListItem>& safety);
    /// Adds each file under `from` that `to` lacks, copied first to one name in `staging`.
    void addMissingFiles(const QString& from, const QString& to, const QString& staging);
    /// Makes a rename in the live folder durable, as far as the file system lets it.
    void syncLiveFolder() const noexcept;
    [[noreturn]] void recoverClosedStore(bool replaced, const std::optional<BackupListItem>& safety,
                                         std::exception_ptr failure);
    void removeIfPresent(const QString& path) const;
    /// Removes without reporting: what is left is harmless and swept later.
    void discard(const QString& path) const noexcept;

    Options m;
    std::mutex m_sizesMutex;
    QHash<QString, MeasuredSize> m_sizes;
};

} // namespace tovarine
