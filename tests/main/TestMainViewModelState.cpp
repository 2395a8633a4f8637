/*
 * Runs the main clipboard view model against the services of a fixture and checks its state from
 * construction to destruction, with history events arriving in between. Whatever construction is
 * to see must be set on the fixture before the model is made, because construction already reads
 * flags and categories and asks for a page. Events are published from a short-lived thread and are
 * only queued; they take effect when the test thread's event loop turns, through a QTRY macro or
 * processEvents. Tests therefore note request counts as a baseline, publish, let the loop turn and
 * compare the difference.
 */
#include "support/MainViewModelFixture.h"

#include <QSignalSpy>
#include <QTest>

#include <map>
#include <thread>

using namespace tovarine;
using namespace tovarine::test;

namespace {

/// Publishes every mutation from a thread of its own, as capture does, and
/// returns once all are queued.
void publishFromWorker(ClipboardHistoryEventPublishing& publisher, const QList<ClipboardHistoryMutation>& events)
{
    // The lambda captures the publisher and the list by reference, which holds only because this
    // function does not return before the thread has ended.
    std::thread worker([&] {
        for (const ClipboardHistoryMutation& event : events)
            publisher.publish(event);
    });
    // Joining also keeps bursts whole: the test thread runs no event loop while it waits here, so
    // all events are already queued when the loop next turns. The tests that expect one drain for
    // many events rely on this.
    worker.join();
}

// Comparing sets ignores the order of the clips and would also hide a clip listed twice, so use it
// only where membership is the question.
QSet<ClipID> idSetOf(const QList<ClipMetadata>& clips)
{
    const QList<ClipID> ids = idsOf(clips);
    return QSet<ClipID>(ids.cbegin(), ids.cend());
}

} // namespace

class TestMainViewModelState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pageSizeIsAtLeastOne_data();
    void pageSizeIsAtLeastOne();
    void constructionReadsFlagsSubscribesOnceAndAsksForTheFirstPage();
    void userCategoriesKeepTheirListOnFailure();
    void historyEventsFromAWorkerThread_data();
    void historyEventsFromAWorkerThread();
    void aBurstOfDeletionsIsOneTurn();
    void updatedAndClearedInOneBurstReloadOnce();
    void eventsAndPagesAfterDestructionDoNothing();
    void eventDuringAPendingFirstPageReadsItAgain();
    void selectionHub();
    void everyPublishedPropertyReadsAndWritesBack();
};

void TestMainViewModelState::pageSizeIsAtLeastOne_data()
{
    // Zero and -3 lie below the range and are both raised to 1; 1 is the boundary and 30 shows
    // that a valid size passes unchanged.
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("requested");
    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("negative") << -3 << 1;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("thirty") << 30 << 30;
}

void TestMainViewModelState::pageSizeIsAtLeastOne()
{
    QFETCH(int, given);
    QFETCH(int, requested);
    MainViewModelFixture fixture;
    // With a debounce of 0 the first page is requested within construction, so the request can be
    // checked below without waiting.
    MainClipboardViewModel& model = fixture.make(0, given);
    QCOMPARE(fixture.search.requests().size(), 1);
    QCOMPARE(fixture.search.requests().first().pageSize, requested);
    QCOMPARE(model.searchPageSize(), requested);
}

