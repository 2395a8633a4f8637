/*
 * Checks that clipboard captures run one at a time on a named worker thread, with a newer
 * candidate replacing the one still waiting. The tests hand candidates to submit(), hold the
 * running capture at the gate in Work while they submit more, then open the gate and compare what
 * was captured with the events in the recording log. Order matters: a test waits for a capture to
 * start before it submits again, since only then is the coordinator certain to be busy. Completion
 * is logged after the work returns, so the log is polled for it.
 */
#include "services/SerializedClipboardCaptureCoordinator.h"

#include "foundation/PrivacySafeError.h"
#include "support/TestSupport.h"

#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace tovarine;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The same bytes serve as payload and as plain text, read as Latin-1, so the tests can tell
// candidates apart by their data alone.
ClipboardCandidate candidate(const char* data, ClipKind kind = ClipKind::Text)
{
    return {kind, QByteArray(data), QString::fromLatin1(data), std::nullopt, std::nullopt, Date(), std::nullopt};
}

/// The work's side: what it captured, and a gate that holds a capture until opened.
class Work final {
public:
    /// Captures wait at the gate while it is closed.
    void close()
    {
        const std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void open()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        // The flag is set under the lock, so a capture cannot miss the change between its check
        // and its sleep. All waiters are woken because the gate and the test's own waits share one
        // condition variable.
        m_changed.notify_all();
    }

    void capture(const ClipboardCandidate& candidate)
    {
        std::unique_lock lock(m_mutex);
        // Recorded before the gate, while m_captured is filled after it. A candidate in the first
        // list but not the second is therefore a capture held at the gate.
        m_started.append(candidate.data);
        m_threadNames.append(QThread::currentThread()->objectName());
        m_changed.notify_all();
        // The wait releases the mutex, which lets the test thread call open() and the waitFor
        // methods while a capture is held here.
        m_changed.wait(lock, [this] { return m_open; });
        m_captured.append(candidate.data);
        m_changed.notify_all();
    }

    /// Waits until `count` captures have started.
    bool waitForStarted(qsizetype count)
    {
        std::unique_lock lock(m_mutex);
        // Ten seconds is only the limit for a hang: the wait ends as soon as the count is reached,
        // and returns false if it is not.
        return m_changed.wait_for(lock, 10s, [&] { return m_started.size() >= count; });
    }
    bool waitForCaptured(qsizetype count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_captured.size() >= count; });
    }

    QList<QByteArray> captured() const
    {
        const std::lock_guard lock(m_mutex);
        return m_captured;
    }
    QStringList threadNames() const
    {
        const std::lock_guard lock(m_mutex);
        return m_threadNames;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    // Open by default, so captures run straight through in tests that do not call close().
    bool m_open = true;
    QList<QByteArray> m_started;
    QList<QByteArray> m_captured;
    QStringList m_threadNames;
};

} // namespace

class TestSerializedClipboardCaptureCoordinator final : public QObject {
    Q_OBJECT

private:
    test::RecordingLog m_log;

    std::unique_ptr<SerializedClipboardCaptureCoordinator> coordinator(Work& work)
    {
        // The callback keeps a reference to the Work, so the Work has to be declared before the
        // coordinator and outlive it.
        return std::make_unique<SerializedClipboardCaptureCoordinator>(
            m_log.logger(), [&work](const ClipboardCandidate& candidate) { work.capture(candidate); });
    }

private Q_SLOTS:
    // The log is a member shared by all tests and data rows, so it is emptied before each of them
    // to keep the event counts exact.
    void init() { m_log.clear(); }

