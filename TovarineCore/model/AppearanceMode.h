#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tovarine {

/// Stored as a bare string under "appearanceMode".
enum class AppearanceMode { Light, System, Dark };

/// How a mode is applied to the windows; never persisted.
enum class AppearanceApplicationIntent { FollowSystem, ForceLight, ForceDark };

QString rawValue(AppearanceMode mode);
std::optional<AppearanceMode> appearanceModeFromRawValue(QStringView text);
/// Light, system, dark.
const QList<AppearanceMode>& allAppearanceModes();
QString title(AppearanceMode mode);
AppearanceApplicationIntent applicationIntent(AppearanceMode mode);

/// The stored mode: an exact raw value, else `System` (also for no text at all).
AppearanceMode recoveredAppearanceMode(const std::optional<QString>& text);

inline QJsonValue toJson(AppearanceMode mode)
{
    return rawValue(mode);
}
/// Lenient: any value that is not one of the raw-value strings reads as `System`;
/// only a missing value (undefined) throws json::DecodingError.
AppearanceMode appearanceModeFromJson(const QJsonValue& value, const QString& key = QString());

} // namespace tovarine
