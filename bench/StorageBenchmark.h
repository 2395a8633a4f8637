#pragma once

// Shared by the storage benchmark's sources.

#include "storage/crypto/PayloadEncryption.h"

#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace tovarine::bench {

/// Throws on an SQLite failure code.
void check(int rc, sqlite3* db);
void execute(sqlite3* db, const char* sql);

/// One encryptor over an in-memory key, shared by both sides of every comparison.
std::shared_ptr<const PayloadEncrypting> benchmarkEncryptor();

/// A ratio of two benchmarks' medians and the most it may be. Reads that touch no disk
/// compare CPU time, which other processes on the machine disturb less; writes compare real
/// time, which includes their syncs.
struct Ratio {
    std::string name;
    std::string subject;
    std::string baseline;
    double target;
    bool cpuTime = false;
    /// Multiplies the quotient, e.g. to compare times per item of runs over different counts.
    double scale = 1.0;
    /// When set, the subject times both sides itself and this counter's median is the quotient.
    std::string counter = {};
};

/// Registers the payload benchmarks, repeated `repetitions` times, and their ratios.
void registerPayloadBenchmarks(std::vector<Ratio>& ratios, int repetitions);

/// Registers the capture service's benchmarks over histories of `sizes` clips and their ratios.
void registerCaptureBenchmarks(std::vector<Ratio>& ratios, const std::vector<int>& sizes, int repetitions);

} // namespace tovarine::bench