    void onlyTheNewestWaitingCandidateRuns()
    {
        Work work;
        work.close();
        const auto captures = coordinator(work);
        captures->submit(candidate("first"));
        QVERIFY(work.waitForStarted(1));
        QVERIFY(m_log.events().isEmpty());
        // With "first" held at the gate, "second" has to wait and "third" takes its place. Each of
        // the two submits logs its own event with the kind just submitted and a count of 1, so the
        // count does not add up.
        captures->submit(candidate("second", ClipKind::Link));
        captures->submit(candidate("third", ClipKind::Code));

        const auto coalesced = m_log.events(QStringLiteral("capture-coalesced"));
        QCOMPARE(coalesced.size(), 2);
        QCOMPARE(coalesced[0].level(), AppLogLevel::Debug);
        QCOMPARE(coalesced[0].message(), QStringLiteral("Clipboard capture coalesced while previous work was active"));
        QCOMPARE(coalesced[0].metadata(), (LogMetadata{{"count", "1"}, {"kind", "link"}}));
        QCOMPARE(coalesced[1].metadata(), (LogMetadata{{"count", "1"}, {"kind", "code"}}));

        work.open();
        QVERIFY(work.waitForCaptured(2));
        // "third" is recorded as captured before its completion is logged, so the second event may
        // still be on its way here.
        QTRY_COMPARE(m_log.events(QStringLiteral("capture-complete")).size(), 2);
        // A later submit starts the worker again.
        captures->submit(candidate("fourth"));
        QVERIFY(work.waitForCaptured(3));
        QCOMPARE(work.captured(), (QList<QByteArray>{"first", "third", "fourth"}));
        QCOMPARE(work.threadNames(),
                 QStringList(3, QString::fromLatin1(SerializedClipboardCaptureCoordinator::queueLabel)));
    }

    void durationBuckets_data()
    {
        QTest::addColumn<int>("milliseconds");
        QTest::addColumn<QString>("bucket");

        // Each lower bound belongs to the next bucket: 99 ms is still under-100ms, while exactly
        // 100 ms is already under-500ms.
        QTest::newRow("0") << 0 << "under-100ms";
        QTest::newRow("99 ms") << 99 << "under-100ms";
        QTest::newRow("0.1 s") << 100 << "under-500ms";
        QTest::newRow("0.5 s") << 500 << "under-1s";
        QTest::newRow("1 s") << 1000 << "under-5s";
        QTest::newRow("4.999 s") << 4999 << "under-5s";
        QTest::newRow("5 s") << 5000 << "5s-plus";
    }

    void durationBuckets()
    {
        QFETCH(int, milliseconds);
        QFETCH(QString, bucket);

        // The clock moves only while the work runs, by exactly the row's time.
        Clock::time_point time{};
        {
            // The injected clock makes the result independent of the machine's speed. In the row
            // for 500, time moves from 0 to 500 ms during the work, which gives under-1s.
            SerializedClipboardCaptureCoordinator captures(
                m_log.logger(), [&](const ClipboardCandidate&) { time += std::chrono::milliseconds(milliseconds); },
                [&] { return time; });
            captures.submit(candidate("image", ClipKind::Image));
            QTRY_COMPARE(m_log.events(QStringLiteral("capture-complete")).size(), 1);
        }
        const AppLogEvent complete = m_log.events(QStringLiteral("capture-complete")).first();
        QCOMPARE(complete.level(), AppLogLevel::Debug);
        QCOMPARE(complete.message(), QStringLiteral("Clipboard capture completed"));
        QCOMPARE(complete.metadata(), (LogMetadata{{"durationBucket", bucket}, {"kind", "image"}}));
    }

