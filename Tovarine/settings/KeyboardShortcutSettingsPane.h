#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tovarine {

class SettingsViewModel;
class ShortcutRecorderControl;

/// The Keyboard Shortcut section: the global shortcut in the recorder, "Use
/// Default", and the outcome line. Every change goes through the settings model;
/// the pane keeps nothing and shows the model's shortcut again after every
/// outcome, so a refused shortcut never stays on display. Main thread only.
class KeyboardShortcutSettingsPane final : public QWidget {
    Q_OBJECT

public:
    explicit KeyboardShortcutSettingsPane(SettingsViewModel& viewModel, QWidget* parent = nullptr);
    ~KeyboardShortcutSettingsPane() override;

    ShortcutRecorderControl* recorder() const { return m_recorder; }
    QPushButton* useDefaultButton() const { return m_useDefault; }
    QLabel* messageLine() const { return m_message; }

private:
    void redraw();

    SettingsViewModel& m_viewModel;
    ShortcutRecorderControl* m_recorder;
    QPushButton* m_useDefault;
    QLabel* m_message;
};

} // namespace tovarine
