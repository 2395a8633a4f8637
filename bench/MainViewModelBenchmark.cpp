// The main view model over a store of 100,000 clips (the storage benchmark's
// history), with the local search service and the real expansion assignment
// service; every other service is a null twin or an idle stub. The search
// debounce is 1 ns, so every load takes the deferred path without waiting.
// (a) A search for the common prefix until its page is published, beside the
//     search repository's own first page of that query.
// (b) From there, the last row shown until the 10th page is in, beside the
//     first page and nine cursor pages from the repository.
// (c) Ten keystrokes of "lorem ipsu", a prefix of every clip, each until its
//     page is in and the sidebar counts it asks for are answered, beside the
//     repository's first page of each of the ten texts.
// Repetitions run interleaved; the report gives each pair's ratio of medians.

#include "BenchmarkMainModel.h"
#include "MedianReporter.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace tovarine;
using namespace tovarine::bench;

namespace {

constexpr int storeSize = 100'000;
constexpr int pageSize = BenchmarkMainModel::pageSize;
constexpr int pages = 10;
constexpr int repetitions = 9;
const QString prefix = QStringLiteral("lor");
const QString typed = QStringLiteral("lorem ipsu");
constexpr int keystrokes = 10;

struct Fixture : BenchmarkMainModel {
    Fixture()
        : BenchmarkMainModel(storeSize)
    {
    }

    void searchPrefix()
    {
        model->updateSearch(prefix);
        waitWhileLoading();
    }

    void pageToTheEnd()
    {
        searchPrefix();
        for (int page = 1; page < pages; ++page) {
            model->loadMoreClipsIfNeeded(model->clips().last().id);
            waitWhileLoading();
        }
    }

    QList<ClipMetadata> repositoryPages(int count) { return BenchmarkMainModel::repositoryPages(prefix, count); }

    void typeTenKeys()
    {
        for (int length = 1; length <= keystrokes; ++length) {
            const qint64 answered = sidebarCounts.answered();
            model->updateSearch(typed.left(length));
            waitUntilSettled(answered);
        }
    }

    qint64 repositoryTenKeys()
    {
        qint64 shown = 0;
        for (int length = 1; length <= keystrokes; ++length)
            shown += BenchmarkMainModel::repositoryPages(typed.left(length), 1).size();
        return shown;
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

QList<ClipID> idsOf(const QList<ClipMetadata>& clips)
{
    QList<ClipID> ids;
    for (const ClipMetadata& clip : clips)
        ids.append(clip.id);
    return ids;
}

/// Both sides must show the same clips before anything is timed.
void checkResults()
{
    Fixture& f = fixture();
    f.searchPrefix();
    if (idsOf(f.model->clips()) != idsOf(f.repositoryPages(1)))
        throw std::runtime_error("the model's first page differs from the repository's");
    f.pageToTheEnd();
    if (f.model->clips().size() != pages * pageSize || idsOf(f.model->clips()) != idsOf(f.repositoryPages(pages)))
        throw std::runtime_error("the model's pages differ from the repository's");
    f.typeTenKeys();
    if (idsOf(f.model->clips()) != idsOf(f.BenchmarkMainModel::repositoryPages(typed, 1)))
        throw std::runtime_error("the model's page after typing differs from the repository's");
    if (f.repositoryTenKeys() != keystrokes * pageSize)
        throw std::runtime_error("a keystroke's page is not full");
    if (f.model->sidebarCounts() != f.clips.sidebarCounts())
        throw std::runtime_error("the model's counts differ from a recount");
}

void modelFirstPage(benchmark::State& state)
{
    for (auto _ : state)
        fixture().searchPrefix();
}

void repositoryFirstPage(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture().repositoryPages(1));
}

void modelTenPages(benchmark::State& state)
{
    for (auto _ : state)
        fixture().pageToTheEnd();
}

void repositoryTenPages(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture().repositoryPages(pages));
}

void modelTenKeystrokes(benchmark::State& state)
{
    for (auto _ : state)
        fixture().typeTenKeys();
}

void repositoryTenKeystrokes(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture().repositoryTenKeys());
}

void printRatios(const bench::MedianReporter::Medians& medians)
{
    const struct {
        const char* name;
        const char* ours;
        const char* plain;
        double target;
    } pairs[] = {{"first page of a common prefix", "model/firstPage", "repository/firstPage", 1.5},
                 {"ten pages by scrolling", "model/tenPages", "repository/tenPages", 1.5},
                 {"ten keystrokes of a common prefix", "model/tenKeystrokes", "repository/tenKeystrokes", 1.2}};
    std::printf("\nmedians of %d interleaved runs, model / repository:\n", repetitions);
    for (const auto& pair : pairs) {
        const auto ours = medians.find(pair.ours);
        const auto plain = medians.find(pair.plain);
        if (ours == medians.end() || plain == medians.end())
            continue;
        const double ratio = ours->second / plain->second;
        std::printf("  %-34s %8.3f ms / %8.3f ms = %.2fx (target %.1fx: %s)\n", pair.name, ours->second, plain->second,
                    ratio, pair.target, ratio <= pair.target ? "within" : "OVER");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    checkResults();
    for (const auto& [name, function] :
         {std::pair{"model/firstPage", &modelFirstPage}, std::pair{"repository/firstPage", &repositoryFirstPage},
          std::pair{"model/tenPages", &modelTenPages}, std::pair{"repository/tenPages", &repositoryTenPages},
          std::pair{"model/tenKeystrokes", &modelTenKeystrokes},
          std::pair{"repository/tenKeystrokes", &repositoryTenKeystrokes}}) {
        benchmark::RegisterBenchmark(name, function)
            ->Repetitions(repetitions)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    }
    return bench::runInterleaved(argc, argv, printRatios);
}
