/*
 * Checks two kinds of wake source: one listens on a bus for logind's sleep signal, the other
 * compares readings of suspended time at each notice on a descriptor. Tests count the calls of the
 * callback handed to start(). The clock cases pass in both the clock and an eventfd as the notice,
 * so a suspend is played out by numbers alone.
 */
#include "HostKit/WakeSource.h"
#include "support/FakeLogind.h"

#include <QScopeGuard>
#include <QTest>

#include <sys/eventfd.h>
#include <unistd.h>

using namespace tovarine;
using namespace std::chrono_literals;

class TestWakeSource : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void logindWakeIsPrepareForSleepFalse();
    void noLogindNoSource();
    void clockGaps_data();
    void clockGaps();
    void realClockGapSourceReadsNothingWhileAwake();
};

void TestWakeSource::logindWakeIsPrepareForSleepFalse()
{
    test::FakeLogind logind;
    QVERIFY(logind.serving());
    auto source = hostkit::createLogindWakeSource(test::FakeLogind::sessionBusAddress());
    QVERIFY(source);
    int wakes = 0;
    source->start([&] { ++wakes; });

    // True announces the coming sleep and must not count. The wait gives a wrongly counted signal
    // time to arrive before the comparison.
    logind.prepareForSleep(true);
    QTest::qWait(200);
    QCOMPARE(wakes, 0);
    logind.prepareForSleep(false);
    QTRY_COMPARE(wakes, 1);
    // No true came in between, yet this counts as well: every false is a wake by itself.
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
    // No FakeLogind lives in this test; the second address has no bus behind it either. Both must
    // give null, not a source that stays silent.
    QVERIFY(!hostkit::createLogindWakeSource(test::FakeLogind::sessionBusAddress()));
    QVERIFY(!hostkit::createLogindWakeSource(QStringLiteral("unix:path=/nonexistent/bus")));
}

void TestWakeSource::clockGaps_data()
{
    // Suspended time in seconds at the start and at each clock-jump notice after it; threshold 5 s.
    QTest::addColumn<QList<qint64>>("readings");
    QTest::addColumn<int>("wakes");

    QTest::newRow("clock set, no suspend") << QList<qint64>{0, 0, 0, 0} << 0;
    QTest::newRow("one suspend") << QList<qint64>{0, 0, 60, 60} << 1;
    // 12 s in total, but each step is only 4 s: gaps are taken from the last reading, not from the
    // start.
    QTest::newRow("just under the threshold") << QList<qint64>{0, 4, 8, 12} << 0;
    QTest::newRow("exactly the threshold") << QList<qint64>{0, 5, 5} << 1;
    QTest::newRow("two suspends") << QList<qint64>{10, 10, 3600, 3600, 7200} << 2;
    QTest::newRow("suspended before the start") << QList<qint64>{900, 900, 900} << 0;
}

void TestWakeSource::clockGaps()
{
    QFETCH(QList<qint64>, readings);
    QFETCH(int, wakes);

    const int notice = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    QVERIFY(notice >= 0);
    // Declared before the source, so the descriptor is closed only after the source is destroyed.
    const auto closeNotice = qScopeGuard([notice] { close(notice); });
    int reads = 0;
    auto source = hostkit::createClockGapWakeSource(
        [&] {
            // Clamped to the last reading: a surplus read shows up as a wrong count instead of
            // running off the list.
            const int index = std::min<int>(reads++, int(readings.size()) - 1);
            return readings.at(index) * 1'000'000'000;
        },
        5s, notice);
    int woke = 0;
    source->start([&] { ++woke; });
    QCOMPARE(reads, 1);
    for (int jump = 1; jump < readings.size(); ++jump) {
        const quint64 one = 1;
        // An eventfd adds up unread writes, so each notice is awaited before the next; two at once
        // could be read as one.
        QCOMPARE(write(notice, &one, sizeof one), ssize_t(sizeof one));
        QTRY_COMPARE(reads, jump + 1);
    }
    QCOMPARE(woke, wakes);
}

void TestWakeSource::realClockGapSourceReadsNothingWhileAwake()
{
    QVERIFY(hostkit::suspendedNanoseconds() >= 0);
    int reads = 0;
    auto source = hostkit::createClockGapWakeSource([&] {
        ++reads;
        return hostkit::suspendedNanoseconds();
    });
    int woke = 0;
    source->start([&] { ++woke; });
    // Nothing polls: the clock is read at the start and then only at the kernel's notice.
    QTest::qWait(300);
    QCOMPARE(reads, 1);
    QCOMPARE(woke, 0);
}

QTEST_GUILESS_MAIN(TestWakeSource)
#include "TestWakeSource.moc"
