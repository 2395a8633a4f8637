target_sources(TovarineCore PRIVATE
    platform/ClipboardImageCaptureLimits.cpp
    platform/MacActiveApplicationProvider.cpp
    platform/MacAppRuntimeIdentity.cpp
    platform/MacOpenInApplicationResolver.cpp
    platform/MacPermissionChecker.cpp
    platform/MacPermissions.cpp
    platform/MacPermissionSettingsHandoff.cpp
    platform/NSPasteboardMonitor.cpp
    platform/NSPasteboardWriter.cpp
    platform/OpenInApplicationPickerDialog.cpp
)
