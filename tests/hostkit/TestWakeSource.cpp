#include "HostKit/WakeSource.h"
#include "support/FakeLogind.h"

#include <QTest>

#include <atomic>

using namespace tovarine;
using namespace std::chrono_literals;

class TestWakeSource : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void logindWakeIsPrepareForSleepFalse();
    void noLogindNoSource();
    void clockGaps_data();
    void clockGaps();
    void realClockGapSourceStaysQuietWhileAwake();
};

void TestWakeSource::logindWakeIsPrepareForSleepFalse()
{
    test::FakeLogind logind;
    QVERIFY(logind.serving());
    auto source = hostkit::createLogindWakeSource(test::FakeLogind::sessionBusAddress());
    QVERIFY(source);
    int wakes = 0;
    source->start([&] { ++wakes; });

    logind.prepareForSleep(true);
    QTest::qWait(200);
    QCOMPARE(wakes, 0);
    logind.prepareForSleep(false);
    QTRY_COMPARE(wakes, 1);
    logind.prepareForSleep(false);
    QTRY_COMPARE(wakes, 2);

    // Gone with the source: a later signal reaches nothing.
    source.reset();
    logind.prepareForSleep(false);
    QTest::qWait(200);
    QCOMPARE(wakes, 2);
}

void TestWakeSource::noLogindNoSource()
{
    QVERIFY(!hostkit::createLogindWakeSource(test::FakeLogind::sessionBusAddress()));
    QVERIFY(!hostkit::createLogindWakeSource(QStringLiteral("unix:path=/nonexistent/bus")));
}

void TestWakeSource::clockGaps_data()
{
    // Suspended time in seconds at the start and at each poll after it; threshold 5 s.
    QTest::addColumn<QList<qint64>>("readings");
    QTest::addColumn<int>("wakes");

    QTest::newRow("awake") << QList<qint64>{0, 0, 0, 0} << 0;
    QTest::newRow("one suspend") << QList<qint64>{0, 0, 60, 60} << 1;
    QTest::newRow("just under the threshold") << QList<qint64>{0, 4, 8, 12} << 0;
    QTest::newRow("exactly the threshold") << QList<qint64>{0, 5, 5} << 1;
    QTest::newRow("two suspends") << QList<qint64>{10, 10, 3600, 3600, 7200} << 2;
    QTest::newRow("suspended before the start") << QList<qint64>{900, 900, 900} << 0;
}

void TestWakeSource::clockGaps()
{
    QFETCH(QList<qint64>, readings);
    QFETCH(int, wakes);

    std::atomic<int> reads = 0;
    auto source = hostkit::createClockGapWakeSource(
        [&] {
            const int index = std::min<int>(reads++, int(readings.size()) - 1);
            return readings.at(index) * 1'000'000'000;
        },
        5ms, 5s);
    int woke = 0;
    source->start([&] { ++woke; });
    QTRY_VERIFY(reads >= readings.size() + 2);
    QCOMPARE(woke, wakes);
}

void TestWakeSource::realClockGapSourceStaysQuietWhileAwake()
{
    QVERIFY(hostkit::suspendedNanoseconds() >= 0);
    auto source = hostkit::createClockGapWakeSource(hostkit::suspendedNanoseconds, 10ms, 5s);
    int woke = 0;
    source->start([&] { ++woke; });
    QTest::qWait(100);
    QCOMPARE(woke, 0);
}

QTEST_GUILESS_MAIN(TestWakeSource)
#include "TestWakeSource.moc"
