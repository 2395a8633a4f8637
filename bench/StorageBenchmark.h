#pragma once

// Shared by the storage benchmark's sources: the helpers, the stores every part times,
// and each part's registration. Pages, captures, clears and purges, payloads and images
// and the capture service each live in a source of their own; StorageBenchmark.cpp
// registers them in order and prints the report.

#include "model/ClipMetadata.h"
#include "model/ClipPayload.h"
#include "storage/crypto/PayloadEncryption.h"
#include "storage/repositories/SQLiteClipRepository.h"
#include "storage/repositories/SQLitePayloadRepository.h"
#include "storage/repositories/SQLiteSearchRepository.h"
#include "storage/sqlite/SQLiteDatabase.h"

#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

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

constexpr int pageSize = 50;
constexpr int repetitions = 7;
// Whole-store writes take seconds each and copy the store first.
constexpr int storeWriteRepetitions = 5;

/// `b` repeated `repetitions` times, reporting the aggregates, in microseconds.
inline benchmark::internal::Benchmark* configured(benchmark::internal::Benchmark* b)
{
    b->Repetitions(repetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
    return b;
}

// MARK: data

/// Pronounceable words, used with Zipf weights: the first few start most texts' words.
class Vocabulary final {
public:
    Vocabulary();

    const std::string& word(std::size_t rank) const { return m_words[rank]; }

    /// About 120 characters of words for clip `index`, the same on every run.
    QString text(int index) const;

private:
    std::vector<std::string> m_words;
    std::discrete_distribution<std::size_t> m_pick;
};

const Vocabulary& vocabulary();

/// The clip at `index` of a store of `size`, oldest first, as a capture would store it.
struct ClipSpec {
    ClipMetadata metadata;
    QString text;
};

ClipSpec clipAt(int index, int size);
ClipPayload payloadOf(const ClipSpec& spec);

// MARK: raw statements

class RawStatement final {
public:
    RawStatement(sqlite3* db, const std::string& sql);
    ~RawStatement();
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;

    sqlite3_stmt* get() const { return m_statement; }
    void text(int index, const QString& value);
    void run();

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

// MARK: stores

/// The minimal design: one clip table keyed by id holding the sealed payload, one
/// full-text table with the same tokenizer and columns.
struct MinimalStore {
    explicit MinimalStore(const QString& file);
    ~MinimalStore();

    /// Seals the payload and inserts the clip and its full-text row.
    void capture(const ClipSpec& spec, bool inTransaction = true);

    QString path;
    sqlite3* db = nullptr;
    std::unique_ptr<RawStatement> insertClip, insertText, begin, commit;
};

/// The store as the app keeps it, through its repositories, with a plain second
/// connection on the same file for the raw statements.
struct RepositoryStore {
    explicit RepositoryStore(const QString& file);
    ~RepositoryStore();

    /// The capture's writes: the clip, its sealed payload and its search text, in one transaction.
    void capture(const ClipSpec& spec);

    SQLiteDatabase database;
    SQLiteClipRepository clips;
    SQLiteSearchRepository search;
    SQLitePayloadRepository payloads;
    sqlite3* raw = nullptr;
};

/// The same clips in both designs, built once per size and kept on disk.
struct Stores {
    explicit Stores(int size);

    void checkpoint();

    int size;
    QTemporaryDir folder;
    RepositoryStore repository;
    MinimalStore minimal;
    // The next clip each side captures: the same clips, in the same order, on both.
    int nextRepository = size;
    int nextMinimal = size;
};

Stores& storesOf(int size);

// MARK: registration, in report order

/// Checks every page of the stores of `sizes` against the plain statement of the list order,
/// printing how many clips each prefix matches; a wrong page throws. Answers, by filter,
/// prefix and size, whether the first page has more.
std::map<std::string, bool> checkEveryPage(const std::vector<int>& sizes);
/// The first and next pages of the store of `size`, against the raw statement (from 100,000 clips on).
void registerPageBenchmarks(std::vector<Ratio>& ratios, int size, const std::map<std::string, bool>& hasNext);

/// Captures through the repositories against the minimal design on the store of `size`.
void registerStoreCaptureBenchmarks(std::vector<Ratio>& ratios, int size);
/// Captures on the store of `size` against those on the store of 10,000.
void registerStoreCaptureGrowth(std::vector<Ratio>& ratios, int size);

/// Clearing and purging 100,000 clips, and deleting trashed clips that group items were taken from.
void registerClearBenchmarks(std::vector<Ratio>& ratios);

/// Registers the payload benchmarks, repeated `repetitions` times, and their ratios.
void registerPayloadBenchmarks(std::vector<Ratio>& ratios, int repetitions);

/// Registers the search of pinned clips after many pin changes, repeated `repetitions` times, and its ratios.
void registerPlacedSearchBenchmarks(std::vector<Ratio>& ratios, int repetitions);

/// Registers the capture service's benchmarks over histories of `sizes` clips and their ratios.
void registerCaptureBenchmarks(std::vector<Ratio>& ratios, const std::vector<int>& sizes, int repetitions);

} // namespace tovarine::bench
