/*
 * Runs backup work as a chain of steps that alternate between two threads. A public call on the
 * main thread copies what it needs into a `Work`, the one-thread pool runs it against the backup
 * service, and the function it answers is posted back to the main thread to change the members and
 * emit signals. `startJob` and `dispatch` keep the chain going: a request made while busy is
 * refused or put in `m_waiting`, and `isBusy` falls once that queue is empty. Several helpers
 * write `message` as a side effect, so a sentence meant for the user has to be set after them.
 */
#include "backup/BackupRecoveryViewModel.h"

#include "diagnostics/LocalDiagnosticReportBuilder.h"
#include "foundation/PrivacySafeError.h"

#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace tovarine {

namespace {

// Shown for a failed action in place of the error's own text, which goes to the log;
// `isStoreClosed` decides between this sentence and the next.
const QString actionFailedMessage = QStringLiteral("Backup action failed. Check backup storage access and try again.");
const QString storeClosedMessage = QStringLiteral(
    "Restore failed and Tovarine's data could not be reopened. Restore another backup or restart Tovarine.");

// Rethrows the stored exception, since its type can be examined only in a handler. The description
// is redacted because it ends up in `message`; something thrown that is not a `std::exception` has
// no description and gets a fixed sentence.
QString redactedDescription(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return PrivacyLogger::redact(errorFacts(caught).description);
    } catch (...) {
        return QStringLiteral("An unknown error occurred.");
    }
}

// True only for a `PrivacySafeError` equal to the one built here, so the text
// `restore-store-closed` has to match what the restore throws. Any other exception answers false
// and leads to the general failure message.
bool isStoreClosed(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PrivacySafeError& caught) {
        return caught == PrivacySafeError::persistenceFailed(QStringLiteral("restore-store-closed"));
    } catch (...) {
        return false;
    }
}

} // namespace

// `m_preferences` is loaded through the parameter, which works because the header declares it
// before `m_preferenceStore`: members initialise in declaration order, so the load happens before
// the pointer is moved away. Declaring the store first would make the load go through an empty
// pointer.
BackupRecoveryViewModel::BackupRecoveryViewModel(std::shared_ptr<BackupPreferenceStoring> preferenceStore,
                                                 std::shared_ptr<BackupServicing> backupService, PrivacyLogger logger,
                                                 QObject* parent)
    : QObject(parent)
    , m_preferences(preferenceStore->loadBackupPreferences())
    , m_preferenceStore(std::move(preferenceStore))
    , m_backupService(std::move(backupService))
    , m_logger(std::move(logger))
{
    // Set before the first refresh, so that no work can start on a pool that still allows several
    // threads.
    m_worker.setMaxThreadCount(1);
    refresh();
}

// Running work holds a plain `this`, so the members must outlive it. Jobs still in `m_waiting`
// never start, because the next one is started by a posted result, and those no longer arrive.
BackupRecoveryViewModel::~BackupRecoveryViewModel()
{
    // Results posted to this object after it is gone are dropped with it.
    m_worker.waitForDone();
}

void BackupRecoveryViewModel::setSelectedBackupIDs(const QSet<QUuid>& ids)
{
    // As in the setters below, an equal value returns early, so a signal means a real change and a
    // handler that writes the same value back cannot loop.
    if (ids == m_selectedBackupIDs)
        return;
    m_selectedBackupIDs = ids;
    Q_EMIT selectedBackupIDsChanged();
}

// Hiding the dialog through this setter leaves `m_pendingAction` in place; cancelling or
// confirming is what clears it.
void BackupRecoveryViewModel::setShowingConfirmation(bool showing)
{
    if (showing == m_isShowingConfirmation)
        return;
    m_isShowingConfirmation = showing;
    Q_EMIT isShowingConfirmationChanged();
}

void BackupRecoveryViewModel::setPreferences(const BackupPreferences& preferences)
{
    if (preferences == m_preferences)
        return;
    m_preferences = preferences;
    Q_EMIT preferencesChanged();
}