    void aFailedCaptureIsLoggedAndTheNextRuns()
    {
        Work work;
        work.close();
        std::atomic<bool> fail = true;
        SerializedClipboardCaptureCoordinator captures(m_log.logger(), [&](const ClipboardCandidate& candidate) {
            work.capture(candidate);
            // exchange() returns true only the first time, so just the first capture throws. It
            // throws after work.capture(), so the failed candidate still appears in captured().
            if (fail.exchange(false))
                throw PrivacySafeError::persistenceFailed(QStringLiteral("database-write"));
        });
        captures.submit(candidate("secret text", ClipKind::File));
        QVERIFY(work.waitForStarted(1));
        captures.submit(candidate("next"));
        work.open();
        QVERIFY(work.waitForCaptured(2));
        // Two captures ran but one completion is expected: the failed one logs capture-worker
        // instead.
        QTRY_COMPARE(m_log.events(QStringLiteral("capture-complete")).size(), 1);

        const auto failures = m_log.events(QStringLiteral("capture-worker"));
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures[0].level(), AppLogLevel::Error);
        QCOMPARE(failures[0].message(), QStringLiteral("Clipboard capture failed"));
        // The whole metadata is compared, so adding anything beside the kind, such as the clip's
        // text, would break this test.
        QCOMPARE(failures[0].metadata(), (LogMetadata{{"kind", "file"}}));
        QCOMPARE(failures[0].errorSummary(),
                 std::optional(QStringLiteral("Persistence failed during database-write.")));
        QCOMPARE(m_log.events(QStringLiteral("capture-complete")).first().metadata().at(QStringLiteral("kind")),
                 QStringLiteral("text"));
        QCOMPARE(work.captured(), (QList<QByteArray>{"secret text", "next"}));

        // A later submit is captured as usual.
        captures.submit(candidate("later"));
        QVERIFY(work.waitForCaptured(3));
        QTRY_COMPARE(m_log.events(QStringLiteral("capture-complete")).size(), 2);
    }

    void capturesNeverOverlap()
    {
        std::atomic<int> running = 0;
        std::atomic<int> mostAtOnce = 0;
        std::atomic<int> count = 0;
        {
            SerializedClipboardCaptureCoordinator captures(m_log.logger(), [&](const ClipboardCandidate&) {
                const int now = ++running;
                mostAtOnce = std::max(mostAtOnce.load(), now);
                // The pause keeps each capture running long enough for other submits to arrive
                // meanwhile and for an overlap to show as a count of 2.
                std::this_thread::sleep_for(200us);
                ++count;
                --running;
            });
            std::vector<std::thread> submitters;
            // Four threads with 200 submits each make 800. A submit leads to a completion, a
            // coalesced event or both, as when a candidate waits and then runs, so the sum of
            // events may exceed 800.
            for (int thread = 0; thread < 4; ++thread) {
                submitters.emplace_back([&] {
                    for (int i = 0; i < 200; ++i)
                        captures.submit(candidate("copy"));
                });
            }
            for (std::thread& submitter : submitters)
                submitter.join();
            // The last submit always runs: something ends with nothing waiting.
            QTRY_VERIFY(m_log.events(QStringLiteral("capture-complete")).size() +
                            m_log.events(QStringLiteral("capture-coalesced")).size() >=
                        800);
        }
        QCOMPARE(mostAtOnce.load(), 1);
        // How many captures run depends on thread timing, so only the lower bound can be checked.
        QVERIFY(count.load() >= 1);
    }

    void destroyingWaitsForTheRunningCaptureAndDropsTheWaitingOne()
    {
        Work work;
        work.close();
        auto captures = coordinator(work);
        captures->submit(candidate("running"));
        QVERIFY(work.waitForStarted(1));
        captures->submit(candidate("waiting"));

        std::atomic<bool> destroyed = false;
        // Destruction blocks while the capture is held, so it needs its own thread; this one has
        // to stay free to open the gate.
        std::thread destroying([&] {
            captures.reset();
            destroyed = true;
        });
        std::this_thread::sleep_for(50ms);
        QVERIFY(!destroyed);
        work.open();
        destroying.join();
        // "waiting" was submitted before destruction began, yet it is dropped rather than run.
        QCOMPARE(work.captured(), QList<QByteArray>{"running"});
    }

    void destroyingAnIdleCoordinatorEndsItsWorker()
    {
        Work work;
        // Nothing was submitted, so the destructor has to end a worker without work; if it did not
        // return, the test would hang here.
        coordinator(work).reset();
        QVERIFY(work.captured().isEmpty());
    }
};

// Runs the tests with a core application and no GUI. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSerializedClipboardCaptureCoordinator)
#include "TestSerializedClipboardCaptureCoordinator.moc"
