/*
 * Turns backup settings and their enums into JSON and back, and decides whether a backup is due.
 * The tables at the top pair each enum case with its stored string or its user-facing text, and
 * the small lookup functions read them. The value types decode strictly and throw on bad input;
 * BackupPreferences::fromJson wraps each member in decodeOr, so one damaged member costs only its
 * own value. The due check adds a calendar month for OnceAMonth and compares elapsed seconds for
 * the rest, using interval() for the length.
 */
#include "model/BackupPreferences.h"

#include "foundation/JsonCoding.h"
#include "foundation/RawValue.h"

#include <QDateTime>

#include <cmath>

namespace tovarine {

namespace {

using Frequency = BackupFrequency;
using Status = BackupDestinationValidationStatus;
using Operation = BackupFailureOperation;

// These strings are what toJson writes, so renaming one makes previously stored settings decode as
// EveryDay. Display wording belongs in the title table below.
const RawValueEntry<Frequency> kFrequencies[] = {{Frequency::EveryDay, "everyDay"},
                                                 {Frequency::TwiceAWeek, "twiceAWeek"},
                                                 {Frequency::OnceAWeek, "onceAWeek"},
                                                 {Frequency::OnceAMonth, "onceAMonth"}};
const RawValueEntry<Frequency> kFrequencyTitles[] = {{Frequency::EveryDay, "Every Day"},
                                                     {Frequency::TwiceAWeek, "Twice a Week"},
                                                     {Frequency::OnceAWeek, "Once a Week"},
                                                     {Frequency::OnceAMonth, "Once a Month"}};

// The stored form of a status, also nested inside a saved failure summary. A string that no longer
// matches makes the strict decoders throw, and BackupPreferences::fromJson then drops the whole
// last failure.
const RawValueEntry<Status> kStatuses[] = {{Status::Success, "success"},
                                           {Status::Unavailable, "unavailable"},
                                           {Status::NotReadable, "notReadable"},
                                           {Status::NotWritable, "notWritable"},
                                           {Status::CleanupFailed, "cleanupFailed"},
                                           {Status::Unknown, "unknown"}};
// Needs one entry per status, because BackupFailureSummary copies this text when its caller gives
// no hint.
const RawValueEntry<Status> kRecoveryHints[] = {
    {Status::Success, "Backup storage is ready."},
    {Status::Unavailable, "Choose a backup location Tovarine can create and access."},
    {Status::NotReadable, "Allow Tovarine to read the backup location or choose another folder."},
    {Status::NotWritable, "Allow Tovarine to write to the backup location or choose another folder."},
    {Status::CleanupFailed, "Check the backup folder and try again."},
    {Status::Unknown, "Check backup storage access and try again."}};

const RawValueEntry<Operation> kOperations[] = {{Operation::ValidateDestination, "validateDestination"},
                                                {Operation::EnableAutomaticBackup, "enableAutomaticBackup"},
                                                {Operation::ManualBackup, "manualBackup"},
                                                {Operation::AutomaticBackup, "automaticBackup"}};
const RawValueEntry<Operation> kOperationTitles[] = {{Operation::ValidateDestination, "Backup validation"},
                                                     {Operation::EnableAutomaticBackup, "Automatic backup setup"},
                                                     {Operation::ManualBackup, "Manual backup"},
                                                     {Operation::AutomaticBackup, "Automatic backup"}};

// QDateTime covers far less than a double; beyond this no calendar is asked.
constexpr double kCalendarRangeSeconds = 1e13;

/// The instant one calendar month after `date`, or no value when the calendar cannot say.
std::optional<Date> oneMonthAfter(Date date, const QCalendar& calendar, const QTimeZone& timeZone)
{
    const double seconds = date.secondsSince1970();
    // The finite test comes first because NaN would pass the range comparison. The range limit
    // also keeps the cast to qint64 below well defined.
    if (!std::isfinite(seconds) || std::abs(seconds) > kCalendarRangeSeconds || !calendar.isValid() ||
        !timeZone.isValid())
        return std::nullopt;
    // floor rather than plain truncation, so instants before 1970 also round to the earlier
    // second: -0.5 becomes -1, where a cast alone would give 0.
    const double wholeSeconds = std::floor(seconds);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(wholeSeconds), timeZone);
    // The month is added to the local date in the given zone, and a day the next month lacks is
    // clamped to its last day: 31 January becomes 28 or 29 February.
    const QDate nextDate = start.date().addMonths(1, calendar);
    if (!nextDate.isValid())
        return std::nullopt;
    // Keeping the same wall time means the step may differ from a whole number of days by the
    // clock change when daylight saving starts or ends in between.
    QDateTime next(nextDate, start.time(), timeZone);
    if (!next.isValid()) {
        // A wall time the clocks skip has no instant here. Ordinary calendar addition reads it
        // with the offset in force before the gap, landing as far past the gap as it lay inside.
        const QDateTime wall(nextDate, start.time(), QTimeZone::utc());
        // Looking one day earlier gives the offset from before the gap. For example, in New York
        // 02:30 on 10 March 2024 does not exist; the offset is -18000 s, so the result is 07:30
        // UTC, which is 03:30 on the new clock.
        const int offsetBefore = timeZone.offsetFromUtc(wall.addDays(-1));
        next = wall.addSecs(-offsetBefore);
    }
    if (!next.isValid())
        return std::nullopt;
    // Shift by whole seconds so the fraction of the original instant is kept exactly.
    return date.addingSeconds(static_cast<double>(start.secsTo(next)));
}

bool elapsedAtLeast(Date last, Date now, double seconds)
{
    // The bound is inclusive and fractions count: a daily backup is not due after 86399.9 s but is
    // after 86400. A last backup later than now gives a negative difference, hence false.
    return now.secondsSince1970() - last.secondsSince1970() >= seconds;
}

// Runs one decoding step and replaces a DecodingError with the fallback; other exceptions still
// pass through. T is deduced from the fallback alone, which is why callers pass typed empties such
// as std::optional<Date>().
template <class T, class Decode> T decodeOr(T fallback, Decode decode)
{
    try {
        return decode();
    } catch (const json::DecodingError&) {
        return fallback;
    }
}

} // namespace

