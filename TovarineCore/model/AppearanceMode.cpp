#include "model/AppearanceMode.h"

#include "model/EnumTexts.h"
#include "model/JsonCoding.h"

#include <array>

namespace tovarine {

namespace {

constexpr std::array<QStringView, 3> kRaw{u"light", u"system", u"dark"};
constexpr std::array<QStringView, 3> kTitles{u"Light", u"System", u"Dark"};

} // namespace

QString rawValue(AppearanceMode mode) { return enumtexts::text(kRaw, mode); }

std::optional<AppearanceMode> appearanceModeFromRawValue(QStringView text)
{
    return enumtexts::find<AppearanceMode>(kRaw, text);
}

const QList<AppearanceMode>& allAppearanceModes()
{
    static const QList<AppearanceMode> cases = enumtexts::allCases<AppearanceMode, 3>();
    return cases;
}

QString title(AppearanceMode mode) { return enumtexts::text(kTitles, mode); }

AppearanceApplicationIntent applicationIntent(AppearanceMode mode)
{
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
    return recoveredAppearanceMode(value.isString() ? std::optional<QString>(value.toString()) : std::nullopt);
}

} // namespace tovarine
