#include "BackupFixture.h"

#include "support/ErrorTesting.h"

#include <QJsonObject>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace tovarine;
using namespace tovarine::test;

namespace {

/// What the live store holds: every clip and its payload bytes.
using Contents = QMap<QString, QByteArray>;

Contents contentsOf(BackupFixture& fixture)
{
    Contents contents;
    for (const ClipMetadata& clip : fixture.clips.recent(1000, true)) {
        const std::optional<ClipPayload> payload = fixture.payloads.payload(clip.id);
        contents.insert(clip.id.text(), payload ? payload->data : QByteArray());
    }
    return contents;
}

QString integrityOf(BackupFixture& fixture)
{
    return fixture.database->read([](SQLiteConnection& connection) {
        return connection.fetchValue(QStringLiteral("PRAGMA integrity_check"))->toText();
    });
}

QString stagingParent(BackupFixture& fixture)
{
    return fixture.folder.filePath(QStringLiteral(".restore"));
}

/// An archive of a store holding a text clip and an image clip, after which the image
/// clip is deleted for good (its file with it) and another image clip is added.
struct Scenario {
    explicit Scenario(BackupFixture& fixture)
    {
        const ClipID text = fixture.addClip(ClipKind::Text);
        fixture.payloads.put({text, ClipKind::Text, "text", QStringLiteral("text"), std::nullopt});
        const ClipID image = fixture.addImageClip(QByteArray(2000, 'b'));
        archived = contentsOf(fixture);
        archive = fixture.service->createBackup(BackupKind::Manual, Date::fromSecondsSince1970(1772000000));

        fixture.clips.markDeleted(image, Date::now());
        fixture.clips.permanentlyDeleteTrashed();
        fixture.addImageClip(QByteArray(2000, 'c'));
        former = contentsOf(fixture);
        fixture.plan->reset();
    }

    BackupListItem archive;
    Contents archived;
    Contents former;
};

/// Runs statements on the archive's database, leaving it without a log.
void changeArchivedDatabase(const BackupListItem& archive, const QStringList& statements)
{
    const auto connection =
        SQLiteConnection::open(archive.url.toLocalFile() + QStringLiteral("/store/Tovarine.sqlite"));
    for (const QString& statement : statements)
        connection->execute(statement);
    connection->execute(QStringLiteral("PRAGMA journal_mode = DELETE"));
}

/// Makes the archive's database one that passes every check but cannot be migrated: a step
/// whose columns it has is no longer recorded, so it runs again and fails.
void spoilMigrations(const BackupListItem& archive)
{
    changeArchivedDatabase(archive, {QStringLiteral("DELETE FROM schema_migrations WHERE id = '002_clip_categories'")});
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void copyFolder(const QString& from, const QString& to)
{
    for (QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(source, target);
    }
}

/// What an interrupted restore can leave beside the store.
QStringList leftoversBeside(const QString& folder)
{
    QStringList found;
    for (const char* name : {".restore", ".Tovarine.sqlite.restore-incoming", ".Tovarine.sqlite.restore-kept"}) {
        if (QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(name)))
            found.append(QLatin1String(name));
    }
    return found;
}

/// The local file system, where the process ends at the `step`th rename or link, just
/// before or just after it.
class ExitingFileOperations final : public BackupFileOperations {
public:
    static constexpr int exitCode = 7;

    ExitingFileOperations(int step, bool afterStep)
        : m_step(step)
        , m_afterStep(afterStep)
    {
    }

