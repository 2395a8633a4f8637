#pragma once

// Shared by the storage benchmark's sources.

#include "storage/crypto/PayloadEncryption.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace tovarine::bench {

/// Throws on an SQLite failure code.
void check(int rc, sqlite3* db);
void execute(sqlite3* db, const char* sql);

/// Seconds of CPU this thread has used, and seconds on a steady wall clock.
double threadSeconds();
double wallSeconds();

/// Captures per turn where captures are timed in turns: a capture's time is mostly its sync.
constexpr int capturesPerTurn = 8;

/// Times `subject` and `baseline` in alternating turns of `perTurn` calls each, one turn of
/// each per iteration of `state` and whichever went second going first next, so that
/// whatever else the machine does in the meantime falls on both alike. Reports each side's
/// time per call (in microseconds, under the names given) and their quotient as "ratio".
template <class Subject, class Baseline>
void timeInTurns(benchmark::State& state, double (*now)(), int perTurn, Subject&& subject, Baseline&& baseline,
                 const char* subjectName, const char* baselineName)
{
    const auto timed = [&](auto&& side) {
        const double start = now();
        for (int i = 0; i < perTurn; ++i)
            side();
        return now() - start;
    };
    double subjectSeconds = 0;
    double baselineSeconds = 0;
    bool subjectFirst = true;
    for (auto _ : state) {
        if (subjectFirst)
            subjectSeconds += timed(subject);
        baselineSeconds += timed(baseline);
        if (!subjectFirst)
            subjectSeconds += timed(subject);
        subjectFirst = !subjectFirst;
    }
    const double calls = double(state.iterations()) * perTurn;
    state.counters[subjectName] = subjectSeconds / calls * 1e6;
    state.counters[baselineName] = baselineSeconds / calls * 1e6;
    state.counters["ratio"] = subjectSeconds / baselineSeconds;
}

/// One encryptor over an in-memory key, shared by both sides of every comparison.
std::shared_ptr<const PayloadEncrypting> benchmarkEncryptor();

/// A ratio of two benchmarks' medians and the most it may be. Reads that touch no disk
/// compare CPU time, which other processes on the machine disturb less; writes compare real
/// time, which includes their syncs.
struct Ratio {
    std::string name;
    std::string subject;
    std::string baseline;
    /// The most it may be; none where zero (shown for reference).
    double target;
    bool cpuTime = false;
    /// Multiplies the quotient, e.g. to compare times per item of runs over different counts.
    double scale = 1.0;
    /// When set, the subject times both sides itself and this counter's median is the quotient.
    std::string counter = {};
};

/// The ratio that a benchmark timed with `timeInTurns` reports itself, named `name` in the
/// report; `benchmark` is its registered name.
inline Ratio ratioInTurns(const std::string& name, const std::string& benchmark, double target, bool cpuTime = false)
{
    return {name, benchmark, benchmark, target, cpuTime, 1.0, "ratio"};
}

/// Registers the payload benchmarks, repeated `repetitions` times, and their ratios.
void registerPayloadBenchmarks(std::vector<Ratio>& ratios, int repetitions);

/// Registers the search of pinned clips after many pin changes, repeated `repetitions` times, and its ratios.
void registerPlacedSearchBenchmarks(std::vector<Ratio>& ratios, int repetitions);

/// Registers the capture service's benchmarks over histories of `sizes` clips and their ratios.
void registerCaptureBenchmarks(std::vector<Ratio>& ratios, const std::vector<int>& sizes, int repetitions);

} // namespace tovarine::bench
