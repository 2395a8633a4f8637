/*
 * Builds the application container over prepared folders and checks what a start leaves on disk,
 * in the key store and in the log, whether it succeeds, opens an old store again or fails. One
 * private home serves the whole run; before each test, init() resets it, empties the folder
 * givenPath() points into and clears the shared log. A test then builds a container, works through
 * its services and looks at files, rows, key items and events from outside. Where a second start
 * is tested, the first container is destroyed before the same path is opened again.
 */
#include "support/ContainerFixture.h"

#include "backup/LocalBackupService.h"
#include "model/ProtectedStore.h"
#include "platform/TextExpansionMonitor.h"
#include "platform/ClipboardMonitor.h"
#include "services/ClipSaveShareServices.h"
#include "services/ImageSource.h"
#include "services/PreferenceStores.h"
#include "services/SerializedClipboardCaptureCoordinator.h"
#include "storage/crypto/ProtectedStoreCrypto.h"
#include "storage/repositories/SQLiteClipRepository.h"
#include "storage/repositories/SQLitePayloadRepository.h"
#include "storage/sqlite/SQLiteDatabase.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"
#include "support/ClipFixture.h"
#include "support/EncodedImage.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <utime.h>

using namespace tovarine;

namespace {

// The obstacles aFailedStepKeepsNothing can put in a container's way. Its first switch prepares
// the chosen one before the start and its second checks what is left. The metatype declaration
// below lets the values be used in a test data column.
enum class Failure { DataFolderIsFile, KeyItemGone, DatabaseIsFolder, MigrationClash, MetadataRefused };

/// Whatever the call throws, as "<type>: <description>"; "none" when it returns.
template <class Call> QString thrownBy(Call&& call)
{
    try {
        call();
    } catch (const Error& error) {
        return error.typeName() + QStringLiteral(": ") + error.description();
    } catch (const std::exception& error) {
        return QStringLiteral("other: ") + QString::fromUtf8(error.what());
    }
    return QStringLiteral("none");
}

// Paths relative to `root`, hidden files included. They are sorted because QDirIterator promises
// no order, which keeps the list in a failure message stable.
QStringList filesUnder(const QString& root)
{
    QStringList paths;
    for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        paths.append(QDir(root).relativeFilePath(it.next()));
    paths.sort();
    return paths;
}

bool mentions(const AppLogEvent& event, const QString& text)
{
    // Joins the message, operation, error summary and metadata without separators. A text that
    // happens to run across two fields therefore counts as a mention too, which errs on the strict
    // side for a check that a secret is absent.
    QString all = event.message() + event.operation() + event.errorSummary().value_or(QString());
    for (const auto& [key, value] : event.metadata())
        all += key + value;
    return all.contains(text, Qt::CaseInsensitive);
}

void setModified(const QString& path, Date when)
{
    // utime takes whole seconds, so a fraction is dropped. The same time is set for last access
    // and last modification.
    const auto seconds = static_cast<time_t>(when.secondsSince1970());
    const struct utimbuf times {
        seconds, seconds
    };
    ::utime(QFile::encodeName(path).constData(), &times);
}

} // namespace

Q_DECLARE_METATYPE(Failure)

