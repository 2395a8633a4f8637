/*
 * Builds a throwaway clip store, its payload files and a backup service for tests, either empty or
 * copied from another fixture. Construction relies on member order: the temporary folders come
 * first, then any copy into them, then the database opens and migrates, and the repositories and
 * preferences follow. The constructor body then points the preferences at this fixture's own
 * backup folder and makes the service. Tests add clips, steer failures through the shared plan,
 * and read back the counters, payload paths and archive names.
 */
#pragma once

#include "FailingFileOperations.h"

#include "backup/BackupArchiveFormat.h"
#include "backup/LocalBackupService.h"
#include "backup/StoreSnapshot.h"
#include "foundation/JsonCoding.h"
#include "services/PreferenceStores.h"
#include "storage/repositories/SQLiteClipRepository.h"
#include "storage/repositories/SQLitePayloadRepository.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"
#include "support/PayloadFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

namespace tovarine::test {

/// A live store with payload files beside it, a settings file whose backup folder is a
/// fresh temporary folder, and a backup service over both whose file calls follow `plan`.
struct BackupFixture {
    BackupFixture()
        : BackupFixture(nullptr)
    {
    }

    /// A copy of `origin`'s store, payload files, backups and preferences under the same
    /// payload key: cheaper than building the same state again.
    explicit BackupFixture(BackupFixture* origin)
        : encryptor(origin ? origin->encryptor : randomKeyEncryptor())
        , copied(origin && copyFrom(*origin))
        , database(std::make_unique<SQLiteDatabase>(folder.filePath(QStringLiteral("Tovarine.sqlite")), log.logger()))
        , migrated(
              (SQLiteMigrationRunner(*database, SQLiteMigrationRunner::initialMigrations(), log.logger()).migrate(),
               true))
    {
        // Needed after a copy, because the copied settings file still names the origin's backup
        // folder.
        setBackupPreferences([this](BackupPreferences& value) { value.backupDirectoryPath = backupFolder(); });
        makeService();
    }

    // Only a path inside the temporary folder; nothing is created here.
    QString backupFolder() const { return backups.filePath(QStringLiteral("Backups")); }

    LocalBackupService::Options options()
    {
        LocalBackupService::Options options;
        options.databasePath = database->path();
        options.preferenceStore = preferences;
        options.fileManager = fileOperations;
        // The wrapped copier gets its own plain file operations, so one file copy counts as a
        // single call in the plan, whatever calls it makes inside.
        options.fileCopier = std::make_shared<FailingCopier>(
            plan, std::make_shared<APFSCloneBackupFileCopier>(std::make_shared<PosixBackupFileOperations>(), true));
        // Read at each call, so a test can change `appVersion` without making a new service.
        options.appVersionProvider = [this] { return appVersion; };
        // The clock stands still, so backups made in one test share the same time, fraction of a
        // second included.
        options.nowProvider = [] { return Date::fromSecondsSince1970(1772719629.25); };
        options.pauseCapture = [this] { ++pauses; };
        options.resumeCapture = [this] { ++resumes; };
        options.reloadAfterRestore = [this] { ++reloads; };
        options.holdStore = LocalBackupService::holding(*database);
        options.closeStore = LocalBackupService::closing(*database, SQLiteMigrationRunner::initialMigrations());
        options.payloadEncryptor = encryptor;
        options.timeZone = QTimeZone::utc();
        return options;
    }

    // Replaces the service with one built from the current members. The new one is constructed
    // before the old one is destroyed.
    void makeService() { service = std::make_unique<LocalBackupService>(options()); }

    ClipID addClip(ClipKind kind = ClipKind::Text)
    {
        // The listed clip count spaces the times one second apart: the first clip gets 1718000000,
        // the next 1718000001. If a clip is removed in between, a number can repeat.
        const ClipMetadata clip = makeClip(1718000000 + double(clips.recent(100000, true).size()), kind);
        clips.insert(clip);
        return clip.id;
    }

    /// A clip whose content lives in an encrypted payload file.
    ClipID addImageClip(const QByteArray& bytes)
    {
        const ClipID id = addClip(ClipKind::Image);
        payloads.put({id, ClipKind::Image, bytes, std::nullopt, std::nullopt});
        return id;
    }

    qint64 count(const QString& table)
    {
        return database->read([&](SQLiteConnection& connection) { return connection.count(table); });
    }

    /// The payload files beside the store, staged ones left out.
    QStringList payloadFiles() const
    {
        QStringList paths;
        const QString root = folder.filePath(QStringLiteral("Payloads"));
        // Hidden files are skipped because the filter lacks QDir::Hidden, and the order is
        // whatever the iterator yields, so sort before comparing lists.
        for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            paths.append(QDir(root).relativeFilePath(it.next()));
        return paths;
    }

    // Loads, changes and saves the whole value, so preferences that `change` leaves alone keep
    // their setting.
    void setBackupPreferences(const std::function<void(BackupPreferences&)>& change)
    {
        BackupPreferences value = preferences->loadBackupPreferences();
        change(value);
        preferences->saveBackupPreferences(value);
    }

    /// The archive folder names in the backup folder.
    QStringList archiveNames() const
    {
        // Hidden entries are left out, a plain file with the suffix is listed too, and a missing
        // folder gives an empty list.
        return QDir(backupFolder()).entryList({QStringLiteral("*.tovarinebackup")}, QDir::Dirs | QDir::Files);
    }

