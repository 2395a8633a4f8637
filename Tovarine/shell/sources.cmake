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
    shell/AppMaintenanceScheduler.cpp
    shell/AppAppearanceController.cpp
)
