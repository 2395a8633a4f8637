#pragma once

#include "foundation/Date.h"
#include "storage/files/ExternalPayloadFiles.h"

#include <memory>

namespace tovarine {

class SQLiteDatabase;

/// What one sweep removed.
struct ExternalPayloadSweepResult {
    /// Files under the payload folder that no row named.
    qint64 removedFileCount = 0;
    /// Staged files older than `ExternalPayloadSweeper::staleStagedFileAge`.
    qint64 removedStagedFileCount = 0;

    friend bool operator==(const ExternalPayloadSweepResult&, const ExternalPayloadSweepResult&) = default;
};

/// Removes payload files that no row names (versions whose transaction never committed or
/// whose row let go of them before a crash, files of rows deleted while no store was
/// present) and staged files that were never committed.
class ExternalPayloadSweeper final {
public:
    /// Seconds after which a file in the staging folder counts as abandoned.
    static constexpr double staleStagedFileAge = 3600;

    ExternalPayloadSweeper(SQLiteDatabase& database, std::shared_ptr<const EncryptedExternalPayloadStore> store);

    /// Removes every file under the payload folder that no payload or group-item row names,
    /// and every staged file last changed more than an hour before `now`. Runs while holding
    /// the database, so no write is between committing a file and saving its row. A file that
    /// cannot be removed stays for the next sweep; symbolic links are never followed or
    /// removed. Throws `PrivacySafeError` "database-read" when the rows cannot be read, and
    /// invalidState "external-payload-sweep-in-transaction" inside a write or transaction body.
    ExternalPayloadSweepResult sweep(Date now);

private:
    SQLiteDatabase& m_database;
    std::shared_ptr<const EncryptedExternalPayloadStore> m_store;
};

} // namespace tovarine