// The container over real places: the production folders of a private home, the
// system key store, a real database file.
class TestAppContainer final : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ContainerHome> m_home;
    // Shared by the containers of all tests. Those containers are locals of the test functions, so
    // they are gone before the log is.
    test::RecordingLog m_log;

    // Without a path the container uses its own data folder. Without a bootstrap it makes its own,
    // which works on the system key store.
    std::unique_ptr<AppContainer> container(const std::optional<QString>& path,
                                            std::optional<ProtectedSQLiteStoreBootstrap> bootstrap = std::nullopt,
                                            AppContainer::BundleSource bundle = &AppBundle::main)
    {
        return std::make_unique<AppContainer>(path, m_log.logger(), std::move(bootstrap), std::move(bundle));
    }

    // Only the folder exists at the start of a test; the file is created by whoever opens it
    // first.
    QString givenPath() const { return m_home->path(QStringLiteral("given/store.sqlite")); }

    // Shows whether the database holds its copy of the store's metadata: 1 for a protected store
    // however often it is opened, 0 for one without a descriptor.
    static qint64 metadataRows(AppContainer& built)
    {
        return built.database().read(
            [](SQLiteConnection& connection) { return connection.count(QStringLiteral("protected_store_metadata")); });
    }

    static double metadataUpdatedAt(AppContainer& built)
    {
        // The value is dereferenced unchecked, so the row must exist. Callers compare metadataRows
        // with 1 first.
        return built.database().read([](SQLiteConnection& connection) {
            return connection.fetchValue(QStringLiteral("SELECT updated_at FROM protected_store_metadata"))->toDouble();
        });
    }

    /// An image clip of `container` whose content lives in a payload file.
    static ClipID addImageClip(AppContainer& built)
    {
        const ClipMetadata clip = test::makeClip(1718000000, ClipKind::Image);
        // The clip is inserted first, since the payload is then stored under its id.
        built.clipRepository().insert(clip);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        built.payloadRepository().put(
            {clip.id, ClipKind::Image, test::encodedImage(image), std::nullopt, std::nullopt});
        return clip.id;
    }

