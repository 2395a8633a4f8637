/*
 * Converts the storage settings to and from JSON and turns the chosen age and quantity limits into
 * values that can be applied. Each enumeration has one table for its stored text and another for
 * its displayed title, and the conversion functions are lookups in these. Reading works from the
 * outer object inward, and any failure leaves by exception before a preferences value exists, so a
 * caller never gets a half-read one.
 */
#include "model/StoragePreferences.h"

#include "foundation/JsonCoding.h"
#include "foundation/RawValue.h"

namespace tovarine {

namespace {

using Time = StorageAutoClearTime;
using Quantity = StorageAutoCleanQuantity;

// These texts are what gets written to JSON, so changing one makes values saved with the old text
// fail to read. The enumerators themselves can be reordered freely in that respect, as their
// numbers are not stored.
const RawValueEntry<Time> kClearTimes[] = {{Time::Never, "never"}, {Time::Day, "day"},   {Time::Week, "week"},
                                           {Time::Month, "month"}, {Time::Year, "year"}, {Time::TwoYears, "twoYears"}};
// Display text only, never parsed back: TwoYears shows as "2 Years" but is stored as "twoYears".
const RawValueEntry<Time> kClearTimeTitles[] = {{Time::Never, "Never"}, {Time::Day, "Day"},
                                                {Time::Week, "Week"},   {Time::Month, "Month"},
                                                {Time::Year, "Year"},   {Time::TwoYears, "2 Years"}};

const RawValueEntry<Quantity> kQuantities[] = {
    {Quantity::Unlimited, "unlimited"},     {Quantity::Ten, "ten"},
    {Quantity::Hundred, "hundred"},         {Quantity::Thousand, "thousand"},
    {Quantity::TenThousand, "tenThousand"}, {Quantity::HundredThousand, "hundredThousand"}};
const RawValueEntry<Quantity> kQuantityTitles[] = {
    {Quantity::Unlimited, "Unlimited"}, {Quantity::Ten, "10"},
    {Quantity::Hundred, "100"},         {Quantity::Thousand, "1000"},
    {Quantity::TenThousand, "10000"},   {Quantity::HundredThousand, "100000"}};

} // namespace

QString rawValue(StorageAutoClearTime value)
{
    return rawValueIn(kClearTimes, value);
}

std::optional<StorageAutoClearTime> storageAutoClearTimeFromRawValue(QStringView text)
{
    return fromRawValueIn(kClearTimes, text);
}

const QList<StorageAutoClearTime>& allStorageAutoClearTimes()
{
    // Built once on the first call, so the returned reference stays valid for later callers.
    static const QList<StorageAutoClearTime> cases = casesIn(kClearTimes);
    return cases;
}

QString title(StorageAutoClearTime value)
{
    return rawValueIn(kClearTimeTitles, value);
}

std::optional<Date> cutoffDate(StorageAutoClearTime value, Date now)
{
    // Seconds in a day. The limits are plain multiples of it and ignore calendar and clock
    // changes: Week goes back 7 * 86400 = 604800 seconds, Month 2592000.
    constexpr double day = 86400;
    switch (value) {
    case Time::Never:
        break;
    case Time::Day:
        return now.addingSeconds(-day);
    case Time::Week:
        return now.addingSeconds(-7 * day);
    case Time::Month:
        return now.addingSeconds(-30 * day);
    case Time::Year:
        return now.addingSeconds(-365 * day);
    case Time::TwoYears:
        return now.addingSeconds(-730 * day);
    }
    // Reached for Never, whose case only breaks. The empty result means there is no age limit,
    // which differs from a cutoff equal to now.
    return std::nullopt;
}

QString rawValue(StorageAutoCleanQuantity value)
{
    return rawValueIn(kQuantities, value);
}

std::optional<StorageAutoCleanQuantity> storageAutoCleanQuantityFromRawValue(QStringView text)
{
    return fromRawValueIn(kQuantities, text);
}

const QList<StorageAutoCleanQuantity>& allStorageAutoCleanQuantities()
{
    static const QList<StorageAutoCleanQuantity> cases = casesIn(kQuantities);
    return cases;
}

QString title(StorageAutoCleanQuantity value)
{
    return rawValueIn(kQuantityTitles, value);
}

std::optional<qint64> maximumItems(StorageAutoCleanQuantity value)
{
    switch (value) {
    case Quantity::Unlimited:
        break;
    case Quantity::Ten:
        return 10;
    case Quantity::Hundred:
        return 100;
    case Quantity::Thousand:
        return 1000;
    case Quantity::TenThousand:
        return 10000;
    case Quantity::HundredThousand:
        return 100000;
    }
    // Unlimited ends here. Callers must treat the empty result as no cap, not as a maximum of
    // zero.
    return std::nullopt;
}

QJsonObject StorageClearScope::toJson() const
{
    return QJsonObject{{QStringLiteral("includesCollectionListItems"), includesCollectionListItems},
                       {QStringLiteral("includesAliasedItems"), includesAliasedItems}};
}

StorageClearScope StorageClearScope::fromJson(const QJsonValue& value, const QString& key)
{
    const QJsonObject object = json::decodeObject(value, key);
    // The values fill the struct by position, so this order must match the member declarations.
    // Both are bool, and a swap would compile unnoticed.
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
    // Positional as well: availability first, then the enabled switch.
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
    // Each nested key is used twice, to find the member and as the key handed to the nested
    // reader, so both uses share one string.
    const QString clearScopeKey = QStringLiteral("clearScope");
    const QString syncKey = QStringLiteral("sync");
    // The braces evaluate from left to right, so with several bad members the first one in this
    // order is the one that throws.
    return {json::requireEnum(object, QStringLiteral("autoClearTime"), &storageAutoClearTimeFromRawValue),
            json::requireEnum(object, QStringLiteral("autoCleanQuantity"), &storageAutoCleanQuantityFromRawValue),
            StorageClearScope::fromJson(json::require(object, clearScopeKey), clearScopeKey),
            StorageSyncState::fromJson(json::require(object, syncKey), syncKey)};
}

} // namespace tovarine
