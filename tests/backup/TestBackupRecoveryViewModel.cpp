/*
 * Drives the backup screen's view model and checks its messages, stored preferences, log lines and
 * the order in which it calls the backup service. Most tests use a fake service that records
 * calls, fails on demand and can hold a call on the worker; a few use the real service over a
 * temporary folder. The usual path is to make a request, let the event loop run until the model is
 * no longer busy, and then compare. Tests that hold a call must release it before they wait for
 * that. Several tests rest on the model running one job at a time, with some requests dropped and
 * others kept until the running job is done.
 */
#include "BackupFixture.h"

#include "backup/BackupRecoveryViewModel.h"

#include "HostKit/AppFolders.h"
#include "foundation/PrivacySafeError.h"
#include "platform/ClipboardMonitor.h"
#include "support/FakeActiveApplicationProvider.h"
#include "support/FakeBackupService.h"
#include "support/FakeClipboard.h"
#include "support/FileMode.h"
#include "support/PostedEvents.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace tovarine;
using namespace tovarine::test;

namespace {

using Status = BackupDestinationValidationStatus;

/// A view model over the fake, a settings file of its own and a recorded log.
struct ViewModelFixture {
    // The service is filled before the model is made, because a new model starts listing at once.
    explicit ViewModelFixture(const QString& settingsFile = {})
    {
        service->listed = {backupItem(2), backupItem(1), backupItem(0)};
        make(settingsFile);
    }

    // A new model lists the archives and checks the folder by itself. Waiting for that before
    // clearing the log and the calls leaves each test with only what it caused; clearing first
    // would let late entries slip in.
    void make(const QString& settingsFile = {})
    {
        preferences = std::make_shared<SettingsBackupPreferenceStore>(
            UserDefaults(settingsFile.isEmpty() ? folder.filePath(QStringLiteral("Tovarine.conf")) : settingsFile),
            QString::fromLatin1(preferenceKeys::backup), folder.filePath(QStringLiteral("Backups")));
        model = std::make_unique<BackupRecoveryViewModel>(preferences, service, log.logger());
        settle();
        log.clear();
        service->takeCalls();
    }

    // Runs the event loop while waiting, which the model needs for finished work to reach the main
    // thread. On a timeout QTRY_VERIFY returns from this function only, so the failure is recorded
    // and the test goes on to its comparisons.
    void settle() { QTRY_VERIFY(!model->isBusy()); }

    // Members are destroyed in reverse order, so the model goes first, while the preferences,
    // service, log and folder it works with still exist. Keep it last.
    QTemporaryDir folder;
    RecordingLog log;
    std::shared_ptr<FakeBackupService> service = std::make_shared<FakeBackupService>();
    std::shared_ptr<SettingsBackupPreferenceStore> preferences;
    std::unique_ptr<BackupRecoveryViewModel> model;
};

using Setup = std::function<void(ViewModelFixture&)>;
using Action = std::function<void(BackupRecoveryViewModel&)>;
/// Each logged operation with its level, in order.
using Events = QStringList;

Events loggedEvents(const RecordingLog& log)
{
    Events events;
    // Turns an event into text such as "refresh-backups error", so that operation, level and order
    // can be compared in one go.
    for (const AppLogEvent& event : log.events())
        events.append(event.operation() + QLatin1Char(' ') + rawValue(event.level()));
    return events;
}

/// A copier that holds its first copy until opened.
class GateCopier final : public BackupFileCopying {
public:
    explicit GateCopier(std::shared_ptr<BackupFileCopying> real)
        : m_real(std::move(real))
    {
    }

    BackupFileCopyOutcome copyBackupFile(const QString& from, const QString& to) override
    {
        {
            std::unique_lock lock(m_mutex);
            // Set under the lock before waiting, so a test that looks only later still sees that a
            // copy has begun. Once open, the gate stays open and later copies pass without
            // waiting.
            m_entered = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
        }
        // The lock has been released by now, so the real copying does not hold up a call to open()
        // or waitUntilEntered().
        return m_real->copyBackupFile(from, to);
    }
    BackupFileCopyOutcome plainCopyOutcome() const override { return m_real->plainCopyOutcome(); }

    // Gives up after 20 seconds and returns false, which fails the test instead of hanging it when
    // no file is ever copied.
    bool waitUntilEntered()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_entered; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::shared_ptr<BackupFileCopying> m_real;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
};

/// Ends the process when not disarmed in time: a hang would otherwise last until the
/// test runner's timeout, with nothing said.
class Watchdog final {
public:
    // The text is kept as a bare pointer and read on the thread, so it has to outlive the object;
    // a string literal does.
    explicit Watchdog(const char* what)
        : m_thread([this, what] {
            std::unique_lock lock(m_mutex);
            // Returns the flag's value, so a wake-up without the flag set goes back to waiting,
            // and only a full 30 seconds without disarming reaches qFatal, which ends the program.
            if (!m_disarmed.wait_for(lock, std::chrono::seconds(30), [this] { return m_done; }))
                qFatal("Still waiting after 30 s: %s", what);
        })
    {
    }
    // Sets the flag under the lock so that the thread cannot miss it between testing and sleeping,
    // then joins before the mutex and the condition are destroyed.
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_disarmed.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_disarmed;
    bool m_done = false;
    // Declared last because the thread starts in the constructor and uses the three members above
    // at once; they have to be constructed before it.
    std::thread m_thread;
};

// The log line of a destination check that passed, and below it the line of one that found the
// folder unusable.
const QString checked = QStringLiteral("validate-backup-destination debug");
const QString refused = QStringLiteral("validate-backup-destination warning");

} // namespace

