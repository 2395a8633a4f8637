#include "model/BackupPreferences.h"

#include "model/EnumTexts.h"
#include "model/JsonCoding.h"

#include <QDateTime>

#include <array>
#include <cmath>

namespace tovarine {

namespace {

constexpr std::array<QStringView, 4> kFrequencyRaw{u"everyDay", u"twiceAWeek", u"onceAWeek", u"onceAMonth"};
constexpr std::array<QStringView, 4> kFrequencyTitles{u"Every Day", u"Twice a Week", u"Once a Week", u"Once a Month"};
constexpr std::array<double, 4> kFrequencySeconds{86400, 302400, 604800, 2592000};

constexpr std::array<QStringView, 6> kStatusRaw{u"success",     u"unavailable",   u"notReadable",
                                                u"notWritable", u"cleanupFailed", u"unknown"};
constexpr std::array<QStringView, 6> kStatusHints{
    u"Backup storage is ready.",
    u"Choose a backup location Tovarine can create and access.",
    u"Allow Tovarine to read the backup location or choose another folder.",
    u"Allow Tovarine to write to the backup location or choose another folder.",
    u"Check the backup folder and try again.",
    u"Check backup storage access and try again."};

constexpr std::array<QStringView, 4> kOperationRaw{u"validateDestination", u"enableAutomaticBackup", u"manualBackup",
                                                   u"automaticBackup"};
constexpr std::array<QStringView, 4> kOperationTitles{u"Backup validation", u"Automatic backup setup", u"Manual backup",
                                                      u"Automatic backup"};

// QDateTime covers far less than a double; beyond this no calendar is asked.
constexpr double kCalendarRangeSeconds = 1e13;

/// The instant one calendar month after `date`, or no value when the calendar cannot say.
std::optional<Date> oneMonthAfter(Date date, const QCalendar& calendar, const QTimeZone& timeZone)
{
    const double seconds = date.secondsSince1970();
    if (!std::isfinite(seconds) || std::abs(seconds) > kCalendarRangeSeconds || !calendar.isValid()
        || !timeZone.isValid())
        return std::nullopt;
    const double wholeSeconds = std::floor(seconds);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(wholeSeconds), timeZone);
    const QDate nextDate = start.date().addMonths(1, calendar);
    if (!nextDate.isValid())
        return std::nullopt;
    const QDateTime next(nextDate, start.time(), timeZone);
    if (!next.isValid())
        return std::nullopt;
    // Shift by whole seconds so the fraction of the original instant is kept exactly.
    return date.addingSeconds(static_cast<double>(start.secsTo(next)));
}

bool elapsedAtLeast(Date last, Date now, double seconds)
{
    return now.secondsSince1970() - last.secondsSince1970() >= seconds;
}

template <class T, class Decode>
T decodeOr(T fallback, Decode decode)
{
    try {
        return decode();
    } catch (const json::DecodingError&) {
        return fallback;
    }
}

} // namespace

QString rawValue(BackupFrequency frequency) { return enumtexts::text(kFrequencyRaw, frequency); }

std::optional<BackupFrequency> backupFrequencyFromRawValue(QStringView text)
{
    return enumtexts::find<BackupFrequency>(kFrequencyRaw, text);
}

const QList<BackupFrequency>& allBackupFrequencies()
{
    static const QList<BackupFrequency> cases = enumtexts::allCases<BackupFrequency, 4>();
    return cases;
}

QString title(BackupFrequency frequency) { return enumtexts::text(kFrequencyTitles, frequency); }

double interval(BackupFrequency frequency)
{
    const auto index = static_cast<std::size_t>(frequency);
    return index < kFrequencySeconds.size() ? kFrequencySeconds[index] : kFrequencySeconds[0];
}

bool isDue(BackupFrequency frequency, std::optional<Date> lastSuccessfulBackupAt, Date now, const QCalendar& calendar,
           const QTimeZone& timeZone)
{
    if (!lastSuccessfulBackupAt)
        return true;
    if (frequency == BackupFrequency::OnceAMonth) {
        if (const auto dueAt = oneMonthAfter(*lastSuccessfulBackupAt, calendar, timeZone))
            return now >= *dueAt;
    }
    return elapsedAtLeast(*lastSuccessfulBackupAt, now, interval(frequency));
}

BackupFrequency backupFrequencyFromJson(const QJsonValue& value, const QString& key)
{
    if (value.isUndefined())
        throw json::DecodingError(json::DecodingError::Reason::KeyNotFound, key);
    return value.isString() ? backupFrequencyFromRawValue(value.toString()).value_or(BackupFrequency::EveryDay)
                            : BackupFrequency::EveryDay;
}

QString BackupRetentionPolicy::summary() const
{
    return QString::number(latestCount) + QStringLiteral(" latest + last 1 per day (") + QString::number(dailyDays)
           + QStringLiteral("d) + last 1 per month (") + QString::number(monthlyMonths)
           + QStringLiteral("m) + last 1 per year");
}

QJsonObject BackupRetentionPolicy::toJson() const
{
    return QJsonObject{{QStringLiteral("latestCount"), latestCount},
                       {QStringLiteral("dailyDays"), dailyDays},
                       {QStringLiteral("monthlyMonths"), monthlyMonths},
                       {QStringLiteral("yearlyCount"), yearlyCount}};
}

