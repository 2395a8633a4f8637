/*
 * Exercises the backup value types: when a backup is due, the texts tied to each enumeration, and
 * how preferences, manifests, failures and sizes go to and from JSON. Two decoding policies are
 * pinned side by side: preferences replace a broken member with its default and keep the rest,
 * while a manifest with one bad member is refused as a whole. Table-driven tests come in pairs, a
 * slot ending in _data that fills the rows and the slot of the same name that runs once for each
 * row. No state is shared between tests, so any of them can run alone.
 */
#include "model/BackupArchive.h"
#include "model/BackupPreferences.h"
#include "foundation/JsonCoding.h"

#include <QTest>

using namespace tovarine;

// Date and BackupPreferences serve as column types in the test tables, and QtTest moves cells
// through the meta-type system. The declarations have to stand at global scope, ahead of the first
// addColumn or QFETCH that uses the types.
Q_DECLARE_METATYPE(tovarine::Date)
Q_DECLARE_METATYPE(tovarine::BackupPreferences)

namespace {

// Builds the instant from UTC fields, so expected values do not shift with the time zone of the
// machine running the tests. Fields hold whole seconds; callers add fractions with addingSeconds.
Date utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return Date::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc()));
}

// Holds just the six members a manifest cannot be decoded without, so the same object serves the
// defaults test and, with one member altered, the failure test. Each call parses a new object,
// which a caller may change freely. The id is lowercase on purpose for the comparison in
// manifestDefaultsForMissingMembers.
QJsonObject manifestJson()
{
    return json::parseObject(R"({"id":"7d3e5b1c-2a4f-4c6e-9b8d-0f1e2d3c4b5a","kind":"automatic",
        "createdAt":700000000.5,"appVersion":"1.2","schemaVersion":6,"archiveFormatVersion":1})");
}

} // namespace

