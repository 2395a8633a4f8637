/*
 * Checks the rules for text expansion: which shortcut codes are accepted, how they are normalized
 * for matching, which delimiters the preferences enable, and what badge an assignment shows. A
 * typed code passes through ExpansionShortcutValidator, both directly and inside the
 * ExpansionShortcutAssignment constructor, and a refusal surfaces as a PrivacySafeError whose
 * operation is the code that errorCode() returns. Constructors clean up or reject their input,
 * whereas fromJson keeps stored text as it is and objects to missing members, wrong types and
 * unknown enum values. Several tests depend on that difference to reach states a constructor would
 * not allow.
 */
#include "foundation/PrivacySafeError.h"
#include "model/ExpansionShortcut.h"
#include "foundation/JsonCoding.h"

#include <QTest>

using namespace tovarine;

namespace {

// Three emoji held together by two zero-width joiners: 8 code units that count as one character.
// Cutting by code units would break it.
const QString kFamily = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
const QString kGrave = QStringLiteral("`");

// Builds an assignment with fresh random ids, so two calls give different values and a test that
// needs equality must keep one result. The two times are 500 seconds apart, which exposes a mix-up
// between them. With normalized left out, the constructor derives it from shortcut; an invalid
// code makes the constructor throw.
ExpansionShortcutAssignment assignment(const QString& shortcut, bool enabled = true,
                                       std::optional<QString> normalized = std::nullopt)
{
    return ExpansionShortcutAssignment(ExpansionShortcutAssignmentID::random(), ClipID::random(), shortcut, normalized,
                                       enabled, Date::fromSecondsSince1970(1700000000),
                                       Date::fromSecondsSince1970(1700000500));
}

// Turns the outcome of a call into text for comparison: an empty string when nothing is thrown,
// the operation for an InvalidState error, and "wrong kind" for another PrivacySafeError.
// Exceptions of other types are not caught and fail the test.
QString errorCode(const std::function<void()>& call)
{
    try {
        call();
    } catch (const PrivacySafeError& error) {
        return error.kind() == PrivacySafeError::Kind::InvalidState ? error.operation() : QStringLiteral("wrong kind");
    }
    return QString();
}

} // namespace

