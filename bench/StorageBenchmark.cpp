// Storage costs against the plainest way to do the same work, on the same data:
//
// - The list's first page and the next one (50 clips) for a rare, a medium and a very
//   common prefix and for no text, under the default filter, a kind filter (links), the
//   text filter (manual order first) and pinned: through the search repository, and as the
//   raw newest-first statement on the same file (the full-text query of the prefix ordered
//   by rowid, or the filter's rows through the index that serves them, with the filter's
//   condition, LIMIT 51).
// - One capture (a clip, its search text and its sealed payload in one transaction):
//   through the repositories, and in a minimal design doing the same work (a clip table
//   with one index and the sealed payload, a full-text table with the same tokenizer and
//   columns: a seal and two inserts), with the same synchronous setting.
// - Clearing 100,000 clips and purging them, against one UPDATE and one DELETE (of the clip
//   rows and their full-text rows) in the minimal design; and both files' sizes.
// - Deleting 10,000 trashed clips that 8,000 group items were taken from, against the same
//   deletion with no group items.
// PayloadBenchmark.cpp adds a 2 MB image put and read back against its raw file baseline.
//
// Stores hold 10,000 and 100,000 clips (1,000,000 with --million) of about 120 characters
// drawn from a skewed vocabulary, with distinct fingerprints, a few pinned and hand-placed
// clips and 1% in the trash. Repetitions are interleaved at random and every ratio is
// taken between medians; a page and its raw statement are timed in alternating turns
// within each repetition and their ratio is the median of the repetitions' ratios. Each
// page is checked against the plain statement of the list order before it is timed, and
// the raw side against it, so neither side can skip work.
//
// The parts: PageBenchmark.cpp, StoreCaptureBenchmark.cpp, ClearBenchmark.cpp,
// PayloadBenchmark.cpp and CaptureBenchmark.cpp over the stores of StorageBenchmarkStores.cpp.

#include "StorageBenchmark.h"

#include <QFileInfo>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace tovarine;
using namespace tovarine::bench;

namespace {

bool g_million = false;

// MARK: report

/// Prints each ratio of medians with its target, and the stores' sizes.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Ratio> ratios)
        : ConsoleReporter(OO_Tabular)
        , m_ratios(std::move(ratios))
    {
    }

    // Only the medians are shown and compared.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> medians;
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_medians[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
                for (const auto& [name, counter] : run.counters)
                    m_counters[run.run_name.function_name][name] = counter.value;
                medians.push_back(run);
            }
        }
        if (!medians.empty())
            ConsoleReporter::ReportRuns(medians);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nmedians of interleaved repetitions (%d, or %d for whole-store writes and payloads) "
                    "against their baselines:\n",
                    repetitions, storeWriteRepetitions);
        int over = 0;
        for (const Ratio& ratio : m_ratios) {
            double value = 0;
            if (!ratio.counter.empty()) {
                const auto counters = m_counters.find(ratio.subject);
                if (counters == m_counters.end() || !counters->second.contains(ratio.counter))
                    continue;
                value = ratio.scale * counters->second.at(ratio.counter);
            } else {
                const auto subject = m_medians.find(ratio.subject);
                const auto baseline = m_medians.find(ratio.baseline);
                if (subject == m_medians.end() || baseline == m_medians.end())
                    continue;
                value = ratio.scale * (ratio.cpuTime ? subject->second.second / baseline->second.second
                                                     : subject->second.first / baseline->second.first);
            }
            if (ratio.target <= 0) {
                std::printf("  %-44s %6.2fx  (no target, %s time)\n", ratio.name.c_str(), value,
                            ratio.cpuTime ? "CPU" : "real");
                continue;
            }
            const bool within = value <= ratio.target;
            over += within ? 0 : 1;
            std::printf("  %-44s %6.2fx  (target %.1fx, %s time) %s\n", ratio.name.c_str(), value, ratio.target,
                        ratio.cpuTime ? "CPU" : "real", within ? "within" : "OVER");
        }
        std::printf("%s\n", over ? "some ratios are OVER their targets" : "every ratio is within its target");
    }

private:
    std::vector<Ratio> m_ratios;
    // Real and CPU time of each benchmark, and the medians of its counters.
    std::map<std::string, std::pair<double, double>> m_medians;
    std::map<std::string, std::map<std::string, double>> m_counters;
};

std::string synchronousOf(sqlite3* db)
{
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db, "PRAGMA synchronous", -1, &s, nullptr), db);
    sqlite3_step(s);
    const std::string value = std::to_string(sqlite3_column_int(s, 0));
    sqlite3_finalize(s);
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    // Our own flag, taken out before the benchmark library sees the arguments; repetitions
    // of every benchmark are interleaved at random.
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--million") == 0)
            g_million = true;
        else
            arguments.push_back(argv[i]);
    }
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;

    std::vector<int> sizes{10000, 100000};
    if (g_million)
        sizes.push_back(1000000);

    const std::map<std::string, bool> hasNext = checkEveryPage(sizes);
    Stores& hundred = storesOf(100000);
    hundred.checkpoint();
    const double ours = double(QFileInfo(hundred.folder.filePath(QStringLiteral("Tovarine.sqlite"))).size());
    const double minimal = double(QFileInfo(hundred.folder.filePath(QStringLiteral("Minimal.sqlite"))).size());
    std::printf("synchronous: repository %s, minimal design %s\n", synchronousOf(hundred.repository.raw).c_str(),
                synchronousOf(hundred.minimal.db).c_str());

    std::vector<Ratio> ratios;
    for (int size : sizes) {
        registerPageBenchmarks(ratios, size, hasNext);
        registerStoreCaptureBenchmarks(ratios, size);
    }
    registerStoreCaptureGrowth(ratios, sizes.back());
    registerClearBenchmarks(ratios);
    registerPayloadBenchmarks(ratios, storeWriteRepetitions);
    registerCaptureBenchmarks(ratios, sizes, repetitions);
    registerPlacedSearchBenchmarks(ratios, repetitions);

    RatioReporter reporter(ratios);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("database at 100000 clips: %.1f MB, minimal design %.1f MB: %.2fx  (target 2.0x) %s\n", ours / 1e6,
                minimal / 1e6, ours / minimal, ours / minimal <= 2.0 ? "within" : "OVER");
    benchmark::Shutdown();
    return 0;
}
