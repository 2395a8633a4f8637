/*
 * Exercises restoring a backup archive over a live store, on success and under damaged archives,
 * refused file calls and failing migrations. A fixture supplies the service, the live database and
 * counters for pauses, resumes and reloads, while a scenario supplies an archive and two
 * snapshots: the contents archived and the former contents of the live store. The tests run a
 * restore, turn its outcome into text with failureOf, then compare the store with one of the
 * snapshots. File faults come from the fixture's plan, which records file calls and refuses chosen
 * ones.
 */
#include "RestoreScenario.h"

#include "support/ErrorTesting.h"

#include <QJsonObject>
#include <QTest>

using namespace tovarine;
using namespace tovarine::test;

namespace {

/// Makes the archive's database one that passes every check but cannot be migrated: a step
/// whose columns it has is no longer recorded, so it runs again and fails.
void spoilMigrations(const BackupListItem& archive)
{
    changeArchivedDatabase(archive, {QStringLiteral("DELETE FROM schema_migrations WHERE id = '002_clip_categories'")});
}

// Counts through the service's own listing, so a safety archive has to be listed with its kind to
// be counted.
int safetyArchives(BackupFixture& fixture)
{
    const QList<BackupListItem> items = fixture.service->listBackups();
    return int(std::count_if(items.begin(), items.end(),
                             [](const BackupListItem& item) { return item.kind == BackupKind::PreRestoreSafety; }));
}

} // namespace

