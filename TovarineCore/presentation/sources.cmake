target_sources(TovarineCore PRIVATE
    presentation/MainSidebarPresentation.cpp
)