QString rawValue(BackupFrequency frequency)
{
    return rawValueIn(kFrequencies, frequency);
}

std::optional<BackupFrequency> backupFrequencyFromRawValue(QStringView text)
{
    return fromRawValueIn(kFrequencies, text);
}

const QList<BackupFrequency>& allBackupFrequencies()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<BackupFrequency> cases = casesIn(kFrequencies);
    return cases;
}

QString title(BackupFrequency frequency)
{
    return rawValueIn(kFrequencyTitles, frequency);
}

double interval(BackupFrequency frequency)
{
    // EveryDay leaves the switch to share the final return, which also gives a value outside the
    // enum one day. Twice a week is half of seven days, 3.5 × 86400 = 302400 s.
    switch (frequency) {
    case Frequency::EveryDay:
        break;
    case Frequency::TwiceAWeek:
        return 302400;
    case Frequency::OnceAWeek:
        return 604800;
    case Frequency::OnceAMonth:
        return 2592000;
    }
    return 86400;
}

bool isDue(BackupFrequency frequency, std::optional<Date> lastSuccessfulBackupAt, Date now, const QCalendar& calendar,
           const QTimeZone& timeZone)
{
    if (!lastSuccessfulBackupAt)
        return true;
    if (frequency == BackupFrequency::OnceAMonth) {
        // A last backup on 31 January at noon is due on 28 February at noon in a common year, two
        // days sooner than the 30-day length would say. Without a calendar answer, control falls
        // through to that 30-day comparison.
        if (const auto dueAt = oneMonthAfter(*lastSuccessfulBackupAt, calendar, timeZone))
            return now >= *dueAt;
    }
    return elapsedAtLeast(*lastSuccessfulBackupAt, now, interval(frequency));
}

BackupFrequency backupFrequencyFromJson(const QJsonValue& value, const QString& key)
{
    if (value.isUndefined())
        throw json::DecodingError(json::DecodingError::Reason::KeyNotFound, key);
    // Null, numbers and unknown strings all give EveryDay without throwing; only an absent member
    // is an error for the caller to handle.
    return value.isString() ? backupFrequencyFromRawValue(value.toString()).value_or(BackupFrequency::EveryDay)
                            : BackupFrequency::EveryDay;
}

