// A 2 MB image put and read back through the payload repository (sealed into an encrypted
// file beside the database, its row committed), against the raw way to do the same: seal
// the bytes, write them to a new file and sync its data, read the file back and open the seal.

#include "StorageBenchmark.h"

#include "diagnostics/PrivacyLogger.h"
#include "storage/crypto/Crypto.h"
#include "storage/files/ExternalPayloadFiles.h"
#include "storage/repositories/SQLiteClipRepository.h"
#include "storage/repositories/SQLitePayloadRepository.h"
#include "storage/sqlite/SQLiteDatabase.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tovarine;
using namespace tovarine::bench;

namespace {

constexpr qsizetype imageSize = 2 * 1024 * 1024;
// Fixed, so both benchmarks do the same work in each repetition: 20 images of 2,097,152 bytes,
// 41,943,040 bytes in all, instead of a count the library picks from the speed it sees.
constexpr benchmark::IterationCount iterations = 20;

// Each index gives a different creation time and fingerprint: 3 yields 1700000003 seconds and
// "fingerprint-3". The id is random, so it doesn't depend on the index.
ClipMetadata imageClip(int index)
{
    const Date created = Date::fromSecondsSince1970(1700000000.0 + index);
    return ClipMetadata(ClipID::random(), ClipKind::Image, QStringLiteral("Image Clip"),
                        QStringLiteral("Image payload"), std::nullopt, std::nullopt, created, created, std::nullopt,
                        ClipDeletionState::Active, QStringLiteral("fingerprint-%1").arg(index), std::nullopt,
                        ClipCategoryAssignmentSource::Automatic, std::nullopt, std::nullopt, false, std::nullopt,
                        std::nullopt);
}

/// A migrated store with the production policy (images go to files) and its payload folder.
struct PayloadStore {
    PayloadStore()
        : database(folder.filePath(QStringLiteral("Tovarine.sqlite")), PrivacyLogger::noop())
        , clips(database)
    {
        // The schema has to be in place before the first insert, and it is migrated here, before
        // the payload repository is built on the same database.
        SQLiteMigrationRunner(database, SQLiteMigrationRunner::initialMigrations(), PrivacyLogger::noop()).migrate();
        payloads = std::make_unique<SQLitePayloadRepository>(
            database, benchmarkEncryptor(),
            std::make_shared<EncryptedExternalPayloadStore>(ExternalPayloadPathStrategy(folder.path()),
                                                            benchmarkEncryptor()),
            ExternalPayloadStoragePolicy());
    }

    // Declared first because the database path is built from it. Members are destroyed in reverse
    // order, so the repositories and the database go before the folder is removed.
    QTemporaryDir folder;
    SQLiteDatabase database;
    SQLiteClipRepository clips;
    std::unique_ptr<SQLitePayloadRepository> payloads;
    // Carries on across repetitions, since the store is shared and clip rows stay in it: the
    // second repetition starts at index 20, not 0.
    int next = 0;
};

PayloadStore& store()
{
    // Built on the first call, which comes before the timed loop, so opening and migrating the
    // database is not measured.
    static PayloadStore instance;
    return instance;
}

void imageThroughRepository(benchmark::State& state)
{
    PayloadStore& payloads = store();
    const QByteArray data = crypto::randomBytes(imageSize);
    for (auto _ : state) {
        state.PauseTiming();
        const ClipMetadata clip = imageClip(payloads.next++);
        // The payload is put under this clip's id, so its row is stored first, with the timer
        // stopped: only the put and the read back count.
        payloads.clips.insert(clip);
        state.ResumeTiming();
        payloads.payloads->put(ClipPayload{clip.id, ClipKind::Image, data});
        const auto read = payloads.payloads->payload(clip.id);
        state.PauseTiming();
        if (!read || read->data != data)
            state.SkipWithError("the image did not read back");
        // Files would otherwise pile up by the hundred megabytes.
        payloads.payloads->removePayload(clip.id);
        // The next pass begins by pausing, so the timer must be running again when this one ends.
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * imageSize);
}

void imageRaw(benchmark::State& state)
{
    const auto encryptor = benchmarkEncryptor();
    const QByteArray data = crypto::randomBytes(imageSize);
    QTemporaryDir folder;
    // May restart at 0 in each repetition, because the folder is new each time and O_EXCL meets no
    // earlier file.
    int next = 0;
    for (auto _ : state) {
        // A new file each time, as each image gets its own.
        const QByteArray path = QFile::encodeName(folder.filePath(QString::number(next++)));
        const QByteArray sealed = encryptor->encrypt(data);
        int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // The checks run in order and stop at the first failure; a write that takes fewer bytes
        // than asked counts as one. Without the sync the bytes could still be only in the page
        // cache when the timer stops.
        if (fd < 0 || ::write(fd, sealed.constData(), size_t(sealed.size())) != sealed.size() || ::fdatasync(fd) != 0)
            throw std::runtime_error("writing the image failed");
        ::close(fd);
        // Sized from the sealed bytes, whose length need not equal the image's, and left unfilled
        // so that clearing 2 MB is not timed.
        QByteArray back(sealed.size(), Qt::Uninitialized);
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::read(fd, back.data(), size_t(back.size())) != back.size())
            throw std::runtime_error("reading the image failed");
        ::close(fd);
        const QByteArray opened = encryptor->decrypt(back);
        state.PauseTiming();
        if (opened != data)
            state.SkipWithError("the image did not read back");
        ::unlink(path.constData());
        state.ResumeTiming();
    }
    // Counts image bytes once per pass, though each is both written and read, as the repository
    // benchmark does; the two throughputs compare directly.
    state.SetBytesProcessed(state.iterations() * imageSize);
}

} // namespace

namespace tovarine::bench {

void registerPayloadBenchmarks(std::vector<Ratio>& ratios, int repetitions)
{
    const auto add = [&](const char* name, void (*function)(benchmark::State&)) {
        benchmark::RegisterBenchmark(name, function)
            ->Iterations(iterations)
            ->Repetitions(repetitions)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMicrosecond);
    };
    add("PutAndReadImage2MB/repository", imageThroughRepository);
    add("PutAndReadImage2MB/raw", imageRaw);
    // The second and third strings repeat the names registered just above, so a renamed benchmark
    // has to be renamed here too.
    ratios.push_back({"PutAndReadImage2MB", "PutAndReadImage2MB/repository", "PutAndReadImage2MB/raw", 1.5, false});
}

} // namespace tovarine::bench
