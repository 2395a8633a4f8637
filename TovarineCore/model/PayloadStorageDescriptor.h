#pragma once

#include "model/ClipKind.h"
#include "model/Identifiers.h"

#include <QList>
#include <QString>

#include <optional>

namespace tovarine {

/// Where a stored component lives; the raw values are the storage-kind column texts.
enum class ClipPayloadStorageKind { DatabaseBlob, ExternalFile };

QString rawValue(ClipPayloadStorageKind kind);
std::optional<ClipPayloadStorageKind> clipPayloadStorageKindFromRawValue(QStringView text);
const QList<ClipPayloadStorageKind>& allClipPayloadStorageKinds();

/// One encrypted payload file: its path relative to the folder that holds the
/// database, and the plaintext size of what it stores.
struct ExternalPayloadReference {
    QString relativePath;
    qint64 byteSize = 0;

    friend bool operator==(const ExternalPayloadReference&, const ExternalPayloadReference&) = default;
};

/// Where one component (payload or preview) lives, with its size.
class ClipPayloadStorage final {
public:
    /// In the row; the size is absent when the row records none.
    static ClipPayloadStorage databaseBlob(std::optional<qint64> byteSize = std::nullopt);
    /// In an external file.
    static ClipPayloadStorage externalFile(ExternalPayloadReference reference);

    ClipPayloadStorageKind kind() const { return m_kind; }
    /// The blob's optional size, or the file reference's size, which is always present.
    std::optional<qint64> byteSize() const;
    /// The file's reference for `externalFile`; absent for `databaseBlob`.
    const std::optional<ExternalPayloadReference>& externalReference() const { return m_reference; }

    friend bool operator==(const ClipPayloadStorage&, const ClipPayloadStorage&) = default;

private:
    ClipPayloadStorage(ClipPayloadStorageKind kind, std::optional<qint64> blobByteSize,
                       std::optional<ExternalPayloadReference> reference);

    ClipPayloadStorageKind m_kind;
    std::optional<qint64> m_blobByteSize;
    std::optional<ExternalPayloadReference> m_reference;
};

/// Where all stored components of one clip live.
struct ClipPayloadStorageDescriptor {
    ClipID clipID;
    /// The clip's kind, not the storage kind.
    ClipKind kind;
    ClipPayloadStorage payload;
    /// Absent when the clip has no stored preview.
    std::optional<ClipPayloadStorage> preview;
    bool hasPlainText = false;

    friend bool operator==(const ClipPayloadStorageDescriptor&, const ClipPayloadStorageDescriptor&) = default;
};

} // namespace tovarine
