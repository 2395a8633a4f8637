// Previews against the plainest way to get the same picture or content:
// - a small image's bounded preview, which must read no more than the image's
//   header, against decoding the same bytes (target <= 0.1x);
// - the hydrated preview of a stored 6,000 x 4,000 photo (an encrypted payload
//   file, no preview bytes) against decoding the same bytes straight to 768
//   pixels with QImageReader (target <= 1.2x): reading, opening and re-encoding
//   may add little to the decode itself;
// - a lightweight preview answered from a full cache against a QHash lookup
//   under a mutex returning the same content (target <= 5x).
// Repetitions run interleaved; the report gives each pair's ratio of medians.

#include "MedianReporter.h"

#include "diagnostics/PrivacyLogger.h"
#include "model/ClipboardCandidate.h"
#include "services/LocalClipPreviewService.h"
#include "services/PreviewContentCache.h"
#include "services/PreviewImageRenderer.h"
#include "storage/crypto/Crypto.h"
#include "storage/crypto/PayloadEncryption.h"
#include "storage/files/ExternalPayloadFiles.h"
#include "storage/repositories/SQLiteClipRepository.h"
#include "storage/repositories/SQLitePayloadRepository.h"
#include "storage/sqlite/SQLiteDatabase.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

using namespace tovarine;

namespace {

constexpr int repetitions = 9;
// One run here decodes 24 million pixels, so the large pair gets fewer repetitions; main also
// fixes it at one iteration each.
constexpr int largeImageRepetitions = 5;
constexpr int maxPixels = PreviewPerformanceLimits::thumbnailMaxPixelDimension;

// The buffer writes straight into `bytes`. A format with no writer leaves the array empty, which
// main tests for in the small samples.
QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

/// A photo-like image under both preview bounds (at most 768 pixels, at most 524,288 bytes).
QByteArray smallImage(const char* format)
{
    // Both sides stay under 768 pixels, so the preview has no reason to scale. The byte bound
    // depends on how well the pattern compresses, so main checks it. Pixel (100, 10), for example,
    // has red (300 + 10) % 256 = 54, green 50 and blue 100 ^ 10 = 110.
    QImage image(720, 540, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 3 + y) % 256, (y * 5) % 256, (x ^ y) % 256));
    }
    return encode(image, format);
}

/// Smooth shading with grain on every pixel, so the PNG compresses as poorly as a photo's.
QByteArray photoLikePng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed gives the same grain in every process, so runs on different days decode the
    // same pixels.
    std::minstd_rand random(7);
    for (int y = 0; y < height; ++y) {
        // Rows are written directly because a setPixel call for each of 24 million pixels would be
        // slow. The cast holds only for a 32-bit format such as RGB32.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The remainder 0 to 24 becomes a grain of -12 to 12, shared by the three channels so
            // that it changes brightness more than hue. At width 6000 red runs from 30 to 229
            // before the grain and from 18 to 241 after it, so the clamp matters only if these
            // constants change.
            const int grain = int(random() % 25) - 12;
            const auto channel = [grain](int value) { return std::clamp(value + grain, 0, 255); };
            line[x] = qRgb(channel(x * 200 / width + 30), channel(y * 180 / height + 40),
                           channel((x + y) * 120 / (width + height) + 60));
        }
    }
    return encode(image, "png");
}

// The random ID sets clips apart, while `index` sets the creation time and the fingerprint: index
// 3 gives a clip created three seconds after index 0, with "fingerprint-3".
ClipMetadata clipOf(ClipKind kind, int index)
{
    const Date created = Date::fromSecondsSince1970(1700000000.0 + index);
    return ClipMetadata(
        ClipID::random(), kind, QStringLiteral("Clip"), QStringLiteral("Copied"), std::nullopt, std::nullopt, created,
        created, std::nullopt, ClipDeletionState::Active, QStringLiteral("fingerprint-%1").arg(index), std::nullopt,
        ClipCategoryAssignmentSource::Automatic, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt);
}

