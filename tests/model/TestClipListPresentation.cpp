/*
 * Checks how the clip list's display preferences are written to JSON and recovered from it.
 * Writing is complete, while reading is lenient: an unreadable or missing member falls back to its
 * own default and leaves its neighbours alone. Only a value of the wrong outer shape makes
 * decoding throw. The density tests cover the single value first, and the table-driven test then
 * applies the same recovery to whole objects.
 */
#include "foundation/JsonCoding.h"
#include "model/ClipListPresentationPreferences.h"

#include <QTest>

using namespace tovarine;

// QTest stores column values through the meta-type system, so the type has to be known there
// before it can be added as a column and fetched back.
Q_DECLARE_METATYPE(tovarine::ClipListPresentationPreferences)

namespace {

// The four flags are plain booleans in a fixed order, so a swapped pair would still compile:
// source app, content type, preview line, time.
ClipListPresentationPreferences preferences(ClipListDensity density, bool sourceApp, bool contentType, bool previewLine,
                                            bool time)
{
    return {density, {sourceApp, contentType, previewLine, time}};
}

} // namespace

class TestClipListPresentation final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void densities()
    {
        QCOMPARE(allClipListDensities(), (QList<ClipListDensity>{ClipListDensity::Comfortable, ClipListDensity::Compact,
                                                                 ClipListDensity::Condensed}));
        QCOMPARE(rawValue(ClipListDensity::Condensed), QStringLiteral("condensed"));
        QCOMPARE(title(ClipListDensity::Compact), QStringLiteral("Compact"));
        QCOMPARE(recoveredClipListDensity(std::nullopt), ClipListDensity::Comfortable);
        QCOMPARE(recoveredClipListDensity(QStringLiteral("compact")), ClipListDensity::Compact);
        // Recovery matches the stored spelling exactly. The capitalised title "Compact" is not a
        // raw value, so it gives the default, Comfortable, and not Compact.
        QCOMPARE(recoveredClipListDensity(QStringLiteral("Compact")), ClipListDensity::Comfortable);
        QCOMPARE(clipListDensityFromJson(QJsonValue(3)), ClipListDensity::Comfortable);
        QCOMPARE(clipListDensityFromJson(QJsonValue(QStringLiteral("condensed"))), ClipListDensity::Condensed);
        // A value of the wrong type, such as 3 above, is recovered, but an undefined value,
        // meaning no value at all, throws.
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, clipListDensityFromJson(QJsonValue(QJsonValue::Undefined)));
    }

    void encodingWritesEveryMember()
    {
        const auto value = preferences(ClipListDensity::Compact, true, false, true, false);
        // Flags that are false must be written too, because a missing flag would read back as
        // true.
        QCOMPARE(value.toJson(), json::parseObject(R"({"density":"compact","metadataVisibility":{
            "showsSourceApp":true,"showsContentType":false,"showsPreviewLine":true,"showsTime":false}})"));
        QCOMPARE(ClipListPresentationPreferences::fromJson(value.toJson()), value);
    }

    void decodingFallsBackMemberByMember_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<ClipListPresentationPreferences>("expected");
        const auto defaults = ClipListPresentationPreferences::defaults();
        QTest::newRow("empty object") << QByteArray("{}") << defaults;
        QTest::newRow("nulls") << QByteArray(R"({"density":null,"metadataVisibility":null})") << defaults;
        QTest::newRow("upper-case density") << QByteArray(R"({"density":"COMPACT"})") << defaults;
        QTest::newRow("density not a string") << QByteArray(R"({"density":1})") << defaults;
        // The array is useless as visibility, so the four flags become true, yet the readable
        // density beside it is kept.
        QTest::newRow("visibility not an object") << QByteArray(R"({"density":"condensed","metadataVisibility":[]})")
                                                  << preferences(ClipListDensity::Condensed, true, true, true, true);
        // Three outcomes in one object: "dense" falls back to Comfortable, "no" is not a boolean
        // and so gives true, and the valid false for the time survives.
        QTest::newRow("only the time hidden, one flag unreadable")
            << QByteArray(R"({"density":"dense","metadataVisibility":{"showsTime":false,"showsSourceApp":"no"}})")
            << preferences(ClipListDensity::Comfortable, true, true, true, false);
        QTest::newRow("stored flags kept, unknown keys ignored")
            << QByteArray(R"({"metadataVisibility":{"showsContentType":false,"showsPreviewLine":false,"x":1}})")
            << preferences(ClipListDensity::Comfortable, true, false, false, true);
    }

    void decodingFallsBackMemberByMember()
    {
        QFETCH(QByteArray, json);
        QFETCH(ClipListPresentationPreferences, expected);
        QCOMPARE(ClipListPresentationPreferences::fromJson(json::parseObject(json)), expected);
    }

    void onlyANonObjectFailsToDecode()
    {
        // The outer value must be an object. An empty array is refused here, although the same
        // array nested under metadataVisibility is merely replaced by defaults.
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, ClipListPresentationPreferences::fromJson(QJsonArray{}));
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, ClipListMetadataVisibility::fromJson(QJsonValue(true)));
    }
};

QTEST_GUILESS_MAIN(TestClipListPresentation)
#include "TestClipListPresentation.moc"