void BackupRecoveryViewModel::setBackups(const QList<BackupListItem>& backups)
{
    if (backups == m_backups)
        return;
    m_backups = backups;
    Q_EMIT backupsChanged();
}

void BackupRecoveryViewModel::setBusy(bool busy)
{
    if (busy == m_isBusy)
        return;
    m_isBusy = busy;
    Q_EMIT isBusyChanged();
}

void BackupRecoveryViewModel::setMessage(const std::optional<QString>& message)
{
    if (message == m_message)
        return;
    m_message = message;
    Q_EMIT messageChanged();
}

void BackupRecoveryViewModel::setPendingAction(const std::optional<PendingAction>& action)
{
    if (action == m_pendingAction)
        return;
    m_pendingAction = action;
    Q_EMIT pendingActionChanged();
}

QString BackupRecoveryViewModel::retentionSummary() const
{
    return QStringLiteral("Retention policy: ") + m_preferences.retentionPolicy.summary();
}

// Counts the listed archives, not the selected ones: three listed give "(3)", an empty list "(0)".
QString BackupRecoveryViewModel::backupCountText() const
{
    return QLatin1Char('(') + QString::number(m_backups.size()) + QLatin1Char(')');
}

// Joins the failed operation's title, " needs attention. " and the stored recovery hint. Nothing
// is answered once the failure has been cleared from the preferences.
std::optional<QString> BackupRecoveryViewModel::backupFailureMessage() const
{
    if (!m_preferences.lastFailure)
        return std::nullopt;
    return title(m_preferences.lastFailure->operation) + QStringLiteral(" needs attention. ") +
           m_preferences.lastFailure->recoveryHint;
}

std::optional<QUuid> BackupRecoveryViewModel::selectedBackupID() const
{
    // With several selected there is no one archive to act on.
    if (m_selectedBackupIDs.size() != 1)
        return std::nullopt;
    return *m_selectedBackupIDs.constBegin();
}

QString BackupRecoveryViewModel::confirmationTitle() const
{
    if (!m_pendingAction)
        return QStringLiteral("Confirm Backup Action");
    return m_pendingAction->kind == PendingAction::Kind::Restore ? QStringLiteral("Restore Backup?")
                                                                 : QStringLiteral("Delete Selected Backups?");
}

QString BackupRecoveryViewModel::confirmationMessage() const
{
    if (!m_pendingAction)
        return QStringLiteral("This action changes local backup files.");
    return m_pendingAction->kind == PendingAction::Kind::Restore
               ? QStringLiteral("This will replace current local Tovarine data with the selected backup after "
                                "creating a safety backup.")
               : QStringLiteral("This will delete the selected local backup archives. Clipboard contents are not "
                                "shown here.");
}

// Rethrows so that the logger can be handed the exception itself. `caught` is passed by address
// and is used inside the handler, where it is sure to be alive; an exception of another type is
// logged without details.
void BackupRecoveryViewModel::logFailure(AppLogCategory category, const QString& operation, const QString& logMessage,
                                         std::exception_ptr error) const
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        m_logger.log(AppLogLevel::Error, category, operation, logMessage, {}, &caught);
    } catch (...) {
        m_logger.log(AppLogLevel::Error, category, operation, logMessage);
    }
}

bool BackupRecoveryViewModel::startWork(Work work, WhenBusy whenBusy)
{
    if (m_isBusy && whenBusy == WhenBusy::Refuse)
        return false;
    // The job merely hands back work that is already built, so whatever the work captured dates
    // from the request, even if it then waits. Work that needs the state at its start goes to
    // `startJob` directly, as the automatic check does.
    startJob([work = std::move(work)] { return work; });
    return true;
}

