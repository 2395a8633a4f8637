/*
 * Fixes the stored form and the derived properties of the clip model: enum raw values, the traits
 * of each clip kind, metadata JSON, identifiers and payload equality. Two builders supply the
 * clips, one with its optional members filled and one with them empty, and the JSON tests start
 * from their output. The strict decoding test changes one member of a valid object at a time, so a
 * refusal can be traced to that member. Optional members may be absent or null, but required ones
 * may not.
 */
#include "model/ClipMetadata.h"
#include "model/ClipPayload.h"
#include "foundation/JsonCoding.h"

#include <QJsonArray>
#include <QTest>

using namespace tovarine;

namespace {

const QUuid kClipUuid(QStringLiteral("6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b"));
const QUuid kCategoryUuid(QStringLiteral("a0b1c2d3-e4f5-4a6b-9c7d-8e9fa0b1c2d3"));

// Sets each optional member of the clip, and uses values that reveal mix-ups. The category is Text
// although the kind is Image, so a category recomputed from the kind would show. The fractions
// .25, .5, .125 and .875 are exact in binary, which lets the dates and scores be compared without
// a tolerance. Inside the nested structures one value stays empty, to show how a partly filled
// member is written.
ClipMetadata fullClip()
{
    return ClipMetadata(ClipID(kClipUuid), ClipKind::Image, QStringLiteral("Screenshot"), QStringLiteral("800 × 600"),
                        QStringLiteral("Mine"), SourceApplication{QStringLiteral("org.gimp.GIMP"), std::nullopt},
                        Date::fromSecondsSince1970(1700000000.25), Date::fromSecondsSince1970(1700000100.5),
                        Date::fromSecondsSince1970(1700000050.125), ClipDeletionState::Deleted, QStringLiteral("ab12"),
                        ClipCategory::Text, ClipCategoryAssignmentSource::Manual, 0.875, 2.5, true,
                        UserClipCategoryID(kCategoryUuid), ClipImageMetadata{800, 600, std::nullopt});
}

// Leaves the optional members empty, including the category, which the constructor must then
// derive from the kind. The fixed ID makes two calls with the same arguments compare equal.
ClipMetadata minimalClip(ClipKind kind, ClipDeletionState state = ClipDeletionState::Active)
{
    return ClipMetadata(ClipID(kClipUuid), kind, QStringLiteral("t"), QStringLiteral("s"), std::nullopt, std::nullopt,
                        Date::fromSecondsSince1970(10), Date::fromSecondsSince1970(20), std::nullopt, state,
                        QStringLiteral("ff"), std::nullopt, ClipCategoryAssignmentSource::Automatic, std::nullopt,
                        std::nullopt, false, std::nullopt, std::nullopt);
}

// Checks both directions for one enum: value to text, and text back to value. A failed QCOMPARE
// returns from this helper, not from the test that called it.
template <class E>
void checkRawValues(const QList<std::pair<E, QString>>& expected, std::optional<E> (*fromRawValue)(QStringView))
{
    for (const auto& [value, text] : expected) {
        QCOMPARE(rawValue(value), text);
        QCOMPARE(fromRawValue(text), std::optional<E>(value));
        // Matching is exact: no other spelling names the case.
        QCOMPARE(fromRawValue(text.toUpper()), std::nullopt);
        // For "text" the refused spellings are "TEXT", " text" and "Text", so neither trimming nor
        // case folding may happen while parsing.
        QCOMPARE(fromRawValue(QLatin1Char(' ') + text), std::nullopt);
        QCOMPARE(fromRawValue(text.left(1).toUpper() + text.mid(1)), std::nullopt);
    }
}

} // namespace

