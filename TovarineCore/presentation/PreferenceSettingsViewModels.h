/*
 * Gives settings views values to read, setters to call and a signal to follow for each group of
 * preferences. A setter returns nothing: success shows as the changed value, failure as the
 * inherited message. Text expansion also offers a handler for code that must react to saved
 * changes.
 */
#pragma once

#include "model/AppearanceMode.h"
#include "model/ClipListPresentationPreferences.h"
#include "model/TextExpansionPreferences.h"
#include "presentation/PreferenceSettingsViewModelBase.h"

#include <functional>

// The appearance, list and text-expansion settings: each shows its preference as
// loaded once from its store and saves every change as the whole value, showing
// the new value only once it is saved. Main thread only; nothing throws.
namespace tovarine {

// Declared only, which is enough for reference members; the full types are needed where the stores
// are called.
class AppearancePreferenceStoring;
class ClipListPresentationPreferenceStoring;
class TextExpansionPreferenceStoring;

class AppearanceSettingsViewModel final : public PreferenceSettingsViewModelBase {
    Q_OBJECT

public:
    explicit AppearanceSettingsViewModel(AppearancePreferenceStoring& preferenceStore, QObject* parent = nullptr);

    AppearanceMode mode() const { return m_mode; }
    // Worked out from m_mode at each call, so it has no signal of its own: read it again on
    // modeChanged. The qualified name is needed because this method hides the free function of the
    // same name.
    AppearanceApplicationIntent applicationIntent() const { return tovarine::applicationIntent(m_mode); }

    void select(AppearanceMode mode);

Q_SIGNALS:
    void modeChanged();

private:
    // Held by reference and used at every change, so the store must outlive the model.
    AppearancePreferenceStoring& m_preferenceStore;
    AppearanceMode m_mode;
};

class ClipListPresentationViewModel final : public PreferenceSettingsViewModelBase {
    Q_OBJECT

public:
    explicit ClipListPresentationViewModel(ClipListPresentationPreferenceStoring& preferenceStore,
                                           QObject* parent = nullptr);

    const ClipListPresentationPreferences& preferences() const { return m_preferences; }

    void selectDensity(ClipListDensity density);
    void setSourceAppVisible(bool visible);
    void setContentTypeVisible(bool visible);
    void setPreviewLineVisible(bool visible);
    void setTimeVisible(bool visible);

Q_SIGNALS:
    // One signal covers every field, so a listener has to read preferences() again to learn what
    // differs.
    void preferencesChanged();

private:
    // `edit` receives a copy of the shown preferences and should alter only the fields it means to
    // change, since the whole copy is saved.
    void change(const std::function<void(ClipListPresentationPreferences&)>& edit);

    ClipListPresentationPreferenceStoring& m_preferenceStore;
    ClipListPresentationPreferences m_preferences;
};

// The properties share one NOTIFY signal, so a change to any field makes bindings to all of them
// read again.
class TextExpansionSettingsViewModel final : public PreferenceSettingsViewModelBase {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY preferencesChanged)
    Q_PROPERTY(bool isTriggerKeyEnabled READ isTriggerKeyEnabled WRITE setTriggerKeyEnabled NOTIFY preferencesChanged)
    Q_PROPERTY(bool isSpaceDelimiterEnabled READ isSpaceDelimiterEnabled WRITE setSpaceDelimiterEnabled NOTIFY
                   preferencesChanged)

public:
    explicit TextExpansionSettingsViewModel(TextExpansionPreferenceStoring& preferenceStore, QObject* parent = nullptr);

    const TextExpansionPreferences& preferences() const { return m_preferences; }
    /// Runs on the main thread after every saved change, once the new value shows.
    void setOnPreferencesChanged(std::function<void()> handler) { m_onPreferencesChanged = std::move(handler); }

    bool isEnabled() const { return m_preferences.isEnabled; }
    void setEnabled(bool enabled);
    ExpansionTriggerPlacement triggerPlacement() const { return m_preferences.triggerPlacement; }
    // The placement is not a property, but it belongs to the same struct, so preferencesChanged
    // announces it too.
    void setTriggerPlacement(ExpansionTriggerPlacement placement);
    bool isTriggerKeyEnabled() const { return m_preferences.isTriggerKeyEnabled; }
    void setTriggerKeyEnabled(bool enabled);
    bool isSpaceDelimiterEnabled() const { return m_preferences.isSpaceDelimiterEnabled; }
    void setSpaceDelimiterEnabled(bool enabled);
    /// The stored trigger key as it is.
    QString triggerKeyDisplay() const { return m_preferences.triggerKey; }

Q_SIGNALS:
    void preferencesChanged();

private:
    // After a successful save the order is preferencesChanged, if the value differs, then the
    // cleared message, then the handler. After a failed one only the message is set.
    void change(const std::function<void(TextExpansionPreferences&)>& edit);

    TextExpansionPreferenceStoring& m_preferenceStore;
    TextExpansionPreferences m_preferences;
    // Holds one handler: setting another replaces it, and an empty one switches the call off.
    std::function<void()> m_onPreferencesChanged;
};

} // namespace tovarine
