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

/// A ratio of two benchmarks' medians and the most it may be.
struct Ratio {
    std::string name;
    std::string subject;
    std::string baseline;
    double target;
};

/// Registers the payload benchmarks, repeated `repetitions` times, and their ratios.
void registerPayloadBenchmarks(std::vector<Ratio>& ratios, int repetitions);

} // namespace tovarine::bench
