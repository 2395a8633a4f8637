# The studio's browsing views, sharing and saving, and clip drag and drop.
target_sources(TovarineUI PRIVATE
    browser/DialogClipSaveDestinationPresenter.cpp
    browser/ClipDragAndDrop.cpp
    browser/ClipSaveNames.cpp
    browser/ClipSaveProgressWindow.cpp
    browser/FileManagerClipSaveWriter.cpp
    browser/ClipSavePresenter.cpp
    browser/ClipSharePresenter.cpp
    browser/PermissionRecoveryBanner.cpp
    browser/KeyboardSearchField.cpp
    browser/ClearableClipSearchField.cpp
    browser/ListOptionsPopover.cpp
    browser/FilterChip.cpp
    browser/MainSidebarRows.cpp
    browser/MainSidebar.cpp
    browser/ClipRow.cpp
    browser/ClipResultListRow.cpp
    browser/ClipResultsListView.cpp
    browser/ClipResultsListAccessible.cpp
    browser/ClipResultsPageNavigator.cpp
    browser/EmptyStateView.cpp
    browser/ClipResultsPane.cpp
    browser/ClipBrowserView.cpp
    browser/MainClipboardView.cpp
)
