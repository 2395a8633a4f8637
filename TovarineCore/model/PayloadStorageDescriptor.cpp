/*
 * Records whether a stored component sits in a database row or in an external file, and converts
 * that choice to and from its text. The two factories keep kind, size and reference consistent, so
 * byteSize() can tell from the reference alone where to take the size.
 */
#include "model/PayloadStorageDescriptor.h"

#include "foundation/RawValue.h"

namespace tovarine {

namespace {

// One table serves both directions and the list of all kinds, so a new kind needs its entry here.
const RawValueEntry<ClipPayloadStorageKind> kindTexts[] = {
    {ClipPayloadStorageKind::DatabaseBlob, "database_blob"},
    {ClipPayloadStorageKind::ExternalFile, "external_file"},
};

} // namespace

QString rawValue(ClipPayloadStorageKind kind)
{
    return rawValueIn(kindTexts, kind);
}

std::optional<ClipPayloadStorageKind> clipPayloadStorageKindFromRawValue(QStringView text)
{
    return fromRawValueIn(kindTexts, text);
}

const QList<ClipPayloadStorageKind>& allClipPayloadStorageKinds()
{
    static const QList<ClipPayloadStorageKind> kinds = casesIn(kindTexts);
    return kinds;
}

ClipPayloadStorage::ClipPayloadStorage(ClipPayloadStorageKind kind, std::optional<qint64> blobByteSize,
                                       std::optional<ExternalPayloadReference> reference)
    : m_kind(kind)
    , m_blobByteSize(blobByteSize)
    , m_reference(std::move(reference))
{
}

ClipPayloadStorage ClipPayloadStorage::databaseBlob(std::optional<qint64> byteSize)
{
    return ClipPayloadStorage(ClipPayloadStorageKind::DatabaseBlob, byteSize, std::nullopt);
}

ClipPayloadStorage ClipPayloadStorage::externalFile(ExternalPayloadReference reference)
{
    // The blob size stays empty because the reference already carries the size.
    return ClipPayloadStorage(ClipPayloadStorageKind::ExternalFile, std::nullopt, std::move(reference));
}

std::optional<qint64> ClipPayloadStorage::byteSize() const
{
    return m_reference ? std::optional<qint64>(m_reference->byteSize) : m_blobByteSize;
}

} // namespace tovarine
