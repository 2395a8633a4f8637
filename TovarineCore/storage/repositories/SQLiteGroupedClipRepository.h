#pragma once

#include "storage/files/ExternalPayloadFiles.h"
#include "storage/repositories/GroupedClipRepository.h"
#include "storage/crypto/PayloadEncryption.h"

#include <memory>

namespace tovarine {

class PayloadFileLedger;
class SQLiteDatabase;

/// Group items in the "grouped_clip_items" table. Content goes into the row or, when the
/// policy says so and a store is present, into an encrypted file named after the item;
/// previews always stay in the row. Files of deleted items are deleted once the
/// deleting transaction has committed.
class SQLiteGroupedClipRepository final : public GroupedClipRepository {
public:
    /// Without `externalPayloadStore` every item stays in its row. With one, throws
    /// `PrivacySafeError` "database-write" when the file bookkeeping cannot be installed.
    SQLiteGroupedClipRepository(SQLiteDatabase& database, std::shared_ptr<const PayloadEncrypting> encryptor,
                                std::shared_ptr<const ExternalPayloadStoring> externalPayloadStore,
                                ExternalPayloadStoragePolicy externalStoragePolicy);
    ~SQLiteGroupedClipRepository() override;
    SQLiteGroupedClipRepository(const SQLiteGroupedClipRepository&) = delete;
    SQLiteGroupedClipRepository& operator=(const SQLiteGroupedClipRepository&) = delete;

    /// New file content gets a file of its own; the files of the replaced items are deleted
    /// once the write has committed, unless a new item names them.
    void putItems(const QList<GroupedClipItem>& items, const ClipID& groupClipID) override;
    /// Fails as a whole: persistenceFailed "map-grouped-clip-item-record" for a row whose
    /// identifiers or kind cannot be read, "map-grouped-clip-item-storage" for an unknown
    /// storage kind, invalidState "grouped-payload-storage-missing-reference" for a file row
    /// without a path or without a store, and the store's and the encryptor's errors.
    QList<GroupedClipItem> items(const ClipID& groupClipID) override;
    void removeItems(const ClipID& groupClipID) override;

private:
    SQLiteDatabase& m_database;
    std::shared_ptr<const PayloadEncrypting> m_encryptor;
    std::shared_ptr<const ExternalPayloadStoring> m_externalPayloadStore;
    ExternalPayloadStoragePolicy m_externalStoragePolicy;
    std::unique_ptr<PayloadFileLedger> m_ledger;
};

} // namespace tovarine
