#pragma once

#include "storage/files/ExternalPayloadFiles.h"
#include "storage/crypto/PayloadEncryption.h"
#include "storage/repositories/PayloadRepository.h"

#include <QList>

#include <memory>

namespace tovarine {

class PayloadFileLedger;
class SQLiteDatabase;

/// Clip payloads in the "clip_payloads" table. Content and preview are always sealed;
/// content the policy sends to a file (with a store present) lives in an encrypted file
/// and the row keeps its reference. Files of deleted rows are deleted once the deleting
/// transaction has committed.
class SQLitePayloadRepository final : public PayloadRepository {
public:
    /// Without `externalPayloadStore` every payload stays in its row. With one, throws
    /// `PrivacySafeError` "database-write" when the file bookkeeping cannot be installed.
    SQLitePayloadRepository(SQLiteDatabase& database, std::shared_ptr<const PayloadEncrypting> encryptor,
                            std::shared_ptr<const ExternalPayloadStoring> externalPayloadStore,
                            ExternalPayloadStoragePolicy externalStoragePolicy);
    ~SQLitePayloadRepository() override;
    SQLitePayloadRepository(const SQLitePayloadRepository&) = delete;
    SQLitePayloadRepository& operator=(const SQLitePayloadRepository&) = delete;

    /// Sealing errors and, for file storage, staging errors are thrown before the
    /// database is entered. New file content gets a file of its own; the file the row
    /// named before is deleted once the transaction that holds the row has committed.
    void put(const ClipPayload& payload) override;
    /// Throws invalidState "external-payload-store-unavailable", "payload-storage-missing-reference"
    /// or "payload-storage-unknown-kind" for a row it cannot resolve, and the store's and
    /// the encryptor's errors (all as "database-read" at the top level).
    std::optional<ClipPayload> payload(const ClipID& clipID) override;
    /// Throws invalidState "payload-storage-missing-reference" or "payload-storage-unknown-kind".
    std::optional<ClipPayloadStorageDescriptor> storageDescriptor(const ClipID& clipID) override;
    /// Opens nothing: the text is cut in the database.
    std::optional<PlainTextPrefix> plainTextPrefix(const ClipID& clipID, qsizetype characters) override;
    void removePayload(const ClipID& clipID) override;
    void removePayloadsForDeletedClips() override;

    /// Up to `count` sealed contents as stored, opened by nothing: what tells which payload
    /// key sealed this store. Throws the database's read failure.
    static QList<QByteArray> sealedSamples(SQLiteDatabase& database, int count);

private:
    void putInRow(const ClipPayload& payload);
    void putInFile(const ClipPayload& payload);

    SQLiteDatabase& m_database;
    std::shared_ptr<const PayloadEncrypting> m_encryptor;
    std::shared_ptr<const ExternalPayloadStoring> m_externalPayloadStore;
    ExternalPayloadStoragePolicy m_externalStoragePolicy;
    std::unique_ptr<PayloadFileLedger> m_ledger;
};

} // namespace tovarine
