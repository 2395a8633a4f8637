// One capture (a clip, its search text and its sealed payload in one transaction) through
// the repositories, and in a minimal design doing the same work (a clip table with one
// index and the sealed payload, a full-text table with the same tokenizer and columns: a
// seal and two inserts), with the same synchronous setting; and the repositories' captures
// on a large store against those on the 10,000-clip store. Both timed in turns.

#include "StorageBenchmark.h"

using namespace tovarine;
using namespace tovarine::bench;

namespace {

/// Captures through the repositories and in the minimal design, in turns.
void capturePair(benchmark::State& state, int size)
{
    Stores& stores = storesOf(size);
    timeInTurns(
        state, wallSeconds, capturesPerTurn, [&] { stores.repository.capture(clipAt(stores.nextRepository++, size)); },
        [&] { stores.minimal.capture(clipAt(stores.nextMinimal++, size)); }, "repository_us", "minimal_us");
}

/// Captures through the repositories into the store of `size` clips and into the one of
/// 10,000, in turns.
void captureGrowthPair(benchmark::State& state, int size)
{
    Stores& large = storesOf(size);
    Stores& small = storesOf(10000);
    timeInTurns(
        state, wallSeconds, capturesPerTurn, [&] { large.repository.capture(clipAt(large.nextRepository++, size)); },
        [&] { small.repository.capture(clipAt(small.nextRepository++, 10000)); }, "large_us", "small_us");
}

} // namespace

namespace tovarine::bench {

void registerStoreCaptureBenchmarks(std::vector<Ratio>& ratios, int size)
{
    // Turns of a few captures each; as many as 100 captures on each side per repetition.
    const std::string capture = "Capture/" + std::to_string(size);
    configured(benchmark::RegisterBenchmark(capture.c_str(), capturePair, size))->Iterations(100 / capturesPerTurn);
    // Held to 1.5x from 100,000 clips on; at 10,000 the ratio is shown beside them (the
    // minimal design's small file syncs fewer pages), and the capture's growth is held below.
    ratios.push_back(ratioInTurns(capture, capture, size < 100000 ? 0.0 : 1.5));
}

void registerStoreCaptureGrowth(std::vector<Ratio>& ratios, int size)
{
    const std::string growth = "Capture growth " + std::to_string(size) + " / 10000";
    configured(benchmark::RegisterBenchmark(growth.c_str(), captureGrowthPair, size))
        ->Iterations(100 / capturesPerTurn);
    ratios.push_back(ratioInTurns(growth, growth, 1.3));
}

} // namespace tovarine::bench
