/*
 * Maps the protection descriptor to a single database row and back. upsert flattens the struct
 * into named columns inside a write call, and currentDescriptor reads the same row and rebuilds
 * the struct, so the column names and types in both methods must stay in step. The optional
 * wrapped key has no marker column of its own: its presence is told by its four nullable columns
 * together.
 */
#include "storage/crypto/ProtectedStoreMetadataRepository.h"

#include "foundation/PrivacySafeError.h"
#include "storage/sqlite/SQLiteDatabase.h"

namespace tovarine {

namespace {

const QString table = QStringLiteral("protected_store_metadata");
// Both methods address the row by this one id, so a descriptor with a different store_id still
// goes to the same row.
const QString currentID = QStringLiteral("current");

} // namespace

SQLiteProtectedStoreMetadataRepository::SQLiteProtectedStoreMetadataRepository(SQLiteDatabase& database)
    : m_database(database)
{
}

void SQLiteProtectedStoreMetadataRepository::upsert(const ProtectedStoreDescriptor& descriptor, Date updatedAt)
{
    const auto& wrapped = descriptor.recoveryWrappedKey;
    SQLiteRecord record(table, QStringLiteral("id"));
    // The two branches of each conditional need a common type, so the present value is turned into
    // SQLiteValue explicitly and nullptr then converts to it.
    record.set(QStringLiteral("id"), currentID)
        .set(QStringLiteral("store_id"), protectedStoreIDText(descriptor.storeID))
        .set(QStringLiteral("format_version"), descriptor.formatVersion)
        .set(QStringLiteral("verification_nonce"), descriptor.verificationNonce)
        .set(QStringLiteral("verification_ciphertext"), descriptor.verificationCiphertext)
        .set(QStringLiteral("recovery_wrapped_key_algorithm"), wrapped ? SQLiteValue(wrapped->algorithm) : nullptr)
        .set(QStringLiteral("recovery_wrapped_key_salt"), wrapped ? SQLiteValue(wrapped->salt) : nullptr)
        .set(QStringLiteral("recovery_wrapped_key_nonce"), wrapped ? SQLiteValue(wrapped->nonce) : nullptr)
        .set(QStringLiteral("recovery_wrapped_key_ciphertext"), wrapped ? SQLiteValue(wrapped->ciphertext) : nullptr)
        .set(QStringLiteral("updated_at"), updatedAt);
    m_database.write([&](SQLiteConnection& connection) { connection.save(record); });
}

std::optional<ProtectedStoreDescriptor> SQLiteProtectedStoreMetadataRepository::currentDescriptor() const
{
    return m_database.read([&](SQLiteConnection& connection) -> std::optional<ProtectedStoreDescriptor> {
        const auto row =
            connection.fetchOne(QStringLiteral("SELECT * FROM protected_store_metadata WHERE id = ?"), {currentID});
        // A missing row is an ordinary answer, while a row with an unreadable store_id throws
        // below.
        if (!row)
            return std::nullopt;
        const auto storeID = protectedStoreIDFromText(row->text(QStringLiteral("store_id")));
        if (!storeID)
            throw PrivacySafeError::persistenceFailed(QStringLiteral("map-protected-store-metadata"));

        std::optional<WrappedProtectedStoreKey> wrapped;
        const auto algorithm = row->optionalText(QStringLiteral("recovery_wrapped_key_algorithm"));
        const auto salt = row->optionalBlob(QStringLiteral("recovery_wrapped_key_salt"));
        const auto nonce = row->optionalBlob(QStringLiteral("recovery_wrapped_key_nonce"));
        const auto ciphertext = row->optionalBlob(QStringLiteral("recovery_wrapped_key_ciphertext"));
        // With three of the four columns filled, say the salt being NULL, the descriptor is still
        // returned, but without a wrapped key.
        if (algorithm && salt && nonce && ciphertext)
            wrapped = WrappedProtectedStoreKey{*algorithm, *salt, *nonce, *ciphertext};
        return ProtectedStoreDescriptor{*storeID, int(row->integer(QStringLiteral("format_version"))),
                                        row->blob(QStringLiteral("verification_nonce")),
                                        row->blob(QStringLiteral("verification_ciphertext")), wrapped};
    });
}

} // namespace tovarine
