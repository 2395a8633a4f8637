/*
 * Checks that a restore refuses archives that do not fit the live store, clears up what an
 * interrupted restore left, and yields a whole store wherever it is cut off. A scenario supplies
 * an archive and two sets of contents: the archived ones and the former ones, which the live store
 * holds before the restore. Refusal and clean-up run in this process on a fixture. For
 * interruption, a forked child restores a separate copy of the store and ends itself at a chosen
 * rename or link; the parent then opens that copy as a new launch would and compares its contents.
 */
#include "RestoreScenario.h"

#include "support/ErrorTesting.h"

#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace tovarine;
using namespace tovarine::test;

namespace {

/// The local file system, where the process ends at the `step`th rename or link, just
/// before or just after it.
class ExitingFileOperations final : public BackupFileOperations {
public:
    // Must differ from 0 and 1, with which the child reports a finished restore and an exception.
    static constexpr int exitCode = 7;

    // Steps count from 1, renames and links together. A step beyond the last one lets the restore
    // run to its end.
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
    void writeFileAtomically(const QString& path, const QByteArray& bytes, Durability durability) const override
    {
        m_real.writeFileAtomically(path, bytes, durability);
    }
    void sync(const QString& path) const override { m_real.sync(path); }

private:
    // With step 2 and afterStep false, the first rename or link runs and the process ends before
    // the second; with afterStep true the second runs too. _exit skips destructors and exit
    // handlers, so no clean-up code gets a chance to tidy the store, much as in a kill.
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
    // Mutable because the operations of the interface are const, yet each rename or link has to be
    // counted.
    mutable int m_steps = 0;
    PosixBackupFileOperations m_real;
};

/// A store, its payload files, backups and settings copied from a fixture, with no
/// connection open on them.
struct StoreCopy {
    // Shares the origin's encryptor, without which the copied payloads could not be decrypted.
    explicit StoreCopy(BackupFixture& origin)
        : encryptor(origin.encryptor)
    {
        // Copies the database through the origin's connection while it is held. Copying the main
        // file alone would miss commits that are still in the -wal file.
        origin.database->runHolding(
            [&](SQLiteConnection& connection) { storeSnapshot::writeDatabaseCopy(connection, databasePath()); });
        copyFolder(origin.folder.filePath(QStringLiteral("Payloads")), store.filePath(QStringLiteral("Payloads")));
        copyFolder(origin.backupFolder(), backups.path());
        BackupPreferences value = origin.preferences->loadBackupPreferences();
        // Points the copied settings at the copied archives; otherwise a restore on this copy
        // would work from the origin's backup folder.
        value.backupDirectoryPath = backups.path();
        preferences->saveBackupPreferences(value);
    }

    QString databasePath() const { return store.filePath(QStringLiteral("Tovarine.sqlite")); }

    // The callbacks that hold and close the store are bound to the given database, so each process
    // asks for options for the connection it opened itself.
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
        // Reads at most 1000 clips, so the result is complete only for stores up to that size.
        for (const ClipMetadata& clip : clips.recent(1000, true)) {
            const std::optional<ClipPayload> payload = payloads.payload(clip.id);
            // A clip without a payload is entered with empty bytes, so a lost payload shows up as
            // a difference instead of the clip silently dropping out.
            found.insert(clip.id.text(), payload ? payload->data : QByteArray());
        }
        return found;
    }

    QTemporaryDir store;
    QTemporaryDir backups;
    QTemporaryDir settings;
    std::shared_ptr<const PayloadEncrypting> encryptor;
    // Its initializer uses the paths of settings and backups, and members are initialized in the
    // order of their declaration, so this one has to stay below them.
    std::shared_ptr<SettingsBackupPreferenceStore> preferences = std::make_shared<SettingsBackupPreferenceStore>(
        UserDefaults(settings.filePath(QStringLiteral("Tovarine.conf"))), QString::fromLatin1(preferenceKeys::backup),
        backups.path());
};

} // namespace