// QtTest finds the tests through the meta-object, as private slots without arguments. A test and
// its _data slot are matched by name alone, so renaming one without the other leaves the test
// without its rows.
class TestBackupModel final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void isDueByElapsedTime_data()
    {
        QTest::addColumn<int>("frequency");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<bool>("due");
        // The enumeration travels as an int and is cast back in the test, which spares it a
        // meta-type declaration.
        const int day = static_cast<int>(BackupFrequency::EveryDay);
        const int twice = static_cast<int>(BackupFrequency::TwiceAWeek);
        const int week = static_cast<int>(BackupFrequency::OnceAWeek);
        // Reaching the interval exactly already counts: 86400 seconds is 24 hours and due, while
        // 86399.9 is not. The comparison therefore must not round to whole seconds.
        QTest::newRow("day exactly") << day << 86400.0 << true;
        QTest::newRow("day short by a tenth") << day << 86399.9 << false;
        // Twice a week means half of seven days, 3.5 * 86400 = 302400 seconds, and not fixed
        // weekdays.
        QTest::newRow("twice a week at 3.5 days") << twice << 302400.0 << true;
        QTest::newRow("twice a week before") << twice << 302399.0 << false;
        QTest::newRow("week exactly") << week << 604800.0 << true;
        QTest::newRow("week short") << week << 604799.0 << false;
        // A negative elapsed time puts the last backup after now, as when the clock has been set
        // back. The distance must not be taken as an absolute value: 100000 is more than a day and
        // would wrongly count as due.
        QTest::newRow("day, last backup in the future") << day << -100000.0 << false;
    }

    void isDueByElapsedTime()
    {
        QFETCH(int, frequency);
        QFETCH(double, elapsed);
        QFETCH(bool, due);
        // The starting point has a fractional second, so the rule is not tried on whole seconds
        // alone. A quarter has an exact binary form and adds no rounding error of its own to the
        // boundary rows.
        const Date last = utc(2024, 5, 10, 8, 30).addingSeconds(0.25);
        QCOMPARE(isDue(static_cast<BackupFrequency>(frequency), last, last.addingSeconds(elapsed)), due);
    }

    // Covers every frequency, including the monthly one that the elapsed-time table leaves out.
    // Without an earlier backup one is due at once; with a last backup one second ahead of now,
    // none is.
    void isDueWithoutOrAfterNow()
    {
        const Date now = utc(2024, 5, 10);
        for (BackupFrequency frequency : allBackupFrequencies()) {
            QVERIFY(isDue(frequency, std::nullopt, now));
            QVERIFY(!isDue(frequency, now.addingSeconds(1), now));
        }
    }

    // Each row gives the last backup and the first instant at which the next one is due. Instants
    // are written in UTC even where the month is counted in another zone.
    void onceAMonthAddsACalendarMonth_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<Date>("last");
        QTest::addColumn<Date>("dueAt");
        // 31 February does not exist, so the day is cut to the last one of the month, while the
        // time of day and the half second are kept.
        QTest::newRow("31 January gives 28 February")
            << "UTC" << utc(2023, 1, 31, 10).addingSeconds(0.5) << utc(2023, 2, 28, 10).addingSeconds(0.5);
        QTest::newRow("31 January in a leap year")
            << "UTC" << utc(2024, 1, 31, 23, 59, 59) << utc(2024, 2, 29, 23, 59, 59);
        // Month 12 plus one must become month 1 of the next year: 15 December 2023 gives 15
        // January 2024, 31 days later. A fixed 30 days would be a day early.
        QTest::newRow("December carries into the year") << "UTC" << utc(2023, 12, 15) << utc(2024, 1, 15);
        // 12:00 local on 1 March (UTC+1) to 12:00 local on 1 April (UTC+2): one hour short of 31 days.
        QTest::newRow("local time across daylight saving")
            << "Europe/Berlin" << utc(2024, 3, 1, 11) << utc(2024, 4, 1, 10);
        // 02:30 on 10 March does not exist in New York: the month still counts, landing at 03:30 local.
        QTest::newRow("local time the clocks skip")
            << "America/New_York" << utc(2024, 2, 10, 7, 30) << utc(2024, 3, 10, 7, 30);
    }

    void onceAMonthAddsACalendarMonth()
    {
        QFETCH(QString, zone);
        QFETCH(Date, last);
        QFETCH(Date, dueAt);
        // An identifier the system does not know yields an invalid QTimeZone. Checking it first
        // makes missing zone data fail here, rather than show up as a puzzling due date.
        const QTimeZone timeZone(zone.toUtf8());
        QVERIFY(timeZone.isValid());
        const auto frequency = BackupFrequency::OnceAMonth;
        // The two checks enclose the boundary: due at dueAt itself, not yet due a millisecond
        // before. Together they fix the instant, where the first alone would also accept a rule
        // that fires too early.
        QVERIFY(isDue(frequency, last, dueAt, QCalendar(), timeZone));
        QVERIFY(!isDue(frequency, last, dueAt.addingSeconds(-0.001), QCalendar(), timeZone));
    }

    // Without a usable calendar a month counts as 30 * 86400 = 2592000 seconds. From 31 January
    // 10:00 that ends on 2 March 10:00, whereas the calendar rule would end on 28 February 10:00.
    // The check half a second before the limit therefore fails if the calendar rule were still
    // applied.
    void onceAMonthFallsBackToThirtyDays()
    {
        // QCalendar built from an unregistered name is invalid; the next check makes sure that the
        // fallback is really what gets tested.
        const QCalendar unusable(u"no-such-calendar");
        QVERIFY(!unusable.isValid());
        const Date last = utc(2023, 1, 31, 10);
        const auto frequency = BackupFrequency::OnceAMonth;
        QVERIFY(isDue(frequency, last, last.addingSeconds(2592000), unusable));
        QVERIFY(!isDue(frequency, last, last.addingSeconds(2591999.5), unusable));
        // A date no calendar can hold still gets an answer.
        const Date far = Date::fromSecondsSince1970(1e300);
        // Near 1e300 neighbouring doubles lie roughly 1.5e284 apart, so adding 30 days would
        // change nothing. Adding 1e290 does register, and is far beyond 2592000 seconds.
        QVERIFY(isDue(frequency, far, far.addingSeconds(1e290)));
    }

    // The lists are gathered in the order of allBackupFrequencies, so the comparisons below pin
    // that order as well as the values. A new frequency must be added to all three expected lists.
    void frequencies()
    {
        QStringList raws;
        QStringList titles;
        QList<double> intervals;
        for (BackupFrequency frequency : allBackupFrequencies()) {
            raws << rawValue(frequency);
            titles << title(frequency);
            intervals << interval(frequency);
            QCOMPARE(backupFrequencyFromJson(toJson(frequency)), frequency);
        }
        QCOMPARE(raws, (QStringList{"everyDay", "twiceAWeek", "onceAWeek", "onceAMonth"}));
        QCOMPARE(titles, (QStringList{"Every Day", "Twice a Week", "Once a Week", "Once a Month"}));
        // For the monthly frequency this is the 30-day fallback length; isDue goes by the calendar
        // when it can.
        QCOMPARE(intervals, (QList<double>{86400, 302400, 604800, 2592000}));
        // A value that is present but unknown or of the wrong type reads as EveryDay, while an
        // absent one throws. Callers can thus tell a missing member from one they cannot
        // interpret.
        QCOMPARE(backupFrequencyFromJson(QJsonValue("hourly")), BackupFrequency::EveryDay);
        QCOMPARE(backupFrequencyFromJson(QJsonValue(3)), BackupFrequency::EveryDay);
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, backupFrequencyFromJson(QJsonValue(QJsonValue::Undefined)));
    }

    void retentionSummary()
    {
        const QString expected =
            QStringLiteral("7 latest + last 1 per day (30d) + last 1 per month (12m) + last 1 per year");
        BackupRetentionPolicy policy = BackupRetentionPolicy::standard();
        QCOMPARE(policy, (BackupRetentionPolicy{7, 30, 12, 1}));
        QCOMPARE(policy.summary(), expected);
        // The yearly part of the text is fixed, so a count of 9 reads the same as a count of 1.
        // The other three counts do appear in the summary.
        policy.yearlyCount = 9;
        QCOMPARE(policy.summary(), expected);
        // Numbers are printed plainly: 1000 has no thousands separator, and zero or negative
        // counts are neither hidden nor corrected.
        QCOMPARE((BackupRetentionPolicy{1000, 0, -1, 0}).summary(),
                 QStringLiteral("1000 latest + last 1 per day (0d) + last 1 per month (-1m) + last 1 per year"));
    }

    // The enumerations have different types and cannot share a column. The helpers below therefore
    // call the conversions while building the rows and store plain results, with the round trip
    // reduced to a bool. The test itself only compares. A new enumerator needs a row here, as
    // nothing in this table lists the values by itself.
    void enumerationTexts_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rawRoundTrips");
        QTest::addColumn<QString>("expectedRaw");
        QTest::addColumn<QString>("expectedText");
        const auto status = [](BackupDestinationValidationStatus value, const char* raw, const char* hint) {
            QTest::newRow(raw) << rawValue(value) << recoveryHint(value)
                               << (backupDestinationValidationStatusFromRawValue(rawValue(value)) == value)
                               << QString::fromLatin1(raw) << QString::fromLatin1(hint);
        };
        status(BackupDestinationValidationStatus::Success, "success", "Backup storage is ready.");
        status(BackupDestinationValidationStatus::Unavailable, "unavailable",
               "Choose a backup location Tovarine can create and access.");
        status(BackupDestinationValidationStatus::NotReadable, "notReadable",
               "Allow Tovarine to read the backup location or choose another folder.");
        status(BackupDestinationValidationStatus::NotWritable, "notWritable",
               "Allow Tovarine to write to the backup location or choose another folder.");
        status(BackupDestinationValidationStatus::CleanupFailed, "cleanupFailed",
               "Check the backup folder and try again.");
        status(BackupDestinationValidationStatus::Unknown, "unknown", "Check backup storage access and try again.");
        const auto operation = [](BackupFailureOperation value, const char* raw, const char* text) {
            QTest::newRow(raw) << rawValue(value) << title(value)
                               << (backupFailureOperationFromRawValue(rawValue(value)) == value)
                               << QString::fromLatin1(raw) << QString::fromLatin1(text);
        };
        operation(BackupFailureOperation::ValidateDestination, "validateDestination", "Backup validation");
        operation(BackupFailureOperation::EnableAutomaticBackup, "enableAutomaticBackup", "Automatic backup setup");
        operation(BackupFailureOperation::ManualBackup, "manualBackup", "Manual backup");
        operation(BackupFailureOperation::AutomaticBackup, "automaticBackup", "Automatic backup");
        const auto kind = [](BackupKind value, const char* raw, const char* text) {
            QTest::newRow(raw) << rawValue(value) << title(value) << (backupKindFromRawValue(rawValue(value)) == value)
                               << QString::fromLatin1(raw) << QString::fromLatin1(text);
        };
        kind(BackupKind::Manual, "manual", "Manual");
        kind(BackupKind::Automatic, "automatic", "Automatic");
        kind(BackupKind::PreRestoreSafety, "preRestoreSafety", "Safety");
        // The prefix keeps row names distinct: the raw text "unknown" is already a row for the
        // destination status, and "cloneBacked" appears again among the copy outcomes.
        const auto strategy = [](BackupStorageStrategy value, const char* raw, const char* text) {
            QTest::newRow(qPrintable(QStringLiteral("strategy ") + QLatin1String(raw)))
                << rawValue(value) << title(value) << (backupStorageStrategyFromRawValue(rawValue(value)) == value)
                << QString::fromLatin1(raw) << QString::fromLatin1(text);
        };
        // Titles are for display and cannot be turned back into a value: FallbackCopied and
        // CopyOnly both read "Copied". Only the raw text identifies the strategy.
        strategy(BackupStorageStrategy::Unknown, "unknown", "Standard");
        strategy(BackupStorageStrategy::CloneBacked, "cloneBacked", "Copy-on-write optimized");
        strategy(BackupStorageStrategy::FallbackCopied, "fallbackCopied", "Copied");
        strategy(BackupStorageStrategy::CopyOnly, "copyOnly", "Copied");
        // No title is checked for this enumeration. Both text columns get an empty string, so the
        // text comparison passes and the row rests on the raw value and its round trip.
        const auto validation = [](BackupValidationStatus value, const char* raw) {
            QTest::newRow(raw) << rawValue(value) << QString()
                               << (backupValidationStatusFromRawValue(rawValue(value)) == value)
                               << QString::fromLatin1(raw) << QString();
        };
        validation(BackupValidationStatus::Valid, "valid");
        validation(BackupValidationStatus::MissingManifest, "missingManifest");
        validation(BackupValidationStatus::MissingStore, "missingStore");
        validation(BackupValidationStatus::IncompatibleAppVersion, "incompatibleAppVersion");
        validation(BackupValidationStatus::IncompatibleSchemaVersion, "incompatibleSchemaVersion");
        validation(BackupValidationStatus::UnsupportedArchiveFormat, "unsupportedArchiveFormat");
        validation(BackupValidationStatus::Unreadable, "unreadable");
        const auto outcome = [](BackupFileCopyOutcome value, const char* raw) {
            QTest::newRow(qPrintable(QStringLiteral("outcome ") + QLatin1String(raw)))
                << rawValue(value) << QString() << (backupFileCopyOutcomeFromRawValue(rawValue(value)) == value)
                << QString::fromLatin1(raw) << QString();
        };
        // These raw texts are the same as those of the matching storage strategies, but there is
        // no "unknown" among the outcomes listed.
        outcome(BackupFileCopyOutcome::CloneBacked, "cloneBacked");
        outcome(BackupFileCopyOutcome::FallbackCopied, "fallbackCopied");
        outcome(BackupFileCopyOutcome::CopyOnly, "copyOnly");
    }

    void enumerationTexts()
    {
        QFETCH(QString, raw);
        QFETCH(QString, text);
        QFETCH(bool, rawRoundTrips);
        QFETCH(QString, expectedRaw);
        QFETCH(QString, expectedText);
        QCOMPARE(raw, expectedRaw);
        QCOMPARE(text, expectedText);
        QVERIFY(rawRoundTrips);
    }

    void failureSummaryAndValidationResult()
    {
        const Date at = utc(2024, 2, 1, 9);
        // With no hint given, the constructor takes the one belonging to the status, the same text
        // the NotWritable row expects above. An explicit hint, as in the next case, replaces it.
        const BackupFailureSummary withoutHint(BackupFailureOperation::ManualBackup,
                                               BackupDestinationValidationStatus::NotWritable, at);
        QCOMPARE(withoutHint.recoveryHint,
                 QStringLiteral("Allow Tovarine to write to the backup location or choose another folder."));
        const BackupFailureSummary withHint(BackupFailureOperation::ManualBackup,
                                            BackupDestinationValidationStatus::NotWritable, at,
                                            QStringLiteral("Disk full."));
        QCOMPARE(withHint.recoveryHint, QStringLiteral("Disk full."));
        QCOMPARE(BackupFailureSummary::fromJson(withHint.toJson()), withHint);
        // The hint is required in stored JSON. Decoding does not derive it from the status again,
        // although the constructor could.
        QJsonObject noHint = withHint.toJson();
        noHint.remove(QStringLiteral("recoveryHint"));
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, BackupFailureSummary::fromJson(noHint));

        const auto success = BackupDestinationValidationResult::success();
        QVERIFY(success.isSuccess());
        QCOMPARE(success.storageLocation, QStringLiteral("default-app-container"));
        // Only the status is set; the remaining members keep their defaults and must still survive
        // the round trip.
        const BackupDestinationValidationResult unavailable{BackupDestinationValidationStatus::Unavailable};
        QVERIFY(!unavailable.isSuccess());
        QCOMPARE(BackupDestinationValidationResult::fromJson(unavailable.toJson()), unavailable);
        QVERIFY_THROWS_EXCEPTION(json::DecodingError,
                                 BackupDestinationValidationResult::fromJson(QJsonObject{{"status", "success"}}));
    }

    void preferencesRoundTrip()
    {
        BackupPreferences preferences = BackupPreferences::defaults(QStringLiteral("/home/u/Backups"));
        QCOMPARE(preferences.retentionPolicy, BackupRetentionPolicy::standard());
        QVERIFY(!preferences.isAutoBackupEnabled);
        // Empty optionals are left out of the object altogether, not written as null, and reading
        // the object back leaves them empty.
        const QJsonObject sparse = preferences.toJson();
        QVERIFY(!sparse.contains(QStringLiteral("lastAutomaticBackupAt")));
        QVERIFY(!sparse.contains(QStringLiteral("lastFailure")));
        QCOMPARE(BackupPreferences::fromJson(sparse), preferences);

        preferences.isAutoBackupEnabled = true;
        preferences.frequency = BackupFrequency::OnceAMonth;
        // Every count differs from the standard 7, 30, 12, 1 and from the others, so a swapped or
        // defaulted member would show up in the comparison.
        preferences.retentionPolicy = {3, 4, 5, 6};
        preferences.lastAutomaticBackupAt = Date::fromSecondsSinceReferenceDate(730000000.125);
        // No hint is passed, so the text derived from the status is what gets written and read
        // back.
        preferences.lastFailure =
            BackupFailureSummary(BackupFailureOperation::AutomaticBackup, BackupDestinationValidationStatus::Unknown,
                                 Date::fromSecondsSinceReferenceDate(730000100));
        const QJsonObject full = json::parseObject(json::serialize(preferences.toJson()));
        QCOMPARE(full.value(QStringLiteral("lastAutomaticBackupAt")).toDouble(), 730000000.125);
        QCOMPARE(BackupPreferences::fromJson(full), preferences);
    }

    // Each expected value starts from the defaults and then sets only what should survive, which
    // shows at a glance which members fell back.
    void preferencesFallBackMemberByMember_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<BackupPreferences>("expected");

        QTest::newRow("empty object") << QByteArray("{}") << BackupPreferences::defaults(QString());

        // The policy lacks yearlyCount, so it falls back as a unit: the result is 7, 30, 12, 1 and
        // not a mix with the stored 3, 4 and 5. The flag and path beside it are kept.
        BackupPreferences kept = BackupPreferences::defaults(QStringLiteral("/b"));
        kept.isAutoBackupEnabled = true;
        QTest::newRow("broken frequency and policy, rest kept")
            << QByteArray(R"({"isAutoBackupEnabled":true,"frequency":7,"backupDirectoryPath":"/b",
                "retentionPolicy":{"latestCount":3,"dailyDays":4,"monthlyMonths":5}})")
            << kept;

        // The reverse of the row above: frequency and policy survive, while the flag, path, date
        // and failure are unusable. The failure has nothing but an operation, so it is dropped
        // whole and the optional stays empty.
        BackupPreferences monthly = BackupPreferences::defaults(QString());
        monthly.frequency = BackupFrequency::OnceAMonth;
        monthly.retentionPolicy = {3, 4, 5, 6};
        QTest::newRow("broken flag, path, date and failure")
            << QByteArray(R"({"isAutoBackupEnabled":"yes","frequency":"onceAMonth","backupDirectoryPath":[],
                "retentionPolicy":{"latestCount":3,"dailyDays":4,"monthlyMonths":5,"yearlyCount":6},
                "lastAutomaticBackupAt":"yesterday","lastFailure":{"operation":"manualBackup"}})")
            << monthly;

        // An unrecognized frequency text must not cost the members next to it: the path and the
        // date are still read. The date is a whole number here, which is as good as a fractional
        // one.
        BackupPreferences unknownFrequency = BackupPreferences::defaults(QStringLiteral("/c"));
        unknownFrequency.lastAutomaticBackupAt = Date::fromSecondsSinceReferenceDate(5);
        QTest::newRow("unknown frequency text")
            << QByteArray(R"({"frequency":"hourly","backupDirectoryPath":"/c","lastAutomaticBackupAt":5})")
            << unknownFrequency;
    }

    void preferencesFallBackMemberByMember()
    {
        QFETCH(QByteArray, stored);
        QFETCH(BackupPreferences, expected);
        QCOMPARE(BackupPreferences::fromJson(json::parseObject(stored)), expected);
    }

    // Falling back member by member needs an object to start from. An array is refused, and so is
    // a string, even one whose text would itself parse as an object.
    void preferencesNeedAnObject()
    {
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, BackupPreferences::fromJson(QJsonArray{1, 2}));
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, BackupPreferences::fromJson(QJsonValue("{}")));
    }

    void manifestDefaultsForMissingMembers()
    {
        const BackupManifest manifest = BackupManifest::fromJson(manifestJson());
        // QUuid compares the value and not the spelling, so the lowercase id in the input equals
        // this uppercase one.
        QCOMPARE(manifest.id, QUuid(QStringLiteral("7D3E5B1C-2A4F-4C6E-9B8D-0F1E2D3C4B5A")));
        QCOMPARE(manifest.kind, BackupKind::Automatic);
        QCOMPARE(manifest.createdAt, Date::fromSecondsSinceReferenceDate(700000000.5));
        QCOMPARE(manifest.appVersion, QStringLiteral("1.2"));
        QCOMPARE(manifest.schemaVersion, 6);
        QCOMPARE(manifest.archiveFormatVersion, 1);
        // From here on the members are absent from the input. A missing size reads as 0, but a
        // missing allocated size stays empty, which keeps "not known" apart from a true zero.
        QCOMPARE(manifest.sizeBytes, 0);
        QCOMPARE(manifest.allocatedSizeBytes, std::nullopt);
        QCOMPARE(manifest.storageStrategy, BackupStorageStrategy::Unknown);
        QCOMPARE(manifest.storeFilename, QStringLiteral("Tovarine.sqlite"));

        BackupManifest full = manifest;
        // This size is above 4294967295, so it would not survive being squeezed through a 32-bit
        // integer on the way.
        full.sizeBytes = 123456789012;
        full.allocatedSizeBytes = 4096;
        full.storageStrategy = BackupStorageStrategy::CloneBacked;
        full.storeFilename = QStringLiteral("Other.sqlite");
        const QJsonObject written = full.toJson();
        // Ids are written in uppercase without braces, whatever case they were read in.
        QCOMPARE(written.value(QStringLiteral("id")).toString(),
                 QStringLiteral("7D3E5B1C-2A4F-4C6E-9B8D-0F1E2D3C4B5A"));
        // The six required members plus the four optional ones set above. A new manifest member
        // changes this count.
        QCOMPARE(written.size(), 10);
        QCOMPARE(BackupManifest::fromJson(json::parseObject(json::serialize(written))), full);
        QVERIFY(!manifest.toJson().contains(QStringLiteral("allocatedSizeBytes")));
    }

    void manifestFailures_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("replacement");
        // Removing the required members one at a time shows that each is needed by itself.
        // Undefined marks a removal, since a JSON object cannot hold it as a value.
        for (const char* required : {"id", "kind", "createdAt", "appVersion", "schemaVersion", "archiveFormatVersion"})
            QTest::newRow(qPrintable(QStringLiteral("missing ") + QLatin1String(required)))
                << QString::fromLatin1(required) << QJsonValue(QJsonValue::Undefined);
        // Optional means that a member may be absent, not that it may be wrong. Without
        // storageStrategy the manifest reads as Unknown, but an unrecognized text is an error; the
        // same goes for a size or store name of the wrong type.
        QTest::newRow("unknown strategy") << "storageStrategy" << QJsonValue("apfs");
        QTest::newRow("size as text") << "sizeBytes" << QJsonValue("12");
        // A number with a fraction is refused, not cut down to 6.
        QTest::newRow("fractional schema") << "schemaVersion" << QJsonValue(6.5);
        QTest::newRow("id not a UUID") << "id" << QJsonValue("not-a-uuid");
        QTest::newRow("store name a number") << "storeFilename" << QJsonValue(1);
    }

    void manifestFailures()
    {
        QFETCH(QString, member);
        QFETCH(QJsonValue, replacement);
        QJsonObject stored = manifestJson();
        if (replacement.isUndefined())
            stored.remove(member);
        else
            stored.insert(member, replacement);
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, BackupManifest::fromJson(stored));
    }

    void sizes()
    {
        // A fixed locale keeps the decimal point and the unit names independent of the machine's
        // settings.
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        BackupListItem item;
        item.sizeBytes = 1500000;
        // Units are decimal: 1500000 / 1000000 = 1.5 MB. With no allocated size known, both
        // methods report the logical size.
        QCOMPARE(item.formattedSize(english), QStringLiteral("1.5 MB"));
        QCOMPARE(item.formattedLogicalSize(english), QStringLiteral("1.5 MB"));
        item.allocatedSizeBytes = 2000;
        // Once an allocated size is set, formattedSize switches to it and says so with "on disk":
        // 2000 / 1000 = 2.0 kB. formattedLogicalSize still goes by sizeBytes.
        QCOMPARE(item.formattedSize(english), QStringLiteral("2.0 kB on disk"));
        QCOMPARE(item.formattedLogicalSize(english), QStringLiteral("1.5 MB"));

        const BackupDirectorySize measured{10, 4096};
        QCOMPARE(BackupDirectorySize::fromJson(measured.toJson()), measured);
        // Only logicalBytes is required; the other figure stays empty when absent, so the empty
        // object fails for want of the first.
        QCOMPARE(BackupDirectorySize::fromJson(QJsonObject{{"logicalBytes", 10}}), (BackupDirectorySize{10, {}}));
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, BackupDirectorySize::fromJson(QJsonObject{}));
    }
};

// Runs the tests under a QCoreApplication, with no display needed. The moc include that follows is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestBackupModel)
#include "TestBackupModel.moc"