void TestMainViewModelState::constructionReadsFlagsSubscribesOnceAndAsksForTheFirstPage()
{
    // Each pass needs a fixture of its own, since the subscription and read counts below are
    // totals over the fixture's life.
    for (const bool completed : {false, true}) {
        MainViewModelFixture fixture;
        fixture.onboarding.completed = completed;
        fixture.preferences.preferences.triggerKey = QStringLiteral(";");
        fixture.optionsDebounceNanoseconds = 75'000'000;
        MainClipboardViewModel& model = fixture.make(MainClipboardViewModel::defaultSearchDebounceNanoseconds);
        QCOMPARE(model.searchDebounceNanoseconds(), MainClipboardViewModel::defaultSearchDebounceNanoseconds);
        QCOMPARE(model.selectedActionOptionsDebounceNanoseconds(), quint64(75'000'000));
        QCOMPARE(model.showsOnboarding(), !completed);
        // A second subscription would deliver each mutation twice, so the exact count matters
        // here, not just that one exists.
        QCOMPARE(fixture.publisher.subscribeCount(), 1);
        QCOMPARE(fixture.preferences.calls.count(QStringLiteral("loadTextExpansionPreferences")), 1);
        QCOMPARE(fixture.userCategories.calls.count(QStringLiteral("categories")), 1);
        // The first page waits one turn even without a debounce of its own.
        QVERIFY(model.isLoadingFirstPage());
        QTRY_COMPARE(fixture.search.requests().size(), 1);
        const PagedSearchQuery first = fixture.search.requests().first();
        QCOMPARE(first.text, QString());
        QCOMPARE(first.filter, ClipFilter::all());
        QCOMPARE(first.cursor, std::nullopt);
    }

    // The fixture still owns a preferences object, but the model is made without it. A count of
    // zero shows that the model copes with having no store and does not reach this one.
    MainViewModelFixture withoutStore;
    withoutStore.withPreferenceStore = false;
    withoutStore.make();
    QCOMPARE(withoutStore.preferences.calls.count(QStringLiteral("loadTextExpansionPreferences")), 0);
}

void TestMainViewModelState::userCategoriesKeepTheirListOnFailure()
{
    MainViewModelFixture fixture;
    // Created in the service before the model exists, so the model can only know this category by
    // loading it during construction.
    fixture.userCategories.createCategory(QStringLiteral("Work"));
    MainClipboardViewModel& model = fixture.make();
    QCOMPARE(model.userCategories().size(), 1);

    // This goes straight to the service, unnoticed by the model. From here a list of one means the
    // old list was kept, and a list of two means it was read again.
    fixture.userCategories.createCategory(QStringLiteral("Home"));
    const PrivacySafeError failure = PrivacySafeError::persistenceFailed(QStringLiteral("user-category-read"));
    // The failure is used up by one call: the second refresh below succeeds without anything being
    // reset.
    fixture.userCategories.calls.fail(QStringLiteral("categories"), failure);
    model.refreshUserCategories();
    QCOMPARE(model.userCategories().size(), 1);
    QCOMPARE(model.categoryNameError(), PrivacyLogger::userFacingDescription(failure));
    const QList<AppLogEvent> events = fixture.log.events(QStringLiteral("refresh-user-categories"));
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().level(), AppLogLevel::Error);
    QCOMPARE(events.first().category(), AppLogCategory::Ui);
    QCOMPARE(events.first().message(), QStringLiteral("Refreshing custom categories failed"));

    // A successful refresh must do both: bring in the second category and clear the error text
    // left by the failed one.
    model.refreshUserCategories();
    QCOMPARE(model.userCategories().size(), 2);
    QCOMPARE(model.categoryNameError(), std::nullopt);
}

void TestMainViewModelState::historyEventsFromAWorkerThread_data()
{
    // Each row names one event and what it costs: further search requests, the previews dropped
    // (none, one id or all), the clips still listed, and further lightweight preview requests,
    // which stand for runs of the selection hub.
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("underQuery");
    QTest::addColumn<int>("reloads");
    QTest::addColumn<QString>("invalidation");
    QTest::addColumn<int>("listedAfter");
    QTest::addColumn<int>("hubRuns");

    QTest::newRow("updated") << "updated" << false << 1 << "none" << 5 << 1;
    // The list drops the clip by itself: 5 clips become 4 with no search request, and the hub runs
    // once for the clip that takes over the focus.
    QTest::newRow("deleted, listed and focused") << "deleted-focused" << false << 0 << "id" << 4 << 1;
    QTest::newRow("deleted, not listed") << "deleted-unlisted" << false << 0 << "id" << 5 << 1;
    // The search service keeps its five clips in this test, so the reload after a clear lists five
    // again. Only the request and the dropped previews show that it happened.
    QTest::newRow("cleared") << "cleared" << false << 1 << "all" << 5 << 1;
    QTest::newRow("emptied trash") << "emptiedTrash" << false << 1 << "all" << 5 << 1;
    QTest::newRow("ignored duplicate") << "ignoredDuplicate" << false << 0 << "none" << 5 << 0;
    QTest::newRow("inserted under a query") << "inserted" << true << 1 << "none" << 5 << 1;
}

