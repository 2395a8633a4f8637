target_sources(TovarineCore PRIVATE
    presentation/FeedbackEmail.cpp
    presentation/MainSidebarPresentation.cpp
    presentation/ShortcutSettingsService.cpp
)