// Scales the longer side to the bound and keeps the proportions: for 6000 x 4000 the scale is 768
// / 6000 = 0.128, giving 768 x 512. The scale is not capped at 1, so pass only images larger than
// the bound, and never an empty size.
QSize boundedSize(const QSize& size)
{
    const double scale = double(maxPixels) / std::max(size.width(), size.height());
    return {int(std::lround(size.width() * scale)), int(std::lround(size.height() * scale))};
}

// --- Small images -------------------------------------------------------------------------

struct Sample {
    // Serves as the image format's label and as the end of the benchmark names, so it must match
    // the names looked up in printRatios.
    std::string name;
    QByteArray bytes;
};

void boundedPreview(benchmark::State& state, const Sample* sample)
{
    for (auto _ : state) {
        const std::optional<QByteArray> preview = PreviewImageRenderer::boundedPreviewData(sample->bytes);
        // Compares addresses, not contents: the result must share the sample's own buffer, so even
        // a byte-for-byte copy counts as a failure.
        if (!preview || preview->constData() != sample->bytes.constData())
            state.SkipWithError("the small image did not pass through unchanged");
        benchmark::DoNotOptimize(preview);
    }
}

void decode(benchmark::State& state, const Sample* sample)
{
    for (auto _ : state) {
        // A fresh buffer for each pass starts reading at position 0. The data must be set before
        // opening, since QBuffer ignores setData while open; the bytes are shared, not copied.
        QBuffer buffer;
        buffer.setData(sample->bytes);
        buffer.open(QIODevice::ReadOnly);
        const QImage image = QImageReader(&buffer).read();
        if (image.isNull())
            state.SkipWithError("the image did not decode");
        benchmark::DoNotOptimize(image.constBits());
    }
}

// --- A large stored image -----------------------------------------------------------------

/// A migrated store holding one image clip whose content lives in an encrypted file.
struct ImageStore {
    // Members are initialised in the order they are declared, so the folder exists before the
    // database path is built from it. The key is random and held in memory, so the stored payload
    // can be opened only by this process.
    ImageStore()
        : encryptor(std::make_shared<CryptoKitPayloadEncryptor>(
              std::make_shared<InMemoryEncryptionKeyStore>(SymmetricKeyData(crypto::randomBytes(32)))))
        , database(folder.filePath(QStringLiteral("Tovarine.sqlite")), PrivacyLogger::noop())
        , png(photoLikePng(6000, 4000))
        , clip(clipOf(ClipKind::Image, 0))
    {
        // The tables must exist before the repositories are used, so the migration comes first.
        SQLiteMigrationRunner(database, SQLiteMigrationRunner::initialMigrations(), PrivacyLogger::noop()).migrate();
        clips = std::make_unique<SQLiteClipRepository>(database);
        // The repository and the file store get the same encryptor, and so the same key for
        // whatever either of them seals or opens.
        payloads = std::make_unique<SQLitePayloadRepository>(
            database, encryptor,
            std::make_shared<EncryptedExternalPayloadStore>(ExternalPayloadPathStrategy(folder.path()), encryptor),
            ExternalPayloadStoragePolicy());
        // The clip goes in before its payload, so that the payload's ID refers to a clip already
        // stored.
        clips->insert(clip);
        payloads->put(ClipPayload{clip.id, ClipKind::Image, png});
    }

    // Confirms what the large pair relies on: the default policy put the image in an external
    // file, and no preview was stored with it. A clip without a descriptor also gives false.
    bool inFile()
    {
        const auto descriptor = payloads->storageDescriptor(clip.id);
        return descriptor && descriptor->payload.kind() == ClipPayloadStorageKind::ExternalFile && !descriptor->preview;
    }

