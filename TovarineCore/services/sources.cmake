target_sources(TovarineCore PRIVATE
    services/ClipboardHistoryEvents.cpp
)
