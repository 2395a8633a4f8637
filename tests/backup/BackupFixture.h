#pragma once

#include "FailingFileOperations.h"

#include "backup/BackupArchiveFormat.h"
#include "backup/LocalBackupService.h"
#include "foundation/JsonCoding.h"
#include "services/PreferenceStores.h"
#include "storage/repositories/SQLitePayloadRepository.h"
#include "support/PayloadFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

namespace tovarine::test {

/// A live store with payload files, a settings file whose backup folder is a fresh
/// temporary folder, and a backup service over both whose file calls follow `plan`.
struct BackupFixture : PayloadStoreFixture {
    BackupFixture()
    {
        BackupPreferences initial = BackupPreferences::defaults(backupFolder());
        preferences->saveBackupPreferences(initial);
        makeService();
    }

    QString backupFolder() const { return backups.filePath(QStringLiteral("Backups")); }

    LocalBackupService::Options options()
    {
        LocalBackupService::Options options;
        options.databasePath = database->path();
        options.preferenceStore = preferences;
        options.fileManager = fileOperations;
        options.fileCopier = std::make_shared<FailingCopier>(
            plan, std::make_shared<APFSCloneBackupFileCopier>(std::make_shared<PosixBackupFileOperations>(), true));
        options.appVersionProvider = [this] { return appVersion; };
        options.nowProvider = [] { return Date::fromSecondsSince1970(1772719629.25); };
        options.pauseCapture = [this] { ++pauses; };
        options.resumeCapture = [this] { ++resumes; };
        options.reloadAfterRestore = [this] { ++reloads; };
        options.holdStore = LocalBackupService::holding(*database);
        options.closeStore = LocalBackupService::closing(*database, SQLiteMigrationRunner::initialMigrations());
        options.timeZone = QTimeZone::utc();
        return options;
    }

    void makeService() { service = std::make_unique<LocalBackupService>(options()); }

    /// A clip whose content lives in an encrypted payload file.
    ClipID addImageClip(const QByteArray& bytes)
    {
        const ClipID id = addClip(ClipKind::Image);
        payloads.put({id, ClipKind::Image, bytes, std::nullopt, std::nullopt});
        return id;
    }

    void setBackupPreferences(const std::function<void(BackupPreferences&)>& change)
    {
        BackupPreferences value = preferences->loadBackupPreferences();
        change(value);
        preferences->saveBackupPreferences(value);
    }

    /// The archive folder names in the backup folder.
    QStringList archiveNames() const
    {
        return QDir(backupFolder()).entryList({QStringLiteral("*.tovarinebackup")}, QDir::Dirs | QDir::Files);
    }

    /// Writes an archive folder by hand: `manifest` as its manifest.json (none when
    /// empty) and, when `storeBytes` is given, store/Tovarine.sqlite.
    QString writeArchive(const QString& name, const QByteArray& manifest,
                         const std::optional<QByteArray>& storeBytes = QByteArray("db"))
    {
        const QString archive = backupFolder() + QLatin1Char('/') + name;
        QDir().mkpath(archive + QStringLiteral("/store"));
        const auto write = [](const QString& path, const QByteArray& bytes) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(bytes);
        };
        if (!manifest.isEmpty())
            write(archive + QStringLiteral("/manifest.json"), manifest);
        if (storeBytes)
            write(archive + QStringLiteral("/store/Tovarine.sqlite"), *storeBytes);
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
        if (change)
            change(object);
        return QJsonDocument(object).toJson();
    }

    /// An archive named as the service names them, of `kind` at `createdAt`.
    QString writeDatedArchive(BackupKind kind, Date createdAt, const QUuid& id = QUuid::createUuid())
    {
        return writeArchive(backupArchive::folderName(kind, createdAt, id), manifestJson([&](QJsonObject& object) {
                                object[QStringLiteral("id")] = json::encodeUuid(id);
                                object[QStringLiteral("kind")] = rawValue(kind);
                                object[QStringLiteral("createdAt")] = json::encodeDate(createdAt);
                            }));
    }

    QTemporaryDir backups;
    QTemporaryDir settings;
    std::shared_ptr<UserDefaultsBackupPreferenceStore> preferences =
        std::make_shared<UserDefaultsBackupPreferenceStore>(
            UserDefaults(settings.filePath(QStringLiteral("Tovarine.conf"))),
            QString::fromLatin1(preferenceKeys::backup), backups.filePath(QStringLiteral("Backups")));
    std::shared_ptr<FailurePlan> plan = std::make_shared<FailurePlan>();
    std::shared_ptr<FailingFileOperations> fileOperations = std::make_shared<FailingFileOperations>(plan);
    SQLitePayloadRepository payloads{*database, encryptor, files, ExternalPayloadStoragePolicy{}};
    QString appVersion = QStringLiteral("1.0");
    std::atomic<int> pauses = 0;
    std::atomic<int> resumes = 0;
    std::atomic<int> reloads = 0;
    std::unique_ptr<LocalBackupService> service;
};

} // namespace tovarine::test
