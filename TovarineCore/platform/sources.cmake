target_sources(TovarineCore PRIVATE
    platform/ClipboardImageCaptureLimits.cpp
    platform/NSPasteboardMonitor.cpp
    platform/NSPasteboardWriter.cpp
)