class TestBackupRecoveryViewModel final : public QObject {
    Q_OBJECT

    // Reports are named by the second and other programs of the suite write and
    // remove theirs at the same time: this program's go to a folder of its own.
    QTemporaryDir m_runtime;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        // Qt Test calls initTestCase before any test function, so the variable is in place before
        // the first report is written.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    void eachOutcomeHasItsMessage_data()
    {
        // The setup runs on a model that has come to rest, then the action, and the other columns
        // say what must be seen once the model rests again. An empty message column means that no
        // message may be shown, not that it is ignored.
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<Action>("action");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<std::optional<QString>>("failureMessage");
        QTest::addColumn<Events>("events");

        const Setup none = [](ViewModelFixture&) {};
        const auto fail = [](const char* code) -> Setup {
            return [=](ViewModelFixture& f) {
                // The failure stays set on the service until a setup resets it. Listing fails
                // through a separate field, so a refresh still works with this one set.
                f.service->failure = PrivacySafeError::persistenceFailed(QLatin1String(code));
            };
        };
        const Setup unwritable = [](ViewModelFixture& f) { f.service->destination = Status::NotWritable; };
        const Setup storedFailure = [](ViewModelFixture& f) {
            f.service->failure = PrivacySafeError::persistenceFailed(QStringLiteral("disk"));
            // A backup that fails leaves its failure message in the model. The cause and the log
            // are then cleared, so the row starts with that message and nothing else.
            f.model->createManualBackup();
            f.settle();
            f.service->failure.reset();
            f.log.clear();
        };
        const auto then = [](Setup first, Setup second) -> Setup {
            // Captures by value: the returned function runs in the test itself, long after this
            // function and its arguments are gone.
            return [=](ViewModelFixture& f) {
                first(f);
                second(f);
            };
        };
        const Action backUp = [](BackupRecoveryViewModel& m) { m.createManualBackup(); };
        const auto confirmed = [](bool restore) -> Action {
            // Goes the whole way a user would: select the first listed archive, ask for the
            // action, then confirm it.
            return [=](BackupRecoveryViewModel& m) {
                m.setSelectedBackupIDs({m.backups().value(0).id});
                restore ? m.requestRestoreSelected() : m.requestDeleteSelected();
                m.confirmPendingAction();
            };
        };
        const QString writeHint = recoveryHint(Status::NotWritable);
        const QString actionFailed = QStringLiteral("Backup action failed. Check backup storage access and try again.");
        const std::optional<QString> noMessage;

        // The folder is checked once before the backup and once more with the listing that follows
        // it, hence two log lines.
        QTest::newRow("backup now") << none << backUp << std::optional(QStringLiteral("Backup created.")) << noMessage
                                    << Events{checked, checked};
        QTest::newRow("backup now clears a stored failure") << storedFailure << Action([](BackupRecoveryViewModel& m) {
            // Makes sure there is a failure to clear, as the row would otherwise pass without
            // proving anything.
            QVERIFY(m.backupFailureMessage().has_value());
            m.createManualBackup();
        }) << std::optional(QStringLiteral("Backup created."))
                                                            << noMessage << Events{checked, checked};
        QTest::newRow("backup now, folder not writable")
            << unwritable << backUp
            << std::optional(QStringLiteral("Backup storage needs attention before Backup Now can run."))
            << std::optional(QStringLiteral("Manual backup needs attention. ") + writeHint) << Events{refused};
        // The check passes and the backup itself fails, so no second check follows: the archives
        // are not listed again after a failed action.
        QTest::newRow("backup now fails")
            << fail("disk") << backUp << std::optional(actionFailed)
            << std::optional(QStringLiteral("Manual backup needs attention. ") + recoveryHint(Status::Unknown))
            << Events{checked, "run-backup-action error"};
        // The single check belongs to the listing afterwards. Deleting does not check the folder
        // first.
        QTest::newRow("deletion") << none << confirmed(false)
                                  << std::optional(QStringLiteral("Deleted selected backups.")) << noMessage
                                  << Events{checked};
        // A failed deletion shows its message but leaves the failure message of the earlier backup
        // as it was.
        QTest::newRow("deletion fails, a stored failure stays")
            << then(storedFailure, fail("disk")) << confirmed(false) << std::optional(actionFailed)
            << std::optional(QStringLiteral("Manual backup needs attention. ") + recoveryHint(Status::Unknown))
            << Events{"run-backup-action error"};
        QTest::newRow("restore") << none << confirmed(true) << std::optional(QStringLiteral("Backup restored."))
                                 << noMessage << Events{checked};
        // This one code gets a message of its own, because the store could not be opened again and
        // the user has to act. No backup failure is recorded, since no backup was tried.
        QTest::newRow("restore leaves the store closed")
            << fail("restore-store-closed") << confirmed(true)
            << std::optional(QStringLiteral("Restore failed and Tovarine's data could not be reopened. Restore another "
                                            "backup or restart Tovarine."))
            << noMessage << Events{"run-backup-action error"};
        QTest::newRow("listing fails") << Setup([](ViewModelFixture& f) {
            f.service->listFailure = PrivacySafeError::persistenceFailed(QStringLiteral("list"));
        }) << Action([](BackupRecoveryViewModel& m) { m.refresh(); })
                                       << std::optional(QStringLiteral("Persistence failed during list.")) << noMessage
                                       << Events{"refresh-backups error"};
        // The folder check still follows a failed reveal, unlike after a failed backup.
        QTest::newRow("reveal fails") << fail("backup-missing-file") << Action([](BackupRecoveryViewModel& m) {
            m.setSelectedBackupIDs({m.backups().value(0).id});
            m.revealSelectedBackup();
        }) << std::optional(QStringLiteral("Persistence failed during backup-missing-file."))
                                      << noMessage << Events{"reveal-backup error", checked};
        QTest::newRow("turning on, folder not writable")
            << unwritable << Action([](BackupRecoveryViewModel& m) {
                   m.setAutoBackupEnabled(true);
                   // Read right after the request, before the check has answered: the switch must
                   // not show as on until the folder is known to be usable.
                   QVERIFY(!m.isAutoBackupEnabled());
               })
            << std::optional(QStringLiteral("Backup storage needs attention before automatic backups can be enabled."))
            << std::optional(QStringLiteral("Automatic backup setup needs attention. ") + writeHint) << Events{refused};
        QTest::newRow("turning off never checks the folder")
            << unwritable << Action([](BackupRecoveryViewModel& m) { m.setAutoBackupEnabled(false); }) << noMessage
            << noMessage << Events{};
        QTest::newRow("automatic backup fails")
            << then(fail("disk"),
                    [](ViewModelFixture& f) {
                        // Written straight to the store rather than through the model, so the
                        // refresh is needed for the model to take it up. The log is cleared last
                        // to drop what the refresh wrote.
                        BackupPreferences value = f.preferences->loadBackupPreferences();
                        value.isAutoBackupEnabled = true;
                        f.preferences->saveBackupPreferences(value);
                        f.model->refresh();
                        f.settle();
                        f.log.clear();
                    })
            << Action([](BackupRecoveryViewModel& m) { m.runAutomaticBackupIfNeeded(Date::now()); })
            << std::optional(
                   QStringLiteral("Automatic backup could not run. Check backup storage access and try again."))
            << std::optional(QStringLiteral("Automatic backup needs attention. ") + recoveryHint(Status::Unknown))
            << Events{"run-scheduled-backup debug", checked, "run-automatic-backup error"};
        QTest::newRow("automatic backup, folder not writable")
            << Setup([](ViewModelFixture& f) {
                   // Turned on while the folder still passes the check, because turning it on is
                   // refused otherwise. The folder turns bad only after that.
                   f.model->setAutoBackupEnabled(true);
                   f.settle();
                   f.service->destination = Status::NotWritable;
                   f.log.clear();
               })
            << Action([](BackupRecoveryViewModel& m) { m.runAutomaticBackupIfNeeded(Date::now()); }) << noMessage
            << std::optional(QStringLiteral("Automatic backup needs attention. ") + writeHint)
            << Events{"run-scheduled-backup debug", refused, "validate-automatic-backup-destination warning"};
        QTest::newRow("report") << none << Action([](BackupRecoveryViewModel& m) { m.generateDiagnosticsReport(); })
                                << std::optional(QStringLiteral("Diagnostics report generated.")) << noMessage
                                << Events{"generate-diagnostics-report notice"};
    }