class TestTextExpansion final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void enumerations()
    {
        QCOMPARE(
            allExpansionTriggerPlacements(),
            (QList<ExpansionTriggerPlacement>{ExpansionTriggerPlacement::Prefix, ExpansionTriggerPlacement::Suffix}));
        QCOMPARE(rawValue(ExpansionTriggerPlacement::Prefix), QStringLiteral("prefix"));
        QCOMPARE(rawValue(ExpansionTriggerPlacement::Suffix), QStringLiteral("suffix"));
        QCOMPARE(displayName(ExpansionTriggerPlacement::Prefix), QStringLiteral("Before shortcut"));
        QCOMPARE(displayName(ExpansionTriggerPlacement::Suffix), QStringLiteral("After shortcut"));
        QCOMPARE(expansionTriggerPlacementFromRawValue(u"suffix"), ExpansionTriggerPlacement::Suffix);
        QCOMPARE(expansionTriggerPlacementFromRawValue(u"Suffix"), std::nullopt);
        QCOMPARE(rawValue(ExpansionDelimiterKind::TriggerKey), QStringLiteral("triggerKey"));
        QCOMPARE(rawValue(ExpansionDelimiterKind::Space), QStringLiteral("space"));
        QCOMPARE(expansionDelimiterKindFromRawValue(u"triggerkey"), std::nullopt);
        // These are the same strings that the validator rows below expect as the operation of the
        // thrown error.
        const QStringList codes{"empty", "containsWhitespace", "containsControlCharacter", "tooLong", "invalid"};
        for (const QString& code : codes)
            QCOMPARE(rawValue(*expansionShortcutValidationErrorFromRawValue(code)), code);
        QCOMPARE(expansionShortcutValidationErrorFromRawValue(u"too-long"), std::nullopt);
    }

    // The rows fix the order of the checks as well as their results. Outer white space is trimmed
    // first; then come emptiness, length, control or format characters, and inner white space. A
    // text that breaks two rules reports the earlier one. In rows that expect an error the display
    // column is not read, so its empty value there is filler.
    void validator_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("error");
        QTest::newRow("trimmed") << QStringLiteral("  abc  ") << "abc"
                                 << "";
        QTest::newRow("empty") << QString() << ""
                               << "empty";
        // The tab is a control character too, but at the ends it is trimmed away before that
        // check, so what remains is simply empty.
        QTest::newRow("spaces only") << QStringLiteral("  \t\u3000 ") << ""
                                     << "empty";
        // Folding drops non-spacing marks, so nothing would be left to match on. That counts as
        // empty, not as a bad first character, unlike the accent followed by letters further down.
        QTest::newRow("combining marks only") << QStringLiteral("\u0732\u0301") << ""
                                              << "empty";
        QTest::newRow("32 characters") << QString(32, 'x') << QString(32, 'x') << "";
        // Length is counted in characters: each emoji takes two code units, so 64 units still meet
        // the limit of 32.
        QTest::newRow("32 emoji, 64 units")
            << QStringLiteral("\U0001F600").repeated(32) << QStringLiteral("\U0001F600").repeated(32) << "";
        QTest::newRow("33 characters") << QString(33, 'x') << ""
                                       << "tooLong";
        // 20 letters, a space and 19 letters make 40 characters, so the length is reported before
        // the space is looked at.
        QTest::newRow("too long wins over white space") << QString(20, 'a') + " " + QString(19, 'b') << ""
                                                        << "tooLong";
        // One character by count, so the length is fine, but the joiner inside it is a format
        // character and those are refused wherever they stand.
        QTest::newRow("zero-width joiner in one character") << kFamily << ""
                                                            << "containsControlCharacter";
        // Despite its name this character is classed as format and not as white space, hence the
        // control code.
        QTest::newRow("zero-width space") << QStringLiteral("a\u200Bb") << ""
                                          << "containsControlCharacter";
        // A tab belongs to both classes, so this row shows which check comes first.
        QTest::newRow("tab is checked as a control first") << QStringLiteral("a\tb") << ""
                                                           << "containsControlCharacter";
        QTest::newRow("line feed") << QStringLiteral("a\nb") << ""
                                   << "containsControlCharacter";
        QTest::newRow("space") << QStringLiteral("a b") << ""
                               << "containsWhitespace";
        QTest::newRow("no-break space") << QStringLiteral("a\u00A0b") << ""
                                        << "containsWhitespace";
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << ""
                                        << "containsWhitespace";
        QTest::newRow("accents and symbols") << QStringLiteral(" ;Café! ") << QStringLiteral(";Café!") << "";
        // A leading mark joins whatever was typed before the code into one character, so
        // deleting the code would delete that character as well.
        QTest::newRow("begins with a spacing mark") << QStringLiteral("\u093E") << ""
                                                    << "invalid";
        QTest::newRow("begins with a combining accent") << QStringLiteral("\u0301ab") << ""
                                                        << "invalid";
        QTest::newRow("begins with an enclosing mark") << QStringLiteral("\u20DDx") << ""
                                                       << "invalid";
        // The same vowel sign that is refused at the start is accepted here, because it joins a
        // letter that is part of the code itself.
        QTest::newRow("a mark after the first letter")
            << QStringLiteral("\u0915\u093E") << QStringLiteral("\u0915\u093E") << "";
    }

    void validator()
    {
        QFETCH(QString, text);
        QFETCH(QString, display);
        QFETCH(QString, error);
        const ExpansionShortcutValidator validator;
        // The display form, the normalized form and the assignment constructor must agree on what
        // is refused and why, so a code accepted by one is not rejected by another.
        QCOMPARE(errorCode([&] { validator.displayShortcut(text); }), error);
        QCOMPARE(errorCode([&] { validator.normalizedShortcut(text); }), error);
        QCOMPARE(errorCode([&] { assignment(text); }), error);
        if (error.isEmpty()) {
            QCOMPARE(validator.displayShortcut(text), display);
            // Display and normalized forms must both be stable: passing an accepted result through
            // again changes nothing, so a value can be validated a second time without drifting.
            QCOMPARE(validator.displayShortcut(display), display);
            const QString normalized = validator.normalizedShortcut(text);
            QCOMPARE(validator.normalizedShortcut(normalized), normalized);
        }
    }

    void normalization()
    {
        const ExpansionShortcutValidator validator;
        // Trimming, accent removal and case folding together. Codes that differ in accents or case
        // alone, such as the two below, end up with the same key.
        QCOMPARE(validator.normalizedShortcut(QStringLiteral(" Été ")), QStringLiteral("ete"));
        QCOMPARE(validator.normalizedShortcut(QStringLiteral("Café")), QStringLiteral("cafe"));
        QCOMPARE(validator.normalizedShortcut(QStringLiteral("CAFE")), QStringLiteral("cafe"));

        // A normalized form that is passed in is used in place of one derived from the shortcut,
        // but it is still normalized: "Ab" becomes "ab", while the shortcut is trimmed and keeps
        // its capital.
        const auto built = assignment(QStringLiteral(" Sig "), true, QStringLiteral("Ab"));
        QCOMPARE(built.shortcut, QStringLiteral("Sig"));
        QCOMPARE(built.normalizedShortcut, QStringLiteral("ab"));
        QCOMPARE(assignment(QStringLiteral("Été")).normalizedShortcut, QStringLiteral("ete"));
        // The shortcut is valid here, so the error comes from the supplied normalized form, which
        // has to obey the same rules.
        QCOMPARE(errorCode([] { assignment(QStringLiteral("sig"), true, QStringLiteral("a b")); }),
                 QStringLiteral("containsWhitespace"));
    }

    void preferencesTriggerKey_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty becomes the grave accent") << QString() << kGrave;
        QTest::newRow("first of two") << QStringLiteral("§x") << QStringLiteral("§");
        // The key is cut to its first character, not its first code unit: 8 of the 9 units are
        // kept.
        QTest::newRow("joined emoji stays whole") << kFamily + "x" << kFamily;
        QTest::newRow("letter with combining mark") << QStringLiteral("e\u0301e") << QStringLiteral("e\u0301");
        // Unlike a shortcut, the key is not trimmed, or this would turn into the grave accent as
        // empty text does.
        QTest::newRow("a space is a key") << QStringLiteral(" ") << QStringLiteral(" ");
    }

    void preferencesTriggerKey()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        QCOMPARE(TextExpansionPreferences(true, ExpansionTriggerPlacement::Suffix, given, true, true).triggerKey,
                 stored);
    }

    void preferencesJson()
    {
        const auto& defaults = TextExpansionPreferences::defaults();
        QCOMPARE(defaults.toJson(), (QJsonObject{{"isEnabled", false},
                                                 {"triggerPlacement", "prefix"},
                                                 {"triggerKey", "`"},
                                                 {"isTriggerKeyEnabled", true},
                                                 {"isSpaceDelimiterEnabled", false}}));
        // The five values all differ from the defaults, so a member that is dropped and filled in
        // with its default would break the round trip.
        const TextExpansionPreferences custom(true, ExpansionTriggerPlacement::Suffix, QStringLiteral(";"), false,
                                              true);
        QCOMPARE(TextExpansionPreferences::fromJson(json::parseObject(json::serialize(custom.toJson()))), custom);

        QJsonObject stored = custom.toJson();
        // The constructor would cut this to "a". Decoding leaves it whole, so code that reads
        // triggerKey cannot count on a single character.
        stored.insert("triggerKey", "abc");
        QCOMPARE(TextExpansionPreferences::fromJson(stored).triggerKey, QStringLiteral("abc"));

        QVERIFY_THROWS_EXCEPTION(json::DecodingError,
                                 TextExpansionPreferences::fromJson(QJsonObject{{"isEnabled", true}}));
        for (const auto& [member, value] : QList<std::pair<QString, QJsonValue>>{
                 {"triggerPlacement", "middle"}, {"isEnabled", 1}, {"triggerKey", QJsonValue::Null}}) {
            // A new copy for each bad value keeps the other members valid, so one fault at a time
            // causes the exception.
            QJsonObject bad = custom.toJson();
            bad.insert(member, value);
            QVERIFY_THROWS_EXCEPTION(json::DecodingError, TextExpansionPreferences::fromJson(bad));
        }
    }

    void enabledDelimiters_data()
    {
        QTest::addColumn<bool>("isEnabled");
        QTest::addColumn<bool>("trigger");
        QTest::addColumn<bool>("space");
        QTest::addColumn<QList<ExpansionDelimiterKind>>("expected");
        using D = ExpansionDelimiterKind;
        // Delimiters are listed from their own two flags even while expansion is switched off, so
        // a caller must check isEnabled separately. The trigger key comes before the space.
        QTest::newRow("both, expansion off") << false << true << true << QList<D>{D::TriggerKey, D::Space};
        QTest::newRow("none, expansion on") << true << false << false << QList<D>{};
        QTest::newRow("space only") << true << false << true << QList<D>{D::Space};
    }

    void enabledDelimiters()
    {
        QFETCH(bool, isEnabled);
        QFETCH(bool, trigger);
        QFETCH(bool, space);
        QFETCH(QList<ExpansionDelimiterKind>, expected);
        QCOMPARE(TextExpansionPreferences(isEnabled, ExpansionTriggerPlacement::Prefix, kGrave, trigger, space)
                     .enabledDelimiters(),
                 expected);
    }

    void badge_data()
    {
        QTest::addColumn<bool>("assignmentEnabled");
        QTest::addColumn<ExpansionTriggerPlacement>("placement");
        QTest::addColumn<QString>("storedKey");
        QTest::addColumn<bool>("trigger");
        QTest::addColumn<bool>("space");
        QTest::addColumn<std::optional<QString>>("badge");
        using P = ExpansionTriggerPlacement;
        using B = std::optional<QString>;
        QTest::newRow("disabled assignment") << false << P::Prefix << kGrave << true << true << B();
        QTest::newRow("prefix") << true << P::Prefix << kGrave << true << false << B("`Sig");
        // A space can only follow a code, so with the prefix placement its flag adds nothing, and
        // with the trigger key off there is no badge at all.
        QTest::newRow("prefix ignores space") << true << P::Prefix << kGrave << false << true << B();
        // With both delimiters on, the badge spells out two alternatives, trigger key first: the
        // key is appended to the code, while the space is written as a word.
        QTest::newRow("suffix, both") << true << P::Suffix << kGrave << true << true << B("Sig` or Sig Space");
        QTest::newRow("suffix, space only") << true << P::Suffix << kGrave << false << true << B("Sig Space");
        QTest::newRow("suffix, neither") << true << P::Suffix << kGrave << false << false << B();
        QTest::newRow("empty stored key") << true << P::Suffix << QString() << true << false << B("Sig`");
        QTest::newRow("custom key") << true << P::Prefix << QStringLiteral(";") << true << false << B(";Sig");
    }

    void badge()
    {
        QFETCH(bool, assignmentEnabled);
        QFETCH(ExpansionTriggerPlacement, placement);
        QFETCH(QString, storedKey);
        QFETCH(bool, trigger);
        QFETCH(bool, space);
        QFETCH(std::optional<QString>, badge);
        // The badge shows the display form, whatever the global switch says.
        TextExpansionPreferences preferences(false, placement, kGrave, trigger, space);
        // Assigned after construction on purpose: the constructor would replace an empty key with
        // the grave accent, and the row for an empty stored key would not reach the fallback
        // inside safeBadgeDisplay.
        preferences.triggerKey = storedKey;
        QCOMPARE(assignment(QStringLiteral("Sig"), assignmentEnabled).safeBadgeDisplay(preferences), badge);
    }

    void assignmentJson()
    {
        ExpansionShortcutAssignment value = assignment(QStringLiteral("Sig"));
        QCOMPARE(ExpansionShortcutAssignment::fromJson(json::parseObject(json::serialize(value.toJson()))), value);
        // An absent time is left out of the object, not written as null.
        QVERIFY(!value.toJson().contains("lastExpandedAt"));
        // The half second checks that a fraction of a second survives encoding.
        value.lastExpandedAt = Date::fromSecondsSince1970(1700000900.5);
        QCOMPARE(ExpansionShortcutAssignment::fromJson(value.toJson()), value);

        // Stored texts are taken as they are.
        QJsonObject stored = value.toJson();
        // The constructor would refuse this text for its inner space. Decoding skips both
        // validation and folding, so a decoded assignment may hold a code that could not be
        // created afresh.
        stored.insert("shortcut", " not valid ");
        stored.insert("normalizedShortcut", "NOT VALID");
        const auto decoded = ExpansionShortcutAssignment::fromJson(stored);
        QCOMPARE(decoded.shortcut, QStringLiteral(" not valid "));
        QCOMPARE(decoded.normalizedShortcut, QStringLiteral("NOT VALID"));

        // lastExpandedAt is not in this list because it is optional; the seven members named here
        // have to be present.
        for (const char* key :
             {"id", "clipID", "shortcut", "normalizedShortcut", "isEnabled", "createdAt", "updatedAt"}) {
            QJsonObject missing = value.toJson();
            missing.remove(QString::fromLatin1(key));
            QVERIFY_THROWS_EXCEPTION(json::DecodingError, ExpansionShortcutAssignment::fromJson(missing));
        }
    }

    void matchEquality()
    {
        // Kept in one variable because a second call to assignment() would draw new ids, and the
        // matches would then differ in more than the delimiter.
        const auto value = assignment(QStringLiteral("sig"));
        const TextExpansionMatch match{value, ExpansionDelimiterKind::Space, 4};
        QCOMPARE(match, (TextExpansionMatch{value, ExpansionDelimiterKind::Space, 4}));
        QVERIFY(!(match == TextExpansionMatch{value, ExpansionDelimiterKind::TriggerKey, 4}));
    }
};

QTEST_GUILESS_MAIN(TestTextExpansion)
#include "TestTextExpansion.moc"