// Qt Test runs the private slots as tests and feeds a slot from the one of the same name ending in
// _data. The tests build their own fixtures, so none depends on another having run.
class TestBackupRestore final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aRestoreReplacesTheStoreUnderTheSameDatabase()
    {
        BackupFixture fixture;
        Scenario scenario(fixture);
        // An archive of an older schema: a step undone and unrecorded.
        {
            // The inner scope closes this connection before the restore reads the archive.
            const auto connection =
                SQLiteConnection::open(scenario.archive.url.toLocalFile() + QStringLiteral("/store/Tovarine.sqlite"));
            connection->execute(QStringLiteral("DROP INDEX idx_grouped_clip_items_source"));
            connection->execute(
                QStringLiteral("DELETE FROM schema_migrations WHERE id = '013_grouped_clip_item_source_index'"));
        }
        // Kept to show that the restore swaps the file beneath the same database object, so
        // pointers held elsewhere stay usable.
        const SQLiteDatabase* live = fixture.database.get();

        fixture.service->restoreBackup(scenario.archive.id);

        QCOMPARE(fixture.database.get(), live);
        QCOMPARE(contentsOf(fixture), scenario.archived);
        // The index was dropped from the archive, so finding it here proves the unrecorded
        // migration ran again during the restore.
        QCOMPARE(fixture.database->read([](SQLiteConnection& connection) {
            return connection.count(QStringLiteral("sqlite_master"),
                                    QStringLiteral("name = 'idx_grouped_clip_items_source'"));
        }),
                 1);
        QCOMPARE(integrityOf(fixture), QStringLiteral("ok"));
        QCOMPARE(safetyArchives(fixture), 1);
        // Neither the staging folder nor the kept former database may outlive a successful
        // restore.
        QVERIFY(!QFile::exists(stagingParent(fixture)));
        QVERIFY(!QFile::exists(fixture.folder.filePath(QStringLiteral(".Tovarine.sqlite.restore-kept"))));
        QCOMPARE(fixture.reloads.load(), 1);
        QCOMPARE(fixture.pauses.load(), 1);
        QCOMPARE(fixture.resumes.load(), 1);

        // The reopened connection keeps payload files in step with their rows again.
        const QStringList before = fixture.payloadFiles();
        // Clips must be in the trash before the permanent deletion below can remove them. Just one
        // payload file is expected to go with them.
        for (const ClipMetadata& clip : fixture.clips.recent(10, false))
            fixture.clips.markDeleted(clip.id, Date::now());
        fixture.clips.permanentlyDeleteTrashed();
        QCOMPARE(fixture.payloadFiles().size(), before.size() - 1);
    }

    void aNewerArchiveIsRefusedBeforeAnythingHappens()
    {
        BackupFixture fixture;
        Scenario scenario(fixture);
        // Lowering the running version makes the existing archive count as newer without altering
        // it.
        fixture.appVersion = QStringLiteral("0.9");
        QCOMPARE(failureOf([&] { fixture.service->restoreBackup(scenario.archive.id); }),
                 invalidState("restore-invalid-backup"));
        // The refusal comes before the pause and before a safety archive is made, so the
        // scenario's archive is still the only one.
        QCOMPARE(fixture.pauses.load(), 0);
        QCOMPARE(fixture.archiveNames().size(), 1);
        QCOMPARE(contentsOf(fixture), scenario.former);
    }

    void anUnusableFolderStopsItAfterPausingOnce()
    {
        BackupFixture fixture;
        Scenario scenario(fixture);
        // This write is refused after work has paused but before the store is replaced, hence one
        // pause, one resume and no reload.
        fixture.plan->failing.insert(QStringLiteral("writeFileAtomically unsynced"));
        QCOMPARE(failureOf([&] { fixture.service->restoreBackup(scenario.archive.id); }),
                 persistenceFailed("backup-destination-notWritable"));
        QCOMPARE(fixture.pauses.load(), 1);
        QCOMPARE(fixture.resumes.load(), 1);
        QCOMPARE(fixture.reloads.load(), 0);
        QCOMPARE(contentsOf(fixture), scenario.former);
    }

    void anArchiveThatCannotBeUsedChangesNothing_data()
    {
        // The failure column holds the beginning of the expected text, since the test compares
        // with startsWith.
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
            // Decoding and encoding again keeps the manifest well formed, so only the path leading
            // out of the archive can cause the refusal.
            BackupManifest value = backupArchive::decodeManifest(file.readAll());
            value.storeFilename = QStringLiteral("../../Tovarine.sqlite");
            rewrite(manifest, backupArchive::encodeManifest(value));
        }
        if (fault == QLatin1String("missing"))
            QFile::remove(database);
        if (fault == QLatin1String("link")) {
            // QFile::link does not overwrite, so the old file goes first. The link points at the
            // live database, which is valid SQLite, so the refusal is due to the link itself.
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
        // Garbage is noticed only when the store is staged, after the pause. The other faults are
        // found earlier, so nothing is paused for them.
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
        // Refuses the first file call, then the second, and so on, with a new fixture each time.
        // If a restore made 40 calls, round 41 would refuse none and end the loop.
        for (int failAt = 1;; ++failAt) {
            BackupFixture fixture(&origin);
            // Resetting after the fixture is built starts the numbering at the restore's own
            // calls.
            fixture.plan->reset(failAt);

            const QString failure = failureOf([&] { fixture.service->restoreBackup(scenario.archive.id); });
            const QString refused = fixture.plan->failedCall();
            const QByteArray context = (QString::number(failAt) + QLatin1Char(' ') + refused).toUtf8();
            QVERIFY2(fixture.database->isOpen(), context);
            QVERIFY2(integrityOf(fixture) == QLatin1String("ok"), context);
            // An early failure may come before the pause, so zero is allowed, but a pause must be
            // matched by a resume.
            QVERIFY2(fixture.pauses == fixture.resumes && fixture.pauses <= 1, context);
            // Refusals that concern the staging folder, the kept file or the sync of the data
            // folder may leave something behind without undoing a finished restore.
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
            // A leftover staging folder is excused only when the refused call was itself one of
            // the cleanup calls.
            QVERIFY2(cleanupRefused || !QFile::exists(stagingParent(fixture)), context);
            // With no call refused, only the spoiled archive can still have made the restore fail.
            if (refused.isEmpty()) {
                QVERIFY(!migratable);
                break;
            }
        }
    }

    // Uses a first run to find where the former database is put back, then repeats the restore
    // with file calls failing from there.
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
        // List positions start at 0 and the plan counts from 1, so a rename at index 11 is call
        // 12. A missing rename gives 0, which the next check catches.
        const int putBack = int(first.plan->calls().lastIndexOf(QStringLiteral("rename"))) + 1;
        QVERIFY(putBack > 0);

        // Every file call fails from the putting back of the former database on.
        BackupFixture second(&origin);
        second.plan->reset(putBack, true);
        QCOMPARE(failureOf([&] { second.service->restoreBackup(scenario.archive.id); }),
                 persistenceFailed("restore-store-closed"));
        QVERIFY(!second.database->isOpen());
        // Work resumes even though the store stayed closed.
        QCOMPARE(second.resumes.load(), 1);

        // Lifts the failures so the safety archive, written before the refused calls, can be
        // listed and restored while the database is closed.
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

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestBackupRestore)
#include "TestBackupRestore.moc"
