// A backup of a store of 100,000 clips with 200 MB of payload files, against a plain
// copy of the same bytes: the checkpointed database file and every payload file copied
// in the kernel, the best a copy of these files can do. Both sides flush every file they
// wrote before the clock stops. Run it on a file system without clones, where the backup
// copies too. Repetitions run interleaved; the report gives the medians, their ratio and
// how long the backup held the store.

#include "BenchClips.h"
#include "MedianReporter.h"

#include "backup/BackupArchiveFormat.h"
#include "backup/LocalBackupService.h"
#include "diagnostics/PrivacyLogger.h"
#include "services/PreferenceStores.h"
#include "storage/crypto/Crypto.h"
#include "storage/crypto/PayloadEncryption.h"
#include "storage/files/ExternalPayloadFiles.h"
#include "storage/repositories/SQLiteClipRepository.h"
#include "storage/repositories/SQLitePayloadRepository.h"
#include "storage/sqlite/SQLiteDatabase.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tovarine;

namespace {

// Odd on purpose of the summary: each repetition adds one hold time, so the sorted list has a
// single middle value, index 5 / 2 = 2 of 0 to 4.
constexpr int repetitions = 5;
// Only picks the word printed beside the ratio; a run over the target still exits as a run within
// it does.
constexpr double target = 1.5;
constexpr int clipCount = 100000;
// Has to divide clipCount evenly, because fill() marks every (clipCount / imageCount)th clip as an
// image and backup() expects exactly this many payload files. 100000 / 800 = 125 gives 800 images;
// 900 would give a step of 111 and 901 images.
constexpr int imageCount = 800;
constexpr qsizetype imageBytes = 256 * 1024;

/// Makes every file under `folder` durable; answers the bytes they hold.
qint64 flushFiles(const QString& folder)
{
    // A file that cannot be opened or sized adds nothing, so the total falls short and the
    // caller's size check can notice.
    qint64 bytes = 0;
    // QDirIterator leaves hidden files out unless asked, and their bytes would then be neither
    // flushed nor counted.
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const int fd = ::open(QFile::encodeName(it.next()).constData(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd >= 0 && ::fstat(fd, &info) == 0) {
            bytes += info.st_size;
            ::fsync(fd);
        }
        if (fd >= 0)
            ::close(fd);
    }
    return bytes;
}

/// The store, its backup service, and the plain copy's file list.
struct Store {
    // The order matters: the tables must exist before fill() writes rows, and the file list is
    // taken only once the data is in place.
    Store()
        : encryptor(std::make_shared<CryptoKitPayloadEncryptor>(
              std::make_shared<InMemoryEncryptionKeyStore>(SymmetricKeyData(crypto::randomBytes(32)))))
        , database(live.filePath(QStringLiteral("Tovarine.sqlite")), PrivacyLogger::noop())
    {
        SQLiteMigrationRunner(database, SQLiteMigrationRunner::initialMigrations(), PrivacyLogger::noop()).migrate();
        fill();
        // Moves the rows still in the write-ahead log into the main database file and empties the
        // log, so the plain copy finds the whole database in one file.
        database.runHolding([](SQLiteConnection& connection) {
            connection.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        });
        // Paths are kept relative to the live folder so that plainCopy() can rebuild the same tree
        // under its own target.
        for (QDirIterator it(live.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            if (!path.contains(QLatin1String("/.")))
                liveFiles.push_back(QDir(live.path()).relativeFilePath(path));
        }

        // The settings, the backups and the plain copy all go under `scratch`, apart from the live
        // files being copied.
        const auto preferences = std::make_shared<SettingsBackupPreferenceStore>(
            UserDefaults(scratch.filePath(QStringLiteral("Tovarine.conf"))),
            QString::fromLatin1(preferenceKeys::backup), scratch.filePath(QStringLiteral("Backups")));
        LocalBackupService::Options options;
        options.databasePath = database.path();
        options.preferenceStore = preferences;
        options.appVersionProvider = [] { return QStringLiteral("1.0"); };
        // The clock starts inside the hold, so time spent waiting to get it is not counted. Each
        // call overwrites heldMilliseconds, which backup() reads once createBackup has returned.
        // The lambda keeps `this`, so the Store must stay where it was built.
        options.holdStore = [this](const std::function<void(SQLiteConnection&)>& body) {
            database.runHolding([&](SQLiteConnection& connection) {
                QElapsedTimer timer;
                timer.start();
                body(connection);
                heldMilliseconds = double(timer.nsecsElapsed()) / 1e6;
            });
        };
        options.closeStore = LocalBackupService::closing(database, SQLiteMigrationRunner::initialMigrations());
        // Must be the encryptor fill() wrote the payloads with, since its key is random for each
        // run.
        options.payloadEncryptor = encryptor;
        service = std::make_unique<LocalBackupService>(options);
    }

    void fill()
    {
        SQLiteClipRepository clips(database);
        SQLitePayloadRepository payloads(
            database, encryptor,
            std::make_shared<EncryptedExternalPayloadStore>(ExternalPayloadPathStrategy(live.path()), encryptor),
            ExternalPayloadStoragePolicy());
        const QByteArray image(imageBytes, 'i');
        // Ten transactions of 10,000 clips spare a commit for each row; std::min cuts the last
        // batch short if clipCount is no multiple of 10,000.
        for (int start = 0; start < clipCount; start += 10000) {
            database.transaction([&] {
                for (int i = start; i < std::min(start + 10000, clipCount); ++i) {
                    // True for i = 0, 125, 250 and so on up to 99875.
                    const bool isImage = i % (clipCount / imageCount) == 0;
                    const ClipMetadata clip = bench::numberedClip(isImage ? ClipKind::Image : ClipKind::Text, i);
                    clips.insert(clip);
                    const QString text = QStringLiteral("Copied text number %1 with a little more to it").arg(i);
                    payloads.put(isImage ? ClipPayload{clip.id, ClipKind::Image, image, std::nullopt, std::nullopt}
                                         : ClipPayload{clip.id, ClipKind::Text, text.toUtf8(), text, std::nullopt});
                }
            });
        }
    }

    // Members are built in this order and destroyed in reverse: the database needs the folder's
    // path, and the service and the database go before the folders are deleted.
    QTemporaryDir live;
    QTemporaryDir scratch;
    std::shared_ptr<const PayloadEncrypting> encryptor;
    SQLiteDatabase database;
    std::vector<QString> liveFiles;
    std::unique_ptr<LocalBackupService> service;
    double heldMilliseconds = 0;
    std::vector<double> held;
};

// Benchmark functions receive only their State, so they and printSummary() reach the store through
// this pointer, which main sets before anything runs.
Store* store = nullptr;

void backup(benchmark::State& state)
{
    const QString backups = store->scratch.filePath(QStringLiteral("Backups"));
    for (auto _ : state) {
        const BackupListItem item = store->service->createBackup(BackupKind::Manual, Date::now());
        const qint64 bytes = flushFiles(item.url.toLocalFile());
        // Checking and deleting the archive stay off the clock.
        state.PauseTiming();
        // The final manifest differs from the measured first one only in its size digits.
        int files = 0;
        for (QDirIterator it(item.url.toLocalFile() + QStringLiteral("/store/Payloads"), QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext(); it.next())
            ++files;
        if (std::abs(item.sizeBytes - bytes) > 64 || files != imageCount ||
            !QFile::exists(item.url.toLocalFile() + QStringLiteral("/store/Tovarine.sqlite")))
            state.SkipWithError("the archive does not hold what it measured");
        store->held.push_back(store->heldMilliseconds);
        // Each repetition starts without the last one's archive, so disk use does not grow by a
        // whole store every time.
        QDir(item.url.toLocalFile()).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["held_ms"] = store->heldMilliseconds;
}

void plainCopy(benchmark::State& state)
{
    qint64 expected = 0;
    for (const QString& file : store->liveFiles)
        expected += QFileInfo(store->live.filePath(file)).size();
    for (auto _ : state) {
        // Hides the ratio constant of the same name inside this loop.
        const QString target = store->scratch.filePath(QStringLiteral("plain"));
        for (const QString& file : store->liveFiles) {
            const QString to = target + QLatin1Char('/') + file;
            QDir().mkpath(QFileInfo(to).path());
            const int in = ::open(QFile::encodeName(store->live.filePath(file)).constData(), O_RDONLY | O_CLOEXEC);
            // O_EXCL refuses an existing file, so the folder must be removed after each pass.
            const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            struct stat info {};
            ::fstat(in, &info);
            // copy_file_range may copy less than asked and moves both file positions on, so the
            // loop asks for the rest: of 1000 bytes, a first call copying 600 leaves 400. An error
            // or early end stops it, and the byte check below sees the shortfall.
            for (off_t left = info.st_size; left > 0;) {
                const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
                if (copied <= 0)
                    break;
                left -= copied;
            }
            ::close(in);
            ::close(out);
        }
        const qint64 bytes = flushFiles(target);
        state.PauseTiming();
        if (bytes != expected)
            state.SkipWithError("the copy does not hold every byte");
        QDir(target).removeRecursively();
        state.ResumeTiming();
    }
}

/// The median of each side, their ratio and the median time the store was held.
void printSummary(const bench::MedianReporter::Medians& medians)
{
    // These names must match the ones registered in main. A side that was filtered out or has no
    // good run counts as 0, and no summary is printed.
    const double backupTime = medians.count("Backup/createBackup") ? medians.at("Backup/createBackup") : 0;
    const double copyTime = medians.count("Backup/plainCopy") ? medians.at("Backup/plainCopy") : 0;
    if (backupTime <= 0 || copyTime <= 0)
        return;
    // 300 ms against 200 ms is 1.50 and within the target; 320 ms is 1.60 and over.
    const double ratio = backupTime / copyTime;
    std::printf("\ncreateBackup / plain copy of the same bytes, %d clips with %d MB of payload files "
                "(medians of %d interleaved runs, target <= %.1fx):\n",
                clipCount, int(qint64(imageCount) * imageBytes / (1024 * 1024)), repetitions, target);
    std::printf("  %.0f ms / %.0f ms = %.2fx (%s)\n", backupTime, copyTime, ratio, ratio <= target ? "within" : "OVER");
    std::vector<double> held = store->held;
    std::sort(held.begin(), held.end());
    if (!held.empty())
        std::printf("  the store was held for %.0f ms of each backup (median)\n", held[held.size() / 2]);
}

} // namespace

int main(int argc, char** argv)
{
    std::fprintf(stderr, "building a store of %d clips...\n", clipCount);
    Store built;
    store = &built;
    // One iteration makes each repetition exactly one full backup. Both sides keep the millisecond
    // unit because the summary prints their medians as ms.
    benchmark::RegisterBenchmark("Backup/createBackup", backup)
        ->Repetitions(repetitions)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Backup/plainCopy", plainCopy)
        ->Repetitions(repetitions)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

    return bench::runInterleaved(argc, argv, printSummary);
}
