/*
 * Holds the text-expansion settings, their defaults and their JSON form. The two enumerations are
 * stored as text through lookup tables. Settings built through the constructor get a trigger key
 * of one character, while settings read from JSON pass through the same constructor and then have
 * the stored key put back unchanged, so the two routes can give different trigger keys.
 */
#include "model/TextExpansionPreferences.h"

#include "foundation/JsonCoding.h"
#include "foundation/RawValue.h"
#include "model/TextRules.h"

namespace tovarine {

namespace {

const RawValueEntry<ExpansionTriggerPlacement> kPlacements[] = {
    {ExpansionTriggerPlacement::Prefix, "prefix"},
    {ExpansionTriggerPlacement::Suffix, "suffix"},
};

const RawValueEntry<ExpansionDelimiterKind> kDelimiters[] = {
    {ExpansionDelimiterKind::TriggerKey, "triggerKey"},
    {ExpansionDelimiterKind::Space, "space"},
};

// Writing and reading share these member names, so the two directions can't drift apart. Changing
// one makes settings saved under the old name fail to read.
const QString kIsEnabled = QStringLiteral("isEnabled");
const QString kTriggerPlacement = QStringLiteral("triggerPlacement");
const QString kTriggerKey = QStringLiteral("triggerKey");
const QString kIsTriggerKeyEnabled = QStringLiteral("isTriggerKeyEnabled");
const QString kIsSpaceDelimiterEnabled = QStringLiteral("isSpaceDelimiterEnabled");

} // namespace

QString rawValue(ExpansionTriggerPlacement placement)
{
    return rawValueIn(kPlacements, placement);
}

std::optional<ExpansionTriggerPlacement> expansionTriggerPlacementFromRawValue(QStringView text)
{
    return fromRawValueIn(kPlacements, text);
}

const QList<ExpansionTriggerPlacement>& allExpansionTriggerPlacements()
{
    static const QList<ExpansionTriggerPlacement> cases = casesIn(kPlacements);
    return cases;
}

QString displayName(ExpansionTriggerPlacement placement)
{
    // Anything other than Prefix gets the second label, so a new placement would need its own
    // branch here.
    return placement == ExpansionTriggerPlacement::Prefix ? QStringLiteral("Before shortcut")
                                                          : QStringLiteral("After shortcut");
}

QString rawValue(ExpansionDelimiterKind kind)
{
    return rawValueIn(kDelimiters, kind);
}

std::optional<ExpansionDelimiterKind> expansionDelimiterKindFromRawValue(QStringView text)
{
    return fromRawValueIn(kDelimiters, text);
}

const TextExpansionPreferences& TextExpansionPreferences::defaults()
{
    static const TextExpansionPreferences value(false, ExpansionTriggerPlacement::Prefix, defaultTriggerKey(), true,
                                                false);
    return value;
}

// The parameters have the same names as the members; inside the parentheses the parameter is
// meant. A trigger key of "ab" becomes "a", an empty one becomes the grave accent, and a single
// space stays a space.
TextExpansionPreferences::TextExpansionPreferences(bool isEnabled, ExpansionTriggerPlacement triggerPlacement,
                                                   const QString& triggerKey, bool isTriggerKeyEnabled,
                                                   bool isSpaceDelimiterEnabled)
    : isEnabled(isEnabled)
    , triggerPlacement(triggerPlacement)
    , triggerKey(triggerKey.isEmpty() ? defaultTriggerKey() : text::graphemePrefix(triggerKey, 1))
    , isTriggerKeyEnabled(isTriggerKeyEnabled)
    , isSpaceDelimiterEnabled(isSpaceDelimiterEnabled)
{
}

QList<ExpansionDelimiterKind> TextExpansionPreferences::enabledDelimiters() const
{
    // The main isEnabled switch plays no part here: the list can hold delimiters while expansion
    // is off, and callers must check that switch themselves. With both delimiter switches off the
    // list is empty.
    QList<ExpansionDelimiterKind> delimiters;
    if (isTriggerKeyEnabled)
        delimiters.append(ExpansionDelimiterKind::TriggerKey);
    if (isSpaceDelimiterEnabled)
        delimiters.append(ExpansionDelimiterKind::Space);
    return delimiters;
}

QJsonObject TextExpansionPreferences::toJson() const
{
    return {
        {kIsEnabled, isEnabled},
        {kTriggerPlacement, rawValue(triggerPlacement)},
        {kTriggerKey, triggerKey},
        {kIsTriggerKeyEnabled, isTriggerKeyEnabled},
        {kIsSpaceDelimiterEnabled, isSpaceDelimiterEnabled},
    };
}

TextExpansionPreferences TextExpansionPreferences::fromJson(const QJsonValue& value, const QString& key)
{
    const QJsonObject o = json::decodeObject(value, key);
    // The empty trigger key is a placeholder that the constructor replaces with the default until
    // the stored one is assigned below.
    TextExpansionPreferences result(json::requireBool(o, kIsEnabled),
                                    json::requireEnum(o, kTriggerPlacement, expansionTriggerPlacementFromRawValue),
                                    QString(), json::requireBool(o, kIsTriggerKeyEnabled),
                                    json::requireBool(o, kIsSpaceDelimiterEnabled));
    // Assigned after construction to get past the shortening: a stored "ab" stays "ab", so writing
    // the settings out again gives the same text.
    result.triggerKey = json::requireString(o, kTriggerKey);
    return result;
}

} // namespace tovarine
