#pragma once

#include "backup/BackupServicing.h"
#include "diagnostics/PrivacyLogger.h"
#include "services/PreferenceStores.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tovarine {

/// The state behind the Backup & Recovery settings: the backup preferences, the listed
/// archives, the selection, a confirmation for deleting and restoring, and one line of
/// `message` for the user. Lives on the main thread. Everything that touches the backup
/// folder (backups, restores, listings, deletions, folder checks, reveals, reports) runs
/// one at a time on a worker thread with `isBusy` set, its result applied back on the
/// main thread. While busy, Backup Now, a refresh and preference changes are refused; a
/// confirmed deletion or restore, a reveal, a report and the automatic check wait for the
/// running work and then run. Nothing throws: failures are logged and summed up in
/// `message`.
class BackupRecoveryViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(bool isShowingConfirmation READ isShowingConfirmation WRITE setShowingConfirmation NOTIFY
                   isShowingConfirmationChanged)
    Q_PROPERTY(bool isAutoBackupEnabled READ isAutoBackupEnabled WRITE setAutoBackupEnabled NOTIFY preferencesChanged)

public:
    /// The action the confirmation dialog asks about.
    struct PendingAction {
        enum class Kind { Restore, DeleteSelected };
        Kind kind = Kind::DeleteSelected;
        /// The archive to restore; null for a deletion, which acts on the selection.
        QUuid backupID;

        friend bool operator==(const PendingAction&, const PendingAction&) = default;
    };

    /// Loads the preferences and starts the first refresh.
    BackupRecoveryViewModel(std::shared_ptr<BackupPreferenceStoring> preferenceStore,
                            std::shared_ptr<BackupServicing> backupService, PrivacyLogger logger,
                            QObject* parent = nullptr);
    /// Waits for work still running.
    ~BackupRecoveryViewModel() override;

    const BackupPreferences& preferences() const { return m_preferences; }
    const QList<BackupListItem>& backups() const { return m_backups; }
    const QSet<QUuid>& selectedBackupIDs() const { return m_selectedBackupIDs; }
    void setSelectedBackupIDs(const QSet<QUuid>& ids);
    bool isBusy() const { return m_isBusy; }
    const std::optional<QString>& message() const { return m_message; }
    const std::optional<QUrl>& diagnosticsReportURL() const { return m_diagnosticsReportURL; }
    bool isShowingConfirmation() const { return m_isShowingConfirmation; }
    void setShowingConfirmation(bool showing);
    const std::optional<PendingAction>& pendingAction() const { return m_pendingAction; }

    bool isAutoBackupEnabled() const { return m_preferences.isAutoBackupEnabled; }
    /// Turning on first tests the backup folder (on the worker), turning off never does.
    /// Refused while busy.
    void setAutoBackupEnabled(bool enabled);
    BackupFrequency selectedFrequency() const { return m_preferences.frequency; }
    /// Refused while busy.
    void setSelectedFrequency(BackupFrequency frequency);
    QString retentionSummary() const;
    QString backupCountText() const;
    std::optional<QString> backupFailureMessage() const;
    bool hasSelection() const { return !m_selectedBackupIDs.isEmpty(); }
    /// The selected archive when exactly one is selected.
    std::optional<QUuid> selectedBackupID() const;
    QString confirmationTitle() const;
    QString confirmationMessage() const;

    /// Reloads the preferences, lists the archives and tests the backup folder.
    void refresh();
    void createManualBackup();
    void requestDeleteSelected();
    /// Selects just this archive and asks to delete it; nothing when it is not listed.
    void requestDelete(const QUuid& backupID);
    void requestRestoreSelected();
    void cancelPendingAction();
    /// Runs the pending action, after the running work when busy, and clears it.
    void confirmPendingAction();
    /// Looks up the selected archive on the worker; `backupRevealReady` hands over its
    /// location for the file manager to show, a failure goes to `message`.
    void revealSelectedBackup();
    /// Writes the report into the private temporary folder, on the worker.
    void generateDiagnosticsReport();
    /// The launch and hourly check: an automatic backup when one is due. While busy (at
    /// launch, with the first listing) it runs once the running work is done; a check
    /// already waiting takes the later time instead of running twice.
    void runAutomaticBackupIfNeeded(Date now);

Q_SIGNALS:
    void preferencesChanged();
    void backupsChanged();
    void selectedBackupIDsChanged();
    void isBusyChanged();
    void messageChanged();
    void diagnosticsReportURLChanged();
    void isShowingConfirmationChanged();
    void pendingActionChanged();
    /// The archive `revealSelectedBackup` looked up.
    void backupRevealReady(const QUrl& url);

private:
    /// What a listing on the worker found, and the folder check that follows a good one.
    struct Listing {
        std::optional<QList<BackupListItem>> backups;
        std::exception_ptr error;
        std::optional<BackupDestinationValidationResult> destination;
    };
    static Listing listOn(BackupServicing& service);

    /// Work for the worker; what it answers then runs on the main thread.
    using Work = std::function<std::function<void()>()>;
    /// Runs on the main thread when its turn comes and answers the work to run then.
    using Job = std::function<Work()>;
    enum class WhenBusy { Refuse, Wait };
    /// Runs `work` on the worker with `isBusy` set, which falls once nothing waits any
    /// more. While busy, `Refuse` does nothing and answers false; `Wait` queues it.
    bool startWork(Work work, WhenBusy whenBusy = WhenBusy::Refuse);
    void startJob(Job job);
    void dispatch(Work work);
    /// The automatic check's work, from the state at the moment it starts.
    Work automaticCheck(Date now);
    /// A folder check made before an action, with the sentence shown when it fails.
    struct CheckFirst {
        BackupFailureOperation operation;
        QString refusal;
    };
    void runBackupAction(const QString& successMessage, std::optional<BackupFailureOperation> failureOperation,
                         std::function<void(BackupServicing&)> action, std::optional<CheckFirst> checkFirst,
                         WhenBusy whenBusy);
    void applyListing(const Listing& listing);

    void savePreferences(const std::function<void(BackupPreferences&)>& change);
    void recordFailure(BackupFailureOperation operation, BackupDestinationValidationStatus status);
    void clearFailureIfNeeded();
    /// Logs the check's result and records or clears the backup problem; whether it passed.
    bool applyDestinationCheck(BackupFailureOperation operation, const BackupDestinationValidationResult& result,
                               const std::optional<QString>& successMessage);
    void logFailure(AppLogCategory category, const QString& operation, const QString& logMessage,
                    std::exception_ptr error) const;

    void setPreferences(const BackupPreferences& preferences);
    void setBackups(const QList<BackupListItem>& backups);
    void setBusy(bool busy);
    void setMessage(const std::optional<QString>& message);
    void setPendingAction(const std::optional<PendingAction>& action);

    BackupPreferences m_preferences;
    QList<BackupListItem> m_backups;
    QSet<QUuid> m_selectedBackupIDs;
    bool m_isBusy = false;
    std::optional<QString> m_message;
    std::optional<QUrl> m_diagnosticsReportURL;
    bool m_isShowingConfirmation = false;
    std::optional<PendingAction> m_pendingAction;
    std::shared_ptr<BackupPreferenceStoring> m_preferenceStore;
    std::shared_ptr<BackupServicing> m_backupService;
    PrivacyLogger m_logger;
    // One thread, so service calls never overlap.
    QThreadPool m_worker;
    std::deque<Job> m_waiting;
    /// The time of the automatic check waiting in `m_waiting`, if one is.
    std::optional<Date> m_waitingCheck;
};

} // namespace tovarine
