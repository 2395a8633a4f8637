#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tovarine::bench {

/// The console report, plus a summary at the end over the median real time of
/// each benchmark run with repetitions, by the name it was registered under, and
/// the median of each of its counters, under "<name>:<counter>".
class MedianReporter final : public benchmark::ConsoleReporter {
public:
    using Medians = std::map<std::string, double>;

    explicit MedianReporter(std::function<void(const Medians&)> summary)
        : m_summary(std::move(summary))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            m_medians[run.run_name.function_name] = run.GetAdjustedRealTime();
            for (const auto& [counter, value] : run.counters)
                m_medians[run.run_name.function_name + ":" + counter] = value.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        m_summary(m_medians);
    }

private:
    std::function<void(const Medians&)> m_summary;
    Medians m_medians;
};

/// Registers `function` as one hand-timed run a repetition, its aggregates in
/// milliseconds: for work that happens once per window or per process. `arguments`
/// follow the state at every call.
template <class... Arguments>
void registerSingleRuns(const char* name, void (*function)(benchmark::State&, Arguments...), int repetitions,
                        Arguments... arguments)
{
    benchmark::RegisterBenchmark(name, function, arguments...)
        ->Repetitions(repetitions)
        ->Iterations(1)
        ->UseManualTime()
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
}

/// Runs the registered benchmarks with their repetitions interleaved, so a
/// disturbance on the machine hits every contender alike, and ends with
/// `summary`. Returns the program's exit status.
inline int runInterleaved(int argc, char** argv, std::function<void(const MedianReporter::Medians&)> summary)
{
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    MedianReporter reporter(std::move(summary));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace tovarine::bench