void TestMainViewModelState::historyEventsFromAWorkerThread()
{
    QFETCH(QString, event);
    QFETCH(bool, underQuery);
    QFETCH(int, reloads);
    QFETCH(QString, invalidation);
    QFETCH(int, listedAfter);
    QFETCH(int, hubRuns);

    MainViewModelFixture fixture;
    const QList<ClipMetadata> stored = fixture.storeClips(5);
    // The query row uses a debounce of 1 ms, so its pages arrive through the event loop; the other
    // rows load immediately.
    MainClipboardViewModel& model = fixture.make(underQuery ? 1'000'000 : 0);
    if (underQuery) {
        model.updateSearch(QStringLiteral("clip"));
        QTRY_VERIFY(!model.isLoadingFirstPage());
    }
    QTRY_COMPARE(model.clips().size(), 5);
    QCOMPARE(model.selectedClipID(), stored.first().id);
    // Taken only after the list has settled, so requests from construction and from the query do
    // not count towards the event.
    const int requestsBefore = int(fixture.search.requests().size());
    const int hubRunsBefore = int(fixture.previews.lightweightRequests().size());

    const ClipID unlisted = ClipID::random();
    // All mutations are built for every row and the row's name picks one. The lookup uses at(),
    // which throws for a name without an entry, so a new row needs an entry here too.
    const std::map<QString, ClipboardHistoryMutation> events{
        {QStringLiteral("updated"), ClipboardHistoryMutation::updated(stored[2].id)},
        {QStringLiteral("deleted-focused"), ClipboardHistoryMutation::deleted(stored.first().id)},
        {QStringLiteral("deleted-unlisted"), ClipboardHistoryMutation::deleted(unlisted)},
        {QStringLiteral("cleared"), ClipboardHistoryMutation::cleared(false)},
        {QStringLiteral("emptiedTrash"), ClipboardHistoryMutation::emptiedTrash(3)},
        {QStringLiteral("ignoredDuplicate"), ClipboardHistoryMutation::ignoredDuplicate(ClipKind::Text)},
        {QStringLiteral("inserted"), ClipboardHistoryMutation::inserted(makeClip(1'900'000'000))},
    };
    publishFromWorker(fixture.publisher, {events.at(event)});

    if (reloads > 0)
        QTRY_COMPARE(fixture.search.requests().size(), requestsBefore + reloads);
    QTRY_VERIFY(!model.isLoadingFirstPage());
    // Where no run is expected this holds at once, perhaps before the drain has run. The
    // processEvents call after it gives the drain its turn, and the plain comparisons then catch
    // any surplus request.
    QTRY_COMPARE(fixture.previews.lightweightRequests().size(), hubRunsBefore + hubRuns);
    QCoreApplication::processEvents();
    QCOMPARE(fixture.search.requests().size(), requestsBefore + reloads);
    QCOMPARE(fixture.previews.lightweightRequests().size(), hubRunsBefore + hubRuns);

    // Each element is one invalidation call: a set names the clips whose previews go, and nullopt
    // means all of them. The comparisons below thus also check that there was exactly one call.
    const QList<std::optional<QSet<ClipID>>> invalidations = fixture.previews.invalidations();
    if (invalidation == QLatin1String("none")) {
        QVERIFY(invalidations.isEmpty());
    } else if (invalidation == QLatin1String("all")) {
        QCOMPARE(invalidations, (QList<std::optional<QSet<ClipID>>>{std::nullopt}));
    } else {
        // Deleting a clip that is not listed still drops its preview, because a preview may be
        // kept for a clip outside the loaded page.
        const ClipID id = event == QLatin1String("deleted-focused") ? stored.first().id : unlisted;
        QCOMPARE(invalidations, (QList<std::optional<QSet<ClipID>>>{QSet<ClipID>{id}}));
    }
    QCOMPARE(model.clips().size(), listedAfter);
    // The focus follows the list: a deleted focused clip hands it to the next one.
    const ClipID expectedFocus = event == QLatin1String("deleted-focused") ? stored[1].id : stored.first().id;
    QCOMPARE(model.selectedClipID(), expectedFocus);
    QCOMPARE(model.selectedClipIDs(), QList<ClipID>{expectedFocus});
}

void TestMainViewModelState::aBurstOfDeletionsIsOneTurn()
{
    MainViewModelFixture fixture;
    const QList<ClipMetadata> stored = fixture.storeClips(40);
    // With 40 clips stored and a page size of 30, the list holds the newest 30. Deleting ten of
    // those leaves 20 listed, while 30 clips remain in the store.
    MainClipboardViewModel& model = fixture.make(0, 30);
    QCOMPARE(model.selectedClipID(), stored.first().id);
    const int requestsBefore = int(fixture.search.requests().size());
    const int hubRunsBefore = int(fixture.previews.lightweightRequests().size());

    // Retention trashing the 10 newest listed clips and 4,990 older ones.
    QList<ClipboardHistoryMutation> events;
    // Collects all 5,000 deleted ids, listed or not, since the single invalidation is expected to
    // carry the whole set.
    QSet<ClipID> deleted;
    QList<ClipMetadata> remaining = stored;
    for (int index = 0; index < 10; ++index) {
        events.append(ClipboardHistoryMutation::deleted(stored[index].id));
        deleted.insert(stored[index].id);
    }
    remaining.remove(0, 10);
    for (int index = 0; index < 4990; ++index) {
        const ClipID id = ClipID::random();
        events.append(ClipboardHistoryMutation::deleted(id));
        deleted.insert(id);
    }
    // Must come before publishing: the request made by the drain reads from this service, and with
    // the old clips it would bring the ten deleted ones back.
    fixture.search.setClips(remaining);
    QSignalSpy clipsChanged(&model, &MainClipboardViewModel::clipsChanged);
    publishFromWorker(fixture.publisher, events);

    // Only this check waits. The ones after it compare directly, which holds because the whole
    // burst, its search request included, is handled in the same turn.
    QTRY_COMPARE(fixture.previews.invalidations().size(), 1);
    QCOMPARE(fixture.previews.invalidations().first(), std::optional(deleted));
    QCOMPARE(fixture.search.requests().size(), requestsBefore + 1);
    QCOMPARE(fixture.previews.lightweightRequests().size(), hubRunsBefore + 1);
    // The list loses ten clips and is filled up to 30 again, yet views are told once, so they
    // never draw the short list in between.
    QCOMPARE(clipsChanged.size(), 1);
    QCOMPARE(idSetOf(model.clips()), idSetOf(remaining.mid(0, 30)));
    QCOMPARE(model.selectedClipID(), remaining.first().id);
}

void TestMainViewModelState::updatedAndClearedInOneBurstReloadOnce()
{
    MainViewModelFixture fixture;
    const QList<ClipMetadata> stored = fixture.storeClips(5);
    MainClipboardViewModel& model = fixture.make(1'000'000);
    QTRY_COMPARE(model.clips().size(), 5);
    const int requestsBefore = int(fixture.search.requests().size());

    // The clear sits between two updates, and each of the three alone would reload. Together they
    // give one request and one invalidation of everything.
    publishFromWorker(fixture.publisher,
                      {ClipboardHistoryMutation::updated(stored[1].id), ClipboardHistoryMutation::cleared(true),
                       ClipboardHistoryMutation::updated(stored[2].id)});
    QTRY_COMPARE(fixture.search.requests().size(), requestsBefore + 1);
    QTRY_VERIFY(!model.isLoadingFirstPage());
    QCOMPARE(fixture.previews.invalidations(), (QList<std::optional<QSet<ClipID>>>{std::nullopt}));
    // Gives a second reload, had one been scheduled, the chance to show up before the count is
    // compared again.
    QCoreApplication::processEvents();
    QCOMPARE(fixture.search.requests().size(), requestsBefore + 1);

    // Many ignored duplicates change no list: no reload.
    const QList<ClipboardHistoryMutation> duplicates(100, ClipboardHistoryMutation::ignoredDuplicate(ClipKind::Text));
    publishFromWorker(fixture.publisher, duplicates);
    QCoreApplication::processEvents();
    // A reload would have started in the drain that just ran.
    QVERIFY(!model.isLoadingFirstPage());
    QCOMPARE(fixture.search.requests().size(), requestsBefore + 1);
}

void TestMainViewModelState::eventsAndPagesAfterDestructionDoNothing()
{
    MainViewModelFixture fixture;
    const QList<ClipMetadata> stored = fixture.storeClips(5);
    // The model is reached through the fixture from here on, because the test destroys it there
    // and a local reference would dangle.
    fixture.make(1'000'000);
    QTRY_COMPARE(fixture.model->clips().size(), 5);

    // A drain already posted, and a page held in its service call, when the model goes.
    fixture.search.calls.hold(QStringLiteral("searchPage"));
    fixture.model->refresh();
    // Waiting until the call has entered the service makes sure that destruction meets a page in
    // progress, not one still waiting for its debounce.
    QTRY_COMPARE(fixture.search.calls.waiting(QStringLiteral("searchPage")), 1);
    // No event loop turns between this publish and the destruction below, so the deletion is still
    // queued when the model goes.
    publishFromWorker(fixture.publisher, {ClipboardHistoryMutation::deleted(stored.first().id)});
    // The release is handed over as a callback instead of being called first; a release before
    // this line could let the page land in a living model.
    destroyWhileHeld(fixture.model, [&] { fixture.search.calls.release(QStringLiteral("searchPage")); });
    QVERIFY(fixture.publisher.isCancelled());

    fixture.publisher.deliverLate(ClipboardHistoryMutation::cleared(false));
    QCoreApplication::processEvents();
    QVERIFY(fixture.previews.invalidations().isEmpty());
    // The two requests are the first page and the held refresh. A third would mean that a late
    // event still caused a reload.
    QCOMPARE(fixture.search.requests().size(), 2);
}

void TestMainViewModelState::eventDuringAPendingFirstPageReadsItAgain()
{
    MainViewModelFixture fixture;
    const QList<ClipMetadata> stored = fixture.storeClips(5);
    MainClipboardViewModel& model = fixture.make(1'000'000);
    QTRY_COMPARE(model.clips().size(), 5);

    // The page is read before the deletion commits and lands after it was applied.
    fixture.search.calls.hold(QStringLiteral("searchPage"));
    model.refresh();
    QTRY_COMPARE(fixture.search.calls.waiting(QStringLiteral("searchPage")), 1);
    // The store changes while the call is held, so the next read sees four clips.
    fixture.search.setClips(stored.mid(1));
    publishFromWorker(fixture.publisher, {ClipboardHistoryMutation::deleted(stored.first().id)});
    // The deletion takes effect on the list at once, 5 to 4, without waiting for the held page.
    QTRY_COMPARE(model.clips().size(), 4);
    fixture.search.calls.release(QStringLiteral("searchPage"));

    QTRY_VERIFY(!model.isLoadingFirstPage());
    // Construction, the held refresh and one more read. Without the third, the held page with its
    // five clips would put the deleted clip back.
    QCOMPARE(fixture.search.requests().size(), 3);
    QCOMPARE(idSetOf(model.clips()), idSetOf(stored.mid(1)));
}

void TestMainViewModelState::selectionHub()
{
    MainViewModelFixture fixture;
    // The second clip is turned into an image in this copy, which is then given back to the
    // service before the model loads its page.
    QList<ClipMetadata> stored = fixture.storeClips(3);
    stored[1].kind = ClipKind::Image;
    fixture.search.setClips(stored);
    MainClipboardViewModel& model = fixture.make();
    QCOMPARE(model.selectedClipID(), stored[0].id);
    QSignalSpy focusChanged(&model, &MainClipboardViewModel::selectedClipIDChanged);

    // The same value: nothing.
    const int before = int(fixture.previews.lightweightRequests().size());
    model.setSelectedClipID(stored[0].id);
    QCOMPARE(focusChanged.size(), 0);
    QCOMPARE(fixture.previews.lightweightRequests().size(), before);

    // A focus: its placeholder and the loading options, the multi-selection collapsed to it.
    model.extendSelectionDown();
    // Two clips are selected first, as otherwise the collapse to one below could not be seen.
    QCOMPARE(model.selectedClipIDs().size(), 2);
    model.setSelectedClipID(stored[2].id);
    QCOMPARE(model.selectedClipIDs(), QList<ClipID>{stored[2].id});
    QCOMPARE(model.rangeSelectionAnchorClipID(), stored[2].id);
    QCOMPARE(fixture.previews.lightweightRequests().last(), stored[2].id);
    QCOMPARE(model.selectedPreview(), ClipPreviewViewState::of(ClipPreviewContent{
                                          ClipPreviewContent::TextPreview{stored[2], stored[2].summary, false}}));
    // The options already carry the new clip's id while their values are still empty. A view can
    // thus tell options that are loading from those of the clip focused before.
    QCOMPARE(model.selectedOpenInOptions().clipID, stored[2].id);
    QCOMPARE(model.selectedOpenInOptions().defaultApplication, std::nullopt);
    QCOMPARE(model.selectedSaveOptions(), (ClipSaveOptionsViewState{stored[2].id, std::nullopt, std::nullopt}));
    QCOMPARE(model.selectedShareOptions(), (ClipShareOptionsViewState{stored[2].id, std::nullopt, std::nullopt}));

    // None: the unavailable values, the selection empty.
    model.setSelectedClipID(std::nullopt);
    QCOMPARE(model.selectedClipIDs(), QList<ClipID>());
    QCOMPARE(model.rangeSelectionAnchorClipID(), std::nullopt);
    QCOMPARE(model.selectedOpenInOptions(), OpenInOptionsViewState::unavailable());
    QCOMPARE(model.selectedSaveOptions(), ClipSaveOptionsViewState::unavailable());
    QCOMPARE(model.selectedShareOptions(), ClipShareOptionsViewState::unavailable());
    QCOMPARE(model.selectedPreview(), ClipPreviewViewState::noSelection());

    // The loading forms: an image's placeholder, and an id the list does not hold.
    model.setSelectedClipID(stored[1].id);
    // A text clip can show its summary at once, but an image has nothing to show in its metadata,
    // so its placeholder is the loading form.
    QCOMPARE(model.selectedPreview(),
             ClipPreviewViewState::of(ClipPreviewContent{ClipPreviewContent::Loading{stored[1]}}));
    const ClipID unlisted = ClipID::random();
    // An id outside the list is accepted as focus. With no metadata to hand, the preview carries
    // the bare id and nullopt, and the options are bound to that id all the same.
    model.setSelectedClipID(unlisted);
    QCOMPARE(model.selectedPreview(),
             ClipPreviewViewState::of(ClipPreviewContent{ClipPreviewContent::MissingPayload{unlisted, std::nullopt}}));
    QCOMPARE(model.selectedSaveOptions().clipID, unlisted);
}

// Views bind through the meta-object system: each published value must travel in a
// QVariant, and a settable one must take back what it gave.
void TestMainViewModelState::everyPublishedPropertyReadsAndWritesBack()
{
    MainViewModelFixture fixture;
    fixture.storeClips(3);
    MainClipboardViewModel& model = fixture.make();
    QVERIFY(model.selectedClipID());
    const QMetaObject& meta = MainClipboardViewModel::staticMetaObject;
    // Guards against an empty loop: with no properties of its own the class would pass without a
    // single check.
    QVERIFY(meta.propertyCount() > meta.propertyOffset());
    // Starting at the offset skips the properties inherited from QObject, such as objectName.
    for (int index = meta.propertyOffset(); index < meta.propertyCount(); ++index) {
        const QMetaProperty property = meta.property(index);
        const QByteArray name = property.name();
        const QVariant value = property.read(&model);
        QVERIFY2(value.isValid(), name.constData());
        // The variant must hold exactly the declared type; a valid variant of some other type
        // would still fail to reach a typed binding.
        QVERIFY2(value.metaType() == property.metaType(), name.constData());
        if (!property.isWritable())
            continue;
        QVERIFY2(property.write(&model, value), name.constData());
        // QVariant compares custom types through their equality operator, so a new writable
        // property needs a type that has one, or this check fails.
        QVERIFY2(property.read(&model) == value, name.constData());
    }
    // A filter written through its binding reads back as itself.
    const ClipFilter category = ClipFilter::userCategory(UserClipCategoryID::random());
    // setProperty returns true only for a declared property that accepts the value. A misspelt
    // name would create a dynamic property and return false.
    QVERIFY(model.setProperty("selectedFilter", QVariant::fromValue(category)));
    QCOMPARE(model.property("selectedFilter"), QVariant::fromValue(category));
    QCOMPARE(model.selectedFilter(), category);
}

// Starts a QCoreApplication without a GUI, which is enough for the event loop that queued events
// need.
QTEST_GUILESS_MAIN(TestMainViewModelState)
#include "TestMainViewModelState.moc"
