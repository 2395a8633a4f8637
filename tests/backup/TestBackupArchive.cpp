/*
 * Creates, copies, lists and measures backup archives on real files in temporary folders. Most
 * tests let the fixture's service make an archive, or write one by hand with a chosen manifest,
 * and compare what the service reports with what is on disk. The copier is also tested alone, with
 * the expected outcome taken from a probe of whether the file system can clone. The last test
 * takes archives while another thread adds and deletes clips, then opens each archived database to
 * see that the payload files it refers to were archived with it.
 */
#include "BackupFixture.h"

#include "storage/files/PayloadFileLedger.h"
#include "support/FileMode.h"

#include <QDateTime>
#include <QDirIterator>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

using namespace tovarine;
using namespace tovarine::test;

namespace {

// Creates missing parent folders and replaces old contents. QVERIFY returns from the function it
// stands in, so the helper has to return void, and after a failure the calling test carries on
// with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file that is missing or cannot be opened reads as empty, so a comparison with expected
// contents fails instead of stopping the program.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Whether files in `folder` can be cloned, as the copier would try.
bool canClone(const QString& folder)
{
    const QByteArray source = QFile::encodeName(folder + QStringLiteral("/clone-probe-source"));
    const QByteArray target = QFile::encodeName(folder + QStringLiteral("/clone-probe-target"));
    writeFile(QString::fromLocal8Bit(source), QByteArray(4096, 'p'));
    const int in = ::open(source.constData(), O_RDONLY);
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT, 0600);
    // FICLONE asks the file system to let the target share the source's blocks. It fails where
    // sharing is not supported, and also when either open failed and gave -1, so each of those
    // cases counts as unable to clone.
    const bool cloned = ::ioctl(out, FICLONE, in) == 0;
    ::close(in);
    ::close(out);
    ::unlink(source.constData());
    ::unlink(target.constData());
    return cloned;
}

/// Every regular file under `folder`, as paths relative to it.
QSet<QString> filesUnder(const QString& folder)
{
    QSet<QString> paths;
    // Hidden files are included so that a stray one left in an archive changes the count the tests
    // compare.
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        paths.insert(QDir(folder).relativeFilePath(it.next()));
    return paths;
}

} // namespace

