#pragma once

// What the benchmarks that compare two sides share: repetitions run interleaved, so that a
// slow spell of the machine falls on both sides alike, and each side's median.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace tovarine::bench {

/// The median of `values`; 0 when there are none.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

/// The console report, keeping the real time of every repetition that ran without error.
class RepetitionsReporter : public benchmark::ConsoleReporter {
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
    /// The median real time of the benchmark `name`; 0 when none of its repetitions ran.
    double medianOf(const std::string& name) const
    {
        const auto found = m_times.find(name);
        return found == m_times.end() ? 0 : median(found->second);
    }
    /// The number of repetitions of `name` that ran.
    size_t runsOf(const std::string& name) const
    {
        const auto found = m_times.find(name);
        return found == m_times.end() ? 0 : found->second.size();
    }
    const std::map<std::string, std::vector<double>>& times() const { return m_times; }

private:
    std::map<std::string, std::vector<double>> m_times;
};

/// Runs the registered benchmarks with their repetitions interleaved and reports through
/// `reporter`. Returns what main returns: 1 for arguments the library does not know.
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
