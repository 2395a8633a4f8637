#pragma once

#include <QWidget>

namespace tovarine {

class SettingsViewModel;
class TovarineSettingsView;

/// The settings window: a titled, resizable top-level window of 820 by 520 holding
/// the settings view. Escape that nothing inside takes closes it. Closing only hides
/// it, so the one window is shown again next time. Main thread only.
class SettingsWindow final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize contentSize{820, 520};

    explicit SettingsWindow(SettingsViewModel& viewModel, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    TovarineSettingsView& settingsView() const { return *m_view; }

Q_SIGNALS:
    /// The window is about to close, whatever closed it.
    void willClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TovarineSettingsView* m_view = nullptr;
};

} // namespace tovarine
