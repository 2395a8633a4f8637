#pragma once

#include "model/ClipPayload.h"
#include "foundation/Date.h"
#include "model/PayloadStorageDescriptor.h"
#include "storage/sqlite/SQLiteConnection.h"

#include <QString>

#include <optional>

// How payloads are stored in the "clip_payloads" table, shared by the payload
// repository and the externalization batch.
namespace tovarine::payload_rows {

inline const QString table = QStringLiteral("clip_payloads");
inline const QString keyColumn = QStringLiteral("clip_id");
inline const QString selectByClipID = QStringLiteral("SELECT * FROM clip_payloads WHERE clip_id = ?");

/// The whole row of a payload. `encryptedData` is the sealed content, or the sealed
/// empty byte string when `reference` names the file that holds the content.
SQLiteRecord record(const ClipPayload& payload, const QByteArray& encryptedData,
                    const std::optional<QByteArray>& encryptedPreviewData,
                    const std::optional<ExternalPayloadReference>& reference, std::optional<Date> externalizedAt);

} // namespace tovarine::payload_rows
