target_sources(TovarineCore PRIVATE
    presentation/ClipActionViewStates.cpp
    presentation/ClipDisplayTitle.cpp
    presentation/ClipPreviewViewState.cpp
    presentation/ClipRowLayout.cpp
    presentation/ClipRowViewState.cpp
    presentation/FeedbackEmail.cpp
    presentation/FirstRunOnboardingViewModel.cpp
    presentation/MainSidebarPresentation.cpp
    presentation/PreferenceSettingsViewModels.cpp
    presentation/PreferenceSettingsViewModelBase.cpp
    presentation/ShortcutSettingsService.cpp
    presentation/StorageSettingsViewModel.cpp
)
