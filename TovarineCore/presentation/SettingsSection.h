#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tovarine {

/// The sections of the settings window in sidebar order. `Feedback` is never
/// selected: choosing it opens the feedback e-mail.
enum class SettingsSection {
    General,
    KeyboardShortcut,
    TextExpansion,
    Permissions,
    AppExclusions,
    Storage,
    BackupRecovery,
    About,
    Feedback,
};

enum class SettingsSectionDirection { Previous, Next, None };

/// The case name, "general" to "feedback".
QString rawValue(SettingsSection section);
/// Exact and case-sensitive: "General" is no raw value.
std::optional<SettingsSection> settingsSectionFromRawValue(QStringView text);
/// Every section in sidebar order.
const QList<SettingsSection>& allSettingsSections();
/// The sidebar text.
QString title(SettingsSection section);
/// The name of the section's symbol image.
QString systemImage(SettingsSection section);
/// One step from `current` (none counts as General), clamped at both ends of
/// the sidebar, never wrapped; `None` stays.
SettingsSection adjacentSection(std::optional<SettingsSection> current, SettingsSectionDirection direction);

} // namespace tovarine
