#include "model/StoragePreferences.h"

#include "model/EnumTexts.h"
#include "model/JsonCoding.h"

#include <array>

namespace tovarine {

namespace {

constexpr std::array<QStringView, 6> kClearTimeRaw{u"never", u"day", u"week", u"month", u"year", u"twoYears"};
constexpr std::array<QStringView, 6> kClearTimeTitles{u"Never", u"Day", u"Week", u"Month", u"Year", u"2 Years"};
constexpr std::array<double, 6> kClearTimeSeconds{0, 86400, 604800, 2592000, 31536000, 63072000};

constexpr std::array<QStringView, 6> kQuantityRaw{u"unlimited", u"ten",         u"hundred",
                                                  u"thousand",  u"tenThousand", u"hundredThousand"};
constexpr std::array<QStringView, 6> kQuantityTitles{u"Unlimited", u"10", u"100", u"1000", u"10000", u"100000"};
constexpr std::array<qint64, 6> kQuantityLimits{0, 10, 100, 1000, 10000, 100000};

} // namespace

QString rawValue(StorageAutoClearTime value) { return enumtexts::text(kClearTimeRaw, value); }

std::optional<StorageAutoClearTime> storageAutoClearTimeFromRawValue(QStringView text)
{
    return enumtexts::find<StorageAutoClearTime>(kClearTimeRaw, text);
}

const QList<StorageAutoClearTime>& allStorageAutoClearTimes()
{
    static const QList<StorageAutoClearTime> cases = enumtexts::allCases<StorageAutoClearTime, 6>();
    return cases;
}

QString title(StorageAutoClearTime value) { return enumtexts::text(kClearTimeTitles, value); }

std::optional<Date> cutoffDate(StorageAutoClearTime value, Date now)
{
    const auto index = static_cast<std::size_t>(value);
    if (value == StorageAutoClearTime::Never || index >= kClearTimeSeconds.size())
        return std::nullopt;
    return now.addingSeconds(-kClearTimeSeconds[index]);
}

QString rawValue(StorageAutoCleanQuantity value) { return enumtexts::text(kQuantityRaw, value); }

std::optional<StorageAutoCleanQuantity> storageAutoCleanQuantityFromRawValue(QStringView text)
{
    return enumtexts::find<StorageAutoCleanQuantity>(kQuantityRaw, text);
}

const QList<StorageAutoCleanQuantity>& allStorageAutoCleanQuantities()
{
    static const QList<StorageAutoCleanQuantity> cases = enumtexts::allCases<StorageAutoCleanQuantity, 6>();
    return cases;
}

QString title(StorageAutoCleanQuantity value) { return enumtexts::text(kQuantityTitles, value); }

std::optional<qint64> maximumItems(StorageAutoCleanQuantity value)
{
    const auto index = static_cast<std::size_t>(value);
    if (value == StorageAutoCleanQuantity::Unlimited || index >= kQuantityLimits.size())
        return std::nullopt;
    return kQuantityLimits[index];
}

QJsonObject StorageClearScope::toJson() const
{
    return QJsonObject{{QStringLiteral("includesCollectionListItems"), includesCollectionListItems},
                       {QStringLiteral("includesAliasedItems"), includesAliasedItems}};
}

StorageClearScope StorageClearScope::fromJson(const QJsonValue& value, const QString& key)
{
    const QJsonObject object = json::decodeObject(value, key);
    return {json::requireBool(object, QStringLiteral("includesCollectionListItems")),
            json::requireBool(object, QStringLiteral("includesAliasedItems"))};
}

QJsonObject StorageSyncState::toJson() const
{
    return QJsonObject{{QStringLiteral("isAvailable"), isAvailable}, {QStringLiteral("isEnabled"), isEnabled}};
}

StorageSyncState StorageSyncState::fromJson(const QJsonValue& value, const QString& key)
{
    const QJsonObject object = json::decodeObject(value, key);
    return {json::requireBool(object, QStringLiteral("isAvailable")),
            json::requireBool(object, QStringLiteral("isEnabled"))};
}

QJsonObject StoragePreferences::toJson() const
{
    return QJsonObject{{QStringLiteral("autoClearTime"), rawValue(autoClearTime)},
                       {QStringLiteral("autoCleanQuantity"), rawValue(autoCleanQuantity)},
                       {QStringLiteral("clearScope"), clearScope.toJson()},
                       {QStringLiteral("sync"), sync.toJson()}};
}

StoragePreferences StoragePreferences::fromJson(const QJsonValue& value, const QString& key)
{
    const QJsonObject object = json::decodeObject(value, key);
    const QString clearScopeKey = QStringLiteral("clearScope");
    const QString syncKey = QStringLiteral("sync");
    return {json::requireEnum(object, QStringLiteral("autoClearTime"), &storageAutoClearTimeFromRawValue),
            json::requireEnum(object, QStringLiteral("autoCleanQuantity"), &storageAutoCleanQuantityFromRawValue),
            StorageClearScope::fromJson(json::require(object, clearScopeKey), clearScopeKey),
            StorageSyncState::fromJson(json::require(object, syncKey), syncKey)};
}

} // namespace tovarine