class TestClipModel final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // These strings are what the JSON holds, so changing one would make clips already stored under
    // the old spelling undecodable. Each list pairs the cases with their text by hand, and a new
    // case needs its own line here.
    void rawValuesAreExact()
    {
        checkRawValues<ClipKind>({{ClipKind::Text, QStringLiteral("text")},
                                  {ClipKind::Image, QStringLiteral("image")},
                                  {ClipKind::Link, QStringLiteral("link")},
                                  {ClipKind::Code, QStringLiteral("code")},
                                  {ClipKind::File, QStringLiteral("file")},
                                  {ClipKind::Group, QStringLiteral("group")}},
                                 clipKindFromRawValue);
        checkRawValues<ClipCategory>({{ClipCategory::Text, QStringLiteral("text")},
                                      {ClipCategory::Prompts, QStringLiteral("prompts")},
                                      {ClipCategory::Images, QStringLiteral("images")},
                                      {ClipCategory::Links, QStringLiteral("links")},
                                      {ClipCategory::Code, QStringLiteral("code")},
                                      {ClipCategory::Files, QStringLiteral("files")}},
                                     clipCategoryFromRawValue);
        checkRawValues<ClipDeletionState>({{ClipDeletionState::Active, QStringLiteral("active")},
                                           {ClipDeletionState::Deleted, QStringLiteral("deleted")}},
                                          clipDeletionStateFromRawValue);
        checkRawValues<ClipCategoryAssignmentSource>(
            {{ClipCategoryAssignmentSource::Automatic, QStringLiteral("automatic")},
             {ClipCategoryAssignmentSource::Manual, QStringLiteral("manual")}},
            clipCategoryAssignmentSourceFromRawValue);
        // The lists are compared in order as well as in content, so inserting or moving a case
        // shows up here.
        QCOMPARE(allClipKinds(), (QList<ClipKind>{ClipKind::Text, ClipKind::Image, ClipKind::Link, ClipKind::Code,
                                                  ClipKind::File, ClipKind::Group}));
        QCOMPARE(allClipCategories(),
                 (QList<ClipCategory>{ClipCategory::Text, ClipCategory::Prompts, ClipCategory::Images,
                                      ClipCategory::Links, ClipCategory::Code, ClipCategory::Files}));
    }

    // One row holds the traits of one kind. The columns are streamed by position, so the three
    // booleans must stay in the order in which they are declared: group child, text-like,
    // assignable.
    void kindTable_data()
    {
        QTest::addColumn<ClipKind>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("groupChild");
        QTest::addColumn<bool>("textLike");
        QTest::addColumn<bool>("assignable");
        QTest::addColumn<ClipCategory>("category");
        QTest::newRow("text") << ClipKind::Text << "Text" << true << true << true << ClipCategory::Text;
        QTest::newRow("image") << ClipKind::Image << "Image" << true << false << true << ClipCategory::Images;
        QTest::newRow("link") << ClipKind::Link << "Link" << true << true << true << ClipCategory::Links;
        QTest::newRow("code") << ClipKind::Code << "Code" << true << true << true << ClipCategory::Code;
        // A file is the one kind here that can't be an expansion target. It also can't be a child
        // of a group.
        QTest::newRow("file") << ClipKind::File << "File" << false << false << false << ClipCategory::Files;
        // A group may not contain another group, yet it can be an expansion target itself. It has
        // no category of its own and is filed under Text.
        QTest::newRow("group") << ClipKind::Group << "Group" << false << false << true << ClipCategory::Text;
    }

    void kindTable()
    {
        QFETCH(ClipKind, kind);
        QFETCH(QString, name);
        QFETCH(bool, groupChild);
        QFETCH(bool, textLike);
        QFETCH(bool, assignable);
        QFETCH(ClipCategory, category);
        QCOMPARE(displayName(kind), name);
        QCOMPARE(isSupportedGroupedChildKind(kind), groupChild);
        QCOMPARE(isGroupTextLikeKind(kind), textLike);
        // Text casing is checked against the same column as the text-like trait, so the two must
        // agree for each kind. Letting them differ would need a column of its own.
        QCOMPARE(supportsTextCasing(kind), textLike);
        QCOMPARE(isExpansionAssignableKind(kind), assignable);
        QCOMPARE(defaultCategory(kind), category);
        // Only the category itself is manual-text capable, and no kind lands in prompts.
        QCOMPARE(acceptsManualTextClips(category), category == ClipCategory::Text);
        // Prompts can therefore be reached only by giving the category explicitly, as no kind
        // leads to it by default.
        QVERIFY(category != ClipCategory::Prompts);
    }

    void categoryNames()
    {
        QStringList names;
        for (ClipCategory category : allClipCategories())
            names << displayName(category);
        QCOMPARE(names, (QStringList{"Text", "Prompts", "Images", "Links", "Code", "Files"}));
    }

    void metadataDerivedValues()
    {
        // No category was passed, so the kind decides and Image gives Images. The next check
        // passes Text for an image, and the explicit choice wins.
        QCOMPARE(minimalClip(ClipKind::Image).category, ClipCategory::Images);
        QCOMPARE(fullClip().category, ClipCategory::Text);
        // Text is an assignable kind, so this result comes from the deleted state alone. The file
        // clip below is active and fails by its kind instead.
        QVERIFY(!minimalClip(ClipKind::Text, ClipDeletionState::Deleted).isExpansionAssignableTarget());
        QVERIFY(!minimalClip(ClipKind::File).isExpansionAssignableTarget());
        QVERIFY(minimalClip(ClipKind::Group).isExpansionAssignableTarget());
        QVERIFY(!ClipImageMetadata{}.hasDisplayableValue());
        // One known value is enough to have something to display, even with both dimensions
        // missing.
        QVERIFY((ClipImageMetadata{std::nullopt, std::nullopt, 12}.hasDisplayableValue()));
        QCOMPARE(PromptClassification::notPrompt(), (PromptClassification{false, 0.0}));
    }

    void metadataJsonRoundTrip()
    {
        for (const ClipMetadata& clip : {fullClip(), minimalClip(ClipKind::Code)}) {
            // Goes through serialized bytes and not just a QJsonObject, so the dates and numbers
            // must also survive being written as text and parsed again.
            const QByteArray bytes = json::serialize(clip.toJson());
            QCOMPARE(ClipMetadata::fromJson(json::parseObject(bytes)), clip);
        }
        const QJsonObject full = fullClip().toJson();
        // An ID is stored as an object with a single rawValue member, holding the UUID in upper
        // case without braces.
        QCOMPARE(full.value("id").toObject().value("rawValue").toString(),
                 kClipUuid.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(full.value("kind").toString(), QStringLiteral("image"));
        // Dates are stored as seconds from the reference date, not from 1970, so the offset
        // between the two is subtracted from the Unix time.
        QCOMPARE(full.value("createdAt").toDouble(), 1700000000.25 - Date::referenceDateOffset);
        QCOMPARE(full.value("userCategoryID").toObject().keys(), QStringList{"rawValue"});
        // QJsonObject returns its keys sorted, which is why height comes before width. The image's
        // third value is empty and leaves no key behind.
        QCOMPARE(full.value("imageMetadata").toObject().keys(), (QStringList{"height", "width"}));
        // The seven absent optionals are left out, not written as null.
        const QJsonObject minimal = minimalClip(ClipKind::Code).toJson();
        // The 11 keys left are the required ones, the same names that the strict decoding table
        // goes through below.
        QCOMPARE(minimal.size(), 11);
        QVERIFY(!minimal.contains("pinnedAt"));
    }

    // Each row names a member and the value to put in its place. For required members both ways of
    // being empty are tried, a missing key and an explicit null, which gives 22 rows before the
    // hand-written ones.
    void metadataDecodeIsStrict_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("replacement");
        // Undefined can't occur inside a JSON object, so it serves here as the sign that the key
        // is to be removed.
        const QJsonValue missing(QJsonValue::Undefined);
        for (const char* key : {"id", "kind", "title", "summary", "createdAt", "updatedAt", "deletionState",
                                "contentFingerprint", "category", "categoryAssignmentSource", "isPrompt"}) {
            QTest::addRow("missing %s", key) << QString::fromLatin1(key) << missing;
            QTest::addRow("null %s", key) << QString::fromLatin1(key) << QJsonValue(QJsonValue::Null);
        }
        // "Prompts" is the display name, while the stored spelling is "prompts". Decoding must not
        // accept one for the other.
        QTest::newRow("unknown category") << "category" << QJsonValue("Prompts");
        QTest::newRow("unknown kind") << "kind" << QJsonValue("photo");
        QTest::newRow("title is a number") << "title" << QJsonValue(3);
        QTest::newRow("isPrompt is a string") << "isPrompt" << QJsonValue("true");
        QTest::newRow("createdAt is a string") << "createdAt" << QJsonValue("2024-01-01");
        // The UUID itself is valid, but it lacks the surrounding object with rawValue, and that
        // alone must be enough for a refusal.
        QTest::newRow("id is a bare string") << "id" << QJsonValue(kClipUuid.toString(QUuid::WithoutBraces));
        QTest::newRow("id is not a UUID") << "id" << QJsonValue(QJsonObject{{"rawValue", "clip-1"}});
        // An optional member may be left out or null, but once it has a value the type must be
        // right. It is not quietly dropped.
        QTest::newRow("pinnedAt is a string") << "pinnedAt" << QJsonValue("soon");
        // Width has to be a whole number. Rounding 1.5 to 1 or 2 would store a size that was never
        // given.
        QTest::newRow("image width is fractional") << "imageMetadata" << QJsonValue(QJsonObject{{"width", 1.5}});
        // 2^63 arrives as a double one past the largest 64-bit integer.
        QTest::newRow("image byte size beyond 64 bits")
            << "imageMetadata" << QJsonValue(QJsonObject{{"byteSize", 9223372036854775808.0}});
        QTest::newRow("source name is a number")
            << "sourceApplication" << QJsonValue(QJsonObject{{"localizedName", 4}});
    }

    void metadataDecodeIsStrict()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, replacement);
        // Starts from a complete, valid object, so the one replaced member is the sole reason for
        // the exception.
        QJsonObject object = fullClip().toJson();
        if (replacement.isUndefined())
            object.remove(key);
        else
            object.insert(key, replacement);
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, ClipMetadata::fromJson(object));
    }

    void metadataOptionalMembersReadAsAbsent()
    {
        QJsonObject object = fullClip().toJson();
        object.remove("pinnedAt");
        object.insert("friendlyTitle", QJsonValue(QJsonValue::Null));
        // Replaces the filled source application by an object whose one member is null. The object
        // itself is present, so the result is an empty SourceApplication and not a missing one.
        object.insert("sourceApplication", QJsonObject{{"bundleIdentifier", QJsonValue::Null}});
        const ClipMetadata decoded = ClipMetadata::fromJson(object);
        QCOMPARE(decoded.pinnedAt, std::nullopt);
        QCOMPARE(decoded.friendlyTitle, std::nullopt);
        QCOMPARE(decoded.sourceApplication, (SourceApplication{}));
        QCOMPARE(SourceApplication{}.toJson(), QJsonObject());
    }

    void identifiersWriteUpperCaseAndReadEitherCase()
    {
        const ClipID id(kClipUuid);
        const QString upper = kClipUuid.toString(QUuid::WithoutBraces).toUpper();
        QCOMPARE(id.text(), upper);
        QCOMPARE(id.toJson(), (QJsonObject{{"rawValue", upper}}));
        // Reading accepts lower case, yet the ID still equals the original, because the UUID is
        // compared and not its spelling.
        QCOMPARE(ClipID::fromJson(QJsonObject{{"rawValue", upper.toLower()}}), id);
        QCOMPARE(ClipID::fromText(upper.toLower()), std::optional<ClipID>(id));
        // Neither a bare string nor an object with another key is taken as an ID, even though the
        // text in both is a valid UUID.
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, ClipID::fromJson(QJsonValue(upper)));
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, ClipID::fromJson(QJsonObject{{"value", upper}}));
    }

    void payloadEquality()
    {
        const ClipPayload text{ClipID(kClipUuid), ClipKind::Text, "hi", QStringLiteral("hi"), std::nullopt};
        ClipPayload other = text;
        QCOMPARE(other, text);
        // Sets the preview to zero bytes where there was none before. An optional holding an empty
        // array is still set, so the payloads must differ.
        other.previewData = QByteArray();
        QVERIFY(!(other == text));
    }
};

QTEST_GUILESS_MAIN(TestClipModel)
#include "TestClipModel.moc"
