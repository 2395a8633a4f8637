/*
 * Carries each settings change from a setter to the store and then to the view. The list and
 * text-expansion setters pass a small edit to their change(), which applies it to a copy and hands
 * saving and publishing to saveThenPublish(). Appearance holds a single value and skips the copy.
 */
#include "presentation/PreferenceSettingsViewModels.h"

#include "presentation/Published.h"
#include "services/PreferenceStores.h"

namespace tovarine {

AppearanceSettingsViewModel::AppearanceSettingsViewModel(AppearancePreferenceStoring& preferenceStore, QObject* parent)
    : PreferenceSettingsViewModelBase(parent)
    , m_preferenceStore(preferenceStore)
    , m_mode(preferenceStore.loadAppearanceMode())
{
}

// Choosing the mode already shown still writes it to the store; only modeChanged is left out,
// because publish() compares first.
void AppearanceSettingsViewModel::select(AppearanceMode mode)
{
    saveThenPublish([&] { m_preferenceStore.saveAppearanceMode(mode); },
                    [&] { publish(this, m_mode, mode, &AppearanceSettingsViewModel::modeChanged); });
}

// Loaded only here. As each change writes the whole struct, a value that something else stored
// meanwhile would be overwritten by the next change.
ClipListPresentationViewModel::ClipListPresentationViewModel(ClipListPresentationPreferenceStoring& preferenceStore,
                                                             QObject* parent)
    : PreferenceSettingsViewModelBase(parent)
    , m_preferenceStore(preferenceStore)
    , m_preferences(preferenceStore.loadClipListPresentationPreferences())
{
}

void ClipListPresentationViewModel::change(const std::function<void(ClipListPresentationPreferences&)>& edit)
{
    // Edited as a copy, so a failed save leaves m_preferences as it was and there is nothing to
    // roll back.
    ClipListPresentationPreferences copy = m_preferences;
    edit(copy);
    saveThenPublish([&] { m_preferenceStore.saveClipListPresentationPreferences(copy); },
                    [&] { publish(this, m_preferences, copy, &ClipListPresentationViewModel::preferencesChanged); });
}

void ClipListPresentationViewModel::selectDensity(ClipListDensity density)
{
    change([&](ClipListPresentationPreferences& copy) { copy.density = density; });
}

// Touches one flag of the nested visibility struct; the density and the other flags are saved with
// the values now shown.
void ClipListPresentationViewModel::setSourceAppVisible(bool visible)
{
    change([&](ClipListPresentationPreferences& copy) { copy.metadataVisibility.showsSourceApp = visible; });
}

void ClipListPresentationViewModel::setContentTypeVisible(bool visible)
{
    change([&](ClipListPresentationPreferences& copy) { copy.metadataVisibility.showsContentType = visible; });
}

void ClipListPresentationViewModel::setPreviewLineVisible(bool visible)
{
    change([&](ClipListPresentationPreferences& copy) { copy.metadataVisibility.showsPreviewLine = visible; });
}

void ClipListPresentationViewModel::setTimeVisible(bool visible)
{
    change([&](ClipListPresentationPreferences& copy) { copy.metadataVisibility.showsTime = visible; });
}

TextExpansionSettingsViewModel::TextExpansionSettingsViewModel(TextExpansionPreferenceStoring& preferenceStore,
                                                               QObject* parent)
    : PreferenceSettingsViewModelBase(parent)
    , m_preferenceStore(preferenceStore)
    , m_preferences(preferenceStore.loadTextExpansionPreferences())
{
}

void TextExpansionSettingsViewModel::change(const std::function<void(TextExpansionPreferences&)>& edit)
{
    TextExpansionPreferences copy = m_preferences;
    edit(copy);
    const bool saved = saveThenPublish(
        [&] { m_preferenceStore.saveTextExpansionPreferences(copy); },
        [&] { publish(this, m_preferences, copy, &TextExpansionSettingsViewModel::preferencesChanged); });
    // The handler is optional, and calling an empty std::function throws, hence the second test.
    // It runs after a save of equal values too, when preferencesChanged is not emitted.
    if (saved && m_onPreferencesChanged)
        m_onPreferencesChanged();
}

void TextExpansionSettingsViewModel::setEnabled(bool enabled)
{
    change([&](TextExpansionPreferences& copy) { copy.isEnabled = enabled; });
}

void TextExpansionSettingsViewModel::setTriggerPlacement(ExpansionTriggerPlacement placement)
{
    change([&](TextExpansionPreferences& copy) { copy.triggerPlacement = placement; });
}

// Changes the flag alone: the trigger key stays in the copy, so switching off and on again keeps
// the same key.
void TextExpansionSettingsViewModel::setTriggerKeyEnabled(bool enabled)
{
    change([&](TextExpansionPreferences& copy) { copy.isTriggerKeyEnabled = enabled; });
}

void TextExpansionSettingsViewModel::setSpaceDelimiterEnabled(bool enabled)
{
    change([&](TextExpansionPreferences& copy) { copy.isSpaceDelimiterEnabled = enabled; });
}

} // namespace tovarine
