/*
 * Maps the appearance modes to stored texts, titles and the way they are applied, and reads them
 * back leniently. Stored text goes through one recovery function that falls back to the system
 * mode, so a damaged setting does not block reading.
 */
#include "model/AppearanceMode.h"

#include "foundation/JsonCoding.h"
#include "foundation/RawValue.h"

namespace tovarine {

namespace {

// The order here is also the order in which the modes are listed.
const RawValueEntry<AppearanceMode> kModes[] = {
    {AppearanceMode::Light, "light"}, {AppearanceMode::System, "system"}, {AppearanceMode::Dark, "dark"}};
const RawValueEntry<AppearanceMode> kTitles[] = {
    {AppearanceMode::Light, "Light"}, {AppearanceMode::System, "System"}, {AppearanceMode::Dark, "Dark"}};

} // namespace

QString rawValue(AppearanceMode mode)
{
    return rawValueIn(kModes, mode);
}

std::optional<AppearanceMode> appearanceModeFromRawValue(QStringView text)
{
    return fromRawValueIn(kModes, text);
}

const QList<AppearanceMode>& allAppearanceModes()
{
    // Built once on first use, so the returned reference stays valid for later callers.
    static const QList<AppearanceMode> cases = casesIn(kModes);
    return cases;
}

QString title(AppearanceMode mode)
{
    return rawValueIn(kTitles, mode);
}

AppearanceApplicationIntent applicationIntent(AppearanceMode mode)
{
    // There is no default, so compilers can warn when a new mode is not handled.
    switch (mode) {
    case AppearanceMode::Light:
        return AppearanceApplicationIntent::ForceLight;
    case AppearanceMode::Dark:
        return AppearanceApplicationIntent::ForceDark;
    case AppearanceMode::System:
        break;
    }
    return AppearanceApplicationIntent::FollowSystem;
}

AppearanceMode recoveredAppearanceMode(const std::optional<QString>& text)
{
    if (!text)
        return AppearanceMode::System;
    return appearanceModeFromRawValue(*text).value_or(AppearanceMode::System);
}

AppearanceMode appearanceModeFromJson(const QJsonValue& value, const QString& key)
{
    if (value.isUndefined())
        throw json::DecodingError(json::DecodingError::Reason::KeyNotFound, key);
    // A number or a null is present but holds no text, so it reads as System. "dark" gives Dark,
    // while "Dark" matches no raw value and gives System.
    return recoveredAppearanceMode(value.isString() ? std::optional<QString>(value.toString()) : std::nullopt);
}

} // namespace tovarine
