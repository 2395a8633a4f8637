#pragma once

#include "foundation/Date.h"
#include "storage/files/ExternalPayloadFiles.h"
#include "storage/crypto/PayloadEncryption.h"

#include <memory>

namespace tovarine {

class PayloadFileLedger;
class SQLiteDatabase;
class SQLiteRow;
class SQLiteValue;

/// What one externalization batch did.
struct PayloadExternalizationBatchResult {
    /// Rows the batch selected.
    qint64 processedCount = 0;
    /// Selected rows whose step succeeded (a row the policy declines counts here, unchanged).
    qint64 externalizedCount = 0;
    /// Selected rows whose step or progress record failed.
    qint64 failedCount = 0;
    /// True exactly when the batch selected as many rows as its limit.
    bool hasMore = false;

    friend bool operator==(const PayloadExternalizationBatchResult&,
                           const PayloadExternalizationBatchResult&) = default;
};

/// Moves payloads still stored in their rows (images, and file lists whose sealed content
/// reaches the threshold) into encrypted files, a limited number per call, keeping a
/// running tally in the "payload_externalization_state" row.
///
/// Batches walk the rows in `clip_id` order: each continues after the last row the
/// previous one worked, so rows that failed or that the policy declined are left behind
/// and a loop that runs while `hasMore` always ends. A batch that finds nothing more
/// records "complete", and the next batch starts again from the first row.
class SQLitePayloadExternalizationService final {
public:
    /// Throws `PrivacySafeError` "database-write" when the file bookkeeping cannot be installed.
    SQLitePayloadExternalizationService(SQLiteDatabase& database, std::shared_ptr<const PayloadEncrypting> encryptor,
                                        std::shared_ptr<const ExternalPayloadStoring> externalPayloadStore,
                                        ExternalPayloadStoragePolicy externalStoragePolicy);
    ~SQLitePayloadExternalizationService();
    SQLitePayloadExternalizationService(const SQLitePayloadExternalizationService&) = delete;
    SQLitePayloadExternalizationService& operator=(const SQLitePayloadExternalizationService&) = delete;

    /// Works at most `limit` rows (at least one), recording `now`. A row's own failure only
    /// counts it as failed; throws "database-read" when the rows cannot be selected and
    /// "database-write" when progress cannot be recorded (rows moved before stay moved).
    PayloadExternalizationBatchResult externalizeEligiblePayloads(int limit, Date now);

private:
    void externalize(const SQLiteRow& row, Date now);
    /// `clipID` is the row's key as stored; a null value keeps the recorded one.
    void recordProgress(const QString& status, const SQLiteValue& clipID, qint64 processed, qint64 failed, Date now);

    SQLiteDatabase& m_database;
    std::shared_ptr<const PayloadEncrypting> m_encryptor;
    std::shared_ptr<const ExternalPayloadStoring> m_externalPayloadStore;
    ExternalPayloadStoragePolicy m_externalStoragePolicy;
    std::unique_ptr<PayloadFileLedger> m_ledger;
};

} // namespace tovarine
