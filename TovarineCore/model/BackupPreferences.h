#pragma once

#include "foundation/Date.h"

#include <QCalendar>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <optional>

namespace tovarine {

enum class BackupFrequency { EveryDay, TwiceAWeek, OnceAWeek, OnceAMonth };

QString rawValue(BackupFrequency frequency);
std::optional<BackupFrequency> backupFrequencyFromRawValue(QStringView text);
const QList<BackupFrequency>& allBackupFrequencies();
QString title(BackupFrequency frequency);
/// The nominal length in seconds (a month counts 30 days); `isDue` does not use it.
double interval(BackupFrequency frequency);
/// Due when there is no last backup, or enough time has passed since it: whole
/// elapsed seconds for the daily and weekly frequencies, one calendar month in
/// `calendar` and `timeZone` for `OnceAMonth` (30 days only when the calendar
/// cannot add a month). A last backup after `now` is never due.
bool isDue(BackupFrequency frequency, std::optional<Date> lastSuccessfulBackupAt, Date now,
           const QCalendar& calendar = QCalendar(), const QTimeZone& timeZone = QTimeZone::systemTimeZone());

inline QJsonValue toJson(BackupFrequency frequency)
{
    return rawValue(frequency);
}
/// Lenient: any value that is not one of the raw-value strings reads as `EveryDay`;
/// only a missing value (undefined) throws json::DecodingError.
BackupFrequency backupFrequencyFromJson(const QJsonValue& value, const QString& key = QString());

/// Which automatic backups pruning keeps.
struct BackupRetentionPolicy final {
    qint64 latestCount = 0;
    qint64 dailyDays = 0;
    qint64 monthlyMonths = 0;
    qint64 yearlyCount = 0;

    /// 7 latest, 30 days, 12 months, 1 yearly: used wherever a default policy is needed.
    static BackupRetentionPolicy standard() { return {7, 30, 12, 1}; }

    /// One line for the settings; `yearlyCount` is not shown.
    QString summary() const;

    QJsonObject toJson() const;
    /// Strict: throws json::DecodingError on a missing or ill-typed member.
    static BackupRetentionPolicy fromJson(const QJsonValue& value, const QString& key = QString());

    friend bool operator==(const BackupRetentionPolicy&, const BackupRetentionPolicy&) = default;
};

/// The verdict of probing the backup folder.
enum class BackupDestinationValidationStatus { Success, Unavailable, NotReadable, NotWritable, CleanupFailed, Unknown };

QString rawValue(BackupDestinationValidationStatus status);
std::optional<BackupDestinationValidationStatus> backupDestinationValidationStatusFromRawValue(QStringView text);
QString recoveryHint(BackupDestinationValidationStatus status);
inline QJsonValue toJson(BackupDestinationValidationStatus status)
{
    return rawValue(status);
}

struct BackupDestinationValidationResult final {
    /// The only storage label this system produces.
    static QString defaultStorageLocation() { return QStringLiteral("default-app-container"); }

    BackupDestinationValidationStatus status = BackupDestinationValidationStatus::Success;
    QString storageLocation = defaultStorageLocation();

    static BackupDestinationValidationResult success() { return {}; }
    bool isSuccess() const { return status == BackupDestinationValidationStatus::Success; }

    QJsonObject toJson() const;
    /// Strict: throws json::DecodingError on a missing or ill-typed member.
    static BackupDestinationValidationResult fromJson(const QJsonValue& value, const QString& key = QString());

    friend bool operator==(const BackupDestinationValidationResult&,
                           const BackupDestinationValidationResult&) = default;
};

/// Which backup action failed.
enum class BackupFailureOperation { ValidateDestination, EnableAutomaticBackup, ManualBackup, AutomaticBackup };

QString rawValue(BackupFailureOperation operation);
std::optional<BackupFailureOperation> backupFailureOperationFromRawValue(QStringView text);
QString title(BackupFailureOperation operation);
inline QJsonValue toJson(BackupFailureOperation operation)
{
    return rawValue(operation);
}

struct BackupFailureSummary final {
    /// Without a hint, the status's own recovery hint is stored.
    BackupFailureSummary(BackupFailureOperation operation, BackupDestinationValidationStatus status, Date occurredAt,
                         const std::optional<QString>& recoveryHint = std::nullopt);

    BackupFailureOperation operation;
    BackupDestinationValidationStatus status;
    Date occurredAt;
    QString recoveryHint;

    QJsonObject toJson() const;
    /// Strict: throws json::DecodingError on a missing or ill-typed member.
    static BackupFailureSummary fromJson(const QJsonValue& value, const QString& key = QString());

    friend bool operator==(const BackupFailureSummary&, const BackupFailureSummary&) = default;
};

/// Stored as JSON under "backupPreferences".
struct BackupPreferences final {
    bool isAutoBackupEnabled = false;
    BackupFrequency frequency = BackupFrequency::EveryDay;
    QString backupDirectoryPath;
    BackupRetentionPolicy retentionPolicy = BackupRetentionPolicy::standard();
    std::optional<Date> lastAutomaticBackupAt;
    std::optional<BackupFailureSummary> lastFailure;

    /// Automatic backups off, every day, the standard policy, no history.
    static BackupPreferences defaults(const QString& backupDirectoryPath);

    QJsonObject toJson() const;
    /// Throws json::DecodingError only when `value` is not an object; every member
    /// that is missing or unreadable falls back on its own (false, every day, an
    /// empty path, the whole standard policy, no date, no failure).
    static BackupPreferences fromJson(const QJsonValue& value, const QString& key = QString());

    friend bool operator==(const BackupPreferences&, const BackupPreferences&) = default;
};

} // namespace tovarine