    // Declared first so that it is destroyed last: the directory is deleted only after the
    // repositories and the database are gone.
    QTemporaryDir folder;
    std::shared_ptr<const PayloadEncrypting> encryptor;
    SQLiteDatabase database;
    QByteArray png;
    ClipMetadata clip;
    // The repositories are pointers because they are made in the constructor's body, after the
    // migration.
    std::unique_ptr<SQLiteClipRepository> clips;
    std::unique_ptr<SQLitePayloadRepository> payloads;
};

// Built on first use and then shared. main makes that first call, so making and encrypting the
// photo falls outside all timing.
ImageStore& imageStore()
{
    static ImageStore instance;
    return instance;
}

void hydratedImagePreview(benchmark::State& state)
{
    ImageStore& store = imageStore();
    // Empty at the start of each run. With the single iteration set in main, every timed preview
    // meets an empty cache; with more, later ones would meet whatever the first left there.
    PreviewContentCache cache;
    LocalClipPreviewService service(*store.clips, *store.payloads, nullptr, cache);
    for (auto _ : state) {
        const ClipPreviewContent content = service.preview(store.clip.id);
        const auto* preview = content.as<ClipPreviewContent::ImagePreview>();
        if (!preview || QImage::fromData(preview->data).size() != boundedSize({6000, 4000}))
            state.SkipWithError("no bounded preview of the stored image");
        benchmark::DoNotOptimize(content);
    }
}

void scaledDecode(benchmark::State& state)
{
    const QByteArray& png = imageStore().png;
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(png);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        // The size comes from the image's header, and the scaled size must be set before read()
        // for the reader to deliver 768 x 512 instead of the full picture.
        reader.setScaledSize(boundedSize(reader.size()));
        const QImage image = reader.read();
        if (image.size() != boundedSize({6000, 4000}))
            state.SkipWithError("the image did not decode to the bounded size");
        benchmark::DoNotOptimize(image.constBits());
    }
}

// --- Cache hits ---------------------------------------------------------------------------

/// Forty-eight clips with 200 KB previews, the cache's count limit, cycled so that
/// every lookup finds its clip at the least recently used end.
struct FullCache {
    // Puts the same content into the cache and the hash, and records the clips in the order of
    // insertion, which both lookups then follow.
    FullCache()
    {
        for (int index = 0; index < PreviewPerformanceLimits::previewCacheMaximumItems; ++index) {
            const ClipMetadata clip = clipOf(ClipKind::Image, index);
            const ClipPreviewContent content{ClipPreviewContent::ImagePreview{clip, QByteArray(200000, char(index))}};
            clips.push_back(clip);
            cache.set(content, clip);
            hash.insert(clip.id, content);
        }
    }

    std::vector<ClipMetadata> clips;
    PreviewContentCache cache;
    // Guards `hash` in hashLookup. These benchmarks run on one thread, so the baseline pays for an
    // uncontended lock.
    std::mutex mutex;
    QHash<ClipID, ClipPreviewContent> hash;
};

// Shared by both cache benchmarks and filled by whichever runs first, before its timed loop
// begins.
FullCache& fullCache()
{
    static FullCache instance;
    return instance;
}

void lightweightHit(benchmark::State& state)
{
    FullCache& full = fullCache();
    ImageStore& store = imageStore();
    // The store behind this service holds none of the cached clips, so their picture bytes can
    // come only from the cache.
    LocalClipPreviewService service(*store.clips, *store.payloads, nullptr, full.cache);
    size_t next = 0;
    for (auto _ : state) {
        // The index wraps around: with 48 clips, the lookup after clip 47 asks for clip 0 again.
        const ClipMetadata& clip = full.clips[next++ % full.clips.size()];
        const ClipPreviewContent content = service.lightweightPreview(clip.id, clip);
        if (!content.as<ClipPreviewContent::ImagePreview>() || content.metadata()->id != clip.id)
            state.SkipWithError("the lookup missed");
        benchmark::DoNotOptimize(content);
    }
}