// Main thread only: `m_isBusy` and `m_waiting` have no lock. When idle, the job is called before
// this returns; when busy, it is called later, from the step that applies the previous result.
void BackupRecoveryViewModel::startJob(Job job)
{
    if (m_isBusy) {
        m_waiting.push_back(std::move(job));
        return;
    }
    // Raised before the job is called, so a request made from an `isBusyChanged` handler already
    // sees the object as busy.
    setBusy(true);
    dispatch(job());
}

// Expects `isBusy` to be set already. Work reports a failure through the function it answers,
// since nothing here catches an exception.
void BackupRecoveryViewModel::dispatch(Work work)
{
    m_worker.start([this, work = std::move(work)] {
        std::function<void()> apply = work();
        QMetaObject::invokeMethod(
            this,
            [this, apply = std::move(apply)] {
                // The result is applied while `isBusy` is still set. A request made by a signal
                // handler during this call is therefore refused or queued, and a queued one is
                // picked up by the check that follows.
                apply();
                if (m_waiting.empty()) {
                    setBusy(false);
                    return;
                }
                // Taken out of the queue before it is called, and called after the previous result
                // was applied, so the job sees the updated members. `isBusy` stays true from one
                // job to the next without flickering.
                Job next = std::move(m_waiting.front());
                m_waiting.pop_front();
                dispatch(next());
            },
            Qt::QueuedConnection);
    });
}

// Runs on the worker and is static, so it cannot touch members that belong to the main thread.
// Either `backups` or `error` is set; after an error the folder is not tested and `destination`
// stays empty.
BackupRecoveryViewModel::Listing BackupRecoveryViewModel::listOn(BackupServicing& service)
{
    Listing listing;
    try {
        listing.backups = service.listBackups();
    } catch (...) {
        listing.error = std::current_exception();
        return listing;
    }
    listing.destination = service.validateBackupDestination();
    return listing;
}

void BackupRecoveryViewModel::applyListing(const Listing& listing)
{
    // Reloaded even when the listing failed, and before the folder check below, which looks at
    // `m_preferences.lastFailure` to decide whether there is a failure to clear.
    setPreferences(m_preferenceStore->loadBackupPreferences());
    if (listing.error) {
        logFailure(AppLogCategory::Backup, QStringLiteral("refresh-backups"),
                   QStringLiteral("Refreshing backup list failed"), listing.error);
        // A failed listing leaves the earlier archives and the selection as they were.
        setMessage(redactedDescription(listing.error));
        return;
    }
    setBackups(*listing.backups);
    QSet<QUuid> listed;
    for (const BackupListItem& item : m_backups)
        listed.insert(item.id);
    // Drops selected archives that are no longer listed: with A and B selected and B and C listed,
    // B stays selected. A later deletion thus does not name archives that have gone.
    setSelectedBackupIDs(m_selectedBackupIDs & listed);
    // A passed check clears `message` and a failed one saves a failure, which writes it too, so
    // callers with a sentence of their own set it after this function.
    if (listing.destination)
        applyDestinationCheck(BackupFailureOperation::ValidateDestination, *listing.destination, std::nullopt);
}

// Uses the default `Refuse`, so a refresh asked for while busy is dropped without a trace.
void BackupRecoveryViewModel::refresh()
{
    startWork([service = m_backupService, this] {
        const Listing listing = listOn(*service);
        return [this, listing] { applyListing(listing); };
    });
}

// Reads, changes and writes back on the calling thread. If the save fails, `m_preferences` keeps
// its old value and the error goes to `message`; if it succeeds, `message` is cleared.
void BackupRecoveryViewModel::savePreferences(const std::function<void(BackupPreferences&)>& change)
{
    // From what is stored, not what was last read: an automatic backup records its time there.
    BackupPreferences changed = m_preferenceStore->loadBackupPreferences();
    change(changed);
    try {
        m_preferenceStore->saveBackupPreferences(changed);
    } catch (...) {
        logFailure(AppLogCategory::Backup, QStringLiteral("save-backup-preferences"),
                   QStringLiteral("Saving backup preferences failed"), std::current_exception());
        setMessage(redactedDescription(std::current_exception()));
        return;
    }
    setPreferences(changed);
    setMessage(std::nullopt);
}

