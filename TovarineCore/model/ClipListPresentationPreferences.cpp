/*
 * Stores the clip list's density and row-detail flags as JSON and restores them. Writing puts out
 * every member, while reading repairs each one separately, so a damaged density doesn't cost the
 * user the visibility flags. The preferences reader delegates to the density and visibility
 * readers and checks types first, so that only a top-level value that isn't an object makes it
 * throw.
 */
#include "model/ClipListPresentationPreferences.h"

#include "foundation/JsonCoding.h"
#include "foundation/RawValue.h"

namespace tovarine {

namespace {

const RawValueEntry<ClipListDensity> kDensities[] = {{ClipListDensity::Comfortable, "comfortable"},
                                                     {ClipListDensity::Compact, "compact"},
                                                     {ClipListDensity::Condensed, "condensed"}};
// Borrows the raw-value table type so that rawValueIn can look up titles too. These words are for
// display and are never parsed back.
const RawValueEntry<ClipListDensity> kDensityTitles[] = {{ClipListDensity::Comfortable, "Comfortable"},
                                                         {ClipListDensity::Compact, "Compact"},
                                                         {ClipListDensity::Condensed, "Condensed"}};

// Only a literal false hides a detail. A missing key, 0 or the string "false" isn't a Boolean and
// reads as true, matching the member defaults.
bool flagOrShown(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isBool() ? value.toBool() : true;
}

} // namespace

QString rawValue(ClipListDensity density)
{
    return rawValueIn(kDensities, density);
}

std::optional<ClipListDensity> clipListDensityFromRawValue(QStringView text)
{
    return fromRawValueIn(kDensities, text);
}

const QList<ClipListDensity>& allClipListDensities()
{
    static const QList<ClipListDensity> cases = casesIn(kDensities);
    return cases;
}

QString title(ClipListDensity density)
{
    return rawValueIn(kDensityTitles, density);
}

ClipListDensity recoveredClipListDensity(const std::optional<QString>& text)
{
    if (!text)
        return ClipListDensity::Comfortable;
    return clipListDensityFromRawValue(*text).value_or(ClipListDensity::Comfortable);
}

ClipListDensity clipListDensityFromJson(const QJsonValue& value, const QString& key)
{
    // QJsonObject::value returns undefined for a missing key. An explicit JSON null is not
    // undefined, so it passes on and reads as Comfortable.
    if (value.isUndefined())
        throw json::DecodingError(json::DecodingError::Reason::KeyNotFound, key);
    // "compact" gives Compact, while a number such as 2 becomes no text at all and so Comfortable.
    return recoveredClipListDensity(value.isString() ? std::optional<QString>(value.toString()) : std::nullopt);
}

QJsonObject ClipListMetadataVisibility::toJson() const
{
    return QJsonObject{{QStringLiteral("showsSourceApp"), showsSourceApp},
                       {QStringLiteral("showsContentType"), showsContentType},
                       {QStringLiteral("showsPreviewLine"), showsPreviewLine},
                       {QStringLiteral("showsTime"), showsTime}};
}

ClipListMetadataVisibility ClipListMetadataVisibility::fromJson(const QJsonValue& value, const QString& key)
{
    const QJsonObject object = json::decodeObject(value, key);
    // The values fill the struct by position. All four are bool, so a swapped pair would compile
    // and silently exchange two flags; keep the declaration order.
    return {flagOrShown(object, QStringLiteral("showsSourceApp")),
            flagOrShown(object, QStringLiteral("showsContentType")),
            flagOrShown(object, QStringLiteral("showsPreviewLine")), flagOrShown(object, QStringLiteral("showsTime"))};
}

QJsonObject ClipListPresentationPreferences::toJson() const
{
    return QJsonObject{{QStringLiteral("density"), rawValue(density)},
                       {QStringLiteral("metadataVisibility"), metadataVisibility.toJson()}};
}

ClipListPresentationPreferences ClipListPresentationPreferences::fromJson(const QJsonValue& value, const QString& key)
{
    const QJsonObject object = json::decodeObject(value, key);
    const QJsonValue density = object.value(QStringLiteral("density"));
    const QJsonValue visibility = object.value(QStringLiteral("metadataVisibility"));
    // A missing density must not throw here, so this calls recoveredClipListDensity rather than
    // clipListDensityFromJson. The isObject test likewise keeps the nested reader from throwing:
    // density "compact" with a metadataVisibility of 5 gives Compact with everything shown.
    return {recoveredClipListDensity(density.isString() ? std::optional<QString>(density.toString()) : std::nullopt),
            visibility.isObject() ? ClipListMetadataVisibility::fromJson(visibility)
                                  : ClipListMetadataVisibility::defaults()};
}

} // namespace tovarine
