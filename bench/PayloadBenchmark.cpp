// Putting a payload and reading it back through the payload repository, beside the raw
// cost of sealing and opening the same bytes: a 1 KB text stays in its row, a 2 MB image
// goes to an encrypted file. Registered into the storage benchmark, whose report prints
// each repository time as a ratio of the sealing time.

#include "diagnostics/PrivacyLogger.h"
#include "storage/crypto/Crypto.h"
#include "storage/files/ExternalPayloadFiles.h"
#include "storage/crypto/PayloadEncryption.h"
#include "storage/repositories/SQLiteClipRepository.h"
#include "storage/sqlite/SQLiteDatabase.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"
#include "storage/repositories/SQLitePayloadRepository.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace tovarine;

namespace {

constexpr int repetitions = 3;

struct Sample {
    const char* name;
    ClipKind kind;
    qsizetype size;
    benchmark::IterationCount iterations;
};
const Sample samples[] = {{"text-1KB", ClipKind::Text, 1024, 500}, {"image-2MB", ClipKind::Image, 2 * 1024 * 1024, 40}};

ClipMetadata clipOf(ClipKind kind, int index)
{
    const Date created = Date::fromSecondsSince1970(1700000000.0 + index);
    return ClipMetadata(ClipID::random(), kind, QStringLiteral("Clip"), QStringLiteral("Copied"), std::nullopt,
                        std::nullopt, created, created, std::nullopt, ClipDeletionState::Active,
                        QStringLiteral("fingerprint"), std::nullopt, ClipCategoryAssignmentSource::Automatic,
                        std::nullopt, std::nullopt, false, std::nullopt, std::nullopt);
}

/// A migrated store with the production policy, a payload folder and clip rows to fill.
struct PayloadStore {
    PayloadStore()
        : encryptor(std::make_shared<CryptoKitPayloadEncryptor>(
              std::make_shared<InMemoryEncryptionKeyStore>(SymmetricKeyData(crypto::randomBytes(32)))))
        , database(folder.filePath(QStringLiteral("Tovarine.sqlite")), PrivacyLogger::noop())
    {
        SQLiteMigrationRunner(database, SQLiteMigrationRunner::initialMigrations(), PrivacyLogger::noop()).migrate();
        payloads = std::make_unique<SQLitePayloadRepository>(
            database, encryptor,
            std::make_shared<EncryptedExternalPayloadStore>(ExternalPayloadPathStrategy(folder.path()), encryptor),
            ExternalPayloadStoragePolicy());
    }

    /// Clip rows for one benchmark's iterations in all its repetitions.
    std::vector<ClipID> addClips(ClipKind kind, benchmark::IterationCount count)
    {
        SQLiteClipRepository clips(database);
        std::vector<ClipID> ids;
        database.transaction([&] {
            for (benchmark::IterationCount i = 0; i < count; ++i) {
                const ClipMetadata clip = clipOf(kind, int(i));
                clips.insert(clip);
                ids.push_back(clip.id);
            }
        });
        return ids;
    }

    QTemporaryDir folder;
    std::shared_ptr<const PayloadEncrypting> encryptor;
    SQLiteDatabase database;
    std::unique_ptr<SQLitePayloadRepository> payloads;
};

PayloadStore& store()
{
    static PayloadStore instance;
    return instance;
}

void putAndReadThroughRepository(benchmark::State& state, Sample sample)
{
    PayloadStore& payloads = store();
    const std::vector<ClipID> clips = payloads.addClips(sample.kind, sample.iterations);
    const QByteArray data = crypto::randomBytes(sample.size);
    size_t next = 0;
    for (auto _ : state) {
        const ClipID id = clips.at(next++);
        payloads.payloads->put(ClipPayload{id, sample.kind, data});
        benchmark::DoNotOptimize(payloads.payloads->payload(id));
        if (sample.kind == ClipKind::Image) {
            // Files would otherwise pile up by the hundred megabytes.
            state.PauseTiming();
            payloads.payloads->removePayload(id);
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(state.iterations() * sample.size);
}

void sealAndOpen(benchmark::State& state, Sample sample)
{
    const std::shared_ptr<const PayloadEncrypting>& encryptor = store().encryptor;
    const QByteArray data = crypto::randomBytes(sample.size);
    for (auto _ : state)
        benchmark::DoNotOptimize(encryptor->decrypt(encryptor->encrypt(data)));
    state.SetBytesProcessed(state.iterations() * sample.size);
}

[[maybe_unused]] const bool registered = [] {
    for (const Sample& sample : samples) {
        benchmark::RegisterBenchmark((std::string("PutAndReadPayload/repository/") + sample.name).c_str(),
                                     putAndReadThroughRepository, sample)
            ->Iterations(sample.iterations)
            ->Repetitions(repetitions)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("PutAndReadPayload/seal/") + sample.name).c_str(), sealAndOpen,
                                     sample)
            ->Repetitions(repetitions)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace
