# The clip preview, its actions, editors and sheets.
target_sources(TovarineUI PRIVATE
    preview/OpenInApplicationPickerDialog.cpp
)