// Replaces any earlier failure, as the preferences hold one at a time. The save behind it
// overwrites `message`.
void BackupRecoveryViewModel::recordFailure(BackupFailureOperation operation, BackupDestinationValidationStatus status)
{
    savePreferences([&](BackupPreferences& preferences) {
        preferences.lastFailure = BackupFailureSummary(operation, status, Date::now());
    });
}

void BackupRecoveryViewModel::clearFailureIfNeeded()
{
    // Looks at the loaded copy first, so the usual case without a failure costs no write and
    // leaves `message` alone.
    if (m_preferences.lastFailure)
        savePreferences([](BackupPreferences& preferences) { preferences.lastFailure.reset(); });
}

// Runs on the main thread with a result the worker obtained. On failure `successMessage` is
// ignored and the caller supplies the wording; on success it replaces `message`, and an empty one
// clears it.
bool BackupRecoveryViewModel::applyDestinationCheck(BackupFailureOperation operation,
                                                    const BackupDestinationValidationResult& result,
                                                    const std::optional<QString>& successMessage)
{
    m_logger.log(result.isSuccess() ? AppLogLevel::Debug : AppLogLevel::Warning, AppLogCategory::Backup,
                 QStringLiteral("validate-backup-destination"),
                 QStringLiteral("Backup destination validation completed"),
                 {{QStringLiteral("status"), rawValue(result.status)},
                  {QStringLiteral("storageLocation"), result.storageLocation},
                  {QStringLiteral("requestedOperation"), rawValue(operation)}});
    if (!result.isSuccess()) {
        recordFailure(operation, result.status);
        return false;
    }
    // Comes before the message is set, because saving the cleared failure resets `message`.
    clearFailureIfNeeded();
    setMessage(successMessage);
    return true;
}

// Up to three steps run in one piece of work: the optional folder check, the action, and a fresh
// listing. Each way out answers its own function for the main thread: refused by the check, failed
// in the action, or done. `failureOperation` names what to record in the preferences when the
// action throws; without it the failure is just logged and shown.
void BackupRecoveryViewModel::runBackupAction(const QString& successMessage,
                                              std::optional<BackupFailureOperation> failureOperation,
                                              std::function<void(BackupServicing&)> action,
                                              std::optional<CheckFirst> checkFirst, WhenBusy whenBusy)
{
    startWork(
        [service = m_backupService, action = std::move(action), successMessage, failureOperation, checkFirst,
         this]() -> std::function<void()> {
            std::optional<BackupDestinationValidationResult> checked;
            // `checkFirst` is dereferenced only when there is a result, and a result exists only
            // when `checkFirst` was given. Without a check this answers true and changes nothing.
            const auto applyCheck = [this, checkFirst](const std::optional<BackupDestinationValidationResult>& result) {
                return !result || applyDestinationCheck(checkFirst->operation, *result, std::nullopt);
            };
            if (checkFirst) {
                checked = service->validateBackupDestination();
                // A failed check ends the work here, so the action is never called on a folder
                // that did not pass.
                if (!checked->isSuccess()) {
                    return [applyCheck, checked, refusal = checkFirst->refusal, this] {
                        applyCheck(checked);
                        // Set after `applyCheck`, whose recorded failure would otherwise wipe the
                        // refusal.
                        setMessage(refusal);
                    };
                }
            }
            try {
                action(*service);
            } catch (...) {
                return [this, applyCheck, checked, error = std::current_exception(), failureOperation] {
                    // The passed check is applied first and clears an older failure; the new one
                    // is recorded after it, so it remains.
                    applyCheck(checked);
                    logFailure(AppLogCategory::Backup, QStringLiteral("run-backup-action"),
                               QStringLiteral("Backup action failed"), error);
                    if (failureOperation)
                        recordFailure(*failureOperation, BackupDestinationValidationStatus::Unknown);
                    setMessage(isStoreClosed(error) ? storeClosedMessage : actionFailedMessage);
                };
            }
            // Listed in the same work as the action, so no other job can come between the change
            // and the list that shows it.
            const Listing listing = listOn(*service);
            return [this, applyCheck, checked, listing, successMessage] {
                applyCheck(checked);
                applyListing(listing);
                clearFailureIfNeeded();
                // Last, because the check, the listing and the clearing above can each overwrite
                // `message`.
                setMessage(successMessage);
            };
        },
        whenBusy);
}

