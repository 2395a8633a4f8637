#pragma once

#include "model/KeyboardShortcut.h"
#include "platform/GlobalShortcutRegistering.h"
#include "presentation/SettingsSection.h"
#include "presentation/ShortcutSettingsService.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tovarine {

class AppExclusionsSettingsViewModel;
class AppearanceSettingsViewModel;
class BackupRecoveryViewModel;
class FeedbackEmailOpening;
class PermissionsSettingsViewModel;
class SoftwareUpdateManaging;
class StartAtLoginSettingsViewModel;
class StorageSettingsViewModel;
class TextExpansionSettingsViewModel;

/// The settings window's model: whether it shows, the selected section, the
/// global shortcut as last applied with its message, and every collaborator the
/// panes need, held, not owned. A change of the update manager's state reaches
/// observers as `softwareUpdateChanged()` on this model's thread, never after
/// the model is gone. Main thread only; nothing throws.
class SettingsViewModel final : public QObject {
    Q_OBJECT

public:
    /// The pane view models, shared with the rest of the application.
    struct Panes {
        StorageSettingsViewModel& storage;
        BackupRecoveryViewModel& backup;
        PermissionsSettingsViewModel& permissions;
        StartAtLoginSettingsViewModel& startAtLogin;
        AppearanceSettingsViewModel& appearance;
        TextExpansionSettingsViewModel& textExpansion;
        AppExclusionsSettingsViewModel& appExclusions;
    };

    /// Reads the service's current shortcut; registers nothing.
    /// `activationAction` is what the global shortcut runs, handed to the service
    /// with every apply and never run here.
    SettingsViewModel(ShortcutSettingsService& service, Panes panes, SoftwareUpdateManaging& softwareUpdateManager,
                      FeedbackEmailOpening& feedbackOpener, GlobalShortcutRegistering::Action activationAction,
                      QObject* parent = nullptr);

    bool isShowingSettings() const { return m_isShowingSettings; }
    /// The shell clears it when the window closes.
    void setShowingSettings(bool showing);
    /// None reads as General everywhere.
    std::optional<SettingsSection> selectedSection() const { return m_selectedSection; }
    /// The sidebar's binding.
    void setSelectedSection(std::optional<SettingsSection> section);
    const KeyboardShortcut& shortcut() const { return m_shortcut; }
    const std::optional<QString>& shortcutMessage() const { return m_shortcutMessage; }
    /// Shows a shortcut applied elsewhere (the onboarding's); the message stays.
    void setShortcut(const KeyboardShortcut& shortcut);
    /// The shortcut pane may write it directly.
    void setShortcutMessage(const std::optional<QString>& message);

    /// Shows the settings window; installed by the shell once launched.
    void setExternalSettingsPresenter(std::function<void()> presenter)
    {
        m_externalSettingsPresenter = std::move(presenter);
    }
    const std::function<void()>& externalSettingsPresenter() const { return m_externalSettingsPresenter; }
    /// Starts a replay of the first-run onboarding.
    void setOnboardingReplayPresenter(std::function<void()> presenter)
    {
        m_onboardingReplayPresenter = std::move(presenter);
    }
    const std::function<void()>& onboardingReplayPresenter() const { return m_onboardingReplayPresenter; }

    StorageSettingsViewModel& storageViewModel() const { return m_panes.storage; }
    BackupRecoveryViewModel& backupViewModel() const { return m_panes.backup; }
    PermissionsSettingsViewModel& permissionsViewModel() const { return m_panes.permissions; }
    StartAtLoginSettingsViewModel& startAtLoginViewModel() const { return m_panes.startAtLogin; }
    AppearanceSettingsViewModel& appearanceViewModel() const { return m_panes.appearance; }
    TextExpansionSettingsViewModel& textExpansionViewModel() const { return m_panes.textExpansion; }
    AppExclusionsSettingsViewModel& appExclusionsViewModel() const { return m_panes.appExclusions; }
    SoftwareUpdateManaging& softwareUpdateManager() const { return m_softwareUpdateManager; }
    FeedbackEmailOpening& feedbackOpener() const { return m_feedbackOpener; }
    ShortcutSettingsService& service() const { return m_service; }
    const GlobalShortcutRegistering::Action& activationAction() const { return m_activationAction; }
    bool didStartShortcutMonitoring() const { return m_didStartShortcutMonitoring; }

    /// Selects the section (Feedback instead opens the mail and keeps the
    /// selection), marks the window showing and calls the presenter when
    /// installed: the window is presented for Feedback too.
    void showSettings(SettingsSection section);
    /// The sidebar and the move command: Feedback opens the mail and changes
    /// nothing; the window's state is never touched.
    void selectSection(SettingsSection section);
    /// Applies and saves the recorded shortcut: "Shortcut saved.", or the
    /// service's refusal with the shortcut still in force.
    void saveShortcut(const KeyboardShortcut& shortcut);
    /// The same with Ctrl+Alt+V: "Default shortcut restored.".
    void restoreDefaultShortcut();
    /// Registers the saved shortcut, once per process; later calls do nothing.
    void startShortcutMonitoring();
    /// `shortcut` first, then `shortcutMessage`: the success message (none
    /// clears it) or the refusal.
    void applyShortcutResult(const ShortcutSettingsService::Result& result,
                             const std::optional<QString>& successMessage);

    /// The recorder took focus: nothing is registered until the end, so the
    /// shortcut in force cannot be pressed while the user types a new one.
    void beginShortcutRecording();
    /// The recorder let go: the saved shortcut is registered again unless one was
    /// saved meanwhile. A failed registration shows the service's refusal.
    void endShortcutRecording();

Q_SIGNALS:
    void isShowingSettingsChanged();
    void selectedSectionChanged();
    void shortcutChanged();
    void shortcutMessageChanged();
    /// The update manager's status or last check date changed.
    void softwareUpdateChanged();

private:
    bool m_isShowingSettings = false;
    std::optional<SettingsSection> m_selectedSection = SettingsSection::General;
    KeyboardShortcut m_shortcut;
    std::optional<QString> m_shortcutMessage;
    std::function<void()> m_externalSettingsPresenter;
    std::function<void()> m_onboardingReplayPresenter;
    ShortcutSettingsService& m_service;
    const Panes m_panes;
    SoftwareUpdateManaging& m_softwareUpdateManager;
    FeedbackEmailOpening& m_feedbackOpener;
    const GlobalShortcutRegistering::Action m_activationAction;
    bool m_didStartShortcutMonitoring = false;
};

} // namespace tovarine
