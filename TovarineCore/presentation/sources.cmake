target_sources(TovarineCore PRIVATE
    presentation/FeedbackEmail.cpp
    presentation/FirstRunOnboardingViewModel.cpp
    presentation/MainSidebarPresentation.cpp
    presentation/PreferenceSettingsViewModels.cpp
    presentation/SettingsViewModel.cpp
    presentation/ShortcutSettingsService.cpp
    presentation/StorageSettingsViewModel.cpp
)
