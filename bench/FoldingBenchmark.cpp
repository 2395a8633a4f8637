// Search folding of 1 Mi UTF-16 units of marks that alternate between two combining
// classes after one letter, BMP marks and astral ones, against ICU's own decomposition of a
// text of the same length whose marks come two to a letter: the shape that costs the
// reordering of marks the square of a run, against the shape ICU handles in linear time.
// Each fold must take under 0.5 s. And through the capture coordinator into a real store
// (encrypted payload, search row): such a copy and a small copy a second later are both
// stored within 2 s of the first copy, and the coordinator ends within 0.5 s when it is
// ended while the long copy is being captured.

#include "MedianReporter.h"
#include "diagnostics/PrivacyLogger.h"
#include "model/TextRules.h"
#include "services/ClipboardCaptureService.h"
#include "services/ClipboardHistoryEvents.h"
#include "services/ExclusionService.h"
#include "services/HeuristicPromptClassifier.h"
#include "services/PrivacyFilter.h"
#include "services/SerializedClipboardCaptureCoordinator.h"
#include "storage/crypto/Crypto.h"
#include "storage/crypto/PayloadEncryption.h"
#include "storage/files/ExternalPayloadFiles.h"
#include "storage/repositories/AppExclusionRepository.h"
#include "storage/repositories/ExpansionShortcutAssignmentRepository.h"
#include "storage/repositories/SQLiteClipRepository.h"
#include "storage/repositories/SQLitePayloadRepository.h"
#include "storage/repositories/SQLiteSearchRepository.h"
#include "storage/sqlite/SQLiteDatabase.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <unicode/normalizer2.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace tovarine;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRepetitions = 5;
constexpr qsizetype kUnits = qsizetype(1) << 20;
constexpr double kFoldTargetMs = 500;
constexpr double kBothStoredTargetMs = 2000;
constexpr double kQuitTargetMs = 500;

enum class Marks { Bmp, Astral };

QString pairOf(Marks marks)
{
    // Classes 230 and 220; 226 and 216.
    return marks == Marks::Bmp ? QStringLiteral("\u0301\u0316") : QStringLiteral("\U0001D16D\U0001D165");
}

std::string nameOf(Marks marks)
{
    return marks == Marks::Bmp ? "bmp" : "astral";
}

/// One letter and `units` UTF-16 units of marks alternating between two classes.
QString longRun(Marks marks, qsizetype units)
{
    const QString pair = pairOf(marks);
    return QStringLiteral("a") + pair.repeated(units / pair.size());
}

/// The same marks two to a letter, at the same length.
QString shortRuns(Marks marks)
{
    const QString unit = QStringLiteral("a") + pairOf(marks);
    return unit.repeated(longRun(marks, kUnits).size() / unit.size() + 1).left(longRun(marks, kUnits).size());
}

void icuDecomposition(benchmark::State& state, Marks marks)
{
    const QString text = shortRuns(marks);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* decomposition = icu::Normalizer2::getNFDInstance(status);
    const icu::UnicodeString source(false, text.utf16(), int32_t(text.size()));
    for (auto _ : state) {
        icu::UnicodeString decomposed = decomposition->normalize(source, status);
        benchmark::DoNotOptimize(decomposed.getBuffer());
    }
    if (U_FAILURE(status))
        state.SkipWithError(u_errorName(status));
}

void folding(benchmark::State& state, QString text, qsizetype expectedSize)
{
    for (auto _ : state) {
        QString folded = text::foldForSearchText(text);
        benchmark::DoNotOptimize(folded.constData());
        if (folded.size() != expectedSize)
            state.SkipWithError("the fold has another length");
    }
}

std::unique_ptr<SQLiteDatabase> migratedStore(const QString& path)
{
    auto database = std::make_unique<SQLiteDatabase>(path, PrivacyLogger::noop());
    SQLiteMigrationRunner(*database, SQLiteMigrationRunner::initialMigrations(), PrivacyLogger::noop()).migrate();
    return database;
}

/// The capture as the application wires it, over a store in a folder of its own.
struct CaptureStack {
    QTemporaryDir folder;
    std::shared_ptr<const PayloadEncrypting> encryptor = std::make_shared<CryptoKitPayloadEncryptor>(
        std::make_shared<InMemoryEncryptionKeyStore>(SymmetricKeyData(crypto::randomBytes(32))));
    std::unique_ptr<SQLiteDatabase> database = migratedStore(folder.filePath(QStringLiteral("Tovarine.sqlite")));
    SQLiteClipRepository clips{*database};
    SQLiteSearchRepository search{*database, clips};
    SQLitePayloadRepository payloads{
        *database, encryptor,
        std::make_shared<EncryptedExternalPayloadStore>(ExternalPayloadPathStrategy(folder.path()), encryptor),
        ExternalPayloadStoragePolicy()};
    SQLiteExpansionShortcutAssignmentRepository assignments{*database};
    SQLiteTransactionRunner transactions{*database};
    SQLiteAppExclusionRepository exclusionRows{*database};
    LocalExclusionService exclusions{exclusionRows};
    DefaultPrivacyFilter filter{exclusions};
    HeuristicPromptClassifier classifier;
    InMemoryClipboardHistoryEventPublisher publisher;
    ClipboardCaptureService capture{clips,  payloads,  search,      assignments, transactions,
                                    filter, publisher, {500, true}, nullptr,     classifier};

