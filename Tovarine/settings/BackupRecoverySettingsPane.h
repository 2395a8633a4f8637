#pragma once

#include "settings/SettingsPaneActions.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tovarine {

class BackupRecoveryViewModel;
struct BackupListItem;

/// The Backup & Recovery pane: automatic backups and their frequency, a backup
/// made at once, the table of local archives (several may be selected; each row
/// can be deleted), showing one in the file manager, restoring one, deleting the
/// selection and writing a diagnostics report. Refreshes the model every time it
/// comes on screen; `reveal` shows an archive's or the report's file. Keeps no state.
class BackupRecoverySettingsPane final : public QWidget {
    Q_OBJECT

public:
    BackupRecoverySettingsPane(BackupRecoveryViewModel& viewModel, FileRevealAction reveal, QWidget* parent = nullptr);
    ~BackupRecoverySettingsPane() override;

    /// A date as the table shows it: the locale's medium date and short time.
    static QString dateText(const QDateTime& dateTime, const QLocale& locale = QLocale());

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeRow(const BackupListItem& item, QWidget* parent);
    void renderPreferences();
    void renderBusy();
    void renderBackups();
    void renderSelection();
    void renderStatus();
    void renderConfirmation();
    void onListSelectionChanged();
    void onRevealReport();

    BackupRecoveryViewModel& m_viewModel;
    const FileRevealAction m_reveal;
    QCheckBox* m_autoBackup = nullptr;
    QLabel* m_retention = nullptr;
    QWidget* m_failure = nullptr;
    QLabel* m_failureText = nullptr;
    QComboBox* m_frequency = nullptr;
    QPushButton* m_backupNow = nullptr;
    QProgressBar* m_busy = nullptr;
    QLabel* m_count = nullptr;
    QStackedWidget* m_table = nullptr;
    QWidget* m_emptyState = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_showInFileManager = nullptr;
    QPushButton* m_restore = nullptr;
    QToolButton* m_showReport = nullptr;
    QPushButton* m_deleteSelected = nullptr;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace tovarine
