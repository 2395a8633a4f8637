/*
 * Keeps the texts of the settings sections in one table and answers every question from it.
 * Lookups by section use the enum value as an index, lookups by text search the rows, and moving
 * to a neighbour is arithmetic on the same positions. The row order therefore has to agree with
 * the enum.
 */
#include "presentation/SettingsSection.h"

#include <algorithm>
#include <array>

namespace tovarine {

namespace {

struct SectionTexts {
    SettingsSection section;
    // The identifier that settingsSectionFromRawValue() turns back into the section, so it must be
    // unique among the rows.
    const char16_t* rawValue;
    const char16_t* title;
    const char16_t* systemImage;
};

// Row order must equal enum order: About stands at index 7, so its enum value must be 7. A new
// section needs its row at the matching place and a larger array size.
constexpr std::array<SectionTexts, 9> kSections{{
    {SettingsSection::General, u"general", u"General", u"gearshape"},
    {SettingsSection::KeyboardShortcut, u"keyboardShortcut", u"Keyboard Shortcut", u"keyboard"},
    {SettingsSection::TextExpansion, u"textExpansion", u"Text Expansion", u"textformat"},
    {SettingsSection::Permissions, u"permissions", u"Permissions", u"hand.raised"},
    {SettingsSection::AppExclusions, u"appExclusions", u"App Exclusions", u"app"},
    {SettingsSection::Storage, u"storage", u"Storage", u"icloud"},
    {SettingsSection::BackupRecovery, u"backupRecovery", u"Backup & Recovery", u"arrow.clockwise.icloud"},
    {SettingsSection::About, u"about", u"About", u"info.circle"},
    {SettingsSection::Feedback, u"feedback", u"Feedback", u"bubble.left.and.bubble.right"},
}};

const SectionTexts& textsOf(SettingsSection section)
{
    // The index is not range-checked, so the value must lie between 0 and 8.
    return kSections[static_cast<std::size_t>(section)];
}

} // namespace

QString rawValue(SettingsSection section)
{
    return QString::fromUtf16(textsOf(section).rawValue);
}

std::optional<SettingsSection> settingsSectionFromRawValue(QStringView text)
{
    // The match is exact, including case: "storage" finds Storage, while "Storage" finds nothing.
    for (const SectionTexts& texts : kSections) {
        if (text == QStringView(texts.rawValue))
            return texts.section;
    }
    return std::nullopt;
}

const QList<SettingsSection>& allSettingsSections()
{
    // Filled on the first call in table order; later calls return the same list.
    static const QList<SettingsSection> sections = [] {
        QList<SettingsSection> list;
        for (const SectionTexts& texts : kSections)
            list.append(texts.section);
        return list;
    }();
    return sections;
}

QString title(SettingsSection section)
{
    return QString::fromUtf16(textsOf(section).title);
}

QString systemImage(SettingsSection section)
{
    return QString::fromUtf16(textsOf(section).systemImage);
}

SettingsSection adjacentSection(std::optional<SettingsSection> current, SettingsSectionDirection direction)
{
    // No current section counts as General, so Next then leads to Keyboard Shortcut.
    const int position = static_cast<int>(current.value_or(SettingsSection::General));
    const int last = static_cast<int>(kSections.size()) - 1;
    switch (direction) {
    case SettingsSectionDirection::Previous:
        // The ends do not wrap: Previous at position 0 gives max(-1, 0) = 0, and Next at 8 gives
        // min(9, 8) = 8.
        return static_cast<SettingsSection>(std::max(position - 1, 0));
    case SettingsSectionDirection::Next:
        return static_cast<SettingsSection>(std::min(position + 1, last));
    case SettingsSectionDirection::None:
        break;
    }
    return static_cast<SettingsSection>(position);
}

} // namespace tovarine
