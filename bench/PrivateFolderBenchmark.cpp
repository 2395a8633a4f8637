// What a start costs to narrow a store of 10,000 payload files that a version before the
// private modes left open to others (files 0644, folders 0755): the walk runs once, off the
// main thread, and a store narrowed before costs a start one status read per entry of the
// data folder. Beside it, the plain way: every entry of the tree read and set to its mode.
#include "HostKit/AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kPayloadFiles = 10000;

/// A data folder as such a version left it: the store's files at the top, and under
/// "Payloads" a folder for each clip's file, in folders by the first two characters.
struct OldStore {
    QTemporaryDir root;
    QString data;

    OldStore()
        : data(root.filePath(QStringLiteral("com.hollbeck.tovarine")))
    {
        QDir().mkpath(data + QStringLiteral("/Backups"));
        for (const char* name : {"Tovarine.sqlite", "Tovarine.sqlite.protection.json", "Backups/manual.backup"})
            QFile(data + QLatin1Char('/') + QLatin1String(name)).open(QIODevice::WriteOnly);
        for (int index = 0; index < kPayloadFiles; ++index) {
            const QString id = QStringLiteral("%1").arg(index * 2654435761u % 0xffffffffu, 8, 16, QLatin1Char('0'));
            const QString folder = data + QStringLiteral("/Payloads/") + id.left(2) + QLatin1Char('/') + id;
            QDir().mkpath(folder);
            QFile(folder + QStringLiteral("/payload-1.bin")).open(QIODevice::WriteOnly);
        }
        widen();
    }

    /// Every entry below the data folder open to others again.
    void widen() const
    {
        ::nftw(
            QFile::encodeName(data).constData(),
            [](const char* path, const struct stat* info, int, FTW* at) {
                if (at->level > 0)
                    ::chmod(path, S_ISDIR(info->st_mode) ? 0755 : 0644);
                return 0;
            },
            64, FTW_PHYS);
    }
};

OldStore& store()
{
    static OldStore instance;
    return instance;
}

void BM_NarrowAStoreLeftOpen(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        store().widen();
        state.ResumeTiming();
        benchmark::DoNotOptimize(tovarine::hostkit::narrowPrivateFolderContents(store().data));
    }
}

void BM_NarrowAStoreNarrowedBefore(benchmark::State& state)
{
    store().widen();
    tovarine::hostkit::narrowPrivateFolderContents(store().data);
    for (auto _ : state)
        benchmark::DoNotOptimize(tovarine::hostkit::narrowPrivateFolderContents(store().data));
}

/// The plain way: each entry's status read, and its mode set where it is not the private one.
void BM_PlainWalkOfTheStore(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        store().widen();
        state.ResumeTiming();
        ::nftw(
            QFile::encodeName(store().data).constData(),
            [](const char* path, const struct stat* info, int, FTW* at) {
                const mode_t wanted = S_ISDIR(info->st_mode) ? 0700 : 0600;
                if (at->level > 0 && (info->st_mode & 07777) != wanted)
                    ::chmod(path, wanted);
                return 0;
            },
            64, FTW_PHYS | FTW_DEPTH);
    }
}

} // namespace

BENCHMARK(BM_NarrowAStoreLeftOpen)->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWalkOfTheStore)->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NarrowAStoreNarrowedBefore)->Repetitions(3)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
