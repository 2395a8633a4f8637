#include "backup/BackupRecoveryViewModel.h"
#include "main/StartupFallbackServices.h"
#include "services/UserDefaults.h"
#include "shell/AppMaintenanceScheduler.h"
#include "support/FakeWakeSource.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace tovarine;
using namespace std::chrono_literals;

namespace {

/// Counts the automatic backup checks that reach the service.
class CountingBackupService final : public BackupServicing {
public:
    std::atomic<int> automaticChecks = 0;

    BackupDestinationValidationResult validateBackupDestination() override
    {
        return m_empty.validateBackupDestination();
    }
    BackupListItem createBackup(BackupKind kind, Date at) override { return m_empty.createBackup(kind, at); }
    QList<BackupListItem> listBackups() override { return {}; }
    BackupValidationStatus validateBackup(const QUuid& id) override { return m_empty.validateBackup(id); }
    QUrl revealURL(const QUuid& id) override { return m_empty.revealURL(id); }
    void deleteBackups(const QSet<QUuid>&) override {}
    void restoreBackup(const QUuid& id) override { m_empty.restoreBackup(id); }
    std::optional<BackupListItem> runAutomaticBackupIfNeeded(Date) override
    {
        ++automaticChecks;
        return std::nullopt;
    }
    void pruneAutomaticBackups(Date) override {}

private:
    EmptyBackupService m_empty;
};

/// A backup view model over the counting service, owned by a stand-in for the runtime.
struct Runtime {
    QTemporaryDir folder;
    std::shared_ptr<CountingBackupService> service = std::make_shared<CountingBackupService>();
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
    BackupRecoveryViewModel* backup = nullptr;

    Runtime()
    {
        auto preferences = std::make_shared<SettingsBackupPreferenceStore>(
            UserDefaults(folder.filePath(QStringLiteral("Tovarine.conf"))), QStringLiteral("backup"),
            folder.filePath(QStringLiteral("Backups")));
        backup = new BackupRecoveryViewModel(preferences, service, PrivacyLogger::noop(), owner.get());
    }

    AppMaintenanceScheduler::Target target() const { return {owner.get(), backup, nullptr}; }
};

} // namespace

class TestAppMaintenanceScheduler : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void armedOnce();
    void tickAndWakeRunTheCheck();
    void nothingOnceTheOwnerIsGone();
    void stopDisarms();
};

void TestAppMaintenanceScheduler::armedOnce()
{
    int sourcesMade = 0;
    std::shared_ptr<std::function<void()>> wake;
    AppMaintenanceScheduler scheduler([&] {
        ++sourcesMade;
        auto source = std::make_unique<test::FakeWakeSource>();
        wake = source->trigger();
        return source;
    });
    Runtime runtime;
    QVERIFY(!scheduler.isArmed());
    scheduler.start(runtime.target());
    scheduler.start(runtime.target());
    QVERIFY(scheduler.isArmed());
    QCOMPARE(sourcesMade, 1);
    const auto timers = scheduler.findChildren<QTimer*>();
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.first()->interval(), 3'600'000);
    // A single shot to the due time, armed again as it fires: no repeating wake-up.
    QVERIFY(timers.first()->isSingleShot());
    QVERIFY(timers.first()->isActive());
    QVERIFY(*wake);
}

void TestAppMaintenanceScheduler::tickAndWakeRunTheCheck()
{
    Runtime runtime;
    QTRY_VERIFY(!runtime.backup->isBusy());
    {
        // The hourly tick, shortened.
        AppMaintenanceScheduler scheduler(nullptr, &Date::now, 20ms);
        scheduler.start(runtime.target());
        QTRY_VERIFY(runtime.service->automaticChecks >= 2);
    }
    // A check that waited for the last tick's comes in before the count is taken.
    QTRY_VERIFY(!runtime.backup->isBusy());
    const int afterTicks = runtime.service->automaticChecks;

    std::shared_ptr<std::function<void()>> wake;
    AppMaintenanceScheduler scheduler([&] {
        auto source = std::make_unique<test::FakeWakeSource>();
        wake = source->trigger();
        return source;
    });
    scheduler.start(runtime.target());
    (*wake)();
    QTRY_COMPARE(runtime.service->automaticChecks.load(), afterTicks + 1);
}

void TestAppMaintenanceScheduler::nothingOnceTheOwnerIsGone()
{
    Runtime runtime;
    std::shared_ptr<std::function<void()>> wake;
    AppMaintenanceScheduler scheduler(
        [&] {
            auto source = std::make_unique<test::FakeWakeSource>();
            wake = source->trigger();
            return source;
        },
        &Date::now, 20ms);
    scheduler.start(runtime.target());
    auto service = runtime.service;
    runtime.owner.reset();

    (*wake)();
    QTest::qWait(150);
    QCOMPARE(service->automaticChecks.load(), 0);
}

void TestAppMaintenanceScheduler::stopDisarms()
{
    Runtime runtime;
    QTRY_VERIFY(!runtime.backup->isBusy());
    std::shared_ptr<std::function<void()>> wake;
    AppMaintenanceScheduler scheduler(
        [&] {
            auto source = std::make_unique<test::FakeWakeSource>();
            wake = source->trigger();
            return source;
        },
        &Date::now, 20ms);
    scheduler.start(runtime.target());
    scheduler.stop();
    QVERIFY(!scheduler.isArmed());
    QVERIFY(scheduler.findChildren<QTimer*>().isEmpty());
    QTest::qWait(150);
    QCOMPARE(runtime.service->automaticChecks.load(), 0);
}

QTEST_MAIN(TestAppMaintenanceScheduler)
#include "TestAppMaintenanceScheduler.moc"