    /// Writes an archive folder by hand: `manifest` as its manifest.json (none when
    /// empty) and, when `storeBytes` is given, store/Tovarine.sqlite.
    QString writeArchive(const QString& name, const QByteArray& manifest,
                         const std::optional<QByteArray>& storeBytes = QByteArray("db"))
    {
        const QString archive = backupFolder() + QLatin1Char('/') + name;
        QDir().mkpath(archive + QStringLiteral("/store"));
        if (!manifest.isEmpty())
            writeFile(archive + QStringLiteral("/manifest.json"), manifest);
        // No value leaves the store folder without a database file, while an empty byte array
        // writes an empty one.
        if (storeBytes)
            writeFile(archive + QStringLiteral("/store/Tovarine.sqlite"), *storeBytes);
        return archive;
    }

    /// A manifest with every member, changed by `change`.
    static QByteArray manifestJson(const std::function<void(QJsonObject&)>& change = {})
    {
        BackupManifest manifest;
        manifest.id = QUuid::createUuid();
        manifest.kind = BackupKind::Manual;
        manifest.createdAt = Date::fromSecondsSince1970(1772000000);
        manifest.appVersion = QStringLiteral("1.0");
        manifest.schemaVersion = 2;
        manifest.archiveFormatVersion = 1;
        QJsonObject object = manifest.toJson();
        // Runs on the JSON rather than the manifest, so a test can remove a member or give it the
        // wrong type.
        if (change)
            change(object);
        return QJsonDocument(object).toJson();
    }

    /// An archive named as the service names them, of `kind` at `createdAt`.
    QString writeDatedArchive(BackupKind kind, Date createdAt, const QUuid& id = QUuid::createUuid())
    {
        // The same id, kind and time go into both the folder name and the manifest, so the two
        // agree.
        return writeArchive(backupArchive::folderName(kind, createdAt, id), manifestJson([&](QJsonObject& object) {
                                object[QStringLiteral("id")] = json::encodeUuid(id);
                                object[QStringLiteral("kind")] = rawValue(kind);
                                object[QStringLiteral("createdAt")] = json::encodeDate(createdAt);
                            }));
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }

    // Declared before the database so that the folders are deleted only after it is destroyed.
    QTemporaryDir folder;
    QTemporaryDir backups;
    QTemporaryDir settings;
    RecordingLog log;
    std::shared_ptr<const PayloadEncrypting> encryptor;
    // Its initializer is what runs the copy, so it must stay after the folders and before
    // `database`, which opens the copied file.
    bool copied;
    std::unique_ptr<SQLiteDatabase> database;
    // Exists to run the migrations before the repositories below are constructed; the comma
    // expression makes it true.
    bool migrated;
    std::shared_ptr<EncryptedExternalPayloadStore> files =
        std::make_shared<EncryptedExternalPayloadStore>(ExternalPayloadPathStrategy(folder.path()), encryptor);
    SQLiteClipRepository clips{*database};
    SQLitePayloadRepository payloads{*database, encryptor, files, ExternalPayloadStoragePolicy{}};
    std::shared_ptr<SettingsBackupPreferenceStore> preferences = std::make_shared<SettingsBackupPreferenceStore>(
        UserDefaults(settings.filePath(QStringLiteral("Tovarine.conf"))), QString::fromLatin1(preferenceKeys::backup),
        backups.filePath(QStringLiteral("Backups")));
    // Shared by the file operations and the copier, so calls are numbered across both: with
    // `failAt` 3, two createDirectory calls followed by a file copy make the copy fail. A copied
    // fixture starts with its own fresh plan.
    std::shared_ptr<FailurePlan> plan = std::make_shared<FailurePlan>();
    std::shared_ptr<FailingFileOperations> fileOperations = std::make_shared<FailingFileOperations>(plan);
    QString appVersion = QStringLiteral("1.0");
    std::atomic<int> pauses = 0;
    std::atomic<int> resumes = 0;
    std::atomic<int> reloads = 0;
    // Declared last, so it is destroyed first, while the members its callbacks use still exist.
    std::unique_ptr<LocalBackupService> service;

private:
    static void copyTree(const QString& from, const QString& to)
    {
        // Only files are visited, so empty folders are not recreated; hidden files are included.
        for (QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QString source = it.next();
            const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
            QDir().mkpath(QFileInfo(target).path());
            QFile::copy(source, target);
        }
    }

    // Runs while later members are still unconstructed, so it may use only the folders, `log` and
    // `encryptor`.
    bool copyFrom(BackupFixture& origin)
    {
        // Copies through the open connection, since a plain copy of a live SQLite file can miss
        // changes still in its write-ahead log.
        origin.database->runHolding([&](SQLiteConnection& connection) {
            storeSnapshot::writeDatabaseCopy(connection, folder.filePath(QStringLiteral("Tovarine.sqlite")));
        });
        // Happens after the hold ends, so the origin must stay idle or its rows and payload files
        // may not match.
        copyTree(origin.folder.filePath(QStringLiteral("Payloads")), folder.filePath(QStringLiteral("Payloads")));
        copyTree(origin.backupFolder(), backupFolder());
        QFile::copy(origin.settings.filePath(QStringLiteral("Tovarine.conf")),
                    settings.filePath(QStringLiteral("Tovarine.conf")));
        return true;
    }
};

} // namespace tovarine::test
