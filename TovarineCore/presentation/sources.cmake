target_sources(TovarineCore PRIVATE
    presentation/ClipFilter.cpp
    presentation/MainSidebarPresentation.cpp
)