void BackupRecoveryViewModel::setAutoBackupEnabled(bool enabled)
{
    // The folder check would race the running work's own, and its save the preferences that work writes.
    if (m_isBusy)
        return;
    if (!enabled) {
        // Saved directly on the main thread, since turning off needs no look at the folder.
        savePreferences([](BackupPreferences& preferences) { preferences.isAutoBackupEnabled = false; });
        return;
    }
    startWork([service = m_backupService, this]() -> std::function<void()> {
        const BackupDestinationValidationResult result = service->validateBackupDestination();
        return [this, result] {
            // The preference is written only after the check has passed, so until then, and after
            // a failure, `isAutoBackupEnabled` keeps its stored value.
            if (!applyDestinationCheck(BackupFailureOperation::EnableAutomaticBackup, result, std::nullopt)) {
                setMessage(QStringLiteral("Backup storage needs attention before automatic backups can be enabled."));
                return;
            }
            savePreferences([](BackupPreferences& preferences) { preferences.isAutoBackupEnabled = true; });
        };
    });
}

void BackupRecoveryViewModel::setSelectedFrequency(BackupFrequency frequency)
{
    // Refused for the same reason as above: the running work's result may save preferences too.
    if (m_isBusy)
        return;
    savePreferences([frequency](BackupPreferences& preferences) { preferences.frequency = frequency; });
}

void BackupRecoveryViewModel::createManualBackup()
{
    // The backup's time is taken on the worker when the action runs, after the folder check, not
    // when the button is pressed.
    runBackupAction(
        QStringLiteral("Backup created."), BackupFailureOperation::ManualBackup,
        [](BackupServicing& service) { service.createBackup(BackupKind::Manual, Date::now()); },
        CheckFirst{BackupFailureOperation::ManualBackup,
                   QStringLiteral("Backup storage needs attention before Backup Now can run.")},
        WhenBusy::Refuse);
}

void BackupRecoveryViewModel::requestDeleteSelected()
{
    if (m_selectedBackupIDs.isEmpty())
        return;
    // The pending action is set before the dialog is shown, so its title and message already fit
    // when it appears. No archives are stored in it: a deletion takes the selection as it stands
    // at confirmation.
    setPendingAction(PendingAction{PendingAction::Kind::DeleteSelected, {}});
    setShowingConfirmation(true);
}

void BackupRecoveryViewModel::requestDelete(const QUuid& backupID)
{
    if (std::none_of(m_backups.begin(), m_backups.end(),
                     [&](const BackupListItem& item) { return item.id == backupID; }))
        return;
    // Replaces the whole selection: with A and B selected, asking to delete C leaves just C
    // selected and pending.
    setSelectedBackupIDs({backupID});
    requestDeleteSelected();
}

void BackupRecoveryViewModel::requestRestoreSelected()
{
    const std::optional<QUuid> selected = selectedBackupID();
    if (!selected)
        return;
    // Stores the archive itself, so a selection changed while the dialog is open does not change
    // what is restored.
    setPendingAction(PendingAction{PendingAction::Kind::Restore, *selected});
    setShowingConfirmation(true);
}

void BackupRecoveryViewModel::cancelPendingAction()
{
    setPendingAction(std::nullopt);
    setShowingConfirmation(false);
}

