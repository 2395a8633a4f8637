target_sources(TovarineCore PRIVATE
    main/ClipResultsListModel.cpp
    main/MainClipboardViewModel.cpp
    main/MainClipboardViewModelActions.cpp
    main/MainClipboardViewModelCommands.cpp
    main/MainClipboardViewModelDeleting.cpp
    main/MainClipboardViewModelEditing.cpp
    main/MainClipboardViewModelEvents.cpp
    main/MainClipboardViewModelList.cpp
    main/MainClipboardViewModelMoving.cpp
    main/MainClipboardViewModelOptions.cpp
    main/MainClipboardViewModelPreviews.cpp
    main/MainClipboardViewModelSearch.cpp
    main/MainClipboardViewModelSelection.cpp
    main/MainClipboardViewModelUpkeep.cpp
    main/MainClipboardViewStates.cpp
    main/NoopMainServices.cpp
    main/StartupFallbackServices.cpp
)
# Page loads run as jobs on the global thread pool.
target_link_libraries(TovarineCore PRIVATE Qt6::Concurrent)