    BackupFileAttributes attributes(const QString& path) const override { return m_real.attributes(path); }
    BackupFileAttributes requireAttributes(const QString& path) const override
    {
        return m_real.requireAttributes(path);
    }
    bool isReadableDirectory(const QString& path) const override { return m_real.isReadableDirectory(path); }
    void createDirectory(const QString& path) const override { m_real.createDirectory(path); }
    QStringList entries(const QString& folder) const override { return m_real.entries(folder); }
    void removeItem(const QString& path) const override { m_real.removeItem(path); }
    void removeTree(const QString& path) const override { m_real.removeTree(path); }
    void rename(const QString& from, const QString& to) const override
    {
        step([&] { m_real.rename(from, to); });
    }
    void link(const QString& from, const QString& to) const override
    {
        step([&] { m_real.link(from, to); });
    }
    void copyFile(const QString& from, const QString& to) const override { m_real.copyFile(from, to); }
    QByteArray readFile(const QString& path, qint64 limit) const override { return m_real.readFile(path, limit); }
    void writeFileAtomically(const QString& path, const QByteArray& bytes) const override
    {
        m_real.writeFileAtomically(path, bytes);
    }
    void sync(const QString& path) const override { m_real.sync(path); }

private:
    template <class Body> void step(Body&& body) const
    {
        const bool last = ++m_steps == m_step;
        if (last && !m_afterStep)
            ::_exit(exitCode);
        body();
        if (last)
            ::_exit(exitCode);
    }

    int m_step;
    bool m_afterStep;
    mutable int m_steps = 0;
    PosixBackupFileOperations m_real;
};

/// A store, its payload files, backups and settings copied from a fixture, with no
/// connection open on them.
struct StoreCopy {
    explicit StoreCopy(BackupFixture& origin)
        : encryptor(origin.encryptor)
    {
        origin.database->runHolding(
            [&](SQLiteConnection& connection) { storeSnapshot::writeDatabaseCopy(connection, databasePath()); });
        copyFolder(origin.folder.filePath(QStringLiteral("Payloads")), store.filePath(QStringLiteral("Payloads")));
        copyFolder(origin.backupFolder(), backups.path());
        BackupPreferences value = origin.preferences->loadBackupPreferences();
        value.backupDirectoryPath = backups.path();
        preferences->saveBackupPreferences(value);
    }

    QString databasePath() const { return store.filePath(QStringLiteral("Tovarine.sqlite")); }

    LocalBackupService::Options options(SQLiteDatabase& database) const
    {
        LocalBackupService::Options options;
        options.databasePath = database.path();
        options.preferenceStore = preferences;
        options.appVersionProvider = [] { return QStringLiteral("1.0"); };
        options.holdStore = LocalBackupService::holding(database);
        options.closeStore = LocalBackupService::closing(database, SQLiteMigrationRunner::initialMigrations());
        options.payloadEncryptor = encryptor;
        return options;
    }

    /// Every clip and its payload bytes, read through a store opened afresh.
    Contents contents(SQLiteDatabase& database) const
    {
        SQLiteClipRepository clips(database);
        SQLitePayloadRepository payloads(
            database, encryptor,
            std::make_shared<EncryptedExternalPayloadStore>(ExternalPayloadPathStrategy(store.path()), encryptor),
            ExternalPayloadStoragePolicy{});
        Contents found;
        for (const ClipMetadata& clip : clips.recent(1000, true)) {
            const std::optional<ClipPayload> payload = payloads.payload(clip.id);
            found.insert(clip.id.text(), payload ? payload->data : QByteArray());
        }
        return found;
    }

    QTemporaryDir store;
    QTemporaryDir backups;
    QTemporaryDir settings;
    std::shared_ptr<const PayloadEncrypting> encryptor;
    std::shared_ptr<UserDefaultsBackupPreferenceStore> preferences =
        std::make_shared<UserDefaultsBackupPreferenceStore>(
            UserDefaults(settings.filePath(QStringLiteral("Tovarine.conf"))),
            QString::fromLatin1(preferenceKeys::backup), backups.path());
};

int safetyArchives(BackupFixture& fixture)
{
    const QList<BackupListItem> items = fixture.service->listBackups();
    return int(std::count_if(items.begin(), items.end(),
                             [](const BackupListItem& item) { return item.kind == BackupKind::PreRestoreSafety; }));
}

} // namespace

