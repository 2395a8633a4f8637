# The settings window, its panes and the onboarding window.
target_sources(TovarineUI PRIVATE
    settings/FeedbackEmailAlert.cpp
    settings/GeneralSettingsPane.cpp
    settings/KeyboardShortcutSettingsPane.cpp
    settings/PermissionStatusRow.cpp
    settings/PermissionsSettingsPane.cpp
    settings/SettingsPaneStyle.cpp
    settings/ShortcutRecorderControl.cpp
    settings/TextExpansionSettingsPane.cpp
    settings/SettingsPaneActions.cpp
    settings/AppExclusionRow.cpp
    settings/AppExclusionsSettingsPane.cpp
    settings/StorageSettingsPane.cpp
    settings/BackupRecoverySettingsPane.cpp
    settings/AboutInfoSection.cpp
    settings/AdaptiveGridLayout.cpp
    settings/AboutSettingsPane.cpp
    settings/SettingsSidebar.cpp
    settings/TovarineSettingsView.cpp
    settings/OnboardingHighlightView.cpp
    settings/OnboardingHighlightGrid.cpp
    settings/FirstRunOnboardingView.cpp
)
