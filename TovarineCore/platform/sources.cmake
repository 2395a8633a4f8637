target_sources(TovarineCore PRIVATE
    platform/MacAppRuntimeIdentity.cpp
    platform/MacPermissionChecker.cpp
    platform/MacPermissions.cpp
    platform/MacPermissionSettingsHandoff.cpp
)
