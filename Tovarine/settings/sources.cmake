# The settings window, its panes and the onboarding window.
target_sources(TovarineUI PRIVATE
    settings/FeedbackEmailAlert.cpp
    settings/PermissionStatusRow.cpp
    settings/SettingsPaneStyle.cpp
    settings/ShortcutRecorderControl.cpp
)
