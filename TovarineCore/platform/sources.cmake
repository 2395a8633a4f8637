target_sources(TovarineCore PRIVATE
    platform/ClipboardImageCaptureLimits.cpp
    platform/MacActiveApplicationProvider.cpp
    platform/MacAppCommandController.cpp
    platform/MacAppRuntimeIdentity.cpp
    platform/MacGlobalShortcutRegistrar.cpp
    platform/MacPasteDispatcher.cpp
    platform/MacOpenInApplicationResolver.cpp
    platform/MacPermissionChecker.cpp
    platform/MacPermissions.cpp
    platform/MacPermissionSettingsHandoff.cpp
    platform/MacSyntheticTextDeleter.cpp
    platform/MainThread.cpp
    platform/NSPasteboardMonitor.cpp
    platform/NSPasteboardWriter.cpp
    platform/MacTextExpansionMonitor.cpp
    platform/SystemKeyPoster.cpp
)