    void eachOutcomeHasItsMessage()
    {
        QFETCH(Setup, setup);
        QFETCH(Action, action);
        QFETCH(std::optional<QString>, message);
        QFETCH(std::optional<QString>, failureMessage);
        QFETCH(Events, events);
        ViewModelFixture fixture;
        setup(fixture);
        action(*fixture.model);
        fixture.settle();
        QCOMPARE(fixture.model->message(), message);
        QCOMPARE(fixture.model->backupFailureMessage(), failureMessage);
        // After every outcome, failures included, the stored preferences and the ones the model
        // shows must be the same.
        QCOMPARE(fixture.preferences->loadBackupPreferences(), fixture.model->preferences());
        QCOMPARE(loggedEvents(fixture.log), events);
    }

    void aPreferenceThatCannotBeSavedStaysAsItWas()
    {
        QTemporaryDir folder;
        QFile blocker(folder.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        // The settings path leads through a regular file, so the folder for it cannot be created
        // and saving has to fail, whatever rights the tests run with.
        ViewModelFixture fixture(blocker.fileName() + QStringLiteral("/Tovarine.conf"));
        fixture.model->setSelectedFrequency(BackupFrequency::OnceAWeek);
        // The choice falls back to the default at once instead of showing a value that was never
        // stored.
        QCOMPARE(fixture.model->selectedFrequency(), BackupFrequency::EveryDay);
        QCOMPARE(fixture.model->message(),
                 std::optional(QStringLiteral("Persistence failed during save-backup-preferences.")));
        QCOMPARE(loggedEvents(fixture.log), Events{"save-backup-preferences error"});
    }

    void theConfirmationFlow()
    {
        ViewModelFixture fixture;
        BackupRecoveryViewModel& model = *fixture.model;
        const QList<BackupListItem> listed = model.backups();

        // Nothing is selected yet and the last id is not in the list, so none of the three
        // requests may leave an action to confirm.
        model.requestDeleteSelected();
        model.requestRestoreSelected();
        model.requestDelete(QUuid::createUuid());
        QCOMPARE(model.pendingAction(), std::nullopt);
        QVERIFY(!model.isShowingConfirmation());
        QCOMPARE(model.confirmationTitle(), QStringLiteral("Confirm Backup Action"));

        // Deleting takes several archives, but restoring and revealing need exactly one. With two
        // selected there is no single id, so both requests are ignored and no job starts.
        model.setSelectedBackupIDs({listed[0].id, listed[1].id});
        QCOMPARE(model.selectedBackupID(), std::nullopt);
        model.requestRestoreSelected();
        QCOMPARE(model.pendingAction(), std::nullopt);
        model.revealSelectedBackup();
        QVERIFY(!model.isBusy());

        // Asking to delete one archive by its id replaces the selection of two with that archive
        // alone.
        model.requestDelete(listed[2].id);
        QCOMPARE(model.selectedBackupIDs(), QSet<QUuid>{listed[2].id});
        QVERIFY(model.isShowingConfirmation());
        QCOMPARE(model.confirmationTitle(), QStringLiteral("Delete Selected Backups?"));
        model.cancelPendingAction();
        QCOMPARE(model.pendingAction(), std::nullopt);
        QVERIFY(!model.isShowingConfirmation());

        // Cancelling dropped the action but not the selection, so this request finds the third
        // archive still chosen.
        model.requestRestoreSelected();
        QCOMPARE(model.pendingAction(), std::optional(BackupRecoveryViewModel::PendingAction{
                                            BackupRecoveryViewModel::PendingAction::Kind::Restore, listed[2].id}));
        QCOMPARE(model.confirmationTitle(), QStringLiteral("Restore Backup?"));
        // The dialog closing by itself keeps the action for a later confirmation.
        model.setShowingConfirmation(false);
        model.confirmPendingAction();
        fixture.settle();
        // The restore is the first call; the listing that follows it is of no interest here.
        QCOMPARE(fixture.service->takeCalls().value(0), QStringLiteral("restore"));
        QCOMPARE(model.pendingAction(), std::nullopt);

        // The dialog is shown with no action behind it. Confirming then neither calls the service
        // nor closes the dialog.
        model.setShowingConfirmation(true);
        model.confirmPendingAction();
        QVERIFY(model.isShowingConfirmation());
        QVERIFY(fixture.service->takeCalls().isEmpty());
    }

    void aRefreshDropsWhatIsNoLongerListed()
    {
        ViewModelFixture fixture;
        const QList<BackupListItem> listed = fixture.model->backups();
        QCOMPARE(fixture.model->backupCountText(), QStringLiteral("(3)"));
        fixture.model->setSelectedBackupIDs({listed[0].id, listed[2].id});
        // The third archive disappears from the service while it is still selected. The refresh
        // must take it out of the selection too, or a later action would refer to an archive that
        // is gone.
        fixture.service->listed = listed.first(2);
        fixture.model->refresh();
        fixture.settle();
        QCOMPARE(fixture.model->selectedBackupIDs(), QSet<QUuid>{listed[0].id});
        QCOMPARE(fixture.model->backupCountText(), QStringLiteral("(2)"));
    }

    void workRunsOffTheMainThreadOneRequestAtATime()
    {
        ViewModelFixture fixture;
        // The fake keeps the backup waiting on the worker until release(), so everything asked
        // below arrives while the model is busy.
        fixture.service->holding = true;
        fixture.model->createManualBackup();
        QVERIFY(fixture.model->isBusy());
        QTRY_VERIFY(fixture.service->wasCalled(QStringLiteral("create manual")));

        // Both requests are dropped because work is running: the calls compared at the end hold
        // one backup and one listing.
        fixture.model->createManualBackup();
        fixture.model->refresh();
        // The automatic check follows the running work, once however often it was asked.
        fixture.model->runAutomaticBackupIfNeeded(Date::now());
        fixture.model->runAutomaticBackupIfNeeded(Date::now());

        fixture.service->release();
        fixture.settle();
        // The first four calls are the backup with its listing, and the automatic check comes
        // after them, once. No folder check comes before it, since automatic backups are off here.
        QCOMPARE(fixture.service->takeCalls(),
                 (QStringList{"validate", "create manual", "list", "validate", "automatic"}));
        QCOMPARE(fixture.model->message(), std::optional(QStringLiteral("Backup created.")));
    }

    void checksAskedWhileBusyRunOnceAtTheLaterTime_data()
    {
        QTest::addColumn<double>("firstHours");
        QTest::addColumn<double>("secondHours");
        QTest::newRow("the second two hours later") << 0.0 << 2.0;
        QTest::newRow("the second two hours earlier") << 2.0 << 0.0;
    }

    void checksAskedWhileBusyRunOnceAtTheLaterTime()
    {
        QFETCH(double, firstHours);
        QFETCH(double, secondHours);
        ViewModelFixture fixture;
        fixture.service->holding = true;
        fixture.model->createManualBackup();
        QTRY_VERIFY(fixture.service->wasCalled(QStringLiteral("create manual")));

        // A fraction of .25 is exact in binary, so the times can be compared as doubles without a
        // tolerance.
        const Date start = Date::fromSecondsSince1970(1772719629.25);
        fixture.model->runAutomaticBackupIfNeeded(start.addingSeconds(firstHours * 3600.0));
        fixture.model->runAutomaticBackupIfNeeded(start.addingSeconds(secondHours * 3600.0));
        fixture.service->release();
        fixture.settle();
        // One entry shows that the two requests became one run, and its time is start plus two
        // hours in both rows: the later time counts, not the later request.
        QCOMPARE(fixture.service->automaticTimes, QList<double>{start.addingSeconds(2 * 3600.0).secondsSince1970()});
    }

    void confirmedWorkWaitsForTheRunningJob_data()
    {
        QTest::addColumn<bool>("heldCheck");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("call");
        QTest::addColumn<std::optional<QString>>("message");
        // Each request is tried against two kinds of running job: a refresh held in its folder
        // check, and a backup held while it is created.
        for (const bool heldCheck : {false, true}) {
            const char* job = heldCheck ? "refresh" : "backup now";
            QTest::addRow("%s, delete", job) << heldCheck << QStringLiteral("delete") << QStringLiteral("delete 1")
                                             << std::optional(QStringLiteral("Deleted selected backups."));
            QTest::addRow("%s, restore", job) << heldCheck << QStringLiteral("restore") << QStringLiteral("restore")
                                              << std::optional(QStringLiteral("Backup restored."));
            QTest::addRow("%s, reveal", job)
                << heldCheck << QStringLiteral("reveal") << QStringLiteral("reveal")
                << std::optional<QString>(heldCheck ? std::nullopt : std::optional(QStringLiteral("Backup created.")));
        }
    }

    void confirmedWorkWaitsForTheRunningJob()
    {
        QFETCH(bool, heldCheck);
        QFETCH(QString, request);
        QFETCH(QString, call);
        QFETCH(std::optional<QString>, message);
        ViewModelFixture fixture;
        BackupRecoveryViewModel& model = *fixture.model;
        // The middle archive, so that falling back to the first or last one would be noticed in
        // the revealed address.
        const QUuid chosen = model.backups().value(1).id;
        model.setSelectedBackupIDs({chosen});
        QList<QUrl> revealed;
        connect(&model, &BackupRecoveryViewModel::backupRevealReady, this,
                [&](const QUrl& url) { revealed.append(url); });
        if (heldCheck) {
            fixture.service->holdingCheck = true;
            model.refresh();
            QTRY_VERIFY(fixture.service->wasCalled(QStringLiteral("validate")));
        } else {
            fixture.service->holding = true;
            model.createManualBackup();
            QTRY_VERIFY(fixture.service->wasCalled(QStringLiteral("create manual")));
        }
        QVERIFY(model.isBusy());

        if (request == QLatin1String("reveal")) {
            model.revealSelectedBackup();
        } else {
            request == QLatin1String("delete") ? model.requestDeleteSelected() : model.requestRestoreSelected();
            QVERIFY(model.isShowingConfirmation());
            model.confirmPendingAction();
            // The confirmation is used up at once and the dialog closes, although the work has yet
            // to start.
            QCOMPARE(model.pendingAction(), std::nullopt);
            QVERIFY(!model.isShowingConfirmation());
        }
        // Lets the event loop run for a moment, so that work wrongly started beside the held job
        // would have time to show up.
        QTest::qWait(20);
        QVERIFY(!fixture.service->wasCalled(call));
        QVERIFY(model.isBusy());

        fixture.service->release();
        fixture.settle();
        const QStringList calls = fixture.service->takeCalls();
        QCOMPARE(calls.count(call), 1);
        // The request has to come right after the running job's listing and folder check. For the
        // backup the calls begin validate, create manual, list, validate: the listing is at 2 and
        // the request at 4. For the refresh they are at 0 and 2.
        QCOMPARE(calls.indexOf(call), calls.indexOf(QStringLiteral("list")) + 2);
        QCOMPARE(model.message(), message);
        QCOMPARE(revealed, request == QLatin1String("reveal")
                               ? QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/backups/") +
                                                                 chosen.toString(QUuid::WithoutBraces))}
                               : QList<QUrl>{});
    }

    void folderWorkLeavesTheMainThread_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::newRow("refresh") << Action([](BackupRecoveryViewModel& m) { m.refresh(); })
                                 << QStringList{"list", "validate"} << std::optional<QString>();
        QTest::newRow("enable auto backup") << Action([](BackupRecoveryViewModel& m) { m.setAutoBackupEnabled(true); })
                                            << QStringList{"validate"} << std::optional<QString>();
        QTest::newRow("backup now") << Action([](BackupRecoveryViewModel& m) { m.createManualBackup(); })
                                    << QStringList{"validate", "create manual", "list", "validate"}
                                    << std::optional(QStringLiteral("Backup created."));
        QTest::newRow("automatic backup")
            << Action([](BackupRecoveryViewModel& m) { m.runAutomaticBackupIfNeeded(Date::now()); })
            << QStringList{"validate", "automatic"} << std::optional<QString>();
    }

    void folderWorkLeavesTheMainThread()
    {
        QFETCH(Action, action);
        QFETCH(QStringList, calls);
        QFETCH(std::optional<QString>, message);
        ViewModelFixture fixture;
        BackupRecoveryViewModel& model = *fixture.model;
        BackupPreferences enabled = fixture.preferences->loadBackupPreferences();
        // Only this row needs automatic backups on. With them off the folder is not checked, and
        // the test would wait in vain for the held check.
        enabled.isAutoBackupEnabled = QTest::currentDataTag() == QLatin1String("automatic backup");
        fixture.preferences->saveBackupPreferences(enabled);
        model.refresh();
        fixture.settle();
        // Drops the calls of the refresh above, so that the comparison at the end holds the
        // action's calls alone.
        fixture.service->takeCalls();
        fixture.service->holdingCheck = true;

        action(model);
        QVERIFY(model.isBusy());
        // The check is held on the worker while the main thread's timers still fire.
        QTRY_VERIFY(fixture.service->wasCalled(QStringLiteral("validate")));
        QVERIFY(!fixture.service->checkedOnMainThread);
        bool turned = false;
        // A timer of zero fires only when the main event loop gets to run. If the action were
        // blocking the main thread on the check, this would not turn true.
        QTimer::singleShot(0, this, [&] { turned = true; });
        QTRY_VERIFY(turned);
        QVERIFY(model.isBusy());

        fixture.service->release();
        fixture.settle();
        QCOMPARE(fixture.service->takeCalls(), calls);
        QCOMPARE(model.message(), message);
        // On in two rows: it was stored beforehand for the automatic backup, and the action itself
        // turned it on in the other once the check had passed.
        QCOMPARE(model.isAutoBackupEnabled(), QTest::currentDataTag() != QLatin1String("refresh") &&
                                                  QTest::currentDataTag() != QLatin1String("backup now"));
    }

    void aReportWaitsForTheRunningJob()
    {
        ViewModelFixture fixture;
        fixture.service->holding = true;
        fixture.model->createManualBackup();
        fixture.model->generateDiagnosticsReport();
        QTest::qWait(20);
        // The request is kept and not dropped: no report exists while the backup is held, and one
        // does after the release.
        QCOMPARE(fixture.model->diagnosticsReportURL(), std::nullopt);
        fixture.service->release();
        fixture.settle();
        QVERIFY(fixture.model->diagnosticsReportURL().has_value());
        QCOMPARE(fixture.model->message(), std::optional(QStringLiteral("Diagnostics report generated.")));
        // The report is written outside the fixture's folder, so it does not go away with it.
        QFile::remove(fixture.model->diagnosticsReportURL()->toLocalFile());
    }

    void destroyingItWhileARestoreRunsReturns()
    {
        // The capture switches the application hands the backup service, on a real monitor.
        FakeClipboard clipboard;
        FakeActiveApplicationProvider applications;
        ClipboardMonitor monitor(clipboard, applications, std::chrono::milliseconds(50));
        // Started here so that the stop and start posted during the restore act on a running
        // monitor.
        monitor.start();
        BackupFixture store;
        store.addClip();

        ViewModelFixture fixture;
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false;
        // Called on the worker in the middle of the restore. The store is closed while the inner
        // function runs and is opened again after it.
        fixture.service->duringRestore = [&] {
            store.database->runWhileClosed(
                [&] {
                    {
                        std::lock_guard lock(mutex);
                        started = true;
                    }
                    changed.notify_all();
                    // Long enough for the main thread to be waiting for this worker.
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    // The main thread is blocked in the model's destructor at this point. If
                    // either call waited for the monitor's thread, the worker and the main thread
                    // would wait for each other for ever.
                    monitor.requestStop();
                    monitor.requestStart();
                },
                SQLiteMigrationRunner::initialMigrations());
        };
        fixture.model->setSelectedBackupIDs({fixture.model->backups().value(0).id});
        fixture.model->requestRestoreSelected();
        fixture.model->confirmPendingAction();
        {
            std::unique_lock lock(mutex);
            // Blocks without running the event loop, and goes on only once the restore has closed
            // the store, so the destruction below surely meets running work.
            QVERIFY(changed.wait_for(lock, std::chrono::seconds(20), [&] { return started; }));
        }
        {
            // Its scope covers the destruction alone. A hang there could not be caught by an
            // ordinary check, because the main thread would never get back to one.
            const Watchdog watchdog("destroying the backup view model during a restore");
            fixture.model.reset();
        }
        // The store being open again shows that destroying the model waited for the restore to
        // finish rather than leaving it halfway.
        QVERIFY(store.database->isOpen());
        QCOMPARE(store.count(QStringLiteral("clips")), 1);
        // The posted switches still reach the monitor, in order: the restore posted both
        // before the store opened again.
        QVERIFY(test::waitForPostedEvents());
        QVERIFY(monitor.isRunning());
    }

    void preferencesWaitForTheRunningBackup()
    {
        BackupFixture store;
        // SQLite writes the database copy itself, so it takes a clip with a payload file to bring
        // the copier, and with it the gate, into play.
        store.addImageClip(QByteArray(3000, 'i'));
        store.setBackupPreferences([](BackupPreferences& value) { value.isAutoBackupEnabled = true; });
        LocalBackupService::Options options = store.options();
        const auto gate = std::make_shared<GateCopier>(options.fileCopier);
        // Has to be set before the service is constructed from these options below.
        options.fileCopier = gate;
        RecordingLog log;
        BackupRecoveryViewModel model(store.preferences, std::make_shared<LocalBackupService>(options), log.logger());
        QTRY_VERIFY(!model.isBusy());

        const Date now = Date::fromSecondsSince1970(1772719629.25);
        model.runAutomaticBackupIfNeeded(now);
        QVERIFY(gate->waitUntilEntered());
        // The running backup is about to store its own time in the same preferences. A change
        // saved now could be lost or could overwrite that time, so both are refused and the old
        // values stay visible.
        model.setAutoBackupEnabled(false);
        model.setSelectedFrequency(BackupFrequency::OnceAWeek);
        QVERIFY(model.isAutoBackupEnabled());
        QCOMPARE(model.selectedFrequency(), BackupFrequency::EveryDay);
        gate->open();
        QTRY_VERIFY(!model.isBusy());

        QCOMPARE(model.message(), std::nullopt);
        QCOMPARE(model.backups().size(), 1);
        QCOMPARE(model.backups().value(0).kind, BackupKind::Automatic);
        BackupPreferences stored = store.preferences->loadBackupPreferences();
        // The time the backup recorded is there, and the refused changes have not reached the
        // store either.
        QCOMPARE(stored.lastAutomaticBackupAt, std::optional(now));
        QVERIFY(stored.isAutoBackupEnabled);
        QCOMPARE(stored.frequency, BackupFrequency::EveryDay);

        // Once the work is done the change is made, and the recorded time stays.
        model.setSelectedFrequency(BackupFrequency::OnceAWeek);
        stored = store.preferences->loadBackupPreferences();
        QCOMPARE(stored.frequency, BackupFrequency::OnceAWeek);
        QCOMPARE(stored.lastAutomaticBackupAt, std::optional(now));
    }

    void eachStartRunsTheCheckAfterTheFirstListing()
    {
        ViewModelFixture fixture;
        BackupPreferences enabled = fixture.preferences->loadBackupPreferences();
        enabled.isAutoBackupEnabled = true;
        fixture.preferences->saveBackupPreferences(enabled);
        const Date first = Date::fromSecondsSince1970(1772719629.25);
        for (int start = 0; start < 4; ++start) {
            // The previous model goes before the next is made, as with a restart of the
            // application. The service and the preferences are shared by all four rounds.
            fixture.model.reset();
            const BackupListItem made = backupItem(10 + start);
            fixture.service->automatic = made;
            fixture.service->holdingList = true;
            fixture.model =
                std::make_unique<BackupRecoveryViewModel>(fixture.preferences, fixture.service, fixture.log.logger());
            QVERIFY(fixture.model->isBusy());
            // As the application does at launch, while the first listing is still held.
            fixture.model->runAutomaticBackupIfNeeded(first.addingSeconds(start * 90000.0));
            QTRY_VERIFY(fixture.service->wasCalled(QStringLiteral("list")));
            QVERIFY(!fixture.service->wasCalled(QStringLiteral("automatic")));

            // Added while the worker is held, so that the listing after the automatic backup finds
            // the new archive.
            fixture.service->listed.append(made);
            fixture.service->release();
            fixture.settle();
            // The first pair is the listing at the start, the second the automatic check, and the
            // third the new listing because an archive was made. Taking the calls also empties the
            // record for the next round.
            QCOMPARE(fixture.service->takeCalls(),
                     (QStringList{"list", "validate", "validate", "automatic", "list", "validate"}));
            // Three archives from the fixture plus one for each round so far, so 4 in the first
            // round and 7 in the last.
            QCOMPARE(fixture.model->backups().size(), 4 + start);
        }
    }

    void eachDueStartMakesABackupOverAFolder_data()
    {
        QTest::addColumn<QList<int>>("startHours");
        QTest::addColumn<QList<int>>("archives");
        QTest::newRow("every start due") << QList<int>{0, 25, 50, 75} << QList<int>{2, 3, 4, 5};
        // The start after 3 hours is too soon and leaves the count at 2. The one after 25 hours is
        // measured from the backup at hour 0, so it is due.
        QTest::newRow("a second start the same day") << QList<int>{0, 3, 25, 50, 75} << QList<int>{2, 2, 3, 4, 5};
    }

    void eachDueStartMakesABackupOverAFolder()
    {
        QFETCH(QList<int>, startHours);
        QFETCH(QList<int>, archives);
        BackupFixture store;
        store.addClip();
        const Date first = Date::fromSecondsSince1970(1772719629.25);
        // No time is recorded yet, so the first start goes by this archive. At two days old it
        // makes a backup due, and the count goes from 1 to 2.
        store.writeDatedArchive(BackupKind::Automatic, first.addingSeconds(-2 * 86400.0));
        store.setBackupPreferences([](BackupPreferences& value) {
            value.isAutoBackupEnabled = true;
            value.frequency = BackupFrequency::EveryDay;
        });
        for (qsizetype start = 0; start < startHours.size(); ++start) {
            RecordingLog log;
            // A new model and a new service each time, so only the folder and the stored
            // preferences carry over from one start to the next.
            BackupRecoveryViewModel model(store.preferences, std::make_shared<LocalBackupService>(store.options()),
                                          log.logger());
            QVERIFY(model.isBusy());
            model.runAutomaticBackupIfNeeded(first.addingSeconds(startHours[start] * 3600.0));
            // Real archives are written here, so the wait is given more than the usual time limit.
            QTRY_VERIFY_WITH_TIMEOUT(!model.isBusy(), 30'000);
            QCOMPARE(store.archiveNames().size(), archives[start]);
            QCOMPARE(model.backups().size(), archives[start]);
            QCOMPARE(model.message(), std::nullopt);
        }
    }

    void theCheckWithAutomaticBackupsOff()
    {
        ViewModelFixture fixture;
        fixture.model->runAutomaticBackupIfNeeded(Date::now());
        fixture.settle();
        // The service is asked even when the setting is off, and it decides that nothing is due.
        // The folder check is left out.
        QCOMPARE(fixture.service->takeCalls(), QStringList{"automatic"});
        const QList<AppLogEvent> events = fixture.log.events(QStringLiteral("run-scheduled-backup"));
        // One event at the beginning with the setting, one at the end with the result. The total
        // below shows that nothing else was logged.
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[0].metadata().at(QStringLiteral("autoBackupEnabled")), QStringLiteral("false"));
        QCOMPARE(events[1].metadata().at(QStringLiteral("result")), QStringLiteral("success-or-not-due"));
        QCOMPARE(fixture.log.events().size(), 2);

        // One made: the list is read again.
        fixture.service->automatic = backupItem(5);
        fixture.model->runAutomaticBackupIfNeeded(Date::now());
        fixture.settle();
        QCOMPARE(fixture.service->takeCalls(), (QStringList{"automatic", "list", "validate"}));
    }

    void theReportIsPrivate()
    {
        ViewModelFixture fixture;
        fixture.model->generateDiagnosticsReport();
        // The report is made as a job like the others, so its address can be read only after the
        // model has come to rest.
        QVERIFY(fixture.model->isBusy());
        fixture.settle();
        const QString report = fixture.model->diagnosticsReportURL().value_or(QUrl()).toLocalFile();
        QVERIFY(QFileInfo(report).fileName().startsWith(QLatin1String("Tovarine-Diagnostics-")));
        // The report must lie directly in the user's private temporary folder and be readable by
        // its owner alone. Had none been made, the empty path would already fail the name check
        // above.
        QCOMPARE(QFileInfo(report).path(), hostkit::privateTemporaryFolder().value_or(QString()));
        QCOMPARE(fileMode(report), 0600);
        const QList<AppLogEvent> events = fixture.log.events(QStringLiteral("generate-diagnostics-report"));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].metadata().at(QStringLiteral("networkTransport")), QStringLiteral("disabled"));
    }
};

QTEST_GUILESS_MAIN(TestBackupRecoveryViewModel)
#include "TestBackupRecoveryViewModel.moc"