// The archives are copied into the action here. If it waits, a listing applied in the meantime may
// shrink the selection without changing what was confirmed. Neither action tests the folder first
// or records a failure in the preferences.
void BackupRecoveryViewModel::confirmPendingAction()
{
    if (!m_pendingAction)
        return;
    // Confirmed while other work runs, it follows that work rather than being dropped.
    if (m_pendingAction->kind == PendingAction::Kind::DeleteSelected) {
        runBackupAction(
            QStringLiteral("Deleted selected backups."), std::nullopt,
            [ids = m_selectedBackupIDs](BackupServicing& service) { service.deleteBackups(ids); }, std::nullopt,
            WhenBusy::Wait);
    } else {
        runBackupAction(
            QStringLiteral("Backup restored."), std::nullopt,
            [id = m_pendingAction->backupID](BackupServicing& service) { service.restoreBackup(id); }, std::nullopt,
            WhenBusy::Wait);
    }
    // Cleared as soon as the work is handed over, not when it ends, so a second confirmation finds
    // nothing to run.
    setPendingAction(std::nullopt);
    setShowingConfirmation(false);
}

void BackupRecoveryViewModel::revealSelectedBackup()
{
    const std::optional<QUuid> selected = selectedBackupID();
    if (!selected)
        return;
    startWork(
        [service = m_backupService, id = *selected, this]() -> std::function<void()> {
            try {
                // The capture calls `revealURL` here on the worker, inside the `try`. Called in
                // the function's body instead, it would run on the main thread, out of reach of
                // this handler.
                return [this, url = service->revealURL(id)] { Q_EMIT backupRevealReady(url); };
            } catch (...) {
                // The archive may be gone: list again.
                return [this, error = std::current_exception(), listing = listOn(*service)] {
                    logFailure(AppLogCategory::Backup, QStringLiteral("reveal-backup"),
                               QStringLiteral("Resolving selected backup URL failed"), error);
                    applyListing(listing);
                    // After the listing, whose folder check clears the message.
                    setMessage(redactedDescription(error));
                };
            }
        },
        WhenBusy::Wait);
}

void BackupRecoveryViewModel::generateDiagnosticsReport()
{
    // Preferences and count are copied at the request, as the worker must not read members. A
    // report asked for with five archives listed says five, even if a deletion it waited for
    // removed two.
    startWork(
        [preferences = m_preferences, count = qint64(m_backups.size()), this]() -> std::function<void()> {
            try {
                const QString path =
                    LocalDiagnosticReportBuilder::forCurrentProcess().writeReport(preferences, {count, std::nullopt});
                return [this, url = QUrl::fromLocalFile(path)] {
                    // The signal is skipped when the report has the same location as before; the
                    // message below still tells the user it was written.
                    if (url != m_diagnosticsReportURL) {
                        m_diagnosticsReportURL = url;
                        Q_EMIT diagnosticsReportURLChanged();
                    }
                    m_logger.log(AppLogLevel::Notice, AppLogCategory::Maintenance,
                                 QStringLiteral("generate-diagnostics-report"),
                                 QStringLiteral("Local diagnostics report generated"),
                                 {{QStringLiteral("networkTransport"), QStringLiteral("disabled")}});
                    setMessage(QStringLiteral("Diagnostics report generated."));
                };
            } catch (...) {
                return [this, error = std::current_exception()] {
                    logFailure(AppLogCategory::Maintenance, QStringLiteral("generate-diagnostics-report"),
                               QStringLiteral("Generating diagnostics report failed"), error);
                    setMessage(QStringLiteral("Could not generate diagnostics report."));
                };
            }
        },
        WhenBusy::Wait);
}

