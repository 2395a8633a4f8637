/*
 * Turns typed text into a checked shortcut with a folded lookup form, holds both in an assignment,
 * and converts that assignment to and from JSON. The public constructor sends its input through
 * the validator, where the first broken rule throws and no object comes into being. Decoding goes
 * through a private constructor that takes both stored forms as they are. The badge text is worked
 * out on demand from the display form and the preferences passed in, so it is not part of the
 * JSON.
 */
#include "model/ExpansionShortcut.h"

#include "foundation/PrivacySafeError.h"
#include "foundation/JsonCoding.h"
#include "foundation/RawValue.h"
#include "model/TextRules.h"

namespace tovarine {

namespace {

// Read in both directions, case to text and text to case. The text is also what fail() puts into
// the thrown error, so changing an entry changes the code that callers receive.
const RawValueEntry<ExpansionShortcutValidationError> kErrors[] = {
    {ExpansionShortcutValidationError::Empty, "empty"},
    {ExpansionShortcutValidationError::ContainsWhitespace, "containsWhitespace"},
    {ExpansionShortcutValidationError::ContainsControlCharacter, "containsControlCharacter"},
    {ExpansionShortcutValidationError::TooLong, "tooLong"},
    {ExpansionShortcutValidationError::Invalid, "invalid"},
};

// Shared by toJson() and fromJson(); renaming a key makes objects written under the old name fail
// to decode, or for lastExpandedAt lose their date.
const QString kId = QStringLiteral("id");
const QString kClipID = QStringLiteral("clipID");
const QString kShortcut = QStringLiteral("shortcut");
const QString kNormalizedShortcut = QStringLiteral("normalizedShortcut");
const QString kIsEnabled = QStringLiteral("isEnabled");
const QString kCreatedAt = QStringLiteral("createdAt");
const QString kUpdatedAt = QStringLiteral("updatedAt");
const QString kLastExpandedAt = QStringLiteral("lastExpandedAt");

// Because this never returns, displayShortcut() can end its mark cases with a call to it and needs
// no return value there.
[[noreturn]] void fail(ExpansionShortcutValidationError error)
{
    throw PrivacySafeError::invalidState(rawValue(error));
}

} // namespace

QString rawValue(ExpansionShortcutValidationError error)
{
    return rawValueIn(kErrors, error);
}

std::optional<ExpansionShortcutValidationError> expansionShortcutValidationErrorFromRawValue(QStringView text)
{
    return fromRawValueIn(kErrors, text);
}

QString ExpansionShortcutValidator::displayShortcut(const QString& text) const
{
    const QString shortcut = text::trimmed(text);
    if (shortcut.isEmpty())
        fail(ExpansionShortcutValidationError::Empty);
    // The limit counts graphemes, so a letter with its combining accent uses one of the 32 places,
    // not two.
    const QStringList characters = text::graphemes(shortcut);
    if (characters.size() > maximumShortcutLength)
        fail(ExpansionShortcutValidationError::TooLong);
    // Whole code points are tested, since a character outside the basic plane would otherwise be
    // seen as two surrogate halves. This runs before the white space test, so a tab inside "a\tb"
    // is reported as a control character.
    for (char32_t scalar : shortcut.toUcs4()) {
        if (text::isControlOrFormat(scalar))
            fail(ExpansionShortcutValidationError::ContainsControlCharacter);
    }
    // Line breaks are white space too, so one test of each character's first scalar covers both.
    for (const QString& character : characters) {
        if (text::isWhiteSpace(QStringView(character).toUcs4().constFirst()))
            fail(ExpansionShortcutValidationError::ContainsWhitespace);
    }
    // Folding drops every combining mark: a shortcut of marks alone would have no lookup form.
    if (text::foldForComparison(shortcut).isEmpty())
        fail(ExpansionShortcutValidationError::Empty);
    // A leading mark would join the character typed before the code, so deleting the
    // typed code would take that character too.
    switch (QChar::category(shortcut.toUcs4().constFirst())) {
    // A first scalar is certain to exist here, because the empty text was refused at the top.
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        fail(ExpansionShortcutValidationError::Invalid);
    default:
        return shortcut;
    }
}

QString ExpansionShortcutValidator::normalizedShortcut(const QString& text) const
{
    // Validation comes first, so the folded result is never empty: displayShortcut() has already
    // refused text that folds to nothing.
    return text::foldForComparison(displayShortcut(text));
}

// The lookup form reads this->shortcut, the validated member, not the parameter of the same name.
// That relies on shortcut being declared before normalizedShortcut in the class, as members are
// initialized in declaration order. With " Sig " and no lookup form given, the members become
// "Sig" and "sig".
ExpansionShortcutAssignment::ExpansionShortcutAssignment(ExpansionShortcutAssignmentID id, ClipID clipID,
                                                         const QString& shortcut,
                                                         const std::optional<QString>& normalizedShortcut,
                                                         bool isEnabled, Date createdAt, Date updatedAt,
                                                         std::optional<Date> lastExpandedAt,
                                                         const ExpansionShortcutValidator& validator)
    : id(id)
    , clipID(clipID)
    , shortcut(validator.displayShortcut(shortcut))
    , normalizedShortcut(validator.normalizedShortcut(normalizedShortcut.value_or(this->shortcut)))
    , isEnabled(isEnabled)
    , createdAt(createdAt)
    , updatedAt(updatedAt)
    , lastExpandedAt(lastExpandedAt)
{
}

ExpansionShortcutAssignment::ExpansionShortcutAssignment(Unchecked, ExpansionShortcutAssignmentID id, ClipID clipID,
                                                         QString shortcut, QString normalizedShortcut, bool isEnabled,
                                                         Date createdAt, Date updatedAt,
                                                         std::optional<Date> lastExpandedAt)
    : id(id)
    , clipID(clipID)
    , shortcut(std::move(shortcut))
    , normalizedShortcut(std::move(normalizedShortcut))
    , isEnabled(isEnabled)
    , createdAt(createdAt)
    , updatedAt(updatedAt)
    , lastExpandedAt(lastExpandedAt)
{
}

// With the key "`", the shortcut "sig" and prefix placement this gives "`sig". In the other
// placement, with both delimiters enabled, it gives "sig` or sig Space".
std::optional<QString> ExpansionShortcutAssignment::safeBadgeDisplay(const TextExpansionPreferences& preferences) const
{
    if (!isEnabled)
        return std::nullopt;
    const QString key =
        preferences.triggerKey.isEmpty() ? TextExpansionPreferences::defaultTriggerKey() : preferences.triggerKey;
    if (preferences.triggerPlacement == ExpansionTriggerPlacement::Prefix) {
        // The space delimiter is not consulted for prefix placement, so a disabled trigger key
        // leaves nothing to show.
        if (!preferences.isTriggerKeyEnabled)
            return std::nullopt;
        return key + shortcut;
    }
    QStringList entries;
    if (preferences.isTriggerKeyEnabled)
        entries.append(shortcut + key);
    if (preferences.isSpaceDelimiterEnabled)
        entries.append(shortcut + QStringLiteral(" Space"));
    if (entries.isEmpty())
        return std::nullopt;
    return entries.join(QStringLiteral(" or "));
}

QJsonObject ExpansionShortcutAssignment::toJson() const
{
    QJsonObject object{
        {kId, id.toJson()},
        {kClipID, clipID.toJson()},
        {kShortcut, shortcut},
        {kNormalizedShortcut, normalizedShortcut},
        {kIsEnabled, isEnabled},
        {kCreatedAt, json::encodeDate(createdAt)},
        {kUpdatedAt, json::encodeDate(updatedAt)},
    };
    json::putOptional(object, kLastExpandedAt, lastExpandedAt);
    return object;
}

ExpansionShortcutAssignment ExpansionShortcutAssignment::fromJson(const QJsonValue& value, const QString& key)
{
    const QJsonObject o = json::decodeObject(value, key);
    const auto id = ExpansionShortcutAssignmentID::fromJson(json::require(o, kId), kId);
    const auto clipID = ClipID::fromJson(json::require(o, kClipID), kClipID);
    QString shortcut = json::requireString(o, kShortcut);
    QString normalized = json::requireString(o, kNormalizedShortcut);
    const bool isEnabled = json::requireBool(o, kIsEnabled);
    const Date createdAt = json::requireDate(o, kCreatedAt);
    const Date updatedAt = json::requireDate(o, kUpdatedAt);
    // Validating here could trim or refold stored texts, or throw a PrivacySafeError where callers
    // expect a DecodingError. Only the last expansion date may be absent; the other fields are
    // required.
    return ExpansionShortcutAssignment(Unchecked{}, id, clipID, std::move(shortcut), std::move(normalized), isEnabled,
                                       createdAt, updatedAt, json::optionalDate(o, kLastExpandedAt));
}

} // namespace tovarine
