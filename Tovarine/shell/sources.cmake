# The application shell. The program's entry, shell/main.cpp, is built into the
# Tovarine executable, not into the library.
target_sources(TovarineUI PRIVATE
    shell/SelectedClipPanelShortcutAction.cpp
    shell/ClipboardStudioPanel.cpp
    shell/ClipboardStudioPanelController.cpp
    shell/FocusAudit.cpp
    shell/SelectedClipPanelShortcuts.cpp
    shell/StudioCommandMenu.cpp
    shell/ShortcutFeedbackIndicator.cpp
    shell/FeedSoftwareUpdateController.cpp
    shell/UpdateFeedUpdateDelegates.cpp
    shell/SoftwareUpdateDialogs.cpp
    shell/SoftwareUpdateModalPresentationCoordinator.cpp
    shell/UpdateFeedUpdaterParts.cpp
    shell/SoftwareUpdateManagerFactory.cpp
    shell/AppMaintenanceScheduler.cpp
    shell/AppAppearanceController.cpp
    shell/StatusMenuController.cpp
    shell/SingleInstance.cpp
)
# The single-instance socket.
target_link_libraries(TovarineUI PUBLIC Qt6::Network)
# The tray icon, as ":/status/StatusBarIcon.png" and its "@2x" form.
qt_add_resources(TovarineUI tovarine_status_icon
    PREFIX /status
    BASE shell/icons
    FILES
        shell/icons/StatusBarIcon.png
        shell/icons/StatusBarIcon@2x.png
)
# The application's own icon in its drawn sizes, as ":/appicon/com.hollbeck.tovarine-<side>.png";
# these and the scalable drawing go into the icon theme on install, where the autostart
# entry finds them by name. The PNGs are drawn from the SVG and committed.
set(TOVARINE_APP_ICON_SIZES 16 24 32 48 64 128 256)
set(TOVARINE_APP_ICON_PNGS)
foreach(side IN LISTS TOVARINE_APP_ICON_SIZES)
    list(APPEND TOVARINE_APP_ICON_PNGS shell/icons/app/com.hollbeck.tovarine-${side}.png)
    install(FILES shell/icons/app/com.hollbeck.tovarine-${side}.png
            DESTINATION share/icons/hicolor/${side}x${side}/apps RENAME com.hollbeck.tovarine.png)
endforeach()
install(FILES shell/icons/app/com.hollbeck.tovarine.svg DESTINATION share/icons/hicolor/scalable/apps)
qt_add_resources(TovarineUI tovarine_app_icon
    PREFIX /appicon
    BASE shell/icons/app
    FILES
        ${TOVARINE_APP_ICON_PNGS}
)
target_sources(TovarineUI PRIVATE shell/ApplicationIcon.cpp shell/ToolkitStart.cpp)
# The settings window and the shell's window steps.
target_sources(TovarineUI PRIVATE
    shell/SettingsWindow.cpp
    shell/ShellWindows.cpp
)
# The runtime that assembles the store's services and the view models.
target_sources(TovarineUI PRIVATE shell/AppRuntime.cpp)
# The application, its delegate and the studio it builds.
target_sources(TovarineUI PRIVATE
    shell/AppDelegate.cpp
    shell/ClipboardStudio.cpp
    shell/TovarineApp.cpp
)
