/*
 * Runs a local backup service against real temporary folders and checks what it creates, lists,
 * validates and deletes there. The fixture supplies the service, its preferences and a plan, which
 * records file operations by name and makes chosen ones fail. A test sets the plan or writes
 * archives by hand, calls the service, then compares the error, the listing or the folder itself.
 * Recorded calls pile up until the plan is reset, so checks on them depend on the order of the
 * steps. Each test builds its own fixture or folder, so none relies on what another left behind.
 */
#include "BackupFixture.h"

#include "support/ErrorTesting.h"

#include <QJsonObject>
#include <QTest>

#include <thread>

using namespace tovarine;
using namespace tovarine::test;

namespace {

using Change = std::function<void(QJsonObject&)>;

/// The local file system, where the probe file vanishes, as another probe would take
/// it, right after its existence was tested.
class ProbeTakenMeanwhile final : public BackupFileOperations {
public:
    // The answer is taken before the file is removed, so the caller is told that the probe exists
    // and then finds nothing to remove. In the opposite order the caller would see no file and the
    // race would not arise.
    BackupFileAttributes attributes(const QString& path) const override
    {
        const BackupFileAttributes found = m_real.attributes(path);
        // Matches the probe by the end of its path, whatever folder is tested; the attributes of
        // other paths are looked up without side effects.
        if (path.endsWith(QLatin1String("/.tovarine-backup-access-check")))
            QFile::remove(path);
        return found;
    }
    // Forwards without removing anything, so that the file vanishes at one kind of lookup only.
    BackupFileAttributes requireAttributes(const QString& path) const override
    {
        return m_real.requireAttributes(path);
    }
    bool isReadableDirectory(const QString& path) const override { return m_real.isReadableDirectory(path); }
    void createDirectory(const QString& path) const override { m_real.createDirectory(path); }
    QStringList entries(const QString& folder) const override { return m_real.entries(folder); }
    void removeItem(const QString& path) const override { m_real.removeItem(path); }
    void removeTree(const QString& path) const override { m_real.removeTree(path); }
    void rename(const QString& from, const QString& to) const override { m_real.rename(from, to); }
    void link(const QString& from, const QString& to) const override { m_real.link(from, to); }
    void copyFile(const QString& from, const QString& to) const override { m_real.copyFile(from, to); }
    QByteArray readFile(const QString& path, qint64 limit) const override { return m_real.readFile(path, limit); }
    void writeFileAtomically(const QString& path, const QByteArray& bytes, Durability durability) const override
    {
        m_real.writeFileAtomically(path, bytes, durability);
    }
    void sync(const QString& path) const override { m_real.sync(path); }

private:
    PosixBackupFileOperations m_real;
};

// Keeps the order of the items, so comparing two results checks the order of the listings as well
// as their members.
QStringList idsOf(const QList<BackupListItem>& items)
{
    QStringList ids;
    for (const BackupListItem& item : items)
        ids.append(item.id.toString());
    return ids;
}

} // namespace

