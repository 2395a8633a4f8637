// Start-up: building the whole container over a store of 100,000 clips (1 % images in
// payload files) against the least a start must do on the same file: open the database,
// bring its schema up to date and commit one one-row write (the container records the
// protection descriptor at every start). The same at 10,000 clips, since start-up must
// not grow with the history: the payload sweep runs after it, off its path. The file key
// store in private XDG folders stands in for the Secret Service; the offscreen platform
// for the display. Destruction (which waits for the sweep) is not timed.

#include "BenchmarkContainerFill.h"
#include "BenchmarkProcess.h"
#include "MedianReporter.h"

#include "assembly/AppContainer.h"
#include "diagnostics/PrivacyLogger.h"
#include "storage/crypto/SecretKeyStores.h"
#include "storage/crypto/ProtectedStoreCrypto.h"
#include "storage/repositories/SQLiteClipRepository.h"
#include "storage/repositories/SQLitePayloadRepository.h"
#include "storage/repositories/SQLiteSearchRepository.h"
#include "storage/sqlite/SQLiteDatabase.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tovarine;

namespace {

// Fills one store per size, registers a container benchmark and a plain one for each, and passes
// the medians to a summary that prints their ratios. The summary then times the start again, step
// by step, outside the benchmark runs. Benchmark bodies and step timing find their store through
// the shared home pointer, so it must be set and every store filled before the runs begin.
constexpr int repetitions = 7;
constexpr double target = 1.5;
constexpr double growthTarget = 1.1;
// The growth line and the memory figure in printSummary look up 10000 and 100000 by value, so a
// change here must be made there too.
const std::vector<int> sizes{10000, 100000};

QString storePath(const QTemporaryDir& home, int size)
{
    // Each size gets its own directory, as in store-10000/Tovarine.sqlite, so files written beside
    // one database cannot collide with the other's.
    return home.filePath(QStringLiteral("store-%1/Tovarine.sqlite").arg(size));
}

/// Every store is filled once through a container's repositories. The stores share the
/// one key item of the protection check, so the later ones start from the first one's descriptor.
void fill(const QTemporaryDir& home, int size, const std::optional<QString>& descriptorOf)
{
    const QString path = storePath(home, size);
    QDir().mkpath(QFileInfo(path).path());
    // The descriptor must be in place before the container below is built, because the start reads
    // it. The first store passes nullopt and leaves the container to create one.
    if (descriptorOf)
        QFile::copy(*descriptorOf + QStringLiteral(".protection.json"), path + QStringLiteral(".protection.json"));
    AppContainer container(path, PrivacyLogger::noop());
    bench::fillContainer(container, size);
}

// Not owned: it points at the directory object in main, which outlives the runs and the summary.
QTemporaryDir* home = nullptr;
// Keyed by clip count, then step name. The map iterates in name order, so the leading digits keep
// the steps in sequence, with "whole container" last.
std::map<int, std::map<std::string, std::vector<double>>> stepTimes;

// Goes through nanoseconds to keep fractions of a millisecond: 2,500,000 ns gives 2.5. The timer
// runs on, so callers restart it between steps.
double millisecondsOf(QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void container(benchmark::State& state)
{
    const int size = int(state.range(0));
    for (auto _ : state) {
        auto built = std::make_unique<AppContainer>(storePath(*home, size), PrivacyLogger::noop());
        // Only the construction above is timed. The check that the store really holds clips stays
        // inside the pause.
        state.PauseTiming();
        if (built->clipRepository().recent(1, false).isEmpty())
            state.SkipWithError("the store reads no clip");
        // Destroyed before timing resumes; left to the end of the scope, the destructor would
        // count towards the start.
        built.reset();
        state.ResumeTiming();
    }
}

void plainStart(benchmark::State& state)
{
    const int size = int(state.range(0));
    for (auto _ : state) {
        auto database = std::make_unique<SQLiteDatabase>(storePath(*home, size), PrivacyLogger::noop());
        // The filling container has already migrated this file, so this times the check of an
        // up-to-date schema.
        SQLiteMigrationRunner(*database, SQLiteMigrationRunner::initialMigrations(), PrivacyLogger::noop()).migrate();
        database->write([](SQLiteConnection& connection) {
            connection.execute(
                QStringLiteral("UPDATE protected_store_metadata SET updated_at = ? WHERE id = 'current'"),
                {Date::now().secondsSince1970()});
        });
        // The clip count and the closing of the database both fall inside the pause, leaving open,
        // migrate and one write as the measured work.
        state.PauseTiming();
        if (database->read([](SQLiteConnection& connection) { return connection.count(QStringLiteral("clips")); }) !=
            size)
            state.SkipWithError("the store does not hold its clips");
        database.reset();
        state.ResumeTiming();
    }
}

/// The container's own first steps timed one by one, and what all later steps add.
void timeSteps(int size)
{
    const QString path = storePath(*home, size);
    // A reference into a std::map stays valid while entries are added, so it can be held across
    // all runs.
    auto& steps = stepTimes[size];
    for (int run = 0; run < repetitions; ++run) {
        QElapsedTimer timer;
        timer.start();
        // The path is thrown away, as only the cost of finding it matters; the steps below work on
        // the benchmark's own store.
        SQLiteDatabase::productionPath();
        steps["1 location"].push_back(millisecondsOf(timer));
        timer.restart();
        const auto random = &CryptoKitRecoveryKeyManager::secureRandomData;
        // The time includes building the key store and its helpers as well as prepare itself.
        const ProtectedStoreBootstrapResult result =
            ProtectedSQLiteStoreBootstrap(
                std::make_shared<SecretProtectedStoreKeyStore>(QString::fromLatin1(keyStoreService),
                                                               QString::fromLatin1(protectedStoreKeyAccount),
                                                               systemKeyStore(PrivacyLogger::noop())),
                std::make_shared<CryptoKitRecoveryKeyManager>(random),
                std::make_shared<CryptoKitProtectedStoreVerifier>(), ProtectedStoreDescriptorFileStore(), random,
                PrivacyLogger::noop())
                .prepare(path);
        steps["2 protection check"].push_back(millisecondsOf(timer));
        timer.restart();
        {
            // The inner block closes this database before the whole container opens the same file.
            // The close comes after step 5 is recorded and before the next restart, so no step
            // includes it.
            SQLiteDatabase database(path, PrivacyLogger::noop());
            steps["3 open"].push_back(millisecondsOf(timer));
            timer.restart();
            SQLiteMigrationRunner(database, SQLiteMigrationRunner::initialMigrations(), PrivacyLogger::noop())
                .migrate();
            steps["4 migrate"].push_back(millisecondsOf(timer));
            timer.restart();
            database.write([&](SQLiteConnection& connection) {
                connection.execute(
                    QStringLiteral("UPDATE protected_store_metadata SET updated_at = ? WHERE id = 'current'"),
                    {Date::now().secondsSince1970()});
            });
            steps["5 descriptor row"].push_back(millisecondsOf(timer));
        }
        if (!result.descriptor)
            std::fprintf(stderr, "the store has no descriptor\n");
        timer.restart();
        // Repeats the steps above within a full start, so the excess over their sum is the later
        // work: steps adding up to 12 ms against a whole of 20 ms leave 8 ms.
        auto built = std::make_unique<AppContainer>(path, PrivacyLogger::noop());
        steps["whole container"].push_back(millisecondsOf(timer));
        built.reset();
    }
}

// Takes a copy because it sorts. Seven values give index 3, the true middle; an even count gives
// the upper of the two middle values, and an empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void printSummary(const bench::MedianReporter::Medians& medians)
{
    // A benchmark left out by a filter has no median and reads as 0, which the check before the
    // division below turns into a skipped line. The names must match those registered in main.
    const auto at = [&](const std::string& name) { return medians.count(name) ? medians.at(name) : 0.0; };
    std::printf("\nstart-up: the container / open + migrate + one write on the same file "
                "(medians of %d interleaved runs, target <= %.1fx):\n",
                repetitions, target);
    std::map<int, double> containerTimes;
    for (int size : sizes) {
        const double built = at("Start/container/" + std::to_string(size));
        const double plain = at("Start/plain/" + std::to_string(size));
        containerTimes[size] = built;
        if (built > 0 && plain > 0) {
            // The limit itself passes: 30.0 ms against 20.0 ms is 1.50x and prints "within".
            std::printf("  %6d clips: %.1f ms / %.1f ms = %.2fx (%s)\n", size, built, plain, built / plain,
                        built / plain <= target ? "within" : "OVER");
        }
    }
    if (containerTimes[10000] > 0) {
        const double growth = containerTimes[100000] / containerTimes[10000];
        std::printf("  100,000 / 10,000 clips: %.2fx (target <= %.1fx, %s)\n", growth, growthTarget,
                    growth <= growthTarget ? "within" : "OVER");
    }
    for (int size : sizes) {
        timeSteps(size);
        std::printf("  steps at %d clips (median ms):", size);
        for (const auto& [step, times] : stepTimes[size])
            std::printf("  %s %.2f;", step.c_str(), median(times));
        std::printf("\n");
    }
    // Kept alive until the memory figure has been read, then released.
    auto built = std::make_unique<AppContainer>(storePath(*home, 100000), PrivacyLogger::noop());
    std::printf("  resident memory after a start over 100,000 clips: %lld KB\n",
                static_cast<long long>(bench::residentKilobytes()));
    built.reset();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir privateHome;
    // The private folders must be set before any container looks for its keys, and the platform
    // variable before QGuiApplication, which reads it when constructed.
    bench::usePrivateHome(privateHome.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    home = &privateHome;

    std::optional<QString> first;
    for (int size : sizes) {
        std::fprintf(stderr, "filling a store of %d clips...\n", size);
        fill(privateHome, size, first);
        // Set only after the first fill, when that store's descriptor exists to be copied.
        if (!first)
            first = storePath(privateHome, size);
    }
    for (int size : sizes) {
        // One iteration per repetition makes each sample a single start, so the median is taken
        // over seven separate starts.
        benchmark::RegisterBenchmark(("Start/container/" + std::to_string(size)).c_str(), container)
            ->Arg(size)
            ->Repetitions(repetitions)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Start/plain/" + std::to_string(size)).c_str(), plainStart)
            ->Arg(size)
            ->Repetitions(repetitions)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    return bench::runInterleaved(argc, argv, printSummary);
}
