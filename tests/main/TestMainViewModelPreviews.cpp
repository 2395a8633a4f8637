/*
 * Tests how the main view model loads the focused clip's preview and prefetches its neighbours.
 * Most tests use the fixture's fake preview service, whose calls are recorded and can be held,
 * failed and released by name; one test swaps in a service that stops a future halfway through
 * finishing. A placeholder stands until the hydration ends and its content, or a missing-payload
 * view, replaces it. Work that was superseded or outlived the model must leave the preview, the
 * error message and the log alone. The fixture owns the model and goes before a swapped-in
 * service.
 */
#include "support/MainViewModelFixture.h"

#include <QFutureInterface>
#include <QTest>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace tovarine;
using namespace tovarine::test;

namespace {

// The clip is empty where only the id is known, as for an unlisted focus; a failed hydration of a
// listed clip is expected to keep its metadata.
ClipPreviewContent missing(const ClipID& id, const std::optional<ClipMetadata>& clip)
{
    return ClipPreviewContent{ClipPreviewContent::MissingPayload{id, clip}};
}

// The prefix makes hydrated content differ from the bare summary, so a test can tell the two
// apart.
ClipPreviewContent fullText(const ClipMetadata& clip)
{
    return ClipPreviewContent{ClipPreviewContent::Text{clip, QStringLiteral("Full text of ") + clip.summary}};
}

/// Answers each hydration from a thread of its own and finishes its future in the
/// toolkit's two steps, stopping between them: the future reads as finished, and what
/// was attached to it has not run yet. `hydratedPreview` returns only once its thread
/// stands there, so the caller meets the future in that state; `letGo` lets every
/// stopped thread take its second step and waits for them.
class HaltedFinishPreviewService final : public ClipPreviewServicing {
public:
    // Destroying a std::thread that was not joined ends the process, so the stopped threads are
    // let go first.
    ~HaltedFinishPreviewService() override { letGo(); }

    ClipPreviewContent preview(const ClipID& id) override { return missing(id, std::nullopt); }

    QFuture<ClipPreviewContent> hydratedPreview(const ClipID& id) override
    {
        TwoStepFinish finishing;
        finishing.reportStarted();
        const QFuture<ClipPreviewContent> future = finishing.future();
        // Looked up on the caller's thread and copied, so the new thread never touches m_contents.
        const auto found = m_contents.constFind(id);
        const ClipPreviewContent content = found != m_contents.cend() ? *found : missing(id, std::nullopt);
        // Held until the wait below gives it up. The new thread needs it to count itself, so its
        // notification cannot be missed: if 2 stops were counted before, the wait ends at 3.
        std::unique_lock lock(m_mutex);
        const int stopped = m_stopped;
        // The copy of the interface shares its state with the returned future. `failing` is copied
        // too, so changing it later affects only later hydrations.
        m_threads.emplace_back([this, finishing, content, fails = failing]() mutable {
            if (fails)
                finishing.reportException(
                    std::make_exception_ptr(PrivacySafeError::persistenceFailed(QStringLiteral("database-read"))));
            else
                finishing.reportResult(content);
            finishing.markFinished();
            {
                std::unique_lock held(m_mutex);
                ++m_stopped;
                m_changed.notify_all();
                // The caller and the stopped threads wait on the same condition, hence notify_all
                // and a predicate in each wait.
                m_changed.wait(held, [this] { return m_goes; });
            }
            // Runs after the inner block has given the lock back, so attached code does not run
            // under m_mutex.
            finishing.runAttached();
        });
        m_changed.wait(lock, [this, stopped] { return m_stopped > stopped; });
        return future;
    }

    QFuture<void> prefetchPreviews(const QList<ClipID>&) override { return QtFuture::makeReadyFuture(); }
    void invalidatePreviews(const std::optional<QSet<ClipID>>&) override {}

    void setContent(const ClipID& id, const ClipPreviewContent& content) { m_contents.insert(id, content); }

    void letGo()
    {
        {
            std::lock_guard lock(m_mutex);
            m_goes = true;
            m_changed.notify_all();
        }
        // Joined without the lock, which each thread needs in order to leave its wait.
        for (std::thread& thread : m_threads)
            thread.join();
        std::lock_guard lock(m_mutex);
        m_threads.clear();
        // Cleared only after the joins: a thread that had not woken yet would otherwise sleep on
        // and its join never end. From here on new hydrations stop halfway again.
        m_goes = false;
    }