class TestBackupRestore final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aRestoreReplacesTheStoreUnderTheSameDatabase()
    {
        BackupFixture fixture;
        Scenario scenario(fixture);
        // An archive of an older schema: a step undone and unrecorded.
        {
            const auto connection =
                SQLiteConnection::open(scenario.archive.url.toLocalFile() + QStringLiteral("/store/Tovarine.sqlite"));
            connection->execute(QStringLiteral("DROP INDEX idx_grouped_clip_items_source"));
            connection->execute(
                QStringLiteral("DELETE FROM schema_migrations WHERE id = '013_grouped_clip_item_source_index'"));
        }
        const SQLiteDatabase* live = fixture.database.get();

        fixture.service->restoreBackup(scenario.archive.id);

        QCOMPARE(fixture.database.get(), live);
        QCOMPARE(contentsOf(fixture), scenario.archived);
        QCOMPARE(fixture.database->read([](SQLiteConnection& connection) {
            return connection.count(QStringLiteral("sqlite_master"),
                                    QStringLiteral("name = 'idx_grouped_clip_items_source'"));
        }),
                 1);
        QCOMPARE(integrityOf(fixture), QStringLiteral("ok"));
        QCOMPARE(safetyArchives(fixture), 1);
        QVERIFY(!QFile::exists(stagingParent(fixture)));
        QVERIFY(!QFile::exists(fixture.folder.filePath(QStringLiteral(".Tovarine.sqlite.restore-kept"))));
        QCOMPARE(fixture.reloads.load(), 1);
        QCOMPARE(fixture.pauses.load(), 1);
        QCOMPARE(fixture.resumes.load(), 1);

        // The reopened connection keeps payload files in step with their rows again.
        const QStringList before = fixture.payloadFiles();
        for (const ClipMetadata& clip : fixture.clips.recent(10, false))
            fixture.clips.markDeleted(clip.id, Date::now());
        fixture.clips.permanentlyDeleteTrashed();
        QCOMPARE(fixture.payloadFiles().size(), before.size() - 1);
    }

    void aNewerArchiveIsRefusedBeforeAnythingHappens()
    {
        BackupFixture fixture;
        Scenario scenario(fixture);
        fixture.appVersion = QStringLiteral("0.9");
        QCOMPARE(failureOf([&] { fixture.service->restoreBackup(scenario.archive.id); }),
                 invalidState("restore-invalid-backup"));
        QCOMPARE(fixture.pauses.load(), 0);
        QCOMPARE(fixture.archiveNames().size(), 1);
        QCOMPARE(contentsOf(fixture), scenario.former);
    }

    void anUnusableFolderStopsItAfterPausingOnce()
    {
        BackupFixture fixture;
        Scenario scenario(fixture);
        fixture.plan->failing.insert(QStringLiteral("writeFileAtomically"));
        QCOMPARE(failureOf([&] { fixture.service->restoreBackup(scenario.archive.id); }),
                 persistenceFailed("backup-destination-notWritable"));
        QCOMPARE(fixture.pauses.load(), 1);
        QCOMPARE(fixture.resumes.load(), 1);
        QCOMPARE(fixture.reloads.load(), 0);
        QCOMPARE(contentsOf(fixture), scenario.former);
    }

    void anArchiveThatCannotBeUsedChangesNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("failure");
        QTest::newRow("manifest not JSON") << "json"
                                           << "other error";
        QTest::newRow("store file outside") << "name" << invalidState("restore-invalid-backup");
        QTest::newRow("no database") << "missing" << invalidState("restore-invalid-backup");
        QTest::newRow("database a link") << "link" << invalidState("restore-invalid-backup");
        QTest::newRow("database not SQLite") << "garbage" << persistenceFailed("restore-stage-store");
    }

    void anArchiveThatCannotBeUsedChangesNothing()
    {
        QFETCH(QString, fault);
        QFETCH(QString, failure);
        BackupFixture fixture;
        Scenario scenario(fixture);
        const QString archive = scenario.archive.url.toLocalFile();
        const QString manifest = archive + QStringLiteral("/manifest.json");
        const QString database = archive + QStringLiteral("/store/Tovarine.sqlite");
        const auto rewrite = [](const QString& path, const QByteArray& bytes) {
            QFile::remove(path);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        if (fault == QLatin1String("json"))
            rewrite(manifest, "{ \"id\": ");
        if (fault == QLatin1String("name")) {
            QFile file(manifest);
            QVERIFY(file.open(QIODevice::ReadOnly));
            BackupManifest value = backupArchive::decodeManifest(file.readAll());
            value.storeFilename = QStringLiteral("../../Tovarine.sqlite");
            rewrite(manifest, backupArchive::encodeManifest(value));
        }
        if (fault == QLatin1String("missing"))
            QFile::remove(database);
        if (fault == QLatin1String("link")) {
            QFile::remove(database);
            QVERIFY(QFile::link(fixture.database->path(), database));
        }
        if (fault == QLatin1String("garbage"))
            rewrite(database, QByteArray(8192, 'x'));
        // A placeholder keeps the identifier of its folder name.
        QCOMPARE(fixture.service->listBackups().value(0).id, scenario.archive.id);

        QVERIFY(failureOf([&] { fixture.service->restoreBackup(scenario.archive.id); }).startsWith(failure));
        QCOMPARE(contentsOf(fixture), scenario.former);
        QCOMPARE(fixture.reloads.load(), 0);
        QCOMPARE(fixture.pauses.load(), fixture.resumes.load());
        QCOMPARE(fixture.pauses.load(), fault == QLatin1String("garbage") ? 1 : 0);
        QVERIFY(!QFile::exists(stagingParent(fixture)));
    }

    void aFailureAtAnyStepLeavesTheFormerStore_data()
    {
        QTest::addColumn<bool>("migratable");
        QTest::newRow("archive that migrates") << true;
        // The new file does not open: the former one is put back, or the safety copy restored.
        QTest::newRow("archive that fails to migrate") << false;
    }

    void aFailureAtAnyStepLeavesTheFormerStore()
    {
        QFETCH(bool, migratable);
        BackupFixture origin;
        const Scenario scenario(origin);
        if (!migratable)
            spoilMigrations(scenario.archive);
        for (int failAt = 1;; ++failAt) {
            BackupFixture fixture(&origin);
            fixture.plan->reset(failAt);

            const QString failure = failureOf([&] { fixture.service->restoreBackup(scenario.archive.id); });
            const QString refused = fixture.plan->failedCall();
            const QByteArray context = (QString::number(failAt) + QLatin1Char(' ') + refused).toUtf8();
            QVERIFY2(fixture.database->isOpen(), context);
            QVERIFY2(integrityOf(fixture) == QLatin1String("ok"), context);
            QVERIFY2(fixture.pauses == fixture.resumes && fixture.pauses <= 1, context);
            const bool cleanupRefused = refused.contains(QLatin1String("/.restore")) ||
                                        refused.contains(QLatin1String(".restore-kept")) ||
                                        refused == QStringLiteral("sync ") + fixture.folder.path();
            if (failure == QLatin1String("no error")) {
                // Only a leftover, or a read the listing survives by showing a placeholder, fails without failing it.
                const bool listingRead = !refused.startsWith(QLatin1String("createDirectory")) &&
                                         refused.contains(fixture.backupFolder() + QLatin1Char('/'));
                QVERIFY2(refused.isEmpty() || cleanupRefused || listingRead, context);
                QVERIFY2(migratable, context);
                QVERIFY2(contentsOf(fixture) == scenario.archived, context);
                QCOMPARE(fixture.reloads.load(), 1);
                if (refused.isEmpty())
                    break;
                continue;
            }
            QVERIFY2(contentsOf(fixture) == scenario.former, context);
            QVERIFY2(fixture.reloads == 0, context);
            QVERIFY2(cleanupRefused || !QFile::exists(stagingParent(fixture)), context);
            if (refused.isEmpty()) {
                QVERIFY(!migratable);
                break;
            }
        }
    }

    void aStoreThatDoesNotBelongHereIsRefused_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::newRow("an archive of another store") << "another key";
        QTest::newRow("a payload file under another key") << "another file key";
        QTest::newRow("another program's database") << "another program";
        QTest::newRow("a migration this build does not know") << "later migration";
        QTest::newRow("a truncated database") << "truncated";
        QTest::newRow("an archive of this store") << "";
    }

    void aStoreThatDoesNotBelongHereIsRefused()
    {
        QFETCH(QString, archive);
        BackupFixture fixture;
        Scenario scenario(fixture);
        QUuid id = scenario.archive.id;
        const QString store = scenario.archive.url.toLocalFile() + QStringLiteral("/store");
        const QString database = store + QStringLiteral("/Tovarine.sqlite");
        BackupFixture other;
        if (archive == QLatin1String("another key")) {
            const Scenario elsewhere(other);
            const QString folder = elsewhere.archive.url.toLocalFile();
            copyFolder(folder, fixture.backupFolder() + QLatin1Char('/') + QFileInfo(folder).fileName());
            id = elsewhere.archive.id;
        }
        if (archive == QLatin1String("another file key")) {
            int replaced = 0;
            for (QDirIterator it(store + QStringLiteral("/Payloads"), QDir::Files, QDirIterator::Subdirectories);
                 it.hasNext(); ++replaced) {
                const QString path = it.next();
                const QByteArray sealed = other.encryptor->encrypt(QByteArray(QFileInfo(path).size() - 28, 'x'));
                QFile::remove(path);
                BackupFixture::writeFile(path, sealed);
            }
            QCOMPARE(replaced, 1);
        }
        if (archive == QLatin1String("another program")) {
            QFile::remove(database);
            const auto connection = SQLiteConnection::open(database);
            connection->execute(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)"));
            connection->execute(QStringLiteral("INSERT INTO notes (body) VALUES ('a note')"));
        }
        if (archive == QLatin1String("later migration"))
            changeArchivedDatabase(scenario.archive, {QStringLiteral("INSERT INTO schema_migrations (id, applied_at) "
                                                                     "VALUES ('999_from_a_later_build', 0)")});
        if (archive == QLatin1String("truncated")) {
            QFile file(database);
            QVERIFY(file.resize(file.size() / 2));
        }
        const QString live = fixture.database->path();
        const QByteArray liveBytes = bytesOf(live) + bytesOf(live + QStringLiteral("-wal"));

        const QString failure = failureOf([&] { fixture.service->restoreBackup(id); });
        if (archive.isEmpty()) {
            QCOMPARE(failure, QStringLiteral("no error"));
            QCOMPARE(contentsOf(fixture), scenario.archived);
            return;
        }
        QCOMPARE(failure, persistenceFailed("restore-stage-store"));
        QCOMPARE(bytesOf(live) + bytesOf(live + QStringLiteral("-wal")), liveBytes);
        QCOMPARE(contentsOf(fixture), scenario.former);
        QCOMPARE(fixture.reloads.load(), 0);
        QCOMPARE(fixture.resumes.load(), fixture.pauses.load());
        QVERIFY(leftoversBeside(fixture.folder.path()).isEmpty());
    }

    void aStrayPayloadWithALongNameIsRestored()
    {
        BackupFixture fixture;
        Scenario scenario(fixture);
        const QString name(250, QLatin1Char('p'));
        BackupFixture::writeFile(scenario.archive.url.toLocalFile() + QStringLiteral("/store/Payloads/zz/") + name,
                                 "stray");
        fixture.service->restoreBackup(scenario.archive.id);
        QCOMPARE(contentsOf(fixture), scenario.archived);
        QCOMPARE(bytesOf(fixture.folder.filePath(QStringLiteral("Payloads/zz/")) + name), QByteArray("stray"));
    }

    void leftoversOfAnInterruptedRestoreAreRemoved()
    {
        BackupFixture fixture;
        const auto plant = [&] {
            BackupFixture::writeFile(
                fixture.folder.filePath(QStringLiteral(".restore/TovarineRestore-1/Tovarine.sqlite")), "titles");
            BackupFixture::writeFile(fixture.folder.filePath(QStringLiteral(".Tovarine.sqlite.restore-incoming")),
                                     "titles");
            BackupFixture::writeFile(fixture.folder.filePath(QStringLiteral(".Tovarine.sqlite.restore-kept")),
                                     "titles");
            QCOMPARE(leftoversBeside(fixture.folder.path()).size(), 3);
        };
        plant();
        fixture.makeService();
        QCOMPARE(leftoversBeside(fixture.folder.path()), QStringList());

        // And before a restore, even one that finds nothing to restore.
        plant();
        QCOMPARE(failureOf([&] { fixture.service->restoreBackup(QUuid::createUuid()); }),
                 invalidState("backup-not-found"));
        QCOMPARE(leftoversBeside(fixture.folder.path()), QStringList());
    }

    void aRestoreKilledAtAnyRenameLeavesACompleteStore()
    {
        BackupFixture origin;
        const Scenario scenario(origin);
        int killed = 0;
        for (int step = 1;; ++step) {
            bool finished = false;
            for (const bool afterStep : {false, true}) {
                const StoreCopy copy(origin);
                const pid_t child = ::fork();
                QVERIFY(child >= 0);
                if (child == 0) {
                    // No connection crosses the fork: the child opens its own and never returns.
                    try {
                        SQLiteDatabase database(copy.databasePath(), PrivacyLogger::noop());
                        LocalBackupService::Options options = copy.options(database);
                        options.fileManager = std::make_shared<ExitingFileOperations>(step, afterStep);
                        LocalBackupService(options).restoreBackup(scenario.archive.id);
                        ::_exit(0);
                    } catch (...) {
                        ::_exit(1);
                    }
                }
                int status = 0;
                QCOMPARE(::waitpid(child, &status, 0), child);
                QVERIFY(WIFEXITED(status));
                const int code = WEXITSTATUS(status);
                const QByteArray context = QByteArray::number(step) + (afterStep ? " after" : " before");
                QVERIFY2(code == 0 || code == ExitingFileOperations::exitCode, context);
                finished = code == 0;
                killed += code == ExitingFileOperations::exitCode ? 1 : 0;

                // As at the next launch: the store opens, then the backup service is built.
                SQLiteDatabase database(copy.databasePath(), PrivacyLogger::noop());
                SQLiteMigrationRunner(database, SQLiteMigrationRunner::initialMigrations(), PrivacyLogger::noop())
                    .migrate();
                const LocalBackupService service(copy.options(database));
                QVERIFY2(leftoversBeside(copy.store.path()).isEmpty(), context);
                const Contents contents = copy.contents(database);
                QVERIFY2(contents == scenario.former || contents == scenario.archived, context);
                if (finished)
                    QVERIFY2(contents == scenario.archived, context);
            }
            if (finished)
                break;
        }
        // The payload file added, the kept name, the new database in place.
        QVERIFY(killed >= 6);
    }

    void aStoreThatCannotBeReopenedComesBackWithAnotherRestore()
    {
        BackupFixture origin;
        const Scenario scenario(origin);
        spoilMigrations(scenario.archive);
        BackupFixture first(&origin);
        QVERIFY(failureOf([&] {
                    first.service->restoreBackup(scenario.archive.id);
                }).startsWith(QLatin1String("Persistence failed during run-migration")));
        QCOMPARE(contentsOf(first), scenario.former);
        const int putBack = int(first.plan->calls().lastIndexOf(QStringLiteral("rename"))) + 1;
        QVERIFY(putBack > 0);

        // Every file call fails from the putting back of the former database on.
        BackupFixture second(&origin);
        second.plan->reset(putBack, true);
        QCOMPARE(failureOf([&] { second.service->restoreBackup(scenario.archive.id); }),
                 persistenceFailed("restore-store-closed"));
        QVERIFY(!second.database->isOpen());
        QCOMPARE(second.resumes.load(), 1);

        second.plan->reset();
        const QList<BackupListItem> items = second.service->listBackups();
        const auto safety = std::find_if(items.begin(), items.end(), [](const BackupListItem& item) {
            return item.kind == BackupKind::PreRestoreSafety && item.validationStatus == BackupValidationStatus::Valid;
        });
        QVERIFY(safety != items.end());
        second.service->restoreBackup(safety->id);
        QVERIFY(second.database->isOpen());
        QCOMPARE(contentsOf(second), scenario.former);
    }
};

QTEST_GUILESS_MAIN(TestBackupRestore)
#include "TestBackupRestore.moc"
