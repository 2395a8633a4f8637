#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

namespace tovarine {

class TextExpansionSettingsViewModel;

namespace settingsstyle {
class SegmentedPicker;
}

/// The Text Expansion section: the on/off switch, where the trigger key goes, and
/// whether the trigger key and a space count. Each control writes its one field
/// through the model, which saves at once; a refused save shows the stored value
/// again and the model's message in red. No control depends on another. Main
/// thread only.
class TextExpansionSettingsPane final : public QWidget {
    Q_OBJECT

public:
    explicit TextExpansionSettingsPane(TextExpansionSettingsViewModel& viewModel, QWidget* parent = nullptr);

private:
    void redraw();

    TextExpansionSettingsViewModel& m_viewModel;
    QCheckBox* m_enabled;
    settingsstyle::SegmentedPicker* m_placement;
    QCheckBox* m_triggerKey;
    QCheckBox* m_spaceDelimiter;
    QLabel* m_message;
};

} // namespace tovarine
