target_sources(TovarineCore PRIVATE
    services/ClipboardHistoryEvents.cpp
    services/UserDefaults.cpp
    services/PreferenceStores.cpp
    services/HeuristicPromptClassifier.cpp
    services/PreviewTextFormatter.cpp
    services/PreviewImageRenderer.cpp
    services/PreviewPerformanceDiagnostic.cpp
)
