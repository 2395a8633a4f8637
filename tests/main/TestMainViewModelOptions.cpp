/*
 * Checks how the model loads the open-in, save and share options of the focused clip: after a
 * debounce, in the background, and published only while that clip still has the focus. makeModel
 * hands each test that uses it a model whose first loads are over and whose call records are
 * empty. The tests then move the focus and either wait for the outcome or hold the fakes' calls,
 * so that a load ends at a chosen moment, such as after the focus has moved on or the model is
 * gone. The fixture is a member, replaced by each test and dropped in cleanup().
 */
#include "support/MainViewModelFixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace tovarine;
using namespace tovarine::test;

class TestMainViewModelOptions : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<MainViewModelFixture> m_fixture;
    // In list order: m_clips[0] has the focus when makeModel returns, so tests move to index 1 or
    // higher to start a new load.
    QList<ClipMetadata> m_clips;

    // The debounce is in nanoseconds. The returned model belongs to m_fixture, so the reference
    // ends with the next reset or replacement of the fixture.
    MainClipboardViewModel& makeModel(quint64 optionsDebounce)
    {
        m_fixture = std::make_unique<MainViewModelFixture>();
        m_fixture->optionsDebounceNanoseconds = optionsDebounce;
        m_clips = m_fixture->storeClips(4);
        MainClipboardViewModel& model = m_fixture->make();
        // The first page focused the first clip; wait until its debounced loads were asked
        // for and have ended, however late a loaded machine fires the debounce.
        const QString firstLoad = QStringLiteral("options ") + m_clips[0].id.text();
        // The limit is the debounce in milliseconds plus ten seconds: 1'000'000'000 gives 1'000 +
        // 10'000 = 11'000. Running out of time only prints a warning, and the test goes on.
        if (!QTest::qWaitFor(
                [&] {
                    // All three loads must have been asked for before the job count is looked at,
                    // since a count of zero may also mean that a load has not started yet.
                    for (FakeCalls* calls : allOptionCalls())
                        if (!calls->calls().contains(firstLoad))
                            return false;
                    return model.runningJobCount() == 0;
                },
                int(optionsDebounce / 1'000'000) + 10'000))
            qWarning("the first page's option loads did not settle");
        QTest::qWait(10);
        // Leaves the later comparisons with only the calls that the test itself causes.
        for (FakeCalls* calls : allOptionCalls())
            calls->clearCalls();
        return model;
    }

    // The order is relied on by failures(), whose kind column is an index into this list: 0
    // open-in, 1 save, 2 share.
    QList<FakeCalls*> allOptionCalls()
    {
        return {&m_fixture->openIn.calls, &m_fixture->save.calls, &m_fixture->share.calls};
    }

    // The loading form names the clip but has neither a kind nor an error. A failed comparison in
    // here returns from this helper only; the calling test runs on, though it is marked as failed.
    void loadingFormsFor(const MainClipboardViewModel& model, const ClipID& id)
    {
        OpenInOptionsViewState openIn;
        openIn.clipID = id;
        QCOMPARE(model.selectedOpenInOptions(), openIn);
        QCOMPARE(model.selectedSaveOptions(), ClipSaveOptionsViewState(id, std::nullopt, std::nullopt));
        QCOMPARE(model.selectedShareOptions(), ClipShareOptionsViewState(id, std::nullopt, std::nullopt));
    }

private Q_SLOTS:
    // Qt Test calls this after every test and row, also after a failed one, so no model lives on
    // into the next.
    void cleanup() { m_fixture.reset(); }

    void aRunOfFocusChangesAsksOnlyForTheLast()
    {
        // A debounce far longer than a busy machine's pause between the two focus changes.
        MainClipboardViewModel& model = makeModel(1'000'000'000);
        QList<ClipSaveOptionsViewState> seen;
        // Records every published save form, to show later that none held a result for the clip
        // passed over.
        connect(&model, &MainClipboardViewModel::selectedSaveOptionsChanged, this,
                [&] { seen.append(model.selectedSaveOptions()); });

        model.setSelectedClipID(m_clips[1].id);
        // Lets events run while staying far inside the one-second debounce, so the load for clip 1
        // is still waiting when the focus moves on.
        QTest::qWait(10);
        QVERIFY(!model.canOpenSelectedInDefaultApplication());
        QVERIFY(!model.canSaveSelected());
        model.setSelectedClipID(m_clips[2].id);

        QTRY_VERIFY(model.canSaveSelected());
        // Each kind's debounce ends on its own and its load runs on the pool.
        for (FakeCalls* calls : allOptionCalls())
            QTRY_COMPARE_WITH_TIMEOUT(calls->calls(), QStringList{QStringLiteral("options ") + m_clips[2].id.text()},
                                      15000);
        QVERIFY(m_fixture->settle());
        // A loading form for clip 1 may have been seen; a form for it with a kind would mean that
        // its load had run.
        for (const ClipSaveOptionsViewState& value : std::as_const(seen))
            QVERIFY(!(value.clipID == m_clips[1].id && value.kind));
        QCOMPARE(model.selectedSaveOptions(), ClipSaveOptionsViewState(m_clips[2].id, ClipKind::Text, std::nullopt));
    }

    // Even without a delay, setSelectedClipID must return before a service is asked. The checks up
    // to the loading forms rely on no events being processed in between; the QTRY lines then run
    // the event loop and let the loads finish.
    void aDebounceOfZeroStillLoadsAfterTheHub()
    {
        MainClipboardViewModel& model = makeModel(0);
        model.setSelectedClipID(m_clips[1].id);
        for (FakeCalls* calls : allOptionCalls())
            QCOMPARE(calls->count(QStringLiteral("options")), 0);
        loadingFormsFor(model, m_clips[1].id);
        QTRY_COMPARE(model.selectedSaveOptions().kind, ClipKind::Text);
        QTRY_COMPARE(model.selectedShareOptions().kind, ClipKind::Text);
    }

    void clearingTheFocusDropsTheLateResults()
    {
        MainClipboardViewModel& model = makeModel(0);
        for (FakeCalls* calls : allOptionCalls())
            calls->hold(QStringLiteral("options"));
        model.setSelectedClipID(m_clips[1].id);
        // Each load must have reached its fake before the focus is cleared. Otherwise it might be
        // dropped before it starts, and there would be no late result to ignore.
        for (FakeCalls* calls : allOptionCalls())
            QTRY_COMPARE(calls->waiting(QStringLiteral("options")), 1);
        model.setSelectedClipID(std::nullopt);
        for (FakeCalls* calls : allOptionCalls())
            calls->release(QStringLiteral("options"));
        // The released loads end here, after the focus is gone, and must not replace the
        // unavailable forms.
        QVERIFY(m_fixture->settle());
        QCOMPARE(model.selectedOpenInOptions(), OpenInOptionsViewState::unavailable());
        QCOMPARE(model.selectedSaveOptions(), ClipSaveOptionsViewState::unavailable());
        QCOMPARE(model.selectedShareOptions(), ClipShareOptionsViewState::unavailable());
    }

    void theNullServicesEndUnavailable()
    {
        m_fixture = std::make_unique<MainViewModelFixture>();
        NoopClipOpenInService openIn;
        NoopClipSaveService save;
        NoopClipShareService share;
        // Set before make(), so that the model is built on these services instead of the fakes.
        m_fixture->openInService = &openIn;
        m_fixture->saveService = &save;
        m_fixture->shareService = &share;
        m_clips = m_fixture->storeClips(2);
        MainClipboardViewModel& model = m_fixture->make();
        model.setSelectedClipID(m_clips[1].id);
        // Read before any event runs: the form already names the clip, and the unavailable form
        // comes once the load has ended.
        QCOMPARE(model.selectedSaveOptions().clipID, m_clips[1].id);
        QTRY_COMPARE(model.selectedOpenInOptions(), OpenInOptionsViewState::unavailable());
        QTRY_COMPARE(model.selectedSaveOptions(), ClipSaveOptionsViewState::unavailable());
        QTRY_COMPARE(model.selectedShareOptions(), ClipShareOptionsViewState::unavailable());
        QCOMPARE(model.selectedClipID(), m_clips[1].id);
        // The three services are locals, while cleanup() runs only after they are gone, so the
        // fixture that points to them has to be destroyed here.
        m_fixture.reset();
    }

    void failures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        QTest::addColumn<AppLogCategory>("category");
        QTest::newRow("open-in") << 0 << QStringLiteral("refresh-open-in-options")
                                 << QStringLiteral("Refreshing open-in options failed") << AppLogCategory::OpenIn;
        QTest::newRow("save") << 1 << QStringLiteral("refresh-save-options")
                              << QStringLiteral("Refreshing save options failed") << AppLogCategory::Share;
        // Save and share failures go to the same log category, so the operation name is what tells
        // them apart.
        QTest::newRow("share") << 2 << QStringLiteral("refresh-share-options")
                               << QStringLiteral("Refreshing share options failed") << AppLogCategory::Share;
    }

    // Runs for one kind at a time, first with a failure that comes after the focus has moved on,
    // then with one for the clip in focus.
    void failures()
    {
        QFETCH(int, kind);
        QFETCH(QString, operation);
        QFETCH(QString, message);
        QFETCH(AppLogCategory, category);
        MainClipboardViewModel& model = makeModel(0);
        FakeCalls& calls = *allOptionCalls()[kind];
        const PrivacySafeError failure = PrivacySafeError::persistenceFailed(QStringLiteral("database-read"));
        const QString text = PrivacyLogger::safeDiagnosticDescription(failure);
        // Reads the error of the kind under test, always from the model's present form.
        const auto value = [&] {
            if (kind == 0)
                return model.selectedOpenInOptions().errorMessage;
            if (kind == 1)
                return model.selectedSaveOptions().errorMessage;
            return model.selectedShareOptions().errorMessage;
        };

        // Superseded: logged, nothing published.
        calls.hold(QStringLiteral("options"));
        model.setSelectedClipID(m_clips[1].id);
        QTRY_COMPARE(calls.waiting(QStringLiteral("options")), 1);
        model.setSelectedClipID(m_clips[2].id);
        // Both loads are held before the failure is set. releaseOne then lets a single load meet
        // it, which gives exactly one log event while the other still waits.
        QTRY_COMPARE(calls.waiting(QStringLiteral("options")), 2);
        calls.fail(QStringLiteral("options"), failure);
        calls.releaseOne(QStringLiteral("options"));
        QTRY_COMPARE(m_fixture->log.events(operation).size(), 1);
        const AppLogEvent event = m_fixture->log.events(operation).constFirst();
        QCOMPARE(event.category(), category);
        QCOMPARE(event.message(), message);
        QVERIFY(event.errorSummary());
        // Lets the remaining load, for clip 2, end normally; the form under test must then carry
        // no error from the earlier one.
        calls.release(QStringLiteral("options"));
        QTRY_COMPARE(model.runningJobCount(), 0);
        QTRY_COMPARE(model.selectedSaveOptions().kind, ClipKind::Text);
        QCOMPARE(value(), std::nullopt);

        // Current: the failed form; the other values and the message stay.
        calls.fail(QStringLiteral("options"), failure);
        model.setSelectedClipID(m_clips[3].id);
        QTRY_COMPARE(value(), text);
        // Two in total: the event of the superseded load and the one for clip 3.
        QTRY_COMPARE(m_fixture->log.events(operation).size(), 2);
        QTRY_COMPARE(model.runningJobCount(), 0);
        QTest::qWait(20);
        // A failed option load shows in its own form and must not raise the model's general error
        // message.
        QCOMPARE(model.errorMessage(), std::nullopt);
        QCOMPARE(model.selectedOpenInOptions().clipID, m_clips[3].id);
        QCOMPARE(model.selectedOpenInOptions().errorMessage, kind == 0 ? std::optional(text) : std::nullopt);
        // When save is the failing kind, its form has the error and no kind; in the other rows it
        // loads as usual with the kind Text.
        QCOMPARE(model.selectedSaveOptions(),
                 kind == 1 ? ClipSaveOptionsViewState(m_clips[3].id, std::nullopt, text)
                           : ClipSaveOptionsViewState(m_clips[3].id, ClipKind::Text, std::nullopt));
        QCOMPARE(model.selectedShareOptions().errorMessage, kind == 2 ? std::optional(text) : std::nullopt);
    }

    void loadsEndingAfterTheModelDoNothing()
    {
        MainClipboardViewModel& model = makeModel(0);
        m_fixture->save.calls.hold(QStringLiteral("options"));
        model.setSelectedClipID(m_clips[1].id);
        QTRY_COMPARE(m_fixture->save.calls.waiting(QStringLiteral("options")), 1);
        model.setSelectedClipID(m_clips[2].id); // a wait still pending at the end
        // The held load is let go while the model is being destroyed, so its result arrives with
        // no model left to take it.
        destroyWhileHeld(m_fixture->model, [&] { m_fixture->save.calls.release(QStringLiteral("options")); });
        QTest::qWait(20);
        // The one call is the load for clip 1. The wait for clip 2 ended with the model and never
        // asked the service.
        QCOMPARE(m_fixture->save.calls.count(QStringLiteral("options")), 1);
    }
};

// The QCoreApplication made here gives the tests the event loop that their debounces and waits
// need.
QTEST_GUILESS_MAIN(TestMainViewModelOptions)
#include "TestMainViewModelOptions.moc"