BackupRetentionPolicy BackupRetentionPolicy::fromJson(const QJsonValue& value, const QString& key)
{
    const QJsonObject object = json::decodeObject(value, key);
    return {json::requireInteger(object, QStringLiteral("latestCount")),
            json::requireInteger(object, QStringLiteral("dailyDays")),
            json::requireInteger(object, QStringLiteral("monthlyMonths")),
            json::requireInteger(object, QStringLiteral("yearlyCount"))};
}

QString rawValue(BackupDestinationValidationStatus status) { return enumtexts::text(kStatusRaw, status); }

std::optional<BackupDestinationValidationStatus> backupDestinationValidationStatusFromRawValue(QStringView text)
{
    return enumtexts::find<BackupDestinationValidationStatus>(kStatusRaw, text);
}

QString recoveryHint(BackupDestinationValidationStatus status) { return enumtexts::text(kStatusHints, status); }

QJsonObject BackupDestinationValidationResult::toJson() const
{
    return QJsonObject{{QStringLiteral("status"), rawValue(status)},
                       {QStringLiteral("storageLocation"), storageLocation}};
}

BackupDestinationValidationResult BackupDestinationValidationResult::fromJson(const QJsonValue& value,
                                                                              const QString& key)
{
    const QJsonObject object = json::decodeObject(value, key);
    return {json::requireEnum(object, QStringLiteral("status"), &backupDestinationValidationStatusFromRawValue),
            json::requireString(object, QStringLiteral("storageLocation"))};
}

QString rawValue(BackupFailureOperation operation) { return enumtexts::text(kOperationRaw, operation); }

std::optional<BackupFailureOperation> backupFailureOperationFromRawValue(QStringView text)
{
    return enumtexts::find<BackupFailureOperation>(kOperationRaw, text);
}

QString title(BackupFailureOperation operation) { return enumtexts::text(kOperationTitles, operation); }

BackupFailureSummary::BackupFailureSummary(BackupFailureOperation operation, BackupDestinationValidationStatus status,
                                           Date occurredAt, const std::optional<QString>& recoveryHint)
    : operation(operation)
    , status(status)
    , occurredAt(occurredAt)
    , recoveryHint(recoveryHint ? *recoveryHint : tovarine::recoveryHint(status))
{
}

QJsonObject BackupFailureSummary::toJson() const
{
    return QJsonObject{{QStringLiteral("operation"), rawValue(operation)},
                       {QStringLiteral("status"), rawValue(status)},
                       {QStringLiteral("occurredAt"), json::encodeDate(occurredAt)},
                       {QStringLiteral("recoveryHint"), recoveryHint}};
}

BackupFailureSummary BackupFailureSummary::fromJson(const QJsonValue& value, const QString& key)
{
    const QJsonObject object = json::decodeObject(value, key);
    const auto operation = json::requireEnum(object, QStringLiteral("operation"), &backupFailureOperationFromRawValue);
    const auto status =
        json::requireEnum(object, QStringLiteral("status"), &backupDestinationValidationStatusFromRawValue);
    const Date occurredAt = json::requireDate(object, QStringLiteral("occurredAt"));
    return {operation, status, occurredAt, json::requireString(object, QStringLiteral("recoveryHint"))};
}

BackupPreferences BackupPreferences::defaults(const QString& backupDirectoryPath)
{
    BackupPreferences preferences;
    preferences.backupDirectoryPath = backupDirectoryPath;
    return preferences;
}

QJsonObject BackupPreferences::toJson() const
{
    QJsonObject object{{QStringLiteral("isAutoBackupEnabled"), isAutoBackupEnabled},
                       {QStringLiteral("frequency"), rawValue(frequency)},
                       {QStringLiteral("backupDirectoryPath"), backupDirectoryPath},
                       {QStringLiteral("retentionPolicy"), retentionPolicy.toJson()}};
    json::putOptional(object, QStringLiteral("lastAutomaticBackupAt"), lastAutomaticBackupAt, &json::encodeDate);
    json::putOptional(object, QStringLiteral("lastFailure"), lastFailure,
                      [](const BackupFailureSummary& failure) { return failure.toJson(); });
    return object;
}

BackupPreferences BackupPreferences::fromJson(const QJsonValue& value, const QString& key)
{
    const QJsonObject object = json::decodeObject(value, key);
    BackupPreferences preferences;
    preferences.isAutoBackupEnabled =
        decodeOr(false, [&] { return json::requireBool(object, QStringLiteral("isAutoBackupEnabled")); });
    preferences.frequency = decodeOr(BackupFrequency::EveryDay, [&] {
        return backupFrequencyFromJson(object.value(QStringLiteral("frequency")), QStringLiteral("frequency"));
    });
    preferences.backupDirectoryPath =
        decodeOr(QString(), [&] { return json::requireString(object, QStringLiteral("backupDirectoryPath")); });
    preferences.retentionPolicy = decodeOr(BackupRetentionPolicy::standard(), [&] {
        const QString policyKey = QStringLiteral("retentionPolicy");
        return BackupRetentionPolicy::fromJson(json::require(object, policyKey), policyKey);
    });
    preferences.lastAutomaticBackupAt = decodeOr(std::optional<Date>(), [&] {
        return json::decodeOptional<Date>(object, QStringLiteral("lastAutomaticBackupAt"), &json::decodeDate);
    });
    preferences.lastFailure = decodeOr(std::optional<BackupFailureSummary>(), [&] {
        return json::decodeOptional<BackupFailureSummary>(object, QStringLiteral("lastFailure"),
                                                          &BackupFailureSummary::fromJson);
    });
    return preferences;
}

} // namespace tovarine
