/*
 * Checks the JSON form of AppExclusion: the exact object written without a name, the way back
 * through real text, and the inputs that must be refused.
 */
#include "model/AppExclusion.h"
#include "foundation/JsonCoding.h"

#include <QTest>

using namespace tovarine;

class TestAppExclusion final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void json()
    {
        const Date added = Date::fromSecondsSinceReferenceDate(700000000.5);
        const AppExclusion unnamed{QStringLiteral("org.keepassxc.KeePassXC"), std::nullopt, added};
        QCOMPARE(unnamed.toJson(),
                 (QJsonObject{{"bundleIdentifier", "org.keepassxc.KeePassXC"}, {"createdAt", 700000000.5}}));
        const AppExclusion named{QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal"), added};
        // Going through serialized text also covers number formatting, so the half second in the
        // date has to survive.
        for (const AppExclusion& exclusion : {unnamed, named})
            QCOMPARE(AppExclusion::fromJson(json::parseObject(json::serialize(exclusion.toJson()))), exclusion);

        // Only the date differs here, by one second, so equality must take it into account.
        QVERIFY(!(named == AppExclusion{named.bundleIdentifier, named.name, added.addingSeconds(1)}));
        // In turn: no identifier, no date, a date as text, and a name that is present but not a
        // string. A missing name is fine, a mistyped one is not.
        for (const QJsonObject& object : QList<QJsonObject>{{{"createdAt", 1}},
                                                            {{"bundleIdentifier", "a"}},
                                                            {{"bundleIdentifier", "a"}, {"createdAt", "today"}},
                                                            {{"bundleIdentifier", "a"}, {"createdAt", 1}, {"name", 2}}})
            QVERIFY_THROWS_EXCEPTION(json::DecodingError, AppExclusion::fromJson(object));
    }
};

QTEST_GUILESS_MAIN(TestAppExclusion)
#include "TestAppExclusion.moc"
