#pragma once

// What the benchmarks that set one way of doing some work against another share: runs
// interleaved, and the median of each side's runs for the closing summary.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace tovarine::bench {

/// A console reporter that keeps the real time of every run by benchmark name.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                m_times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }

protected:
    const std::map<std::string, std::vector<double>>& times() const { return m_times; }

    /// The median of the named benchmark's runs; 0 when it has none.
    double median(const std::string& name) const
    {
        const auto found = m_times.find(name);
        return found == m_times.end() ? 0 : median(found->second);
    }

    static double median(std::vector<double> values)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        const size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> m_times;
};

/// Runs what is registered with its repetitions interleaved, so that a slow spell of the
/// machine falls on both sides alike, reporting through `reporter`. Answers main's exit code.
inline int runInterleaved(int argc, char** argv, benchmark::BenchmarkReporter& reporter)
{
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace tovarine::bench