void hashLookup(benchmark::State& state)
{
    FullCache& full = fullCache();
    size_t next = 0;
    for (auto _ : state) {
        const ClipMetadata& clip = full.clips[next++ % full.clips.size()];
        std::optional<ClipPreviewContent> content;
        {
            // The copy is taken under the lock because the iterator is valid only while the hash
            // stays unchanged; the check afterwards needs no lock.
            const std::lock_guard lock(full.mutex);
            if (const auto found = full.hash.constFind(clip.id); found != full.hash.cend())
                content = *found;
        }
        if (!content || content->metadata()->id != clip.id)
            state.SkipWithError("the lookup missed");
        benchmark::DoNotOptimize(content);
    }
}

// Runs on the collected medians. A pair lacking either side is left out, so a filtered run still
// prints its complete pairs. "OVER" is only printed and does not change the exit code.
void printRatios(const bench::MedianReporter::Medians& medians)
{
    struct Pair {
        const char* title;
        std::string measured;
        std::string baseline;
        double target;
    };
    // These names must equal the ones registered in main exactly, or the pair silently drops out
    // of the report.
    const std::vector<Pair> pairs{
        {"small png: bounded preview / decode", "SmallImage/preview/png", "SmallImage/decode/png", 0.1},
        {"small jpeg: bounded preview / decode", "SmallImage/preview/jpeg", "SmallImage/decode/jpeg", 0.1},
        {"6000x4000 png: stored preview / scaled decode", "LargeImage/preview", "LargeImage/scaledDecode", 1.2},
        {"cache hit: lightweight preview / locked QHash", "CacheHit/lightweight", "CacheHit/hash", 5.0},
    };
    std::printf("\nratios of medians of interleaved runs:\n");
    for (const Pair& pair : pairs) {
        const auto measured = medians.find(pair.measured);
        const auto baseline = medians.find(pair.baseline);
        if (measured == medians.end() || baseline == medians.end())
            continue;
        // Both sides of a pair are registered with the same time unit, so the quotient needs no
        // conversion: 55 ms against 50 ms is 1.1x and within 1.2x, while 65 ms is 1.3x and over.
        const double ratio = measured->second / baseline->second;
        std::printf("  %-48s %7.3fx (target <= %.1fx, %s)\n", pair.title, ratio, pair.target,
                    ratio <= pair.target ? "within" : "OVER");
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The benchmarks keep pointers to these elements until they run, so the vector must neither
    // grow nor be destroyed before then.
    static const std::vector<Sample> samples{{"png", smallImage("png")}, {"jpeg", smallImage("jpeg")}};
    for (const Sample& sample : samples) {
        // An empty sample means the encoding failed, and one over the byte budget could not be
        // expected to pass through unchanged, so neither is measured.
        if (sample.bytes.isEmpty() || sample.bytes.size() > PreviewPerformanceLimits::thumbnailEncodedByteBudget) {
            std::fprintf(stderr, "the %s sample is not a small image\n", sample.name.c_str());
            return 1;
        }
        benchmark::RegisterBenchmark(("SmallImage/preview/" + sample.name).c_str(), boundedPreview, &sample)
            ->Repetitions(repetitions)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("SmallImage/decode/" + sample.name).c_str(), decode, &sample)
            ->Repetitions(repetitions)
            ->Unit(benchmark::kMicrosecond);
    }

    // This call also builds the store, ahead of every benchmark that uses it.
    if (!imageStore().inFile()) {
        std::fprintf(stderr, "the large image did not go to an encrypted payload file\n");
        return 1;
    }
    benchmark::RegisterBenchmark("LargeImage/preview", hydratedImagePreview)
        ->Repetitions(largeImageRepetitions)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LargeImage/scaledDecode", scaledDecode)
        ->Repetitions(largeImageRepetitions)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark("CacheHit/lightweight", lightweightHit)
        ->Repetitions(repetitions)
        ->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("CacheHit/hash", hashLookup)->Repetitions(repetitions)->Unit(benchmark::kNanosecond);

    // Everything must be registered by now, since this call runs the benchmarks and then hands
    // their medians to printRatios.
    return bench::runInterleaved(argc, argv, printRatios);
}
