/*
 * Checks how storage preferences and the appearance mode map between enum values, stored text,
 * titles and their effect, such as a cutoff date or an item limit. The storage enum rows reach
 * their values by index into the lists of all values, so the order of those lists is pinned too.
 * Two decoding policies stand side by side: StoragePreferences::fromJson throws on a missing or
 * malformed member, while the appearance mode falls back to System for a value it cannot use and
 * throws when there is no value.
 */
#include "model/AppearanceMode.h"
#include "foundation/JsonCoding.h"
#include "model/StoragePreferences.h"

#include <QTest>

using namespace tovarine;

namespace {

// 2024-03-15 12:00:00 UTC: thirty days back crosses a leap day.
const Date kNow = Date::fromSecondsSince1970(1710504000.25);

// Written out by hand and not taken from toJson(), so a renamed member or a changed default fails
// the test instead of changing both sides. Member order is irrelevant, as QJsonObject compares by
// key.
QJsonObject storedDefaults()
{
    return json::parseObject(R"({"autoClearTime":"never","autoCleanQuantity":"unlimited",
        "clearScope":{"includesCollectionListItems":false,"includesAliasedItems":false},
        "sync":{"isAvailable":false,"isEnabled":false}})");
}

} // namespace

class TestStoragePreferences final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void autoClearTimes_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("title");
        QTest::addColumn<double>("ageSeconds");
        QTest::newRow("never") << 0 << "never"
                               << "Never" << -1.0;
        QTest::newRow("day") << 1 << "day"
                             << "Day" << 86400.0;
        QTest::newRow("week") << 2 << "week"
                              << "Week" << 604800.0;
        // 30 times 86400. A calendar month back from kNow would be 29 days, 2505600 seconds, so
        // calendar arithmetic in place of the fixed length fails here.
        QTest::newRow("month is 30 days across a leap day") << 3 << "month"
                                                            << "Month" << 2592000.0;
        // 365 times 86400. A calendar year back would include the leap day and come to 31622400
        // seconds.
        QTest::newRow("year is 365 days") << 4 << "year"
                                          << "Year" << 31536000.0;
        QTest::newRow("two years") << 5 << "twoYears"
                                   << "2 Years" << 63072000.0;
    }

    void autoClearTimes()
    {
        QFETCH(int, index);
        QFETCH(QString, raw);
        QFETCH(QString, title);
        QFETCH(double, ageSeconds);
        const StorageAutoClearTime value = allStorageAutoClearTimes().at(index);
        QCOMPARE(rawValue(value), raw);
        // The local variable title hides the function of the same name, hence the namespace.
        QCOMPARE(tovarine::title(value), title);
        QCOMPARE(storageAutoClearTimeFromRawValue(raw), value);
        const std::optional<Date> cutoff = cutoffDate(value, kNow);
        if (ageSeconds < 0) {
            QVERIFY(!cutoff);
        } else {
            // QVERIFY leaves the method on failure, so an empty optional is not read on the next
            // line.
            QVERIFY(cutoff);
            // QCOMPARE allows doubles a relative error of one in 10^12, here under 0.002 seconds,
            // so the quarter second in kNow must survive. For the day row the result is
            // 1710417600.25.
            QCOMPARE(cutoff->secondsSince1970(), kNow.secondsSince1970() - ageSeconds);
        }
    }

    void autoCleanQuantities_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("title");
        QTest::addColumn<qint64>("limit");
        QTest::newRow("unlimited") << 0 << "unlimited"
                                   << "Unlimited" << qint64(-1);
        QTest::newRow("ten") << 1 << "ten"
                             << "10" << qint64(10);
        QTest::newRow("hundred") << 2 << "hundred"
                                 << "100" << qint64(100);
        QTest::newRow("thousand") << 3 << "thousand"
                                  << "1000" << qint64(1000);
        QTest::newRow("ten thousand, no separators") << 4 << "tenThousand"
                                                     << "10000" << qint64(10000);
        QTest::newRow("hundred thousand") << 5 << "hundredThousand"
                                          << "100000" << qint64(100000);
    }

    void autoCleanQuantities()
    {
        QFETCH(int, index);
        QFETCH(QString, raw);
        QFETCH(QString, title);
        QFETCH(qint64, limit);
        const StorageAutoCleanQuantity value = allStorageAutoCleanQuantities().at(index);
        // The rows reach indexes 0 to 5, so this check is what notices a seventh value added
        // without a row.
        QCOMPARE(allStorageAutoCleanQuantities().size(), 6);
        QCOMPARE(rawValue(value), raw);
        QCOMPARE(tovarine::title(value), title);
        QCOMPARE(storageAutoCleanQuantityFromRawValue(raw), value);
        // The optional is built explicitly because nullopt and a plain qint64 have no common type
        // for the conditional.
        QCOMPARE(maximumItems(value), limit < 0 ? std::nullopt : std::optional<qint64>(limit));
    }

    void rawValuesAreCaseSensitive()
    {
        QVERIFY(!storageAutoClearTimeFromRawValue(u"Never"));
        // This is the title of the quantity stored as "ten": titles are not accepted in place of
        // raw values.
        QVERIFY(!storageAutoCleanQuantityFromRawValue(u"10"));
        QVERIFY(!appearanceModeFromRawValue(u"Dark"));
    }

    void defaultsEncodeAndDecode()
    {
        QCOMPARE(StoragePreferences::defaults().toJson(), storedDefaults());
        QCOMPARE(StoragePreferences::fromJson(storedDefaults()), StoragePreferences::defaults());

        // The two scope flags end up different, so a flag read from the other's member would break
        // the round trip.
        StoragePreferences changed;
        changed.autoClearTime = StorageAutoClearTime::TwoYears;
        changed.autoCleanQuantity = StorageAutoCleanQuantity::HundredThousand;
        changed.clearScope.includesAliasedItems = true;
        changed.sync = {true, true};
        const QByteArray bytes = json::serialize(changed.toJson());
        QCOMPARE(StoragePreferences::fromJson(json::parseObject(bytes)), changed);
    }

    void strictDecoding_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("replacement");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("sync missing") << "sync" << QJsonValue(QJsonValue::Undefined) << false;
        // Null is refused like an absent member; there is no fallback to the default sync
        // settings.
        QTest::newRow("sync null") << "sync" << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("unknown clear time") << "autoClearTime" << QJsonValue("fortnight") << false;
        QTest::newRow("quantity in title case") << "autoCleanQuantity" << QJsonValue("Unlimited") << false;
        // QJsonValue::toBool() gives false for a string, so a lenient reader would quietly turn
        // this into the default scope. The member types have to be checked.
        QTest::newRow("clear scope flags as strings")
            << "clearScope"
            << QJsonValue(QJsonObject{{"includesCollectionListItems", "false"}, {"includesAliasedItems", "false"}})
            << false;
        QTest::newRow("sync lacking a flag") << "sync" << QJsonValue(QJsonObject{{"isAvailable", true}}) << false;
        QTest::newRow("other keys are ignored") << "extra" << QJsonValue(42) << true;
    }

    void strictDecoding()
    {
        QFETCH(QString, member);
        QFETCH(QJsonValue, replacement);
        QFETCH(bool, decodes);
        QJsonObject stored = storedDefaults();
        if (replacement.isUndefined())
            stored.remove(member);
        else
            stored.insert(member, replacement);
        if (decodes) {
            // The row that decodes adds a member and leaves the rest alone, so the result must
            // equal the defaults.
            QCOMPARE(StoragePreferences::fromJson(stored), StoragePreferences::defaults());
        } else {
            QVERIFY_THROWS_EXCEPTION(json::DecodingError, StoragePreferences::fromJson(stored));
        }
    }

    void appearanceRecovery_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<int>("expected");
        const int light = static_cast<int>(AppearanceMode::Light);
        const int system = static_cast<int>(AppearanceMode::System);
        const int dark = static_cast<int>(AppearanceMode::Dark);
        QTest::newRow("dark") << QJsonValue("dark") << dark;
        QTest::newRow("light") << QJsonValue("light") << light;
        QTest::newRow("system") << QJsonValue("system") << system;
        QTest::newRow("title Dark") << QJsonValue("Dark") << system;
        QTest::newRow("empty") << QJsonValue("") << system;
        QTest::newRow("padded") << QJsonValue(" dark") << system;
        QTest::newRow("number") << QJsonValue(1) << system;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << system;
        QTest::newRow("object") << QJsonValue(QJsonObject{{"rawValue", "dark"}}) << system;
    }

    void appearanceRecovery()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(int, expected);
        const auto mode = static_cast<AppearanceMode>(expected);
        QCOMPARE(appearanceModeFromJson(stored), mode);
        // toString() on a number, null or object gives a null string, so for those rows this check
        // would test empty text and not the stored value.
        if (stored.isString())
            QCOMPARE(recoveredAppearanceMode(stored.toString()), mode);
    }

    void appearanceModes()
    {
        QCOMPARE(recoveredAppearanceMode(std::nullopt), AppearanceMode::System);
        // An undefined value, as read from an absent member, throws, whereas JSON null recovers to
        // System in the rows above.
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, appearanceModeFromJson(QJsonValue(QJsonValue::Undefined)));

        const QList<AppearanceMode> order{AppearanceMode::Light, AppearanceMode::System, AppearanceMode::Dark};
        QCOMPARE(allAppearanceModes(), order);
        QStringList titles;
        QList<AppearanceApplicationIntent> intents;
        // The JSON round trip is checked mode by mode, while titles and intents are gathered in
        // list order and compared whole afterwards.
        for (AppearanceMode mode : order) {
            QCOMPARE(appearanceModeFromJson(toJson(mode)), mode);
            titles << title(mode);
            intents << applicationIntent(mode);
        }
        QCOMPARE(titles, (QStringList{"Light", "System", "Dark"}));
        QCOMPARE(intents, (QList<AppearanceApplicationIntent>{AppearanceApplicationIntent::ForceLight,
                                                              AppearanceApplicationIntent::FollowSystem,
                                                              AppearanceApplicationIntent::ForceDark}));
    }
};

QTEST_GUILESS_MAIN(TestStoragePreferences)
#include "TestStoragePreferences.moc"
