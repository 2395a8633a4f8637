#pragma once

#include "foundation/Date.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tovarine {

/// The limits retention applies when no stored preference says otherwise.
struct RetentionPolicy final {
    qint64 maximumItems = 0;
    bool keepPinned = false;

    friend bool operator==(const RetentionPolicy&, const RetentionPolicy&) = default;
};

enum class StorageAutoClearTime { Never, Day, Week, Month, Year, TwoYears };

QString rawValue(StorageAutoClearTime value);
std::optional<StorageAutoClearTime> storageAutoClearTimeFromRawValue(QStringView text);
const QList<StorageAutoClearTime>& allStorageAutoClearTimes();
QString title(StorageAutoClearTime value);
/// The instant the fixed age limit lies before `now` (a month is always 30 days,
/// a year 365); no value for `Never`.
std::optional<Date> cutoffDate(StorageAutoClearTime value, Date now);

enum class StorageAutoCleanQuantity { Unlimited, Ten, Hundred, Thousand, TenThousand, HundredThousand };

QString rawValue(StorageAutoCleanQuantity value);
std::optional<StorageAutoCleanQuantity> storageAutoCleanQuantityFromRawValue(QStringView text);
const QList<StorageAutoCleanQuantity>& allStorageAutoCleanQuantities();
QString title(StorageAutoCleanQuantity value);
/// No value for `Unlimited`.
std::optional<qint64> maximumItems(StorageAutoCleanQuantity value);

struct StorageClearScope final {
    bool includesCollectionListItems = false;
    bool includesAliasedItems = false;

    QJsonObject toJson() const;
    /// Strict: throws json::DecodingError on a missing or ill-typed member.
    static StorageClearScope fromJson(const QJsonValue& value, const QString& key = QString());

    friend bool operator==(const StorageClearScope&, const StorageClearScope&) = default;
};

struct StorageSyncState final {
    bool isAvailable = false;
    bool isEnabled = false;

    QJsonObject toJson() const;
    /// Strict: throws json::DecodingError on a missing or ill-typed member.
    static StorageSyncState fromJson(const QJsonValue& value, const QString& key = QString());

    friend bool operator==(const StorageSyncState&, const StorageSyncState&) = default;
};

/// Stored as JSON under "storagePreferences"; a default-constructed value is `defaults()`.
struct StoragePreferences final {
    StorageAutoClearTime autoClearTime = StorageAutoClearTime::Never;
    StorageAutoCleanQuantity autoCleanQuantity = StorageAutoCleanQuantity::Unlimited;
    StorageClearScope clearScope;
    StorageSyncState sync;

    /// Nothing cleared by age or count, an empty clear scope, sync unavailable and off.
    static StoragePreferences defaults() { return {}; }

    QJsonObject toJson() const;
    /// Strict as a whole: one missing or ill-typed member, or an unknown enumeration
    /// text, throws json::DecodingError; members with other keys are ignored.
    static StoragePreferences fromJson(const QJsonValue& value, const QString& key = QString());

    friend bool operator==(const StoragePreferences&, const StoragePreferences&) = default;
};

} // namespace tovarine
