#pragma once

#include "foundation/Date.h"
#include "model/ProtectedStore.h"

#include <optional>

namespace tovarine {

class SQLiteDatabase;

/// The copy of the protection descriptor in the database: the row 'current' of
/// protected_store_metadata.
class SQLiteProtectedStoreMetadataRepository final {
public:
    explicit SQLiteProtectedStoreMetadataRepository(SQLiteDatabase& database);

    /// Writes the row 'current' with every column (the four wrapped-key columns NULL when
    /// there is no wrapped key). Throws the database's write failure.
    void upsert(const ProtectedStoreDescriptor& descriptor, Date updatedAt);
    /// The descriptor of the row 'current', or none. A wrapped key is read only when all four
    /// of its columns hold values. Throws the database's read failure, also for a store_id
    /// that is not a UUID ("map-protected-store-metadata").
    std::optional<ProtectedStoreDescriptor> currentDescriptor() const;

private:
    SQLiteDatabase& m_database;
};

} // namespace tovarine