    bool failing = false;

private:
    // The toolkit's own reportFinished() marks the future finished and runs its continuation in
    // one go. Splitting that takes the base class's version and the protected runContinuation(),
    // which a derived type can reach.
    struct TwoStepFinish : QFutureInterface<ClipPreviewContent> {
        void markFinished() { QFutureInterfaceBase::reportFinished(); }
        void runAttached() const { runContinuation(); }
    };

    QHash<ClipID, ClipPreviewContent> m_contents;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_threads;
    // Only grows; letGo() leaves it alone, since each caller compares it with the value from
    // before its own thread.
    int m_stopped = 0;
    bool m_goes = false;
};

} // namespace

class TestMainViewModelPreviews : public QObject {
    Q_OBJECT

private:
    // Before the fixture: its model holds the service until it goes.
    std::unique_ptr<HaltedFinishPreviewService> m_halted;
    std::unique_ptr<MainViewModelFixture> m_fixture;
    QList<ClipMetadata> m_clips;

    // Sets the contents before the model exists, because the first page already hydrates a clip.
    // On return the model is idle and the record of calls is empty, so tests can compare calls
    // exactly.
    MainClipboardViewModel& makeModel(int count = 5)
    {
        m_fixture = std::make_unique<MainViewModelFixture>();
        m_clips = m_fixture->storeClips(count);
        for (const ClipMetadata& clip : std::as_const(m_clips))
            m_fixture->previews.setContent(clip.id, fullText(clip));
        MainClipboardViewModel& model = m_fixture->make();
        // The first page focused the first clip; let its work finish.
        m_fixture->previews.pool.waitForDone();
        if (!QTest::qWaitFor([&] { return model.runningJobCount() == 0; }))
            qWarning("the first page's jobs are still running");
        QTest::qWait(10);
        m_fixture->previews.calls.clearCalls();
        return model;
    }

    // Joins the ids as the fake records them, in the order given.
    QString idsOfRows(const QList<int>& rows) const
    {
        QStringList texts;
        for (int row : rows)
            texts.append(m_clips[row].id.text());
        return texts.join(QLatin1Char(','));
    }

private Q_SLOTS:
    void cleanup()
    {
        m_fixture.reset();
        m_halted.reset();
    }

