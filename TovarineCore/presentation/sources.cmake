target_sources(TovarineCore PRIVATE
    presentation/ClipActionViewStates.cpp
    presentation/ClipDisplayTitle.cpp
    presentation/ClipPreviewViewState.cpp
    presentation/ClipRowLayout.cpp
    presentation/ClipRowViewState.cpp
    presentation/MainSidebarPresentation.cpp
)