    std::mutex lock;
    std::condition_variable changed;
    int inserted = 0;
    bool captureStarted = false;
    std::shared_ptr<ClipboardHistoryEventSubscription> subscription =
        publisher.subscribe([this](const ClipboardHistoryMutation& mutation) {
            if (!mutation.as<ClipboardHistoryMutation::Inserted>())
                return;
            const std::lock_guard locked(lock);
            ++inserted;
            changed.notify_all();
        });
    std::optional<SerializedClipboardCaptureCoordinator> coordinator{std::in_place, PrivacyLogger::noop(),
                                                                     [this](const ClipboardCandidate& candidate) {
                                                                         {
                                                                             const std::lock_guard locked(lock);
                                                                             captureStarted = true;
                                                                         }
                                                                         changed.notify_all();
                                                                         capture.capture(candidate);
                                                                     }};

    /// Waits up to a minute for `count` inserted clips; answers whether they came.
    bool waitForInserted(int count)
    {
        std::unique_lock locked(lock);
        return changed.wait_for(locked, std::chrono::minutes(1), [&] { return inserted >= count; });
    }

    qint64 activeCount()
    {
        return database->read([](SQLiteConnection& connection) {
            return connection.count(QStringLiteral("clips"), QStringLiteral("deletion_state = 'active'"));
        });
    }
};

ClipboardCandidate copyOf(const QString& text, double at)
{
    return {ClipKind::Text, text.toUtf8(), text, std::nullopt, std::nullopt, Date::fromSecondsSince1970(at),
            std::nullopt};
}

/// A copy as long as the clipboard takes (1 MiB of UTF-8): one letter and astral marks.
QString longestCopy()
{
    return longRun(Marks::Astral, ((qsizetype(1) << 20) - 1) / 4 * 2);
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// The long copy, and a small copy a second later: the time from the first copy until both are stored.
void bothCopiesStored(benchmark::State& state)
{
    const QString longText = longestCopy();
    for (auto _ : state) {
        CaptureStack stack;
        const Clock::time_point copied = Clock::now();
        stack.coordinator->submit(copyOf(longText, 1700000000.0));
        std::this_thread::sleep_until(copied + std::chrono::seconds(1));
        stack.coordinator->submit(copyOf(QStringLiteral("a small copy"), 1700000001.0));
        if (!stack.waitForInserted(2))
            state.SkipWithError("the copies were not both stored within a minute");
        const double elapsed = millisecondsSince(copied);
        state.SetIterationTime(elapsed / 1000);
        if (stack.activeCount() != 2)
            state.SkipWithError("the store does not hold both copies");
    }
}

/// The coordinator ended while it captures the long copy: the time it takes to end.
void endedWhileCapturing(benchmark::State& state)
{
    const QString longText = longestCopy();
    for (auto _ : state) {
        CaptureStack stack;
        stack.coordinator->submit(copyOf(longText, 1700000000.0));
        {
            std::unique_lock locked(stack.lock);
            stack.changed.wait(locked, [&] { return stack.captureStarted; });
        }
        const Clock::time_point ending = Clock::now();
        stack.coordinator.reset();
        state.SetIterationTime(millisecondsSince(ending) / 1000);
    }
}

void report(const bench::MedianReporter::Medians& medians, const std::string& name, const std::string& baseline,
            double targetMs)
{
    const auto found = medians.find(name);
    if (found == medians.end())
        return;
    std::printf("%-28s %9.1f ms", name.c_str(), found->second);
    if (const auto base = medians.find(baseline); base != medians.end())
        std::printf("  %6.1fx %s", found->second / base->second, baseline.c_str());
    std::printf("  (target %.0f ms: %s)\n", targetMs, found->second <= targetMs ? "within" : "OVER");
}

void printSummary(const bench::MedianReporter::Medians& medians)
{
    std::printf("\n%lld UTF-16 units a text; medians of interleaved runs\n", static_cast<long long>(kUnits));
    for (const Marks marks : {Marks::Bmp, Marks::Astral}) {
        const std::string baseline = "icu-nfd/short-runs/" + nameOf(marks);
        report(medians, "fold/short-runs/" + nameOf(marks), baseline, kFoldTargetMs);
        report(medians, "fold/long-run/" + nameOf(marks), baseline, kFoldTargetMs);
    }
    report(medians, "capture/long-then-small", "", kBothStoredTargetMs);
    report(medians, "capture/ended-while-long", "", kQuitTargetMs);
}

template <class... Arguments>
benchmark::internal::Benchmark* registerRuns(const std::string& name, Arguments&&... arguments)
{
    return benchmark::RegisterBenchmark(name.c_str(), std::forward<Arguments>(arguments)...)
        ->Iterations(1)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (const Marks marks : {Marks::Bmp, Marks::Astral}) {
        registerRuns("icu-nfd/short-runs/" + nameOf(marks), icuDecomposition, marks);
        const QString plain = shortRuns(marks);
        registerRuns("fold/short-runs/" + nameOf(marks), folding, plain, text::foldForSearchText(plain).size());
        // Non-spacing marks leave the folded text; spacing ones stay, put in order.
        const QString run = longRun(marks, kUnits);
        registerRuns("fold/long-run/" + nameOf(marks), folding, run, marks == Marks::Bmp ? 1 : run.size());
    }
    registerRuns("capture/long-then-small", bothCopiesStored)->UseManualTime();
    registerRuns("capture/ended-while-long", endedWhileCapturing)->UseManualTime();
    // Given first, so a repetition count on the command line takes its place.
    std::vector<char*> arguments(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=" + std::to_string(kRepetitions);
    arguments.insert(arguments.begin() + 1, repetitions.data());
    return bench::runInterleaved(int(arguments.size()), arguments.data(), printSummary);
}