    void neighboursArePrefetched_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("focus");
        QTest::addColumn<QList<int>>("prefetched");
        // Neighbours are up to two rows on each side, in list order and without the focus: row 2
        // of five gives 0, 1, 3 and 4, while row 4 has only 2 and 3. A focus of -1 means an id
        // outside the list, which has none.
        QTest::newRow("first of five") << 5 << 0 << QList<int>{1, 2};
        QTest::newRow("third of five") << 5 << 2 << QList<int>{0, 1, 3, 4};
        QTest::newRow("last of five") << 5 << 4 << QList<int>{2, 3};
        QTest::newRow("one clip") << 1 << 0 << QList<int>{};
        QTest::newRow("unlisted") << 5 << -1 << QList<int>{};
    }

    void neighboursArePrefetched()
    {
        QFETCH(int, count);
        QFETCH(int, focus);
        QFETCH(QList<int>, prefetched);
        MainClipboardViewModel& model = makeModel(count);
        const ClipID unlisted = ClipID::random();
        const ClipPreviewContent unlistedContent{ClipPreviewContent::Text{
            makeClip(1'000, ClipKind::Text, QStringLiteral("Elsewhere")), QStringLiteral("Elsewhere")}};
        m_fixture->previews.setContent(unlisted, unlistedContent);
        // Away and back, so a focus already on the row still changes.
        model.setSelectedClipID(std::nullopt);
        model.setSelectedClipID(focus < 0 ? unlisted : m_clips[focus].id);

        // Read without waiting, so the request must be made within setSelectedClipID(). At most
        // one is expected, so clearing the focus must not prefetch.
        const QStringList calls = m_fixture->previews.calls.calls().filter(QStringLiteral("prefetchPreviews"));
        if (prefetched.isEmpty())
            QVERIFY(calls.isEmpty());
        else
            QCOMPARE(calls, QStringList{QStringLiteral("prefetchPreviews ") + idsOfRows(prefetched)});

        // The hydration runs anyway and replaces the placeholder.
        if (focus < 0)
            QCOMPARE(model.selectedPreview(), ClipPreviewViewState::of(missing(unlisted, std::nullopt)));
        QTRY_COMPARE(model.selectedPreview(),
                     ClipPreviewViewState::of(focus < 0 ? unlistedContent : fullText(m_clips[focus])));
    }

    void aSupersededHydrationChangesNothing_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("focusCleared");
        QTest::newRow("succeeds, another focused") << false << false;
        QTest::newRow("fails, another focused") << true << false;
        QTest::newRow("fails, focus cleared") << true << true;
    }

    void aSupersededHydrationChangesNothing()
    {
        QFETCH(bool, fails);
        QFETCH(bool, focusCleared);
        MainClipboardViewModel& model = makeModel();
        FakeCalls& calls = m_fixture->previews.calls;
        calls.hold(QStringLiteral("preview"));
        model.setSelectedClipID(m_clips[1].id);
        QTRY_COMPARE(calls.waiting(QStringLiteral("preview")), 1);
        model.setSelectedClipID(focusCleared ? std::nullopt : std::optional(m_clips[2].id));
        // Both hydrations are now held together: a new focus does not end a call that is already
        // running.
        if (!focusCleared)
            QTRY_COMPARE(calls.waiting(QStringLiteral("preview")), 2);
        const ClipPreviewViewState placeholder = model.selectedPreview();
        // Meant for the first call released. The last check expects row 2 in full, so the failure
        // must be used up by then.
        if (fails)
            calls.fail(QStringLiteral("preview"), PrivacySafeError::persistenceFailed(QStringLiteral("database-read")));

        calls.releaseOne(QStringLiteral("preview"));
        QTRY_COMPARE(calls.waiting(QStringLiteral("preview")), focusCleared ? 0 : 1);
        // With another focus the second hydration is still held and the pool cannot drain, so the
        // wait ends after 100 ms; -1 waits without a limit.
        m_fixture->previews.pool.waitForDone(focusCleared ? -1 : 100);
        // Runs the event loop, so that a result delivered by mistake would arrive before the
        // checks.
        QTest::qWait(20);
        QCOMPARE(model.selectedPreview(), placeholder);
        QVERIFY(m_fixture->log.events(QStringLiteral("hydrate-preview")).isEmpty());
        QCOMPARE(model.errorMessage(), std::nullopt);
        if (focusCleared) {
            QCOMPARE(model.selectedPreview(), ClipPreviewViewState::noSelection());
            return;
        }
        calls.release(QStringLiteral("preview"));
        QTRY_COMPARE(model.selectedPreview(), ClipPreviewViewState::of(fullText(m_clips[2])));
    }

    void aFailureShowsTheMissingPayloadAndASuccessClearsOnlyItsMessage()
    {
        MainClipboardViewModel& model = makeModel();
        const PrivacySafeError failure = PrivacySafeError::persistenceFailed(QStringLiteral("database-read"));
        // Row 1 uses up this failure; row 2 then loads normally and takes the message away.
        m_fixture->previews.calls.fail(QStringLiteral("preview"), failure);
        model.setSelectedClipID(m_clips[1].id);
        QTRY_COMPARE(model.selectedPreview(), ClipPreviewViewState::of(missing(m_clips[1].id, m_clips[1])));
        QCOMPARE(model.errorMessage(), PrivacyLogger::safeDiagnosticDescription(failure));
        const QList<AppLogEvent> events = m_fixture->log.events(QStringLiteral("hydrate-preview"));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].category(), AppLogCategory::Ui);
        QCOMPARE(events[0].message(), QStringLiteral("Hydrating selected preview failed"));
        QVERIFY(events[0].errorSummary());

        model.setSelectedClipID(m_clips[2].id);
        QTRY_COMPARE(model.selectedPreview(), ClipPreviewViewState::of(fullText(m_clips[2])));
        QCOMPARE(model.errorMessage(), std::nullopt);

        // A paste focuses its clip first; the hydration that starts must not wipe the paste's failure.
        const PrivacySafeError pasteFailure = PrivacySafeError::invalidState(QStringLiteral("paste-missing-payload"));
        m_fixture->paste.calls.fail(QStringLiteral("pasteClip"), pasteFailure);
        QVERIFY(!model.pasteClip(m_clips[3].id));
        QTRY_COMPARE(model.selectedPreview(), ClipPreviewViewState::of(fullText(m_clips[3])));
        // The hydration of row 3 succeeded after the paste had failed, so a success may clear only
        // a message that a hydration set.
        QCOMPARE(model.errorMessage(), PrivacyLogger::userFacingDescription(pasteFailure));
    }

    void aHydrationFinishingAsItIsAskedForIsTakenOnce_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("content") << false;
        QTest::newRow("failure") << true;
    }

    void aHydrationFinishingAsItIsAskedForIsTakenOnce()
    {
        QFETCH(bool, fails);
        m_halted = std::make_unique<HaltedFinishPreviewService>();
        m_fixture = std::make_unique<MainViewModelFixture>();
        // Set before make(), so that the model is built with this service.
        m_fixture->previewService = m_halted.get();
        m_clips = m_fixture->storeClips(3);
        m_halted->setContent(m_clips[1].id, fullText(m_clips[1]));
        // The first page focuses the first clip: its hydration stops half finished too.
        MainClipboardViewModel& model = m_fixture->make();
        // Completes the first clip's hydration, so that its second step cannot be mistaken for
        // that of the one under test.
        m_halted->letGo();
        QVERIFY(waitForPostedEvents());

        m_halted->failing = fails;
        model.setSelectedClipID(m_clips[1].id);
        // Answered while the service's thread still stands between its two steps.
        const ClipPreviewViewState expected =
            ClipPreviewViewState::of(fails ? missing(m_clips[1].id, m_clips[1]) : fullText(m_clips[1]));
        // Nothing attached to the future has run yet, so the model can get here only by noticing
        // that it already reads as finished.
        QTRY_COMPARE(model.selectedPreview(), expected);
        // Its second step runs what was attached to the future, once more if it had been kept.
        m_halted->letGo();
        QVERIFY(waitForPostedEvents());
        QCOMPARE(model.selectedPreview(), expected);
        // A failure handled twice would leave the same preview but two log entries.
        QCOMPARE(m_fixture->log.events(QStringLiteral("hydrate-preview")).size(), fails ? 1 : 0);
        QCOMPARE(model.errorMessage().has_value(), fails);
    }

    void theNextFocusCancelsARunningPrefetch()
    {
        MainClipboardViewModel& model = makeModel();
        FakeCalls& calls = m_fixture->previews.calls;
        calls.hold(QStringLiteral("prefetchPreview"));
        model.setSelectedClipID(m_clips[2].id);
        // The prefetch for row 2 covers rows 0, 1, 3 and 4 and stands at row 0.
        QTRY_COMPARE(calls.waiting(QStringLiteral("prefetchPreview")), 1);
        model.setSelectedClipID(m_clips[4].id);
        calls.release(QStringLiteral("prefetchPreview"));
        m_fixture->previews.pool.waitForDone();
        // Row 0 had begun and completes; rows 1, 3 and 4 of the cancelled run are dropped, and
        // rows 2 and 3 are the neighbours of row 4. The trailing space in the filter leaves out
        // the "prefetchPreviews" requests.
        QCOMPARE(calls.calls().filter(QStringLiteral("prefetchPreview ")),
                 (QStringList{QStringLiteral("prefetchPreview ") + m_clips[0].id.text(),
                              QStringLiteral("prefetchPreview ") + m_clips[2].id.text(),
                              QStringLiteral("prefetchPreview ") + m_clips[3].id.text()}));
    }

    void workEndingAfterTheModelDoesNothing()
    {
        MainClipboardViewModel& model = makeModel();
        FakeCalls& calls = m_fixture->previews.calls;
        calls.hold(QStringLiteral("preview"));
        calls.hold(QStringLiteral("prefetchPreview"));
        model.setSelectedClipID(m_clips[2].id);
        QTRY_COMPARE(calls.waiting(QStringLiteral("preview")), 1);
        QTRY_COMPARE(calls.waiting(QStringLiteral("prefetchPreview")), 1);
        calls.fail(QStringLiteral("preview"), PrivacySafeError::persistenceFailed(QStringLiteral("database-read")));
        // Both jobs are still held, so the destructor must return without waiting for them, or the
        // releases below would never be reached. `calls` belongs to the fixture and stays usable;
        // `model` does not.
        m_fixture->model.reset();
        calls.release(QStringLiteral("preview"));
        calls.release(QStringLiteral("prefetchPreview"));
        m_fixture->previews.pool.waitForDone();
        QTest::qWait(20);
        QVERIFY(m_fixture->log.events(QStringLiteral("hydrate-preview")).isEmpty());
        // The prefetch was cancelled with the model and stopped before its next clip.
        QCOMPARE(calls.count(QStringLiteral("prefetchPreview")), 1);
    }
};

// Creates a QCoreApplication, so no display is needed, while posted results and timed waits still
// have an event loop.
QTEST_GUILESS_MAIN(TestMainViewModelPreviews)
#include "TestMainViewModelPreviews.moc"
