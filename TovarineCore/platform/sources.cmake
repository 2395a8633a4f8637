target_sources(TovarineCore PRIVATE
    platform/ClipboardImageCaptureLimits.cpp
    platform/ActiveApplicationProvider.cpp
    platform/AppCommandController.cpp
    platform/AppRuntimeIdentity.cpp
    platform/GlobalShortcutRegistrar.cpp
    platform/PasteDispatcher.cpp
    platform/OpenInApplicationResolver.cpp
    platform/PermissionChecker.cpp
    platform/PermissionTypes.cpp
    platform/PermissionSettingsHandoff.cpp
    platform/SyntheticTextDeleter.cpp
    platform/MainThread.cpp
    platform/ClipboardMonitor.cpp
    platform/ClipboardWriter.cpp
    platform/TextExpansionMonitor.cpp
    platform/SystemKeyPoster.cpp
)
