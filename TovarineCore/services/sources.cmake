target_sources(TovarineCore PRIVATE
    services/ClipboardHistoryEvents.cpp
    services/UserDefaults.cpp
    services/PreferenceStores.cpp
    services/HeuristicPromptClassifier.cpp
    services/PreviewTextFormatter.cpp
    services/PreviewImageRenderer.cpp
    services/PreviewPerformanceDiagnostic.cpp
    services/PreviewContentCache.cpp
    services/LocalClipPreviewService.cpp
    services/SearchServices.cpp
    services/CategoryServices.cpp
    services/ClipRenamingService.cpp
    services/ExclusionService.cpp
    services/DeletionServices.cpp
)
