#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tovarine {

/// How tightly the list's rows are laid out.
enum class ClipListDensity { Comfortable, Compact, Condensed };

/// "comfortable", "compact", "condensed"; also the density's identifier.
QString rawValue(ClipListDensity density);
std::optional<ClipListDensity> clipListDensityFromRawValue(QStringView text);
const QList<ClipListDensity>& allClipListDensities();
QString title(ClipListDensity density);
/// An exact raw value, else `Comfortable` (also for no text at all).
ClipListDensity recoveredClipListDensity(const std::optional<QString>& text);

/// A bare string.
inline QJsonValue toJson(ClipListDensity density)
{
    return rawValue(density);
}
/// Lenient: any value that is not a known raw-value string reads as `Comfortable`;
/// only a missing value (undefined) throws json::DecodingError.
ClipListDensity clipListDensityFromJson(const QJsonValue& value, const QString& key = QString());

/// Which details a list row shows.
struct ClipListMetadataVisibility final {
    bool showsSourceApp = true;
    bool showsContentType = true;
    bool showsPreviewLine = true;
    bool showsTime = true;

    /// Everything shown.
    static ClipListMetadataVisibility defaults() { return {}; }

    QJsonObject toJson() const;
    /// Throws json::DecodingError only when `value` is not an object; each flag
    /// that is missing or not a Boolean reads as true.
    static ClipListMetadataVisibility fromJson(const QJsonValue& value, const QString& key = QString());

    friend bool operator==(const ClipListMetadataVisibility&, const ClipListMetadataVisibility&) = default;
};

/// Stored as JSON under "clipListPresentationPreferences".
struct ClipListPresentationPreferences final {
    ClipListDensity density = ClipListDensity::Comfortable;
    ClipListMetadataVisibility metadataVisibility;

    /// Comfortable, everything shown.
    static ClipListPresentationPreferences defaults() { return {}; }

    /// Always writes both members and all four flags.
    QJsonObject toJson() const;
    /// Throws json::DecodingError only when `value` is not an object; a density
    /// that is missing or unreadable reads as comfortable, a visibility that is
    /// missing or not an object as everything shown.
    static ClipListPresentationPreferences fromJson(const QJsonValue& value, const QString& key = QString());

    friend bool operator==(const ClipListPresentationPreferences&, const ClipListPresentationPreferences&) = default;
};

} // namespace tovarine