class TestBackupArchive final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void anArchiveIsNamedToTheSecondAndMeasuredWithItsManifest()
    {
        BackupFixture fixture;
        fixture.addImageClip(QByteArray(300000, 'i'));
        // The 250 milliseconds tell the two records apart: the folder name stops at 14-07-09Z,
        // while the manifest has to give back the exact time.
        const Date at = Date::fromDateTime(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 250), QTimeZone::utc()));
        const BackupListItem item = fixture.service->createBackup(BackupKind::Manual, at);
        const QString archive = item.url.toLocalFile();

        QCOMPARE(QFileInfo(archive).fileName(), QStringLiteral("tovarine-manual-2026-03-05T14-07-09Z-") +
                                                    item.id.toString(QUuid::WithoutBraces).toUpper() +
                                                    QStringLiteral(".tovarinebackup"));
        const QByteArray text = readFile(archive + QStringLiteral("/manifest.json"));
        const BackupManifest manifest = backupArchive::decodeManifest(text);
        QCOMPARE(manifest.createdAt, at);
        QCOMPARE(manifest.id, item.id);

        // Pretty-printed, members in key order.
        QVERIFY(text.contains("\n    \"allocatedSizeBytes\""));
        const QStringList keys{"allocatedSizeBytes", "appVersion", "archiveFormatVersion", "createdAt",    "id", "kind",
                               "schemaVersion",      "sizeBytes",  "storageStrategy",      "storeFilename"};
        qsizetype previous = -1;
        for (const QString& key : keys) {
            // The quotes on both sides keep "sizeBytes" from matching inside "allocatedSizeBytes".
            // A missing key gives -1, which is not greater than the starting value of previous, so
            // absence fails as well as wrong order.
            const qsizetype position = text.indexOf('"' + key.toUtf8() + '"');
            QVERIFY2(position > previous, qPrintable(key));
            previous = position;
        }

        // The second measurement counts the store files and the first manifest written.
        PosixBackupFileOperations files;
        const BackupDirectorySize store = backupArchive::measure(files, archive + QStringLiteral("/store"));
        BackupManifest first = manifest;
        first.sizeBytes = store.logicalBytes;
        first.allocatedSizeBytes = store.allocatedBytes;
        // The size fields of the first manifest hold the store's numbers alone. The final manifest
        // can differ in length: a store of 99900 bytes with a manifest of 400 gives 100300, one
        // digit more. That is why the first text is rebuilt here instead of measuring the manifest
        // on disk.
        QCOMPARE(item.sizeBytes, store.logicalBytes + backupArchive::encodeManifest(first).size());
        QCOMPARE(manifest.sizeBytes, item.sizeBytes);
        QCOMPARE(manifest.allocatedSizeBytes, item.allocatedSizeBytes);
        QVERIFY(item.allocatedSizeBytes.has_value());

        // The database as one file, the payload file beside it, everything private.
        const QSet<QString> archived = filesUnder(archive);
        QVERIFY(archived.contains(QStringLiteral("store/Tovarine.sqlite")));
        // The manifest, the database and one payload file. A leftover SQLite log or shared-memory
        // file would make it more.
        QCOMPARE(archived.size(), 3);
        for (const QString& path : archived)
            QCOMPARE(fileMode(archive + QLatin1Char('/') + path), 0600);
        QCOMPARE(fileMode(archive), 0700);
        QCOMPARE(fileMode(archive + QStringLiteral("/store")), 0700);
    }

    void theCopierReplacesTheDestination_data()
    {
        QTest::addColumn<bool>("prefersClones");
        QTest::addColumn<bool>("destinationExists");
        for (const bool clones : {false, true}) {
            QTest::addRow("clones %s, new file", clones ? "on" : "off") << clones << false;
            QTest::addRow("clones %s, file there", clones ? "on" : "off") << clones << true;
        }
    }

    void theCopierReplacesTheDestination()
    {
        QFETCH(bool, prefersClones);
        QFETCH(bool, destinationExists);
        QTemporaryDir folder;
        const QString source = folder.filePath(QStringLiteral("source"));
        const QString destination = folder.filePath(QStringLiteral("destination"));
        writeFile(source, QByteArray("the store"));
        // Longer than the nine bytes that replace it, so a copier that wrote over the old file
        // without shortening it would leave a tail of x.
        if (destinationExists)
            writeFile(destination, QByteArray(10000, 'x'));

        APFSCloneBackupFileCopier copier(std::make_shared<PosixBackupFileOperations>(), prefersClones);
        // With clones preferred the right outcome depends on where the temporary folder lives, so
        // the probe decides between a clone and a fallback copy.
        const BackupFileCopyOutcome expected = !prefersClones            ? BackupFileCopyOutcome::CopyOnly
                                               : canClone(folder.path()) ? BackupFileCopyOutcome::CloneBacked
                                                                         : BackupFileCopyOutcome::FallbackCopied;
        QCOMPARE(copier.copyBackupFile(source, destination), expected);
        QCOMPARE(readFile(destination), QByteArray("the store"));
        // The copy has to end up private whatever mode the source was created with.
        QCOMPARE(fileMode(destination), 0600);
    }

    void theStrategyFollowsTheCopies_data()
    {
        QTest::addColumn<bool>("prefersClones");
        QTest::addColumn<BackupStorageStrategy>("strategy");
        // The database is written by SQLite, so it counts as a copy even where payload files clone.
        QTest::newRow("clones off") << false << BackupStorageStrategy::CopyOnly;
        QTest::newRow("clones preferred") << true << BackupStorageStrategy::FallbackCopied;
    }

    void theStrategyFollowsTheCopies()
    {
        QFETCH(bool, prefersClones);
        QFETCH(BackupStorageStrategy, strategy);
        BackupFixture fixture;
        fixture.addImageClip(QByteArray(300000, 'i'));
        LocalBackupService::Options options = fixture.options();
        options.fileCopier =
            std::make_shared<APFSCloneBackupFileCopier>(std::make_shared<PosixBackupFileOperations>(), prefersClones);
        LocalBackupService service(options);
        QCOMPARE(service.createBackup(BackupKind::Manual, Date::now()).storageStrategy, strategy);
        // The item returned at creation and the one listed afterwards must agree. With nothing
        // listed, value(0) gives a default item instead of reading out of range.
        QCOMPARE(service.listBackups().value(0).storageStrategy, strategy);
    }

    void listingDecodesManifestsWithDefaults()
    {
        BackupFixture fixture;
        const QUuid id = QUuid::createUuid();
        const QString sparse = fixture.writeArchive(
            QStringLiteral("sparse.tovarinebackup"), BackupFixture::manifestJson([&](QJsonObject& object) {
                object[QStringLiteral("id")] = json::encodeUuid(id);
                // These four fields may be absent and the archive still counts as valid. Its size
                // is then what is measured on disk: 1000 bytes of database plus the manifest file.
                for (const char* key : {"sizeBytes", "allocatedSizeBytes", "storageStrategy", "storeFilename"})
                    object.remove(QLatin1String(key));
            }),
            QByteArray(1000, 'd'));
        fixture.writeArchive(
            QStringLiteral("versionless.tovarinebackup"),
            BackupFixture::manifestJson([](QJsonObject& object) { object.remove(QStringLiteral("appVersion")); }));

        const QList<BackupListItem> items = fixture.service->listBackups();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].id, id);
        QCOMPARE(items[0].validationStatus, BackupValidationStatus::Valid);
        QCOMPARE(items[0].storageStrategy, BackupStorageStrategy::Unknown);
        QCOMPARE(items[0].sizeBytes, 1000 + QFileInfo(sparse + QStringLiteral("/manifest.json")).size());
        // The app version is required: a manifest without it is reported like one that is not
        // there, though the archive stays in the list.
        QCOMPARE(items[1].validationStatus, BackupValidationStatus::MissingManifest);
        QCOMPARE(items[1].appVersion, QStringLiteral("Unknown"));
    }

    void hiddenFilesDoNotCount()
    {
        BackupFixture fixture;
        const QString archive = fixture.writeArchive(QStringLiteral("a.tovarinebackup"), BackupFixture::manifestJson(),
                                                     QByteArray(100, 'd'));
        const qint64 manifestSize = QFileInfo(archive + QStringLiteral("/manifest.json")).size();
        writeFile(archive + QStringLiteral("/.DS_Store"), QByteArray(1000, 'h'));
        // The file's own name is not hidden here, its folder is, so the measurement has to skip
        // hidden folders as a whole.
        writeFile(archive + QStringLiteral("/.cache/inside"), QByteArray(1000, 'h'));
        writeFile(archive + QStringLiteral("/store/.partial"), QByteArray(1000, 'h'));
        writeFile(archive + QStringLiteral("/store/Payloads/ab/clip/payload.bin"), QByteArray(10, 'p'));
        // Of everything added after the archive was written only the 10 payload bytes count, as
        // that path has no hidden part.
        QCOMPARE(fixture.service->listBackups().value(0).sizeBytes, 100 + manifestSize + 10);
    }

    void capturesWritingMeanwhileLeaveAConsistentArchive()
    {
        BackupFixture fixture;
        // Enough payload bytes that copying them takes a while.
        for (int i = 0; i < 20; ++i)
            fixture.addImageClip(QByteArray(270000, char('a' + i)));

        std::atomic<bool> stop = false;
        std::atomic<int> written = 0;
        // Nothing that can return from the test stands between starting this thread and joining
        // it, because destroying a std::thread that is still joinable ends the process.
        std::thread capture([&] {
            QList<ClipID> ids;
            while (!stop) {
                ids.append(fixture.addImageClip(QByteArray(270000, char('k' + written % 10))));
                // Deleting rows removes their files after commit: the other half of the race.
                if (ids.size() > 1)
                    fixture.clips.markDeleted(ids.takeFirst(), Date::now());
                fixture.payloads.removePayloadsForDeletedClips();
                ++written;
            }
        });
        QList<BackupListItem> items;
        for (int i = 0; i < 5; ++i)
            items.append(fixture.service->createBackup(BackupKind::Manual, Date::now()));
        stop = true;
        capture.join();
        QVERIFY(written > 0);

        for (const BackupListItem& item : items) {
            const QString store = item.url.toLocalFile() + QStringLiteral("/store");
            // Looked for before the database is opened below, since opening it could create a log
            // of its own.
            QVERIFY(!QFile::exists(store + QStringLiteral("/Tovarine.sqlite-wal")));
            SQLiteDatabase archived(store + QStringLiteral("/Tovarine.sqlite"), PrivacyLogger::noop());
            const auto [check, referenced] = archived.read([](SQLiteConnection& connection) {
                return std::pair(connection.fetchValue(QStringLiteral("PRAGMA integrity_check"))->toText(),
                                 PayloadFileLedger::referencedPaths(connection));
            });
            QCOMPARE(check, QStringLiteral("ok"));
            // The 20 clips added before the thread started are never deleted, so every archive
            // must refer to at least their files.
            QVERIFY(referenced.size() >= 20);
            const QSet<QString> inArchive = filesUnder(store);
            // Only one direction is required: each path the archived database refers to must exist
            // in the archive. Files there without a row are not checked.
            for (const QString& path : referenced)
                QVERIFY2(inArchive.contains(path), qPrintable(path));
        }
    }
};

QTEST_GUILESS_MAIN(TestBackupArchive)
#include "TestBackupArchive.moc"
