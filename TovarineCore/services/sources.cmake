target_sources(TovarineCore PRIVATE
    services/ClipboardHistoryEvents.cpp
    services/SearchServices.cpp
    services/CategoryServices.cpp
    services/ClipRenamingService.cpp
    services/ExclusionService.cpp
    services/DeletionServices.cpp
)