QString BackupRetentionPolicy::summary() const
{
    // The standard policy reads "7 latest + last 1 per day (30d) + last 1 per month (12m) + last 1
    // per year". The yearly part is fixed text.
    return QString::number(latestCount) + QStringLiteral(" latest + last 1 per day (") + QString::number(dailyDays) +
           QStringLiteral("d) + last 1 per month (") + QString::number(monthlyMonths) +
           QStringLiteral("m) + last 1 per year");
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
    // The values fill the aggregate by position, so this order must match the field declarations;
    // all four are qint64 and a swap would still compile.
    return {json::requireInteger(object, QStringLiteral("latestCount")),
            json::requireInteger(object, QStringLiteral("dailyDays")),
            json::requireInteger(object, QStringLiteral("monthlyMonths")),
            json::requireInteger(object, QStringLiteral("yearlyCount"))};
}

QString rawValue(BackupDestinationValidationStatus status)
{
    return rawValueIn(kStatuses, status);
}

std::optional<BackupDestinationValidationStatus> backupDestinationValidationStatusFromRawValue(QStringView text)
{
    return fromRawValueIn(kStatuses, text);
}

QString recoveryHint(BackupDestinationValidationStatus status)
{
    return rawValueIn(kRecoveryHints, status);
}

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

QString rawValue(BackupFailureOperation operation)
{
    return rawValueIn(kOperations, operation);
}

std::optional<BackupFailureOperation> backupFailureOperationFromRawValue(QStringView text)
{
    return fromRawValueIn(kOperations, text);
}

QString title(BackupFailureOperation operation)
{
    return rawValueIn(kOperationTitles, operation);
}

// The parameter hides the free function of the same name, hence the tovarine:: qualification. A
// hint that is present but empty is kept as given; only an absent one is replaced by the status's
// text.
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
    // The saved hint is required and passed on, so the constructor does not look up a new one and
    // an old summary keeps its original wording.
    return {operation, status, occurredAt, json::requireString(object, QStringLiteral("recoveryHint"))};
}

BackupPreferences BackupPreferences::defaults(const QString& backupDirectoryPath)
{
    // The other members take their values from the initializers in the struct.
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
    json::putOptional(object, QStringLiteral("lastAutomaticBackupAt"), lastAutomaticBackupAt);
    json::putOptional(object, QStringLiteral("lastFailure"), lastFailure,
                      [](const BackupFailureSummary& failure) { return failure.toJson(); });
    return object;
}

BackupPreferences BackupPreferences::fromJson(const QJsonValue& value, const QString& key)
{
    // Outside decodeOr on purpose: a value that is not an object must reach the caller as an
    // exception instead of silently becoming defaults.
    const QJsonObject object = json::decodeObject(value, key);
    BackupPreferences preferences;
    preferences.isAutoBackupEnabled =
        decodeOr(false, [&] { return json::requireBool(object, QStringLiteral("isAutoBackupEnabled")); });
    preferences.frequency = decodeOr(BackupFrequency::EveryDay, [&] {
        return backupFrequencyFromJson(object.value(QStringLiteral("frequency")), QStringLiteral("frequency"));
    });
    preferences.backupDirectoryPath =
        decodeOr(QString(), [&] { return json::requireString(object, QStringLiteral("backupDirectoryPath")); });
    // The policy falls back as a unit: if only dailyDays is ill-typed, the other three stored
    // numbers are discarded as well, so stored and standard limits never mix.
    preferences.retentionPolicy = decodeOr(BackupRetentionPolicy::standard(), [&] {
        const QString policyKey = QStringLiteral("retentionPolicy");
        return BackupRetentionPolicy::fromJson(json::require(object, policyKey), policyKey);
    });
    // An unreadable date becomes no date, which isDue treats as due at once.
    preferences.lastAutomaticBackupAt = decodeOr(
        std::optional<Date>(), [&] { return json::optionalDate(object, QStringLiteral("lastAutomaticBackupAt")); });
    preferences.lastFailure = decodeOr(std::optional<BackupFailureSummary>(), [&] {
        return json::decodeOptional<BackupFailureSummary>(object, QStringLiteral("lastFailure"),
                                                          &BackupFailureSummary::fromJson);
    });
    return preferences;
}

} // namespace tovarine
