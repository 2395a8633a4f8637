#include "assembly/AppContainer.h"
#include "shell/AppMaintenanceScheduler.h"
#include "support/ContainerFixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace tovarine;
using namespace std::chrono_literals;

class TestAppMaintenanceOverStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void leftoversAreSwept_data();
    void leftoversAreSwept();

private:
    std::unique_ptr<test::ContainerHome> m_home;
};

void TestAppMaintenanceOverStore::initTestCase()
{
    qputenv("TOVARINE_KEY_STORE", "file");
    m_home = std::make_unique<test::ContainerHome>();
}

void TestAppMaintenanceOverStore::leftoversAreSwept_data()
{
    QTest::addColumn<bool>("sweepAfterStart");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<bool>("sweptSoon");
    QTest::newRow("hourly tick, shortened") << false << 20 << true;
    QTest::newRow("start after an unclean exit") << true << 3'600'000 << true;
    // The next hourly tick sweeps; nothing holds the store while the studio starts.
    QTest::newRow("start after a clean exit") << false << 3'600'000 << false;
}

void TestAppMaintenanceOverStore::leftoversAreSwept()
{
    QFETCH(bool, sweepAfterStart);
    QFETCH(int, intervalMs);
    QFETCH(bool, sweptSoon);
    m_home->reset();
    QObject runtime;
    auto container = std::make_unique<AppContainer>(std::nullopt, PrivacyLogger::noop());

    // A file no row names, as a crash between writing a payload and saving its row leaves.
    const QString folder = QDir(m_home->dataFolder()).filePath(QStringLiteral("Payloads/left-over"));
    QVERIFY(QDir().mkpath(folder));
    const QString orphan = QDir(folder).filePath(QStringLiteral("payload.bin"));
    QFile file(orphan);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("left over");
    file.close();

    AppMaintenanceScheduler scheduler(nullptr, &Date::now, std::chrono::milliseconds(intervalMs), nullptr, 20ms);
    scheduler.start({&runtime, nullptr, container.get(), sweepAfterStart});
    if (sweptSoon) {
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(orphan), 10'000);
    } else {
        QTest::qWait(300);
        scheduler.stop();
        // Its destructor waits for any sweep already handed to its worker.
        container.reset();
        QVERIFY(QFile::exists(orphan));
    }
    scheduler.stop();
}

QTEST_MAIN(TestAppMaintenanceOverStore)
#include "TestAppMaintenanceOverStore.moc"