private Q_SLOTS:
    void initTestCase() { m_home = std::make_unique<test::ContainerHome>(); }

    // Runs before each data row as well as before each plain test. The log is cleared last, so
    // nothing from the preparation counts as an event of the test.
    void init()
    {
        m_home->reset();
        QDir(m_home->path(QStringLiteral("given"))).removeRecursively();
        QDir().mkpath(m_home->path(QStringLiteral("given")));
        m_log.clear();
    }

    void cleanupTestCase() { m_home.reset(); }

    void storeFilesLiveTogether_data()
    {
        QTest::addColumn<bool>("production");
        QTest::newRow("no path: the data folder") << true;
        QTest::newRow("a given path: beside it") << false;
    }

    // Runs once on the data folder and once on a given path, and expects the same layout around
    // the database in both.
    void storeFilesLiveTogether()
    {
        QFETCH(bool, production);
        const QString folder = production ? m_home->dataFolder() : m_home->path(QStringLiteral("given"));
        const QString database = production ? QStringLiteral("Tovarine.sqlite") : QStringLiteral("store.sqlite");
        const auto built = container(production ? std::nullopt : std::optional<QString>(givenPath()));
        QCOMPARE(built->database().path(), QDir(folder).filePath(database));
        // The payload file only exists once content is stored, so an image goes in before the
        // folder is listed.
        addImageClip(*built);

        // Beside store.sqlite the list must hold store.sqlite.protection.json and at least one
        // file below Payloads/. The descriptor's name follows the database's, so it differs
        // between the two rows.
        const QStringList files = filesUnder(folder);
        QVERIFY2(files.contains(database), qPrintable(files.join(u',')));
        QVERIFY2(files.contains(database + QStringLiteral(".protection.json")), qPrintable(files.join(u',')));
        QVERIFY2(std::any_of(files.cbegin(), files.cend(),
                             [](const QString& file) { return file.startsWith(QStringLiteral("Payloads/")); }),
                 qPrintable(files.join(u',')));
    }

    // 20,000,000 pixels at 16 bits a channel decode to 160 MB, past the toolkit's own
    // limit; the container raises it to cover every image that capture admits.
    void aLargeSixteenBitImageSavesAsPng()
    {
        const auto built = container(givenPath());
        const ClipMetadata clip = test::makeClip(1718000000, ClipKind::Image);
        built->clipRepository().insert(clip);
        built->payloadRepository().put(
            {clip.id, ClipKind::Image, test::blackPng(5000, 4000, 16), std::nullopt, std::nullopt});

        const ClipSaveOptionsViewState options = built->saveService().options(clip.id);
        // Checked before the item is fetched, so that a refused image fails here with its message.
        QCOMPARE(options.errorMessage, std::nullopt);
        QCOMPARE(options.kind, std::optional(ClipKind::Image));
        // std::get throws if the service offers something other than data, which fails the test.
        const auto item = std::get<ClipSaveDataItem>(built->saveService().saveItem(clip.id));
        const ImageSource saved(item.data);
        QCOMPARE(saved.format(), QByteArray("png"));
        // Read back from the saved bytes, so an image scaled down on the way would be noticed.
        QCOMPARE(saved.reader()->size(), QSize(5000, 4000));
    }

    // Starts twice on one path. The first start creates the store and its recovery key; the second
    // must unlock the same store and have no key to hand out.
    void aNewStoreHandsOutItsRecoveryKeyOnce()
    {
        QUuid storeID;
        double firstWrite = 0;
        {
            const auto built = container(givenPath());
            const ProtectedStoreBootstrapResult& result = built->protectedStoreBootstrapResult();
            QCOMPARE(result.status.kind(), ProtectedStoreVerificationStatus::Case::Unlocked);
            QVERIFY(result.descriptor);
            // A key was generated, yet the result kept by the container does not show it. It can
            // only be had from takeGeneratedRecoveryKey(), which gives it up once.
            QCOMPARE(result.generatedRecoveryKey, std::nullopt);
            storeID = *result.status.storeID();
            QCOMPARE(metadataRows(*built), 1);
            firstWrite = metadataUpdatedAt(*built);

            const std::optional<RecoveryKey> key = built->takeGeneratedRecoveryKey();
            QVERIFY(key);
            QCOMPARE(key->rawValue().size(), 32);
            QCOMPARE(built->takeGeneratedRecoveryKey(), std::nullopt);
            // With an empty log the loop below would pass without having compared anything.
            QVERIFY(!m_log.events().isEmpty());
            for (const AppLogEvent& event : m_log.events())
                QVERIFY2(!mentions(event, key->rawValue()), qPrintable(event.operation()));
            // The key item is filed under the account together with the store's id, and none may
            // exist under the account alone.
            QVERIFY(test::ContainerHome::hasKeyItem(protectedStoreKeyAccount, storeID));
            QVERIFY(!test::ContainerHome::hasKeyItem(protectedStoreKeyAccount));
        }
        // Keeps the two starts apart in time, as the later check needs an update time strictly
        // greater than the first.
        QTest::qWait(10);
        const auto again = container(givenPath());
        const ProtectedStoreBootstrapResult& result = again->protectedStoreBootstrapResult();
        QCOMPARE(result.status.kind(), ProtectedStoreVerificationStatus::Case::Unlocked);
        QCOMPARE(*result.status.storeID(), storeID);
        QCOMPARE(again->takeGeneratedRecoveryKey(), std::nullopt);
        // The second start renews the existing row: still one row, with a newer date.
        QCOMPARE(metadataRows(*again), 1);
        QVERIFY(metadataUpdatedAt(*again) > firstWrite);
        // The unchanged copy's new date went in unsynced; later writes are synced again.
        const qint64 synchronous = again->database().read([](SQLiteConnection& connection) {
            return connection.fetchValue(QStringLiteral("PRAGMA synchronous"))->toInt64();
        });
        // In SQLite, 2 stands for FULL. The setting belongs to the connection, so it is read
        // through the container's own database.
        QCOMPARE(synchronous, qint64(2));
    }

    // A database that already has its tables but no descriptor beside it. The container must open
    // it as uninitialized and neither invent a key nor write a metadata row.
    void aStoreWithoutDescriptorWritesNoRow()
    {
        {
            // The inner block closes this database before the container opens the same file.
            SQLiteDatabase existing(givenPath(), PrivacyLogger::noop());
            SQLiteMigrationRunner(existing, SQLiteMigrationRunner::initialMigrations(), PrivacyLogger::noop())
                .migrate();
        }
        const auto built = container(givenPath());
        QCOMPARE(built->protectedStoreBootstrapResult().status.kind(),
                 ProtectedStoreVerificationStatus::Case::Uninitialized);
        QCOMPARE(built->protectedStoreBootstrapResult().descriptor, std::nullopt);
        QCOMPARE(metadataRows(*built), 0);
        QCOMPARE(built->takeGeneratedRecoveryKey(), std::nullopt);
    }

    // Hands in a bootstrap whose key store lives in memory. The store must unlock as usual while
    // the system key store holds no item for its id, which shows that the container did not make a
    // bootstrap of its own.
    void aGivenBootstrapIsUsedAsIs()
    {
        const auto random = &CryptoKitRecoveryKeyManager::secureRandomData;
        ProtectedSQLiteStoreBootstrap bootstrap(
            std::make_shared<SecretProtectedStoreKeyStore>(QString::fromLatin1(keyStoreService),
                                                           QString::fromLatin1(protectedStoreKeyAccount),
                                                           hostkit::makeInMemoryKeyStore()),
            std::make_shared<CryptoKitRecoveryKeyManager>(random), std::make_shared<CryptoKitProtectedStoreVerifier>(),
            ProtectedStoreDescriptorFileStore(), random, m_log.logger());
        const auto built = container(givenPath(), bootstrap);
        QCOMPARE(built->protectedStoreBootstrapResult().status.kind(),
                 ProtectedStoreVerificationStatus::Case::Unlocked);
        QVERIFY(built->protectedStoreBootstrapResult().descriptor);
        QVERIFY(built->takeGeneratedRecoveryKey());
        QCOMPARE(metadataRows(*built), 1);
        QVERIFY(!test::ContainerHome::hasKeyItem(protectedStoreKeyAccount,
                                                 *built->protectedStoreBootstrapResult().status.storeID()));
    }

    // The error column holds a type name or a description, depending on which handler in the test
    // catches the exception. An empty logged column means that no event is checked for that row.
    void aFailedStepKeepsNothing_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("logged");
        QTest::newRow("data folder is a file")
            << Failure::DataFolderIsFile << QStringLiteral("TovarineCore.PlatformError") << QString();
        QTest::newRow("key item gone") << Failure::KeyItemGone
                                       << QStringLiteral("TovarineCore.ProtectedStoreBootstrapError")
                                       << QStringLiteral("protected-store-locked");
        QTest::newRow("database path is a folder")
            << Failure::DatabaseIsFolder << QStringLiteral("TovarineCore.SQLiteError")
            << QStringLiteral("database-open");
        QTest::newRow("migration meets another table")
            << Failure::MigrationClash
            << PrivacySafeError::persistenceFailed(QStringLiteral("run-migration-001_initial_clipboard_store"))
                   .description()
            << QStringLiteral("run-migration");
        QTest::newRow("metadata write refused")
            << Failure::MetadataRefused
            << PrivacySafeError::persistenceFailed(QStringLiteral("database-write")).description()
            << QStringLiteral("database-write");
    }

    void aFailedStepKeepsNothing()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, error);
        QFETCH(QString, logged);
        std::optional<QString> path = givenPath();
        switch (failure) {
        case Failure::DataFolderIsFile:
            // Without a path the container needs the data folder, and an empty file now stands
            // under that folder's name.
            path.reset();
            QDir(m_home->dataFolder()).removeRecursively();
            QVERIFY(QFile(m_home->dataFolder()).open(QIODevice::WriteOnly));
            break;
        case Failure::KeyItemGone: {
            // The container is a temporary and is destroyed at the end of this statement, so the
            // file and the key items can be removed afterwards. The descriptor stays behind,
            // naming a store whose key is gone.
            const QUuid storeID = *container(path)->protectedStoreBootstrapResult().status.storeID();
            QFile::remove(*path);
            test::ContainerHome::removeKeyItems(storeID);
            break;
        }
        case Failure::DatabaseIsFolder:
            // Creates a folder named store.sqlite, which SQLite cannot open as a database.
            QVERIFY(QDir().mkpath(*path));
            break;
        case Failure::MigrationClash: {
            SQLiteDatabase existing(*path, PrivacyLogger::noop());
            existing.write([](SQLiteConnection& connection) {
                // Takes the name of a table the first migration creates, with other columns, so
                // the migration fails on it.
                connection.execute(QStringLiteral("CREATE TABLE clips (id TEXT)"));
            });
            break;
        }
        case Failure::MetadataRefused: {
            // A complete start first, so that the tables exist for the triggers to be put on.
            container(path).reset();
            SQLiteDatabase existing(*path, PrivacyLogger::noop());
            existing.write([](SQLiteConnection& connection) {
                // Both events are refused, so the write fails whether it inserts a row or updates
                // the one already there.
                for (const char* event : {"INSERT", "UPDATE"}) {
                    connection.execute(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON protected_store_metadata "
                                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                           .arg(QString::fromLatin1(event)));
                }
            });
            break;
        }
        }
        // Two of the preparations start a container that writes to this log. Their events must go,
        // because exactly one is expected below.
        m_log.clear();

        std::unique_ptr<AppContainer> built;
        std::optional<LockedStoreState> locked;
        QString thrown;
        try {
            built = std::make_unique<AppContainer>(path, m_log.logger());
            thrown = QStringLiteral("none");
        } catch (const ProtectedStoreBootstrapError& bootstrapError) {
            // The first matching handler wins, so the two specific types stand ahead of the
            // general Error. Only this one fills `locked`, which the KeyItemGone check reads.
            locked = bootstrapError.lockedState();
            thrown = bootstrapError.typeName();
        } catch (const PrivacySafeError& storeError) {
            thrown = storeError.description();
        } catch (const Error& other) {
            thrown = other.typeName();
        }
        QCOMPARE(thrown, error);
        // The constructor threw, so the assignment never took place and no half-built container is
        // left.
        QVERIFY(!built);
        if (!logged.isEmpty())
            QCOMPARE(m_log.events(logged).size(), 1);

        switch (failure) {
        case Failure::DataFolderIsFile:
            QVERIFY(!test::ContainerHome::hasKeyItem(protectedStoreKeyAccount));
            // Takes the obstacle away, so that the data folder can be created again.
            QFile::remove(m_home->dataFolder());
            break;
        case Failure::KeyItemGone:
            // `locked` is set by now: QCOMPARE on the type name above would have left the test
            // otherwise.
            QCOMPARE(locked->reason, LockedStoreReason::MissingKeychainMaterial);
            // The database file was deleted during the preparation. That it is still missing shows
            // the start gave up before creating a new one.
            QVERIFY(!QFileInfo::exists(*path));
            break;
        default:
            // What stood at the path before the start, a folder or a database, must not have been
            // deleted by the failure.
            QVERIFY(QFileInfo::exists(*path));
            break;
        }
    }

    // Puts a file where the container expects the OpenIn folder. The start must still succeed and
    // leave one event at debug level that carries the error.
    void anOpenInFolderThatCannotBePrunedIsLogged()
    {
        QVERIFY(QDir().mkpath(m_home->runtimeFolder()));
        QVERIFY(QFile(m_home->runtimeFolder() + QStringLiteral("/OpenIn")).open(QIODevice::WriteOnly));
        const auto built = container(givenPath());
        const QList<AppLogEvent> events = m_log.events(QStringLiteral("prune-open-in-temporary-files"));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].level(), AppLogLevel::Debug);
        QCOMPARE(events[0].category(), AppLogCategory::OpenIn);
        QCOMPARE(events[0].message(), QStringLiteral("Best-effort temporary file cleanup failed"));
        QVERIFY(events[0].errorSummary());
    }

    // Sets up four cases: a payload a clip refers to, a stray file among the payloads, an old
    // staging file and a new one. The sweep must take the second and third and leave the others.
    void aSweepRemovesOnlyUnreferencedFiles()
    {
        std::optional<ClipID> kept;
        QString stray, staged, fresh;
        {
            const auto built = container(givenPath());
            kept = addImageClip(*built);
            const QString payloads = m_home->path(QStringLiteral("given/Payloads"));
            stray = payloads + QStringLiteral("/ab/abcdef/payload-stray.bin");
            // This store object serves only to tell where the staging folder lies, so the test
            // need not repeat its name.
            const QString staging =
                EncryptedExternalPayloadStore(ExternalPayloadPathStrategy(m_home->path(QStringLiteral("given"))), {})
                    .stagingDirectory();
            staged = staging + QStringLiteral("/old.tmp");
            fresh = staging + QStringLiteral("/fresh.tmp");
            for (const QString& file : {stray, staged, fresh}) {
                QDir().mkpath(QFileInfo(file).path());
                QVERIFY(QFile(file).open(QIODevice::WriteOnly));
            }
            // Two hours back, while fresh.tmp keeps the time of its creation. Age is the only
            // thing that sets the two staging files apart.
            setModified(staged, Date::now().addingSeconds(-7200));
        }
        const auto again = container(givenPath());
        // A start sweeps nothing: the maintenance does, after the studio's first page.
        QVERIFY(QFileInfo::exists(stray));
        // The sweep runs on its own, so the test waits for it before looking at the files.
        again->startExternalPayloadSweep(Date::now()).waitForFinished();
        QVERIFY(!QFileInfo::exists(stray));
        QVERIFY(!QFileInfo::exists(staged));
        QVERIFY(QFileInfo::exists(fresh));
        // Reading the content back proves more than the file's presence: the clip can still be
        // opened after the sweep.
        const std::optional<ClipPayload> payload = again->payloadRepository().payload(*kept);
        QVERIFY(payload && !payload->data.isEmpty());
        QCOMPARE(m_log.events(QStringLiteral("sweep-payload-files")).size(), 0);
    }

    // Passes a bundle source that returns the main bundle with its version taken out. The backup
    // must then carry 0.0.0, both in the returned item and in the manifest on disk.
    void aBundleWithoutVersionBacksUpAsZero()
    {
        const auto built = container(givenPath(), std::nullopt, [] {
            AppBundle bundle = AppBundle::main();
            bundle.shortVersion.reset();
            return bundle;
        });
        // Loaded, changed in one field and saved, so the other preferences keep their values. The
        // backups go below the given folder, which init() empties.
        BackupPreferences preferences = built->backupPreferenceStore().loadBackupPreferences();
        preferences.backupDirectoryPath = m_home->path(QStringLiteral("given/Backups"));
        built->backupPreferenceStore().saveBackupPreferences(preferences);
        const BackupListItem item = built->backupService().createBackup(BackupKind::Manual, Date::now());
        QCOMPARE(item.appVersion, QStringLiteral("0.0.0"));
        QFile manifest(item.url.toLocalFile() + QStringLiteral("/manifest.json"));
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(manifest.readAll()).object().value(QStringLiteral("appVersion")).toString(),
                 QStringLiteral("0.0.0"));
    }

    // Destroys a container while its key watch, its clipboard monitor and a submitted capture may
    // still be at work. Nothing is compared afterwards: the test passes if the destructor returns
    // and the remaining events run without a crash.
    void destroyingStopsWhatRuns()
    {
        auto built = std::make_unique<AppContainer>(givenPath(), m_log.logger());
        // Saved before start(), so the monitor begins with these preferences in the store.
        built->textExpansionPreferenceStore().saveTextExpansionPreferences(
            TextExpansionPreferences(true, ExpansionTriggerPlacement::Prefix, QStringLiteral("`"), true, false));
        built->textExpansionMonitor().start();
        // The key watch runs on a thread of its own, over a display connection of its own.
        QTRY_VERIFY_WITH_TIMEOUT(built->textExpansionMonitor().isMonitoring(), 15000);
        built->pasteboardMonitor().start();
        ClipboardCandidate candidate;
        candidate.kind = ClipKind::Text;
        candidate.data = QByteArrayLiteral("queued at the end");
        candidate.plainText = QStringLiteral("queued at the end");
        built->captureCoordinator().submit(candidate);
        // Gives the capture time to begin. Whether it has finished by then is left open, and the
        // destructor must cope with either.
        QTest::qWait(50);
        built.reset();
        // Delivers what is still queued for this thread, which would show up a callback into the
        // destroyed container.
        QCoreApplication::processEvents();
    }
};

// The class with Q_OBJECT is defined in a source file, so the generated moc code has to be
// included after it; without it the test would not link.
QTEST_MAIN(TestAppContainer)
#include "TestAppContainer.moc"