/// What a restore accepts, and what an interrupted one leaves.
class TestRestoreSafety final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aStoreThatDoesNotBelongHereIsRefused_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::newRow("an archive of another store") << "another key";
        QTest::newRow("a payload file under another key") << "another file key";
        QTest::newRow("another program's database") << "another program";
        QTest::newRow("a migration this build does not know") << "later migration";
        QTest::newRow("a truncated database") << "truncated";
        // The control row: the same steps with an untouched archive must succeed, which shows that
        // the refusals come from the changes made in the other rows.
        QTest::newRow("an archive of this store") << "";
    }

    // Spoils the archive in the way the row names, tries to restore it, and expects one and the
    // same error with the live store left exactly as it was.
    void aStoreThatDoesNotBelongHereIsRefused()
    {
        QFETCH(QString, archive);
        BackupFixture fixture;
        Scenario scenario(fixture);
        QUuid id = scenario.archive.id;
        const QString store = scenario.archive.url.toLocalFile() + QStringLiteral("/store");
        const QString database = store + QStringLiteral("/Tovarine.sqlite");
        // A second fixture, used for its different encryption key.
        BackupFixture other;
        if (archive == QLatin1String("another key")) {
            const Scenario elsewhere(other);
            const QString folder = elsewhere.archive.url.toLocalFile();
            // The foreign archive keeps its folder name and manifest, so this service lists it
            // under its own identifier; only its key does not fit.
            copyFolder(folder, fixture.backupFolder() + QLatin1Char('/') + QFileInfo(folder).fileName());
            id = elsewhere.archive.id;
        }
        if (archive == QLatin1String("another file key")) {
            int replaced = 0;
            for (QDirIterator it(store + QStringLiteral("/Payloads"), QDir::Files, QDirIterator::Subdirectories);
                 it.hasNext(); ++replaced) {
                const QString path = it.next();
                // The replacement is properly sealed, only with the other fixture's key, so the
                // check has to try the key on payload files as well as on the database.
                const QByteArray sealed = other.encryptor->encrypt(QByteArray(QFileInfo(path).size() - 28, 'x'));
                QFile::remove(path);
                BackupFixture::writeFile(path, sealed);
            }
            // Makes sure that a payload file was really replaced; with none found, the row would
            // test an unchanged archive.
            QCOMPARE(replaced, 1);
        }
        if (archive == QLatin1String("another program")) {
            // Removed first, because opening the existing file would merely add a table to the
            // archived store instead of making a foreign database.
            QFile::remove(database);
            const auto connection = SQLiteConnection::open(database);
            connection->execute(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)"));
            connection->execute(QStringLiteral("INSERT INTO notes (body) VALUES ('a note')"));
        }
        // The tables themselves stay intact. Only the recorded migration, unknown to this build,
        // tells that the store comes from a later one.
        if (archive == QLatin1String("later migration"))
            changeArchivedDatabase(scenario.archive, {QStringLiteral("INSERT INTO schema_migrations (id, applied_at) "
                                                                     "VALUES ('999_from_a_later_build', 0)")});
        if (archive == QLatin1String("truncated")) {
            QFile file(database);
            // The first half keeps the start of the file, so looking at the header alone would not
            // notice the damage.
            QVERIFY(file.resize(file.size() / 2));
        }
        const QString live = fixture.database->path();
        // Recent commits may be only in the -wal file, so both files together stand for the state
        // of the live store.
        const QByteArray liveBytes = bytesOf(live) + bytesOf(live + QStringLiteral("-wal"));

        const QString failure = failureOf([&] { fixture.service->restoreBackup(id); });
        if (archive.isEmpty()) {
            QCOMPARE(failure, QStringLiteral("no error"));
            QCOMPARE(contentsOf(fixture), scenario.archived);
            return;
        }
        QCOMPARE(failure, persistenceFailed("restore-stage-store"));
        // The bytes are compared before contentsOf reads through the store again.
        QCOMPARE(bytesOf(live) + bytesOf(live + QStringLiteral("-wal")), liveBytes);
        QCOMPARE(contentsOf(fixture), scenario.former);
        // No reload, because the store was not exchanged; and each pause is matched by a resume,
        // so a refused restore does not leave the program paused.
        QCOMPARE(fixture.reloads.load(), 0);
        QCOMPARE(fixture.resumes.load(), fixture.pauses.load());
        QVERIFY(leftoversBeside(fixture.folder.path()).isEmpty());
    }

    // The stray file belongs to no clip and is not encrypted. It must neither stop the restore nor
    // get lost.
    void aStrayPayloadWithALongNameIsRestored()
    {
        BackupFixture fixture;
        Scenario scenario(fixture);
        // Common file systems allow 255 bytes in a name, which leaves 5. A temporary name made by
        // adding ".restore-incoming", 17 characters, would come to 267 and fail.
        const QString name(250, QLatin1Char('p'));
        BackupFixture::writeFile(scenario.archive.url.toLocalFile() + QStringLiteral("/store/Payloads/zz/") + name,
                                 "stray");
        fixture.service->restoreBackup(scenario.archive.id);
        QCOMPARE(contentsOf(fixture), scenario.archived);
        QCOMPARE(bytesOf(fixture.folder.filePath(QStringLiteral("Payloads/zz/")) + name), QByteArray("stray"));
    }

    // Plants the three kinds of leftovers twice, because they are removed at two moments: when a
    // service is built and when a restore begins.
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
            // Shows that leftoversBeside sees all three, without which the empty lists below would
            // prove nothing.
            QCOMPARE(leftoversBeside(fixture.folder.path()).size(), 3);
        };
        plant();
        fixture.makeService();
        QCOMPARE(leftoversBeside(fixture.folder.path()), QStringList());

        // And before a restore, even one that finds nothing to restore.
        plant();
        // The identifier is unknown, so the restore fails; the leftovers are gone all the same,
        // which means they are removed before the archive is looked up.
        QCOMPARE(failureOf([&] { fixture.service->restoreBackup(QUuid::createUuid()); }),
                 invalidState("backup-not-found"));
        QCOMPARE(leftoversBeside(fixture.folder.path()), QStringList());
    }

    // Tries step 1, 2, 3 and so on, each once before and once after the operation, until a restore
    // finishes untouched. If a restore had three such operations, steps 1 to 3 would end the child
    // six times and step 4 would end the loop.
    void aRestoreKilledAtAnyRenameLeavesACompleteStore()
    {
        BackupFixture origin;
        const Scenario scenario(origin);
        int killed = 0;
        for (int step = 1;; ++step) {
            bool finished = false;
            for (const bool afterStep : {false, true}) {
                // A new copy for each attempt, since an interrupted restore leaves its copy
                // changed.
                const StoreCopy copy(origin);
                const pid_t child = ::fork();
                QVERIFY(child >= 0);
                // The child leaves only through _exit. If it returned, the destructors of its
                // temporary folders would delete files that the parent has yet to examine.
                if (child == 0) {
                    // No connection crosses the fork: the child opens its own and never returns.
                    try {
                        SQLiteDatabase database(copy.databasePath(), PrivacyLogger::noop());
                        LocalBackupService::Options options = copy.options(database);
                        // Only the child gets these operations; the parent's service, built later,
                        // works with the defaults.
                        options.fileManager = std::make_shared<ExitingFileOperations>(step, afterStep);
                        LocalBackupService(options).restoreBackup(scenario.archive.id);
                        ::_exit(0);
                    } catch (...) {
                        ::_exit(1);
                    }
                }
                int status = 0;
                // The child must be gone before the parent opens the same database files.
                QCOMPARE(::waitpid(child, &status, 0), child);
                QVERIFY(WIFEXITED(status));
                const int code = WEXITSTATUS(status);
                const QByteArray context = QByteArray::number(step) + (afterStep ? " after" : " before");
                // Code 1 stands for an exception in the child, which is a failure of the test and
                // not an interruption.
                QVERIFY2(code == 0 || code == ExitingFileOperations::exitCode, context);
                finished = code == 0;
                killed += code == ExitingFileOperations::exitCode ? 1 : 0;

                // As at the next launch: the store opens, then the backup service is built.
                SQLiteDatabase database(copy.databasePath(), PrivacyLogger::noop());
                SQLiteMigrationRunner(database, SQLiteMigrationRunner::initialMigrations(), PrivacyLogger::noop())
                    .migrate();
                // Building the service removes the leftovers, so the check for them has to come
                // after it.
                const LocalBackupService service(copy.options(database));
                QVERIFY2(leftoversBeside(copy.store.path()).isEmpty(), context);
                const Contents contents = copy.contents(database);
                // Either side of the exchange is acceptable, but not a mixture, such as the old
                // database with some payloads missing.
                QVERIFY2(contents == scenario.former || contents == scenario.archived, context);
                // A restore that ran to its end must have taken effect; the check above would also
                // pass if it had done nothing.
                if (finished)
                    QVERIFY2(contents == scenario.archived, context);
            }
            if (finished)
                break;
        }
        // The payload file added, the kept name, the new database in place.
        QVERIFY(killed >= 6);
    }
};

QTEST_GUILESS_MAIN(TestRestoreSafety)
#include "TestRestoreSafety.moc"
