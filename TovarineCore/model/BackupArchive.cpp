/*
 * Converts backup kinds, validation results, storage strategies and copy outcomes to stored texts
 * and titles, and manifests and directory sizes to JSON and back. Tables at the top drive the enum
 * conversions, and the manifest code uses them for its kind and strategy. Reading insists on the
 * core manifest fields and fills in defaults for some others. Sizes are turned into display text
 * by one shared formatter.
 */
#include "model/BackupArchive.h"

#include "foundation/JsonCoding.h"
#include "foundation/RawValue.h"

namespace tovarine {

namespace {

using Strategy = BackupStorageStrategy;
using Validation = BackupValidationStatus;
using Outcome = BackupFileCopyOutcome;

// Raw values go into manifests, so these texts must stay as they are for existing archives to be
// read; the titles below can change freely.
const RawValueEntry<BackupKind> kKinds[] = {{BackupKind::Manual, "manual"},
                                            {BackupKind::Automatic, "automatic"},
                                            {BackupKind::PreRestoreSafety, "preRestoreSafety"}};
const RawValueEntry<BackupKind> kKindTitles[] = {
    {BackupKind::Manual, "Manual"}, {BackupKind::Automatic, "Automatic"}, {BackupKind::PreRestoreSafety, "Safety"}};

const RawValueEntry<Validation> kValidations[] = {{Validation::Valid, "valid"},
                                                  {Validation::MissingManifest, "missingManifest"},
                                                  {Validation::MissingStore, "missingStore"},
                                                  {Validation::IncompatibleAppVersion, "incompatibleAppVersion"},
                                                  {Validation::IncompatibleSchemaVersion, "incompatibleSchemaVersion"},
                                                  {Validation::UnsupportedArchiveFormat, "unsupportedArchiveFormat"},
                                                  {Validation::Unreadable, "unreadable"}};

const RawValueEntry<Strategy> kStrategies[] = {{Strategy::Unknown, "unknown"},
                                               {Strategy::CloneBacked, "cloneBacked"},
                                               {Strategy::FallbackCopied, "fallbackCopied"},
                                               {Strategy::CopyOnly, "copyOnly"}};
// A clone here is a reflink on any file system that offers one, so its title names no file system.
const RawValueEntry<Strategy> kStrategyTitles[] = {{Strategy::Unknown, "Standard"},
                                                   {Strategy::CloneBacked, "Copy-on-write optimized"},
                                                   {Strategy::FallbackCopied, "Copied"},
                                                   {Strategy::CopyOnly, "Copied"}};

// The texts match those of the strategies, but there is no "unknown" here, so that text is a
// strategy and not an outcome.
const RawValueEntry<Outcome> kOutcomes[] = {{Outcome::CloneBacked, "cloneBacked"},
                                            {Outcome::FallbackCopied, "fallbackCopied"},
                                            {Outcome::CopyOnly, "copyOnly"}};

} // namespace

QString rawValue(BackupKind kind)
{
    return rawValueIn(kKinds, kind);
}

std::optional<BackupKind> backupKindFromRawValue(QStringView text)
{
    return fromRawValueIn(kKinds, text);
}

QString title(BackupKind kind)
{
    return rawValueIn(kKindTitles, kind);
}

QString rawValue(BackupValidationStatus status)
{
    return rawValueIn(kValidations, status);
}

std::optional<BackupValidationStatus> backupValidationStatusFromRawValue(QStringView text)
{
    return fromRawValueIn(kValidations, text);
}

QString rawValue(BackupStorageStrategy strategy)
{
    return rawValueIn(kStrategies, strategy);
}

std::optional<BackupStorageStrategy> backupStorageStrategyFromRawValue(QStringView text)
{
    return fromRawValueIn(kStrategies, text);
}

// Two strategies share the title "Copied", so a title cannot be turned back into a strategy;
// storage has to use the raw value.
QString title(BackupStorageStrategy strategy)
{
    return rawValueIn(kStrategyTitles, strategy);
}

QString rawValue(BackupFileCopyOutcome outcome)
{
    return rawValueIn(kOutcomes, outcome);
}

std::optional<BackupFileCopyOutcome> backupFileCopyOutcomeFromRawValue(QStringView text)
{
    return fromRawValueIn(kOutcomes, text);
}

QJsonObject BackupDirectorySize::toJson() const
{
    QJsonObject object{{QStringLiteral("logicalBytes"), logicalBytes}};
    // Left out when not known, which keeps an unknown allocation apart from one of 0 bytes.
    json::putOptional(object, QStringLiteral("allocatedBytes"), allocatedBytes);
    return object;
}

BackupDirectorySize BackupDirectorySize::fromJson(const QJsonValue& value, const QString& key)
{
    const QJsonObject object = json::decodeObject(value, key);
    // The values fill the fields by position, so logical bytes must stay first; swapping the
    // fields in the struct would swap the sizes here.
    return {json::requireInteger(object, QStringLiteral("logicalBytes")),
            json::optionalInteger(object, QStringLiteral("allocatedBytes"))};
}

QJsonObject BackupManifest::toJson() const
{
    // These members are written for every manifest, including those that reading treats as
    // optional. A manifest read without a size is therefore written back with "sizeBytes" 0.
    QJsonObject object{{QStringLiteral("id"), json::encodeUuid(id)},
                       {QStringLiteral("kind"), rawValue(kind)},
                       {QStringLiteral("createdAt"), json::encodeDate(createdAt)},
                       {QStringLiteral("appVersion"), appVersion},
                       {QStringLiteral("schemaVersion"), schemaVersion},
                       {QStringLiteral("archiveFormatVersion"), archiveFormatVersion},
                       {QStringLiteral("sizeBytes"), sizeBytes},
                       {QStringLiteral("storageStrategy"), rawValue(storageStrategy)},
                       {QStringLiteral("storeFilename"), storeFilename}};
    json::putOptional(object, QStringLiteral("allocatedSizeBytes"), allocatedSizeBytes);
    return object;
}

BackupManifest BackupManifest::fromJson(const QJsonValue& value, const QString& key)
{
    const QJsonObject object = json::decodeObject(value, key);
    BackupManifest manifest;
    // The member is fetched first and then decoded under its own key, so an error can name "id"
    // rather than the manifest as a whole.
    manifest.id = json::decodeUuid(json::require(object, QStringLiteral("id")), QStringLiteral("id"));
    manifest.kind = json::requireEnum(object, QStringLiteral("kind"), &backupKindFromRawValue);
    manifest.createdAt = json::requireDate(object, QStringLiteral("createdAt"));
    manifest.appVersion = json::requireString(object, QStringLiteral("appVersion"));
    manifest.schemaVersion = json::requireInteger(object, QStringLiteral("schemaVersion"));
    manifest.archiveFormatVersion = json::requireInteger(object, QStringLiteral("archiveFormatVersion"));
    // A missing size becomes 0, while a missing allocated size on the next line stays none,
    // because the display text depends on whether that one is present.
    manifest.sizeBytes = json::optionalInteger(object, QStringLiteral("sizeBytes")).value_or(0);
    manifest.allocatedSizeBytes = json::optionalInteger(object, QStringLiteral("allocatedSizeBytes"));
    // An absent strategy becomes Unknown, whose title is "Standard". The fallback applies only
    // when there is no value to decode.
    manifest.storageStrategy = json::decodeOptional<BackupStorageStrategy>(
                                   object, QStringLiteral("storageStrategy"),
                                   [](const QJsonValue& member, const QString& memberKey) {
                                       // A member that is present goes through the enum decoder
                                       // with the strategy table, the same table that wrote it.
                                       return json::decodeEnum(member, memberKey, &backupStorageStrategyFromRawValue);
                                   })
                                   .value_or(BackupStorageStrategy::Unknown);
    // The fallback keeps a manifest without a file name usable by pointing it at the default store
    // file.
    manifest.storeFilename =
        json::optionalString(object, QStringLiteral("storeFilename")).value_or(defaultStoreFilename());
    return manifest;
}

QString BackupListItem::formattedSize(const QLocale& locale) const
{
    // The allocated size wins whenever it is present, even at 0. With 2,000,000 logical and
    // 1,500,000 allocated bytes an English locale gives "1.5 MB on disk". The suffix is fixed text
    // and does not follow the locale.
    if (allocatedSizeBytes)
        return formattedByteCount(*allocatedSizeBytes, locale) + QStringLiteral(" on disk");
    return formattedByteCount(sizeBytes, locale);
}

// Ignores the allocated size, so for the same item this can show a different figure than the
// formatted size: 2.0 MB in that example.
QString BackupListItem::formattedLogicalSize(const QLocale& locale) const
{
    return formattedByteCount(sizeBytes, locale);
}

QString formattedByteCount(qint64 bytes, const QLocale& locale)
{
    // SI units step by 1000, not 1024, with one decimal: 1,048,576 bytes read "1.0 MB" in an
    // English locale. The locale decides the decimal sign.
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

} // namespace tovarine
