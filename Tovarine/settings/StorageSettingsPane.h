#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;

namespace tovarine {

namespace settingsstyle {
class SegmentedPicker;
}

class StorageSettingsViewModel;

/// Whether the Storage pane announces a sync option that is not available yet.
enum class StorageSyncPresentation { Hidden, ComingSoon };

/// The Storage pane: automatic clearing by age and by count, and the two clears
/// by hand behind the model's confirmation. Every choice is saved by the model at
/// once; the pane shows the stored values again after each, so a refused save
/// shows the old choice beside the failure. Keeps no state.
class StorageSettingsPane final : public QWidget {
    Q_OBJECT

public:
    StorageSettingsPane(StorageSettingsViewModel& viewModel, StorageSyncPresentation syncPresentation,
                        QWidget* parent = nullptr);
    ~StorageSettingsPane() override;

private:
    void renderPreferences();
    void renderStatus();
    void renderConfirmation();

    StorageSettingsViewModel& m_viewModel;
    settingsstyle::SegmentedPicker* m_times = nullptr;
    settingsstyle::SegmentedPicker* m_quantities = nullptr;
    QLabel* m_timeValue = nullptr;
    QLabel* m_quantityValue = nullptr;
    QLabel* m_message = nullptr;
    QProgressBar* m_busy = nullptr;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace tovarine
