#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tovarine {

/// Where the trigger key is typed relative to the shortcut.
enum class ExpansionTriggerPlacement { Prefix, Suffix };

QString rawValue(ExpansionTriggerPlacement placement);
std::optional<ExpansionTriggerPlacement> expansionTriggerPlacementFromRawValue(QStringView text);
/// Both placements in picker order.
const QList<ExpansionTriggerPlacement>& allExpansionTriggerPlacements();
/// "Before shortcut", "After shortcut".
QString displayName(ExpansionTriggerPlacement placement);

/// What ended a typed shortcut.
enum class ExpansionDelimiterKind { TriggerKey, Space };

QString rawValue(ExpansionDelimiterKind kind);
std::optional<ExpansionDelimiterKind> expansionDelimiterKindFromRawValue(QStringView text);

/// The user's text-expansion settings.
struct TextExpansionPreferences {
    /// One grave accent.
    static QString defaultTriggerKey() { return QStringLiteral("`"); }
    /// Expansion off, prefix placement, the grave accent, trigger key on, space off.
    static const TextExpansionPreferences& defaults();

    /// Keeps only the first character of `triggerKey` (a whole grapheme, never
    /// trimmed); an empty key becomes defaultTriggerKey().
    TextExpansionPreferences(bool isEnabled, ExpansionTriggerPlacement triggerPlacement, const QString& triggerKey,
                             bool isTriggerKeyEnabled, bool isSpaceDelimiterEnabled);

    bool isEnabled;
    ExpansionTriggerPlacement triggerPlacement;
    QString triggerKey;
    bool isTriggerKeyEnabled;
    bool isSpaceDelimiterEnabled;

    /// The trigger key when its switch is on, then space when its switch is on.
    QList<ExpansionDelimiterKind> enabledDelimiters() const;

    QJsonObject toJson() const;
    /// Strict: every member is required and typed; the trigger key is kept as
    /// stored (only the constructor shortens it). Throws json::DecodingError.
    static TextExpansionPreferences fromJson(const QJsonValue& value, const QString& key = {});

    friend bool operator==(const TextExpansionPreferences&, const TextExpansionPreferences&) = default;
};

} // namespace tovarine