void BackupRecoveryViewModel::runAutomaticBackupIfNeeded(Date now)
{
    // At launch the first listing is still running: dropping the check there would put
    // every automatic backup off to the next hourly check, which a short session never sees.
    if (m_waitingCheck) {
        // Merges checks instead of queueing a second: one waiting with 10:00 and another arriving
        // at 11:00 give a single check with 11:00.
        m_waitingCheck = std::max(*m_waitingCheck, now);
        return;
    }
    // Taken back when the job starts, at once when nothing runs.
    m_waitingCheck = now;
    // The exchange empties `m_waitingCheck` as the job starts, so a check that arrives while this
    // one runs queues anew instead of changing a time already in use. The value has to be set
    // before this call, since an idle object runs the job at once and dereferences it.
    startJob([this] { return automaticCheck(*std::exchange(m_waitingCheck, std::nullopt)); });
}

// Called on the main thread as its turn comes, so `enabled` reflects what earlier jobs changed,
// such as a first refresh or a switch just turned on. It is copied because the work itself runs on
// the worker.
BackupRecoveryViewModel::Work BackupRecoveryViewModel::automaticCheck(Date now)
{
    const auto enabled = m_preferences.isAutoBackupEnabled;
    m_logger.log(AppLogLevel::Debug, AppLogCategory::Maintenance, QStringLiteral("run-scheduled-backup"),
                 QStringLiteral("Scheduled backup check started"),
                 {{QStringLiteral("autoBackupEnabled"), enabled ? QStringLiteral("true") : QStringLiteral("false")}});
    return [service = m_backupService, now, enabled, this]() -> std::function<void()> {
        std::optional<BackupDestinationValidationResult> checked;
        const auto applyCheck = [this](const std::optional<BackupDestinationValidationResult>& result) {
            return !result || applyDestinationCheck(BackupFailureOperation::AutomaticBackup, *result, std::nullopt);
        };
        // With automatic backups off, the folder is not tested, but the service is still asked
        // below.
        if (enabled) {
            checked = service->validateBackupDestination();
            if (!checked->isSuccess()) {
                return [this, applyCheck, checked] {
                    applyCheck(checked);
                    // The status is read back from the preferences, so this follows `applyCheck`,
                    // which records it. "unknown" is logged when they hold no failure, as when
                    // that save failed and there was none before.
                    m_logger.log(AppLogLevel::Warning, AppLogCategory::Backup,
                                 QStringLiteral("validate-automatic-backup-destination"),
                                 QStringLiteral("Automatic backup destination validation failed"),
                                 {{QStringLiteral("status"), m_preferences.lastFailure
                                                                 ? rawValue(m_preferences.lastFailure->status)
                                                                 : QStringLiteral("unknown")}});
                };
            }
        }
        std::optional<BackupListItem> created;
        try {
            created = service->runAutomaticBackupIfNeeded(now);
        } catch (...) {
            return [this, applyCheck, checked, error = std::current_exception()] {
                applyCheck(checked);
                // Recorded before the message is set, because the save behind it clears or
                // replaces `message`.
                recordFailure(BackupFailureOperation::AutomaticBackup, BackupDestinationValidationStatus::Unknown);
                logFailure(AppLogCategory::Backup, QStringLiteral("run-automatic-backup"),
                           QStringLiteral("Automatic backup failed"), error);
                setMessage(
                    QStringLiteral("Automatic backup could not run. Check backup storage access and try again."));
            };
        }
        // Lists again only when an archive was made; a check that made none leaves the list and
        // the selection untouched.
        std::optional<Listing> listing;
        if (created)
            listing = listOn(*service);
        // Even when no archive was made, a passed check is applied, which clears an old failure
        // and `message`.
        return [this, applyCheck, checked, listing] {
            applyCheck(checked);
            if (listing)
                applyListing(*listing);
            m_logger.log(AppLogLevel::Debug, AppLogCategory::Maintenance, QStringLiteral("run-scheduled-backup"),
                         QStringLiteral("Scheduled backup check completed"),
                         {{QStringLiteral("result"), QStringLiteral("success-or-not-due")}});
        };
    };
}

} // namespace tovarine
