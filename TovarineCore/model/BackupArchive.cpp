#include "model/BackupArchive.h"

#include "model/EnumTexts.h"
#include "model/JsonCoding.h"

#include <array>

namespace tovarine {

namespace {

constexpr std::array<QStringView, 3> kKindRaw{u"manual", u"automatic", u"preRestoreSafety"};
constexpr std::array<QStringView, 3> kKindTitles{u"Manual", u"Automatic", u"Safety"};

constexpr std::array<QStringView, 7> kValidationRaw{u"valid",
                                                    u"missingManifest",
                                                    u"missingStore",
                                                    u"incompatibleAppVersion",
                                                    u"incompatibleSchemaVersion",
                                                    u"unsupportedArchiveFormat",
                                                    u"unreadable"};

constexpr std::array<QStringView, 4> kStrategyRaw{u"unknown", u"cloneBacked", u"fallbackCopied", u"copyOnly"};
constexpr std::array<QStringView, 4> kStrategyTitles{u"Standard", u"APFS optimized", u"Copied", u"Copied"};

constexpr std::array<QStringView, 3> kOutcomeRaw{u"cloneBacked", u"fallbackCopied", u"copyOnly"};

qint64 decodeInt64(const QJsonValue& value, const QString& key) { return json::decodeInteger(value, key); }

} // namespace

QString rawValue(BackupKind kind) { return enumtexts::text(kKindRaw, kind); }

std::optional<BackupKind> backupKindFromRawValue(QStringView text)
{
    return enumtexts::find<BackupKind>(kKindRaw, text);
}

QString title(BackupKind kind) { return enumtexts::text(kKindTitles, kind); }

QString rawValue(BackupValidationStatus status) { return enumtexts::text(kValidationRaw, status); }

std::optional<BackupValidationStatus> backupValidationStatusFromRawValue(QStringView text)
{
    return enumtexts::find<BackupValidationStatus>(kValidationRaw, text);
}

QString rawValue(BackupStorageStrategy strategy) { return enumtexts::text(kStrategyRaw, strategy); }

std::optional<BackupStorageStrategy> backupStorageStrategyFromRawValue(QStringView text)
{
    return enumtexts::find<BackupStorageStrategy>(kStrategyRaw, text);
}

QString title(BackupStorageStrategy strategy) { return enumtexts::text(kStrategyTitles, strategy); }

QString rawValue(BackupFileCopyOutcome outcome) { return enumtexts::text(kOutcomeRaw, outcome); }

std::optional<BackupFileCopyOutcome> backupFileCopyOutcomeFromRawValue(QStringView text)
{
    return enumtexts::find<BackupFileCopyOutcome>(kOutcomeRaw, text);
}

QJsonObject BackupDirectorySize::toJson() const
{
    QJsonObject object{{QStringLiteral("logicalBytes"), logicalBytes}};
    json::putOptional(object, QStringLiteral("allocatedBytes"), allocatedBytes,
                      [](qint64 bytes) { return QJsonValue(bytes); });
    return object;
}

BackupDirectorySize BackupDirectorySize::fromJson(const QJsonValue& value, const QString& key)
{
    const QJsonObject object = json::decodeObject(value, key);
    return {json::requireInteger(object, QStringLiteral("logicalBytes")),
            json::decodeOptional<qint64>(object, QStringLiteral("allocatedBytes"), &decodeInt64)};
}

QJsonObject BackupManifest::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), json::encodeUuid(id)},
                       {QStringLiteral("kind"), rawValue(kind)},
                       {QStringLiteral("createdAt"), json::encodeDate(createdAt)},
                       {QStringLiteral("appVersion"), appVersion},
                       {QStringLiteral("schemaVersion"), schemaVersion},
                       {QStringLiteral("archiveFormatVersion"), archiveFormatVersion},
                       {QStringLiteral("sizeBytes"), sizeBytes},
                       {QStringLiteral("storageStrategy"), rawValue(storageStrategy)},
                       {QStringLiteral("storeFilename"), storeFilename}};
    json::putOptional(object, QStringLiteral("allocatedSizeBytes"), allocatedSizeBytes,
                      [](qint64 bytes) { return QJsonValue(bytes); });
    return object;
}

BackupManifest BackupManifest::fromJson(const QJsonValue& value, const QString& key)
{
    const QJsonObject object = json::decodeObject(value, key);
    BackupManifest manifest;
    manifest.id = json::decodeUuid(json::require(object, QStringLiteral("id")), QStringLiteral("id"));
    manifest.kind = json::requireEnum(object, QStringLiteral("kind"), &backupKindFromRawValue);
    manifest.createdAt = json::requireDate(object, QStringLiteral("createdAt"));
    manifest.appVersion = json::requireString(object, QStringLiteral("appVersion"));
    manifest.schemaVersion = json::requireInteger(object, QStringLiteral("schemaVersion"));
    manifest.archiveFormatVersion = json::requireInteger(object, QStringLiteral("archiveFormatVersion"));
    manifest.sizeBytes = json::decodeOptional<qint64>(object, QStringLiteral("sizeBytes"), &decodeInt64).value_or(0);
    manifest.allocatedSizeBytes =
        json::decodeOptional<qint64>(object, QStringLiteral("allocatedSizeBytes"), &decodeInt64);
    manifest.storageStrategy = json::decodeOptional<BackupStorageStrategy>(
                                   object, QStringLiteral("storageStrategy"),
                                   [](const QJsonValue& member, const QString& memberKey) {
                                       return json::decodeEnum(member, memberKey, &backupStorageStrategyFromRawValue);
                                   })
                                   .value_or(BackupStorageStrategy::Unknown);
    manifest.storeFilename = json::decodeOptional<QString>(object, QStringLiteral("storeFilename"), &json::decodeString)
                                 .value_or(defaultStoreFilename());
    return manifest;
}

QString BackupListItem::formattedSize(const QLocale& locale) const
{
    if (allocatedSizeBytes)
        return formattedByteCount(*allocatedSizeBytes, locale) + QStringLiteral(" on disk");
    return formattedByteCount(sizeBytes, locale);
}

QString BackupListItem::formattedLogicalSize(const QLocale& locale) const
{
    return formattedByteCount(sizeBytes, locale);
}

QString formattedByteCount(qint64 bytes, const QLocale& locale)
{
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

} // namespace tovarine
