#include "assembly/AppContainer.h"
#include "services/OpenInTemporaryFileStore.h"
#include "shell/AppMaintenanceScheduler.h"
#include "support/ClipFixture.h"
#include "support/ContainerFixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace tovarine;
using namespace std::chrono_literals;

class TestAppMaintenanceOverStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void tickPrunesOldOpenInFiles();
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

void TestAppMaintenanceOverStore::tickPrunesOldOpenInFiles()
{
    QObject runtime;
    auto container = std::make_unique<AppContainer>(std::nullopt, PrivacyLogger::noop());

    // Written after the start-up prune, where the container's open-in files go.
    const std::optional<QString> root = OpenInTemporaryFileStore::defaultRootDirectory();
    QVERIFY(root);
    QCOMPARE(*root, m_home->runtimeFolder() + QStringLiteral("/OpenIn"));
    OpenInTemporaryFileStore files(*root);
    const auto write = [&files](const QString& text) {
        const ClipMetadata clip = test::makeClip(1718000000);
        return files.temporaryTarget(clip, {clip.id, ClipKind::Text, text.toUtf8(), text})
            .urls()
            .value(0)
            .toLocalFile();
    };
    const QString old = write(QStringLiteral("opened two days ago"));
    const QString fresh = write(QStringLiteral("opened just now"));
    const timespec time{
        time_t(Date::now().addingSeconds(-2 * OpenInTemporaryFileStore::defaultMaxAge).secondsSince1970()), 0};
    const timespec times[2] = {time, time};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(old).constData(), times, 0), 0);

    AppMaintenanceScheduler scheduler(nullptr, &Date::now, 20ms);
    scheduler.start({&runtime, nullptr, container.get()});
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(old), 10'000);
    scheduler.stop();
    QVERIFY(QFile::exists(fresh));
}

QTEST_MAIN(TestAppMaintenanceOverStore)
#include "TestAppMaintenanceOverStore.moc"
