#pragma once

#include <QScrollArea>

class QPushButton;
class QVBoxLayout;

namespace tovarine {

class PermissionsSettingsViewModel;

/// The Permissions section: what each permission is for, what the session must
/// offer, and the live state of both with the model's status lines and "Recheck".
/// The status card is rebuilt from the model at every change; each time the pane
/// comes on screen it checks again. Scrolls when the window is short. Main thread
/// only.
class PermissionsSettingsPane final : public QScrollArea {
    Q_OBJECT

public:
    explicit PermissionsSettingsPane(PermissionsSettingsViewModel& viewModel, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void redrawStatus();
    void fitContent();

    PermissionsSettingsViewModel& m_viewModel;
    QWidget* m_statusCard;
    QVBoxLayout* m_statusLayout;
};

} // namespace tovarine
