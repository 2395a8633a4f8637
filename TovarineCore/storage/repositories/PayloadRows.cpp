/*
 * Builds the table row for one payload from content and preview bytes that the caller has already
 * sealed; nothing is encrypted or saved here.
 */
#include "storage/repositories/PayloadRows.h"

namespace tovarine::payload_rows {

SQLiteRecord record(const ClipPayload& payload, const QByteArray& encryptedData,
                    const std::optional<QByteArray>& encryptedPreviewData,
                    const std::optional<ExternalPayloadReference>& reference, std::optional<Date> externalizedAt)
{
    // The presence of a reference alone decides the kind, path and size columns, so the three
    // agree.
    const auto storageKind = reference ? ClipPayloadStorageKind::ExternalFile : ClipPayloadStorageKind::DatabaseBlob;
    // No preview leaves the size NULL, while an empty preview stores 0.
    std::optional<qint64> previewByteSize;
    if (payload.previewData)
        previewByteSize = payload.previewData->size();
    SQLiteRecord row(table, keyColumn);
    // Sizes count unsealed bytes: without a reference, 500 bytes in payload.data store 500,
    // however long encryptedData is. The preview stays in the row even when the content is in a
    // file.
    row.set(keyColumn, payload.clipID.text())
        .set(QStringLiteral("kind"), rawValue(payload.kind))
        .set(QStringLiteral("encrypted_data"), encryptedData)
        .set(QStringLiteral("encrypted_preview_data"), encryptedPreviewData)
        .set(QStringLiteral("plain_text"), payload.plainText)
        .set(QStringLiteral("payload_storage_kind"), rawValue(storageKind))
        .set(QStringLiteral("payload_relative_path"),
             reference ? SQLiteValue(reference->relativePath) : SQLiteValue(nullptr))
        .set(QStringLiteral("payload_byte_size"), reference ? reference->byteSize : qint64(payload.data.size()))
        .set(QStringLiteral("preview_storage_kind"), rawValue(ClipPayloadStorageKind::DatabaseBlob))
        .set(QStringLiteral("preview_relative_path"), nullptr)
        .set(QStringLiteral("preview_byte_size"), previewByteSize)
        .set(QStringLiteral("externalized_at"), externalizedAt);
    return row;
}

} // namespace tovarine::payload_rows