// Qt Test runs each private slot as a test, and one with a _data partner once for every row that
// partner adds. QFETCH reads a row by column name, so the names and types must agree between the
// two.
class TestLocalBackupService final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The setup column is a keyword that the test turns into a prepared folder or a planned
    // failure; the status column is what validation must then report.
    void theFolderProbe_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<BackupDestinationValidationStatus>("status");
        QTest::newRow("absent folder") << "absent" << BackupDestinationValidationStatus::Success;
        QTest::newRow("a regular file") << "file" << BackupDestinationValidationStatus::Unavailable;
        QTest::newRow("write refused") << "refuse write" << BackupDestinationValidationStatus::NotWritable;
        // Here the probe can be written but not deleted again, which has a status of its own,
        // apart from a folder that refuses writing.
        QTest::newRow("removal refused") << "refuse removal" << BackupDestinationValidationStatus::CleanupFailed;
    }

    // Validates a destination in one prepared state, then checks that createBackup refuses the
    // same destination with an error named after the same status.
    void theFolderProbe()
    {
        QFETCH(QString, setup);
        QFETCH(BackupDestinationValidationStatus, status);
        BackupFixture fixture;
        // Two levels below the backup folder, so that the successful case also shows that missing
        // parent folders are made.
        const QString folder = fixture.backupFolder() + QStringLiteral("/nested/Backups");
        fixture.setBackupPreferences([&](BackupPreferences& p) { p.backupDirectoryPath = folder; });
        // The parent is made first because opening a file for writing does not create folders. The
        // file then occupies the very path where the backup folder should be.
        if (setup == QLatin1String("file")) {
            QDir().mkpath(QFileInfo(folder).path());
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The plan knows a write without a sync by a name of its own, so this refuses the probe's
        // write and leaves synced writes alone.
        if (setup == QLatin1String("refuse write"))
            fixture.plan->failing.insert(QStringLiteral("writeFileAtomically unsynced"));
        if (setup == QLatin1String("refuse removal"))
            fixture.plan->failing.insert(QStringLiteral("removeItem"));

        const BackupDestinationValidationResult result = fixture.service->validateBackupDestination();
        QCOMPARE(result.status, status);
        // The reported location is the same in each row, whether validation succeeds or fails.
        QCOMPARE(result.storageLocation, QStringLiteral("default-app-container"));
        if (setup == QLatin1String("absent")) {
            QVERIFY(QFileInfo(folder).isDir());
            // QDir::Hidden is needed because the probe's name starts with a dot; without it a
            // probe left behind would go unnoticed.
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
            // The probe, removed at once, never waits for the disk; an archive's manifest does.
            QVERIFY(fixture.plan->calls().contains(QStringLiteral("writeFileAtomically unsynced")));
            // Must be checked before createBackup adds its synced write to the same record. The
            // list compares whole strings, so the "unsynced" entry does not count as a match.
            QVERIFY(!fixture.plan->calls().contains(QStringLiteral("writeFileAtomically")));
            fixture.service->createBackup(BackupKind::Manual, Date::now());
            QVERIFY(fixture.plan->calls().contains(QStringLiteral("writeFileAtomically")));
        }
        // The planned failure or the blocking file is still in place, so createBackup meets the
        // same obstacle. Its error ends in the raw value of the status: Unavailable, for instance,
        // gives "backup-destination-unavailable".
        if (status != BackupDestinationValidationStatus::Success)
            QCOMPARE(failureOf([&] { fixture.service->createBackup(BackupKind::Manual, Date::now()); }),
                     PrivacySafeError::persistenceFailed(QStringLiteral("backup-destination-") + rawValue(status))
                         .description());
    }

    // First forces the race once through ProbeTakenMeanwhile, so that it happens for certain, then
    // lets two threads run into it on the real file system.
    void aProbeFileAlreadyGoneIsNothingToRemove()
    {
        QTemporaryDir folder;
        QCOMPARE(LocalBackupService::probeDestination(folder.path(), ProbeTakenMeanwhile()).status,
                 BackupDestinationValidationStatus::Success);

        // Two probes of one folder at once: each may find the other's file gone.
        std::atomic<int> failures = 0;
        // Runs in both threads, 300 probes each, 600 in all on one folder. Failures are only
        // counted here and are judged by the test's own thread at the end.
        const auto probe = [&] {
            const PosixBackupFileOperations files;
            for (int i = 0; i < 300; ++i) {
                if (!LocalBackupService::probeDestination(folder.path(), files).isSuccess())
                    ++failures;
            }
        };
        std::thread other(probe);
        probe();
        // Waits for the second thread before the count is read, and before the folder and the
        // counter it uses go out of scope.
        other.join();
        QCOMPARE(failures.load(), 0);
    }

    // The three rows break the backup with no file, one file and two files already copied.
    void aFailedBackupRemovesTheFolderItMade_data()
    {
        QTest::addColumn<int>("failingCopy");
        QTest::newRow("first copy") << 1;
        QTest::newRow("second copy") << 2;
        QTest::newRow("last copy") << 3;
    }

    // Makes one good backup, then lets a second one fail at a chosen copy. The folder, the listing
    // and the preferences must look as they did after the first.
    void aFailedBackupRemovesTheFolderItMade()
    {
        QFETCH(int, failingCopy);
        BackupFixture fixture;
        // Three clips give three payload files to copy, as the count of copyFile calls below
        // confirms, so each row's number names a copy that really takes place.
        for (char fill : {'a', 'b', 'c'})
            fixture.addImageClip(QByteArray(3000, fill));
        LocalBackupService::Options options = fixture.options();
        // Copies through the file manager, so its refusal is the copy's failure.
        options.fileCopier = std::make_shared<APFSCloneBackupFileCopier>(fixture.fileOperations, false);
        LocalBackupService service(options);
        const BackupListItem former = service.createBackup(BackupKind::Manual, Date::now());
        QCOMPARE(fixture.plan->calls().count(QStringLiteral("copyFile")), 3);
        const QStringList before = fixture.archiveNames();

        // The good backup has already used up copies 1 to 3. Counting has to start anew, or the
        // chosen number would not come round again in the second backup.
        fixture.plan->reset();
        fixture.plan->failOperation = QStringLiteral("copyFile");
        fixture.plan->failOperationAt = failingCopy;
        QCOMPARE(failureOf([&] { service.createBackup(BackupKind::Automatic, Date::now()); }),
                 persistenceFailed("backup-file-copy"));
        QCOMPARE(fixture.archiveNames(), before);
        QCOMPARE(idsOf(service.listBackups()), QStringList{former.id.toString()});
        // The failed backup was an automatic one, whose time is recorded when it succeeds; a
        // failure must leave no time behind.
        QCOMPARE(fixture.preferences->loadBackupPreferences().lastAutomaticBackupAt, std::nullopt);
    }

    // A copied folder carries the same manifest, and so the same identifier, as its original. The
    // listing has to tell the two apart, or deleting one could remove the other.
    void aCopiedArchiveIsListedApartAndDeletedApart()
    {
        BackupFixture fixture;
        const BackupListItem made = fixture.service->createBackup(BackupKind::Manual, Date::now());
        const QString original = made.url.toLocalFile();
        const QString copy = fixture.backupFolder() + QStringLiteral("/Copy of backup.tovarinebackup");
        for (QDirIterator it(original, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString source = it.next();
            const QString target = copy + QLatin1Char('/') + QDir(original).relativeFilePath(source);
            // QFile::copy does not create folders, so each target's folder is made first, the
            // archive folder itself included.
            QDir().mkpath(QFileInfo(target).path());
            QVERIFY(QFile::copy(source, target));
        }

        const QList<BackupListItem> listed = fixture.service->listBackups();
        QCOMPARE(listed.size(), 2);
        // Looks items up by folder instead of position, so the test claims nothing about the order
        // of two archives with one manifest.
        const auto at = [&](const QString& folder) {
            return *std::find_if(listed.begin(), listed.end(),
                                 [&](const BackupListItem& item) { return item.url.toLocalFile() == folder; });
        };
        QCOMPARE(at(original).id, made.id);
        // The original keeps the identifier from the manifest, and the copy gets a different one
        // while still counting as valid.
        QVERIFY(at(copy).id != made.id);
        QCOMPARE(at(copy).validationStatus, BackupValidationStatus::Valid);
        // The copy keeps its identifier from one listing to the next.
        QCOMPARE(idsOf(fixture.service->listBackups()), idsOf(listed));

        // Both manifests contain this identifier, yet only the folder listed under it may go.
        fixture.service->deleteBackups({made.id});
        QVERIFY(!QFile::exists(original));
        QVERIFY(QFileInfo(copy).isDir());
        QCOMPARE(fixture.service->listBackups().size(), 1);
    }

    // An empty file stands where the backup folder should be. Creating a backup must neither
    // replace nor fill it, and listing must fail instead of returning an empty list.
    void aFolderThatIsAFileMakesNothingAndCannotBeListed()
    {
        BackupFixture fixture;
        QFile file(fixture.backupFolder());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(failureOf([&] { fixture.service->createBackup(BackupKind::Manual, Date::now()); }),
                 persistenceFailed("backup-destination-unavailable"));
        QCOMPARE(QFileInfo(fixture.backupFolder()).size(), 0);
        // Listing does not go by the destination status, so its failure is of another kind than
        // createBackup's; only the start of the text is compared.
        QVERIFY(failureOf([&] { fixture.service->listBackups(); }).startsWith(QLatin1String("other error")));
        QCOMPARE(failureOf([&] { fixture.service->createBackup(BackupKind::Manual, Date::now()); }),
                 persistenceFailed("backup-destination-unavailable"));
    }

    // Puts four hand-made entries beside one real backup. The two whose names do not end in
    // ".tovarinebackup" are ignored, even the one with a good manifest; the other two are listed
    // as placeholders, since neither has a usable manifest.
    void onlyArchivesAreListedAndPlaceholdersStayPut()
    {
        BackupFixture fixture;
        const QUuid named = QUuid::createUuid();
        const BackupListItem made = fixture.service->createBackup(BackupKind::Manual, Date::now());
        fixture.writeArchive(QStringLiteral("notes.txt"), {});
        fixture.writeArchive(QStringLiteral("copy.tovarinebackup.zip"), BackupFixture::manifestJson());
        fixture.writeArchive(backupArchive::folderName(BackupKind::Automatic, Date::now(), named), {});
        // A manifest that cannot be parsed is reported as MissingManifest, just like one that is
        // not there.
        fixture.writeArchive(QStringLiteral("broken.tovarinebackup"), "{ not json");

        const QList<BackupListItem> first = fixture.service->listBackups();
        QCOMPARE(first.size(), 3);
        QCOMPARE(first[0].id, made.id);
        // The values are fixed defaults: one of these folders is named as an automatic backup, yet
        // its placeholder says Manual, so the kind is not read from the name.
        for (const BackupListItem& placeholder : first.mid(1)) {
            QCOMPARE(placeholder.validationStatus, BackupValidationStatus::MissingManifest);
            QCOMPARE(placeholder.appVersion, QStringLiteral("Unknown"));
            QCOMPARE(placeholder.kind, BackupKind::Manual);
            QCOMPARE(placeholder.storageStrategy, BackupStorageStrategy::Unknown);
        }
        // Stable: the UUID in the folder name, else one derived from the name.
        const QSet<QUuid> placeholderIDs{first[1].id, first[2].id};
        QVERIFY(placeholderIDs.contains(named));
        const QList<BackupListItem> second = fixture.service->listBackups();
        QCOMPARE((QSet<QUuid>{second[1].id, second[2].id}), placeholderIDs);

        // The identifier derived from the name is not known in advance, so it is found as the one
        // that is not the UUID planted above.
        const QUuid broken = first[1].id == named ? first[2].id : first[1].id;
        // A derived identifier must lead back to its folder, since revealing and deleting both
        // start from it.
        QCOMPARE(fixture.service->revealURL(broken).fileName(), QStringLiteral("broken.tovarinebackup"));
        fixture.service->deleteBackups({broken, named});
        QCOMPARE(fixture.service->listBackups().size(), 1);
    }

    // Each row changes one good manifest or its store and names the status expected. The store
    // column tells the test whether to write a plain file or put a link in its place.
    void manifestsAreCheckedAgainstTheRunningVersionAndTheArchive_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("runningVersion");
        QTest::addColumn<QString>("store");
        QTest::addColumn<BackupValidationStatus>("status");
        const auto set = [](const char* key, QJsonValue value) -> Change {
            return [=](QJsonObject& object) { object[QLatin1String(key)] = value; };
        };
        const auto version = [&](const char* text) { return set("appVersion", QLatin1String(text)); };
        using S = BackupValidationStatus;
        // Versions compare number by number: 10 is greater than 9, so 1.10 is newer than the
        // running 1.9 and refused. Compared as text, "1.10" would sort before "1.9" and pass.
        QTest::newRow("1.10 after 1.9") << version("1.10") << "1.9"
                                        << "file" << S::IncompatibleAppVersion;
        QTest::newRow("2.0 is 2") << version("2.0") << "2"
                                  << "file" << S::Valid;
        // The part "3-beta" is not a number and does not count, which leaves 1, older than 1.2.
        // Read as 1.3 it would be newer and refused.
        QTest::newRow("1.3-beta is 1") << version("1.3-beta") << "1.2"
                                       << "file" << S::Valid;
        QTest::newRow("schema 1") << set("schemaVersion", 1) << "1.0"
                                  << "file" << S::Valid;
        QTest::newRow("schema 3") << set("schemaVersion", 3) << "1.0"
                                  << "file" << S::IncompatibleSchemaVersion;
        // Both the format and the schema are too new here, and the format is the one reported, so
        // it is judged first.
        QTest::newRow("format 2") << Change([](QJsonObject& object) {
            object[QStringLiteral("archiveFormatVersion")] = 2;
            object[QStringLiteral("schemaVersion")] = 3;
        }) << "1.0"
                                  << "file" << S::UnsupportedArchiveFormat;
        // The name is joined to a path inside the archive, so separators, dot names and an empty
        // name are refused. A manifest without the name, in the next row, is still valid.
        for (const char* name : {"../x", "a/b", "", "..", "."})
            QTest::addRow("store file named '%s'", name) << set("storeFilename", QLatin1String(name)) << "1.0"
                                                         << "file" << S::Unreadable;
        QTest::newRow("store file name absent")
            << Change([](QJsonObject& object) { object.remove(QStringLiteral("storeFilename")); }) << "1.0"
            << "file" << S::Valid;
        // The links point at things that exist, so a check that follows links would find a store.
        // An archive must hold its store itself.
        QTest::newRow("store file a link") << Change() << "1.0"
                                           << "linked file" << S::MissingStore;
        QTest::newRow("store folder a link") << Change() << "1.0"
                                             << "linked folder" << S::MissingStore;
    }

    // Writes one archive by hand and expects the same verdict from the listing and from a check by
    // identifier.
    void manifestsAreCheckedAgainstTheRunningVersionAndTheArchive()
    {
        QFETCH(Change, change);
        QFETCH(QString, runningVersion);
        QFETCH(QString, store);
        QFETCH(BackupValidationStatus, status);
        BackupFixture fixture;
        fixture.appVersion = runningVersion;
        const QUuid id = QUuid::createUuid();
        const QString archive = fixture.writeArchive(
            QStringLiteral("a.tovarinebackup"), BackupFixture::manifestJson([&](QJsonObject& object) {
                object[QStringLiteral("id")] = json::encodeUuid(id);
                // The rows about links pass an empty function, which must not be called.
                if (change)
                    change(object);
            }),
            store == QLatin1String("file") ? std::optional(QByteArray("db")) : std::nullopt);
        // The archive was written without a store file in this case, so the name is free for the
        // link.
        if (store == QLatin1String("linked file"))
            QVERIFY(QFile::link(fixture.database->path(), archive + QStringLiteral("/store/Tovarine.sqlite")));
        if (store == QLatin1String("linked folder")) {
            QVERIFY(QDir(archive + QStringLiteral("/store")).removeRecursively());
            QVERIFY(QFile::link(fixture.folder.path(), archive + QStringLiteral("/store")));
        }

        // value(0) gives a default item when the list is empty, so a missing archive fails the
        // comparison instead of reading past the end.
        QCOMPARE(fixture.service->listBackups().value(0).validationStatus, status);
        QCOMPARE(fixture.service->validateBackup(id), status);
    }

    // A listing remembers the size it measured. While the archive is unchanged, the next listing
    // reuses it; once a file is added, the size is measured again.
    void anArchiveIsMeasuredOnceWhileUnchanged()
    {
        BackupFixture fixture;
        fixture.addImageClip(QByteArray(5000, 'i'));
        const BackupListItem made = fixture.service->createBackup(BackupKind::Manual, Date::now());
        const qint64 size = fixture.service->listBackups().value(0).sizeBytes;

        // Clears what the backup and the first listing recorded, so that the exact list below
        // covers the second listing alone.
        fixture.plan->reset();
        QCOMPARE(fixture.service->listBackups().value(0).sizeBytes, size);
        QCOMPARE(fixture.plan->calls(), (QStringList{"entries", "readFile"}));

        BackupFixture::writeFile(made.url.toLocalFile() + QStringLiteral("/store/extra"), QByteArray(100, 'x'));
        // The 100 bytes just written must show at once, so a remembered size may not outlive a
        // change inside the store folder.
        QCOMPARE(fixture.service->listBackups().value(0).sizeBytes, size + 100);
    }

    // Covers no identifiers, only unknown ones, and a mixture of known and unknown.
    void deletionNeedsListedIdentifiers()
    {
        BackupFixture fixture;
        const BackupListItem kept = fixture.service->createBackup(BackupKind::Manual, Date::now());
        const BackupListItem dropped = fixture.service->createBackup(BackupKind::Manual, Date::now());

        fixture.plan->reset();
        fixture.service->deleteBackups({});
        // With nothing to delete, the call ends before the backup folder is even read.
        QVERIFY(!fixture.plan->calls().contains(QStringLiteral("entries")));
        QCOMPARE(failureOf([&] { fixture.service->deleteBackups({QUuid::createUuid()}); }),
                 invalidState("backup-not-found"));
        for (const auto& call :
             std::initializer_list<std::function<void()>>{[&] { fixture.service->validateBackup(QUuid::createUuid()); },
                                                          [&] { fixture.service->revealURL(QUuid::createUuid()); },
                                                          [&] { fixture.service->restoreBackup(QUuid::createUuid()); }})
            QCOMPARE(failureOf(call), invalidState("backup-not-found"));

        // One listed identifier is enough: its archive is deleted and the unknown one is passed
        // over, whereas an unknown one alone was refused above.
        fixture.service->deleteBackups({dropped.id, QUuid::createUuid()});
        const QList<BackupListItem> left = fixture.service->listBackups();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0].id, kept.id);
        QVERIFY(!QFile::exists(dropped.url.toLocalFile()));
    }

    // A store at ":memory:" has no file to back up. The refusal must come before any archive
    // folder is made.
    void anInMemoryStoreIsNotBackedUp()
    {
        BackupFixture fixture;
        LocalBackupService::Options options = fixture.options();
        options.databasePath = QStringLiteral(":memory:");
        LocalBackupService service(options);
        QCOMPARE(failureOf([&] { service.createBackup(BackupKind::Manual, Date::now()); }),
                 invalidState("backup-in-memory-store"));
        QVERIFY(fixture.archiveNames().isEmpty());
    }

    void onlyAutomaticBackupsRecordTheirTime()
    {
        BackupFixture fixture;
        // The half second is exact in binary floating point, so the time read back from the
        // preferences can be compared for equality, fraction included.
        const Date at = Date::fromSecondsSince1970(1772000000.5);
        fixture.service->createBackup(BackupKind::Manual, at);
        fixture.service->createBackup(BackupKind::PreRestoreSafety, at);
        // Checked before the automatic backup runs, since afterwards the recorded time would hide
        // whether the other two kinds had set it.
        QCOMPARE(fixture.preferences->loadBackupPreferences().lastAutomaticBackupAt, std::nullopt);
        fixture.service->createBackup(BackupKind::Automatic, at);
        QCOMPARE(fixture.preferences->loadBackupPreferences().lastAutomaticBackupAt, std::optional(at));
        QCOMPARE(fixture.service->listBackups().size(), 3);
    }
};

// Supplies a main with a QCoreApplication, so the tests need no display. The class with Q_OBJECT
// is defined in this source file, so its moc output is included after it.
QTEST_GUILESS_MAIN(TestLocalBackupService)
#include "TestLocalBackupService.moc"
