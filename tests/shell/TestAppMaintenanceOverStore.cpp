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
    void tickSweepsOrphanedPayloadFiles();

private:
    std::unique_ptr<test::ContainerHome> m_home;
};

void TestAppMaintenanceOverStore::initTestCase()
{
    qputenv("TOVARINE_KEY_STORE", "file");
    m_home = std::make_unique<test::ContainerHome>();
}

void TestAppMaintenanceOverStore::tickSweepsOrphanedPayloadFiles()
{
    QObject runtime;
    auto container = std::make_unique<AppContainer>(std::nullopt, PrivacyLogger::noop());
    container->startupSweep().waitForFinished();

    // A file no row names, as a crash between writing a payload and saving its row leaves.
    const QString folder = QDir(m_home->dataFolder()).filePath(QStringLiteral("Payloads/left-over"));
    QVERIFY(QDir().mkpath(folder));
    const QString orphan = QDir(folder).filePath(QStringLiteral("payload.bin"));
    QFile file(orphan);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("left over");
    file.close();

    AppMaintenanceScheduler scheduler(nullptr, &Date::now, 20ms);
    scheduler.start({&runtime, nullptr, container.get()});
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(orphan), 10'000);
    scheduler.stop();
}

QTEST_MAIN(TestAppMaintenanceOverStore)
#include "TestAppMaintenanceOverStore.moc"
