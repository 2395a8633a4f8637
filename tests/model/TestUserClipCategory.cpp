/*
 * Checks how raw text becomes a category's display name and its normalized name, which text is
 * refused, and how a category passes through JSON. Two table-driven tests take their rows from the
 * matching _data functions: accepted text must give the same names through the two name functions
 * as through validated, and refused text must bring the same error from all three. The JSON test
 * fills the struct directly instead of calling validated, so that it can hold text the name rules
 * would have changed.
 */
#include "foundation/PrivacySafeError.h"
#include "foundation/JsonCoding.h"
#include "model/UserClipCategory.h"

#include <QTest>

using namespace tovarine;

class TestUserClipCategory final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void names_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("normalized");
        // Both ends are trimmed and the run of space, tab and line feed inside becomes one space,
        // so the display name keeps its capital while the normalized name loses it.
        QTest::newRow("white-space runs collapse")
            << QStringLiteral("  Work \t\nitems  ") << QStringLiteral("Work items") << QStringLiteral("work items");
        QTest::newRow("accents and case fold")
            << QStringLiteral("Café  Notes") << QStringLiteral("Café Notes") << QStringLiteral("cafe notes");
        QTest::newRow("upper case") << QStringLiteral("CAFE NOTES") << QStringLiteral("CAFE NOTES")
                                    << QStringLiteral("cafe notes");
        QTest::newRow("accented capitals") << QStringLiteral("ÉTÉ") << QStringLiteral("ÉTÉ") << QStringLiteral("ete");
        QTest::newRow("no-break space and line separator are white space")
            << QStringLiteral("a\u00A0\u2028b") << QStringLiteral("a b") << QStringLiteral("a b");
        // 48 is the longest length accepted; the row of 49 in invalidNames_data is the first one
        // refused.
        QTest::newRow("48 characters") << QString(48, QLatin1Char('x')) << QString(48, QLatin1Char('x'))
                                       << QString(48, QLatin1Char('x'));
        // The joining space and the mark after it form one white-space character.
        QTest::newRow("line feed before a mark")
            << QStringLiteral("k\n\u06E8x") << QStringLiteral("k x") << QStringLiteral("k x");
        // An "e" and its combining accent count as one character. The 48 pairs are 96 scalars and
        // still fit, so the limit can't be a check of QString::size(). Normalizing drops the
        // accents and leaves 48 plain letters.
        const QString accented = QStringLiteral("e\u0301").repeated(48);
        QTest::newRow("48 accented characters, 96 scalars") << accented << accented << QString(48, QLatin1Char('e'));
    }

    void names()
    {
        QFETCH(QString, raw);
        QFETCH(QString, display);
        QFETCH(QString, normalized);
        QCOMPARE(UserClipCategory::displayNameFrom(raw), display);
        // Cleaning a name that is already clean must change nothing, or a name would drift each
        // time it is saved again.
        QCOMPARE(UserClipCategory::displayNameFrom(display), display);
        QCOMPARE(UserClipCategory::normalizedNameFrom(raw), normalized);
        const auto category = UserClipCategory::validated(UserClipCategoryID::random(), raw, 3.5,
                                                          Date::fromSecondsSince1970(1), Date::fromSecondsSince1970(2));
        QCOMPARE(category.name, display);
        QCOMPARE(category.normalizedName, normalized);
        QCOMPARE(category.sortOrder, 3.5);
    }

    void invalidNames_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("code");
        QTest::newRow("empty") << QString() << "category-name-empty";
        QTest::newRow("three spaces") << QStringLiteral("   ") << "category-name-empty";
        QTest::newRow("line breaks") << QStringLiteral("\n\r\n\u2029") << "category-name-empty";
        QTest::newRow("a combining mark alone") << QStringLiteral("\u0732") << "category-name-empty";
        QTest::newRow("marks around a space") << QStringLiteral("\u0301 \u0301\u0301") << "category-name-empty";
        QTest::newRow("49 characters") << QString(49, QLatin1Char('x')) << "category-name-too-long";
        // The limit applies after collapsing: 24 letters, one joined space and 24 letters make 49
        // characters, from 51 in the raw text.
        QTest::newRow("49 after collapsing")
            << QString(24, QLatin1Char('x')) + QStringLiteral(" \t ") + QString(24, QLatin1Char('y'))
            << "category-name-too-long";
        QTest::newRow("49 emoji") << QStringLiteral("\U0001F600").repeated(49) << "category-name-too-long";
    }

    void invalidNames()
    {
        QFETCH(QString, raw);
        QFETCH(QString, code);
        const auto expected = PrivacySafeError::invalidState(code);
        // The three lambdas have different types; wrapping them in std::function lets one list
        // hold them.
        for (const auto& call :
             {std::function<void()>([&] { UserClipCategory::displayNameFrom(raw); }),
              std::function<void()>([&] { UserClipCategory::normalizedNameFrom(raw); }), std::function<void()>([&] {
                  UserClipCategory::validated(UserClipCategoryID::random(), raw, 0, {}, {});
              })}) {
            try {
                call();
                // Reached when a call returns normally. QFAIL records the failure and leaves the
                // test function, so the catch below plays no part in it.
                QFAIL("no error");
            } catch (const PrivacySafeError& error) {
                QCOMPARE(error, expected);
            }
        }
    }

    void jsonRoundTripWithoutValidation()
    {
        // Stored rows may hold any text; decoding keeps them as they are.
        const UserClipCategory category{UserClipCategoryID::random(),
                                        QStringLiteral("  raw  "),
                                        QStringLiteral("RAW"),
                                        -1.25,
                                        Date::fromSecondsSince1970(1700000000.5),
                                        Date::fromSecondsSince1970(1700000001)};
        // "RAW" is not what normalizing "  raw  " would give, so a decoder that recomputed or
        // trimmed the names would fail here. The half second in createdAt has to survive as well.
        QCOMPARE(UserClipCategory::fromJson(json::parseObject(json::serialize(category.toJson()))), category);
        // One key is removed at a time from a fresh object, which shows that none of the six is
        // optional.
        for (const char* key : {"id", "name", "normalizedName", "sortOrder", "createdAt", "updatedAt"}) {
            QJsonObject object = category.toJson();
            object.remove(QString::fromLatin1(key));
            QVERIFY_THROWS_EXCEPTION(json::DecodingError, UserClipCategory::fromJson(object));
        }
        QJsonObject mistyped = category.toJson();
        // A number written as a string is refused, not converted.
        mistyped.insert("sortOrder", "1");
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, UserClipCategory::fromJson(mistyped));
    }
};

QTEST_GUILESS_MAIN(TestUserClipCategory)
#include "TestUserClipCategory.moc"
