# The clip preview, its actions, editors and sheets.
target_sources(TovarineUI PRIVATE
    preview/CategoryNameSheet.cpp
    preview/ClipSheet.cpp
    preview/ClipPreviewInformationSection.cpp
    preview/ClipPreviewPane.cpp
    preview/ClipSheets.cpp
    preview/OpenInApplicationPickerDialog.cpp
    preview/PreviewActionChrome.cpp
    preview/PreviewActionControls.cpp
    preview/PreviewBodies.cpp
    preview/TextClipEditorPanel.cpp
)
