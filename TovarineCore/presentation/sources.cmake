target_sources(TovarineCore PRIVATE
    presentation/ClipDisplayTitle.cpp
    presentation/MainSidebarPresentation.cpp
)
