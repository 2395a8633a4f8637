/*
 * Exercises the clip list of MainClipboardViewModel against faked services: when a search request
 * goes out, which answers may change the list, how further pages are appended, where the focus
 * lands and how clips are ordered. Every test builds its own MainViewModelFixture, and tests that
 * need a filled first page store clips before make(), because making the model already requests
 * that page. With a debounce of 0 a first page loads inside the call; otherwise it runs as a job
 * and the test waits with QTRY macros. Holding, failing and releasing calls under the searchPage
 * key fixes the order in which answers arrive.
 */
#include "support/MainViewModelFixture.h"
#include "support/ServiceFixture.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <algorithm>

using namespace tovarine;
using namespace tovarine::test;

namespace {

// Key under which the fake search holds, fails and counts its page calls. First pages and next
// pages share it, so waiting(searchPage) counts both kinds together.
const QString searchPage = QStringLiteral("searchPage");

/// Waits until no job of `model` but `held` is running, then lets queued results land.
void settleWithHeld(const MainClipboardViewModel& model, int held)
{
    QTRY_COMPARE(model.runningJobCount(), held);
    // A finished job may have left its result queued for this thread. Without this pass, a check
    // that nothing changed could succeed merely because the result had not been delivered yet.
    QCoreApplication::processEvents();
}

} // namespace

// Qt Test runs a slot ending in _data first and then calls the slot of the same name without that
// ending once per table row. Slots without a table run once.
class TestMainViewModelSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void twoUpdatesInOneTurnSendOneRequest();
    void aSupersededPageOrFailureChangesNothing();
    void searchTextFocus_data();
    void searchTextFocus();
    void immediateModeLoadsInsideTheCall();
    void aFailedFirstPageKeepsTheList();
    void pagingTrigger_data();
    void pagingTrigger();
    void nextPagesAppendNewClipsOnly();
    void aNextPageAfterAReloadIsDropped();
    void aFailedNextPageKeepsItsCursor();
    void aFilterWrittenThroughTheBindingDoesNotReachTheNextPage();
    void openingFocus_data();
    void openingFocus();
    void theOpeningPageIsReadBeforeTheNextTurn();
    void theStartPageIsReadBeforeTheFirstTurn();
    void closingWithAnEmptyQueryDoesNotReload();
    void orderFollowsTheStore_data();
    void orderFollowsTheStore();
    void orderMatchesTheSearchRepository();
    void rowsCutSnippetsAndShowBadges();
    void aFailedBadgeLookupOutlivesThePage();
};

void TestMainViewModelSearch::twoUpdatesInOneTurnSendOneRequest()
{
    // The real default debounce is used here, since in immediate mode each update would load on
    // its own and nothing could be merged.
    MainViewModelFixture fixture;
    fixture.storeClips(3);
    MainClipboardViewModel& model = fixture.make(MainClipboardViewModel::defaultSearchDebounceNanoseconds);
    QTRY_VERIFY(!model.isLoadingFirstPage());

    model.updateSearch(QStringLiteral("c"));
    model.updateSearch(QStringLiteral("cl"));
    QCOMPARE(model.queryText(), QStringLiteral("cl"));
    // Loading is reported as soon as updateSearch returns, before any request has been answered,
    // so the wait below cannot end too early.
    QVERIFY(model.isLoadingFirstPage());
    QTRY_VERIFY(!model.isLoadingFirstPage());
    // One request came from making the model and one from both updates together. The text "c"
    // never reaches the search.
    QCOMPARE(fixture.search.requests().size(), 2);
    QCOMPARE(fixture.search.requests().last().text, QStringLiteral("cl"));
}

void TestMainViewModelSearch::aSupersededPageOrFailureChangesNothing()
{
    MainViewModelFixture fixture;
    const QList<ClipMetadata> stored = fixture.storeClips(3);
    // The debounce is in nanoseconds, so 1'000'000 is one millisecond: short enough for a quick
    // test, yet still the path that runs searches as jobs.
    MainClipboardViewModel& model = fixture.make(1'000'000);
    QTRY_COMPARE(model.clips().size(), 3);

    // The first search fails, the second answers: only the second shows.
    fixture.search.calls.hold(searchPage);
    // The injected failure is used up by one call: the first search takes it, and the second one
    // answers normally without a reset.
    fixture.search.calls.fail(searchPage, PrivacySafeError::persistenceFailed(QStringLiteral("search-read")));
    model.selectFilter(ClipFilter::text());
    // Waiting until the first search is blocked makes sure it was really sent. Otherwise the next
    // update could replace it within the debounce, and there would be no superseded request to
    // test.
    QTRY_COMPARE(fixture.search.calls.waiting(searchPage), 1);
    model.updateSearch(QStringLiteral("Clip 1"));
    QTRY_COMPARE(fixture.search.calls.waiting(searchPage), 2);
    fixture.search.calls.releaseOne(searchPage);
    // One job stays held on purpose: the newer search, which must not answer before the effects of
    // the older one have been checked.
    settleWithHeld(model, 1);
    const QList<AppLogEvent> failures = fixture.log.events(QStringLiteral("refresh-clips"));
    // A superseded failure is still logged, with the filter it was sent with, but it leaves the
    // error message, the loading state and the list alone.
    QCOMPARE(failures.size(), 1);
    QCOMPARE(failures.first().metadata().at(QStringLiteral("filter")), QStringLiteral("text"));
    QCOMPARE(failures.first().message(), QStringLiteral("Refreshing visible clips failed"));
    QCOMPARE(model.errorMessage(), std::nullopt);
    QVERIFY(model.isLoadingFirstPage());
    QCOMPARE(model.clips().size(), 3);

    fixture.search.calls.release(searchPage);
    QTRY_VERIFY(!model.isLoadingFirstPage());
    QCOMPARE(idsOf(model.clips()), QList<ClipID>{stored[1].id});

    // A page that succeeds after a newer request is dropped the same way.
    fixture.search.calls.hold(searchPage);
    model.updateSearch(QStringLiteral("Clip"));
    QTRY_COMPARE(fixture.search.calls.waiting(searchPage), 1);
    model.updateSearch(QStringLiteral("Clip 2"));
    QTRY_COMPARE(fixture.search.calls.waiting(searchPage), 2);
    fixture.search.calls.releaseOne(searchPage);
    settleWithHeld(model, 1);
    // The released page for "Clip" was a success, yet the list still shows the result of "Clip 1",
    // because a newer request had been sent before the page arrived.
    QCOMPARE(idsOf(model.clips()), QList<ClipID>{stored[1].id});
    fixture.search.calls.release(searchPage);
    QTRY_COMPARE(idsOf(model.clips()), QList<ClipID>{stored[2].id});
}

// The focus jumps to the first clip when the text becomes a different query, including when it is
// cleared. Going from "cl" to a single space does not count as such a change, nor does setting the
// same empty text again.
void TestMainViewModelSearch::searchTextFocus_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("focusesFirst");
    QTest::newRow("a letter") << ""
                              << "c" << true;
    QTest::newRow("cleared after two letters") << "cl"
                                               << "" << true;
    QTest::newRow("a space after two letters") << "cl"
                                               << " " << false;
    QTest::newRow("empty stays empty") << ""
                                       << "" << false;
}

void TestMainViewModelSearch::searchTextFocus()
{
    QFETCH(QString, before);
    QFETCH(QString, text);
    QFETCH(bool, focusesFirst);
    MainViewModelFixture fixture;
    const QList<ClipMetadata> stored = fixture.storeClips(4);
    MainClipboardViewModel& model = fixture.make();
    // The earlier text is set before anything is selected, because a text change can move the
    // focus and would undo the selection built next.
    model.updateSearch(before);
    QVERIFY(model.selectClip(stored[2].id));
    // Row 2 is selected and extended by one, so the focus is on row 3 and the range holds rows 2
    // and 3. A kept focus can then be told apart from a reset to row 0.
    model.extendSelectionDown();
    QCOMPARE(model.selectedClipIDs().size(), 2);

    model.updateSearch(text);
    const ClipID focus = focusesFirst ? stored[0].id : stored[3].id;
    QCOMPARE(model.selectedClipID(), focus);
    // The range collapses to the focus in every table row, even where the focus itself stays on
    // row 3.
    QCOMPARE(model.selectedClipIDs(), QList<ClipID>{focus});
}

// Covers the mode other tests rely on when they check the list straight after a call without
// waiting: refresh() has replaced clips and focus by the time it returns.
void TestMainViewModelSearch::immediateModeLoadsInsideTheCall()
{
    MainViewModelFixture fixture;
    fixture.storeClips(2);
    MainClipboardViewModel& model = fixture.make();
    QSignalSpy loading(&model, &MainClipboardViewModel::isLoadingFirstPageChanged);
    QCOMPARE(model.clips().size(), 2);

    const QList<ClipMetadata> stored = fixture.storeClips(5);
    model.refresh();
    QCOMPARE(idsOf(model.clips()), idsOf(stored));
    QCOMPARE(model.selectedClipID(), stored.first().id);
    // The loading flag is never seen to change, so observers get no brief loading state when the
    // page is read synchronously.
    QCOMPARE(loading.size(), 0);
}

void TestMainViewModelSearch::aFailedFirstPageKeepsTheList()
{
    // Both modes must treat a failed first page alike, so the same steps run once with immediate
    // loading and once with jobs.
    for (const quint64 debounce : {quint64(0), quint64(1'000'000)}) {
        MainViewModelFixture fixture;
        // Twelve clips with a page size of 10 leave two unread, so hasMoreClips() starts out true
        // and its later change to false comes from the failure.
        const QList<ClipMetadata> stored = fixture.storeClips(12);
        MainClipboardViewModel& model = fixture.make(debounce, 10);
        QTRY_COMPARE(model.clips().size(), 10);
        QVERIFY(model.hasMoreClips());

        const PrivacySafeError failure = PrivacySafeError::persistenceFailed(QStringLiteral("search-read"));
        fixture.search.calls.fail(searchPage, failure);
        model.refresh();
        QTRY_VERIFY(!model.isLoadingFirstPage());
        QTRY_COMPARE(model.errorMessage(), failure.description());
        QCOMPARE(idsOf(model.clips()), idsOf(stored.mid(0, 10)));
        QVERIFY(!model.hasMoreClips());
        // Row 9 is the last listed row and would normally request the next page. After a failed
        // first page nothing may be requested, because hasMoreClips() is now false.
        model.loadMoreClipsIfNeeded(stored[9].id);
        QVERIFY(!model.isLoadingMoreClips());
        QCOMPARE(fixture.log.events(QStringLiteral("refresh-clips")).size(), 1);
    }
}

// The next page is requested from the last five listed rows. With 30 rows that starts at index 25,
// the 26th row, while index 24 does nothing; a list of 4 is shorter than that margin, so even its
// first row triggers. An id that is not listed triggers nothing.
void TestMainViewModelSearch::pagingTrigger_data()
{
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("loads");
    QTest::newRow("26th of 30") << 30 << 25 << true;
    QTest::newRow("25th of 30") << 30 << 24 << false;
    QTest::newRow("last of 30") << 30 << 29 << true;
    QTest::newRow("first of 4") << 4 << 0 << true;
    QTest::newRow("not listed") << 30 << -1 << false;
}

void TestMainViewModelSearch::pagingTrigger()
{
    QFETCH(int, pageSize);
    QFETCH(int, row);
    QFETCH(bool, loads);
    MainViewModelFixture fixture;
    // Two full pages and one clip more: with a page size of 30 there are 61 clips, so after the
    // second page 60 are listed and hasMoreClips() must still be true.
    const QList<ClipMetadata> stored = fixture.storeClips(2 * pageSize + 1);
    MainClipboardViewModel& model = fixture.make(0, pageSize);
    QCOMPARE(model.clips().size(), pageSize);

    model.loadMoreClipsIfNeeded(row < 0 ? ClipID::random() : stored[row].id);
    // The loading flag is already set when the call returns, although the debounce is 0: next
    // pages load in the background even in immediate mode, hence the wait below.
    QCOMPARE(model.isLoadingMoreClips(), loads);
    if (loads) {
        QTRY_COMPARE(model.clips().size(), 2 * pageSize);
        const PagedSearchQuery request = fixture.search.requests().last();
        // The cursor names the last clip of the listed page, whichever row triggered the load. For
        // "26th of 30" the trigger is index 25 but the cursor is the clip at index 29.
        QCOMPARE(request.cursor->id, stored[pageSize - 1].id);
        QVERIFY(model.hasMoreClips());
    }
}

void TestMainViewModelSearch::nextPagesAppendNewClipsOnly()
{
    MainViewModelFixture fixture;
    QList<ClipMetadata> stored = fixture.storeClips(8);
    MainClipboardViewModel& model = fixture.make(0, 4);
    QCOMPARE(model.clips().size(), 4);

    // The next page repeats two listed clips.
    QList<ClipMetadata> withRepeats = stored.mid(0, 4);
    // After the first four clips the search now holds 1, 4, 2, 5, 6, 7. The next page of four is
    // therefore 1, 4, 2, 5, of which 1 and 2 are already listed; only 4 and 5 are appended, giving
    // six rows in order.
    withRepeats << stored[1] << stored[4] << stored[2] << stored[5] << stored[6] << stored[7];
    fixture.search.setClips(withRepeats);
    model.loadMoreClips();
    QTRY_VERIFY(!model.isLoadingMoreClips());
    QCOMPARE(idsOf(model.clips()), idsOf(stored.mid(0, 6)));
    // Clips 6 and 7 are still unread. Dropping repeats makes the page add fewer rows than its
    // size, and that must not be taken for the end of the list.
    QVERIFY(model.hasMoreClips());
    QCOMPARE(model.errorMessage(), std::nullopt);
}

// A filter change replaces the whole list, so a next page requested for the old list must not be
// appended to it, even when its answer arrives before the new first page.
void TestMainViewModelSearch::aNextPageAfterAReloadIsDropped()
{
    MainViewModelFixture fixture;
    const QList<ClipMetadata> stored = fixture.storeClips(8);
    MainClipboardViewModel& model = fixture.make(1'000'000, 4);
    QTRY_COMPARE(model.clips().size(), 4);

    fixture.search.calls.hold(searchPage);
    model.loadMoreClips();
    QTRY_COMPARE(fixture.search.calls.waiting(searchPage), 1);
    model.selectFilter(ClipFilter::pinned());
    // The pending next page is given up at once, while its job is still blocked in the search.
    QVERIFY(!model.isLoadingMoreClips());
    QTRY_COMPARE(fixture.search.calls.waiting(searchPage), 2);
    fixture.search.calls.releaseOne(searchPage);
    settleWithHeld(model, 1);
    QCOMPARE(idsOf(model.clips()), idsOf(stored.mid(0, 4)));
    // Only the next page has been answered so far. The old four rows stay visible until the new
    // first page lands, so the list does not go blank in between.
    QVERIFY(model.isLoadingFirstPage());

    fixture.search.calls.release(searchPage);
    QTRY_VERIFY(!model.isLoadingFirstPage());
    // None of the stored clips is pinned, so the new page is empty, and an empty list leaves no
    // focus.
    QVERIFY(model.clips().isEmpty());
    QCOMPARE(model.selectedClipID(), std::nullopt);
}

// Unlike a failed first page, a failed next page keeps hasMoreClips() true, so reaching the end of
// the list again simply retries.
void TestMainViewModelSearch::aFailedNextPageKeepsItsCursor()
{
    MainViewModelFixture fixture;
    const QList<ClipMetadata> stored = fixture.storeClips(8);
    MainClipboardViewModel& model = fixture.make(0, 4);

    const PrivacySafeError failure = PrivacySafeError::persistenceFailed(QStringLiteral("search-read"));
    fixture.search.calls.fail(searchPage, failure);
    model.loadMoreClipsIfNeeded(stored[3].id);
    QTRY_VERIFY(!model.isLoadingMoreClips());
    QCOMPARE(model.errorMessage(), failure.description());
    const QList<AppLogEvent> events = fixture.log.events(QStringLiteral("load-next-clip-page"));
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().message(), QStringLiteral("Loading next visible clip page failed"));
    QCOMPARE(events.first().metadata().at(QStringLiteral("filter")), QStringLiteral("all"));
    QVERIFY(model.hasMoreClips());

    model.loadMoreClipsIfNeeded(stored[3].id);
    QTRY_COMPARE(model.clips().size(), 8);
    // A next page that succeeds also clears the error the failed attempt had left.
    QCOMPARE(model.errorMessage(), std::nullopt);
    const QList<PagedSearchQuery> requests = fixture.search.requests();
    // The last two requests are the failed attempt and its retry. Equal cursors mean the retry
    // reads the same page, with no clips skipped.
    QCOMPARE(requests[requests.size() - 1].cursor, requests[requests.size() - 2].cursor);
}

// setSelectedFilter() and setQueryText() write the bound values without starting a search. A next
// page must continue the query that produced the listed rows, or it would mix results of two
// different queries in one list.
void TestMainViewModelSearch::aFilterWrittenThroughTheBindingDoesNotReachTheNextPage()
{
    MainViewModelFixture fixture;
    fixture.storeClips(8);
    MainClipboardViewModel& model = fixture.make(0, 4);
    model.updateSearch(QStringLiteral("clip"));

    model.setSelectedFilter(ClipFilter::images());
    model.setQueryText(QStringLiteral("other"));
    model.loadMoreClips();
    QTRY_COMPARE(model.clips().size(), 8);
    const PagedSearchQuery request = fixture.search.requests().last();
    QCOMPARE(request.filter, ClipFilter::all());
    QCOMPARE(request.text, QStringLiteral("clip"));
}

// The focus goes to the newest unpinned clip, or to the newest of all if every clip is pinned. In
// the first row the pinned clip with time 9 is passed over and the unpinned one with time 8, at
// index 3, is chosen. Equal times pick the earlier row, and -1 stands for no focus.
void TestMainViewModelSearch::openingFocus_data()
{
    QTest::addColumn<QList<bool>>("pinned");
    QTest::addColumn<QList<double>>("createdAt");
    QTest::addColumn<int>("focus");
    QTest::newRow("pinned clips lead") << QList<bool>{true, true, false, false} << QList<double>{5, 9, 7, 8} << 3;
    QTest::newRow("all pinned") << QList<bool>{true, true, true} << QList<double>{5, 9, 7} << 1;
    QTest::newRow("equal times, first listed") << QList<bool>{false, false} << QList<double>{4, 4} << 0;
    QTest::newRow("empty") << QList<bool>{} << QList<double>{} << -1;
}

void TestMainViewModelSearch::openingFocus()
{
    QFETCH(QList<bool>, pinned);
    QFETCH(QList<double>, createdAt);
    QFETCH(int, focus);
    MainViewModelFixture fixture;
    QList<ClipMetadata> stored;
    for (qsizetype index = 0; index < pinned.size(); ++index) {
        ClipMetadata clip = makeClip(createdAt[index]);
        if (pinned[index])
            clip.pinnedAt = Date::fromSecondsSince1970(1);
        stored.append(clip);
    }
    fixture.search.setClips(stored);
    MainClipboardViewModel& model = fixture.make();
    // A filter and a text are set first so that opening has something to reset; the focus is then
    // chosen from the unfiltered list.
    model.selectFilter(ClipFilter::pinned());
    model.updateSearch(QStringLiteral("Title"));

    model.prepareForMainWindowOpen();
    QCOMPARE(model.queryText(), QString());
    QCOMPARE(model.selectedFilter(), ClipFilter::all());
    const std::optional<ClipID> expected = focus < 0 ? std::nullopt : std::optional(stored[focus].id);
    QCOMPARE(model.selectedClipID(), expected);
    QCOMPARE(model.selectedClipIDs(), expected ? QList<ClipID>{*expected} : QList<ClipID>());
}

void TestMainViewModelSearch::theOpeningPageIsReadBeforeTheNextTurn()
{
    MainViewModelFixture fixture;
    const QList<ClipMetadata> stored = fixture.storeClips(3);
    MainClipboardViewModel& model = fixture.make(MainClipboardViewModel::defaultSearchDebounceNanoseconds);
    QTRY_VERIFY(!model.isLoadingFirstPage());
    model.updateSearch(QStringLiteral("Clip 2"));
    QTRY_COMPARE(model.clips().size(), 1);

    // The opening shows the panel first; its page must not wait for the event loop to come round.
    fixture.search.calls.hold(searchPage);
    model.prepareForMainWindowOpen();
    QDeadlineTimer deadline(5000);
    // QTRY macros would run the event loop and so hide a read that depends on it. This loop only
    // sleeps, so the count can rise only if the read starts from within the call and runs on
    // another thread. The deadline of five seconds ends the wait if it never does.
    while (fixture.search.calls.waiting(searchPage) == 0 && !deadline.hasExpired())
        QThread::msleep(1);
    QCOMPARE(fixture.search.calls.waiting(searchPage), 1);
    // The request that was sent must already carry the reset text and filter, not the "Clip 2"
    // search that was on screen.
    QCOMPARE(fixture.search.requests().last().text, QString());
    QVERIFY(fixture.search.requests().last().filter == ClipFilter::all());

    fixture.search.calls.release(searchPage);
    QTRY_VERIFY(!model.isLoadingFirstPage());
    QCOMPARE(idsOf(model.clips()), idsOf(stored));
}

void TestMainViewModelSearch::theStartPageIsReadBeforeTheFirstTurn()
{
    MainViewModelFixture fixture;
    const QList<ClipMetadata> stored = fixture.storeClips(3);
    // The hold has to be in place before make(), because the model sends its first read while it
    // is being made.
    fixture.search.calls.hold(searchPage);
    MainClipboardViewModel& model = fixture.make(MainClipboardViewModel::defaultSearchDebounceNanoseconds);

    // No event is processed here: the views built meanwhile do not hold the read back.
    QDeadlineTimer deadline(5000);
    while (fixture.search.calls.waiting(searchPage) == 0 && !deadline.hasExpired())
        QThread::msleep(1);
    QCOMPARE(fixture.search.calls.waiting(searchPage), 1);

    fixture.search.calls.release(searchPage);
    QTRY_VERIFY(!model.isLoadingFirstPage());
    QCOMPARE(idsOf(model.clips()), idsOf(stored));
    // The early read is the only one: no second request follows once the event loop runs.
    QCOMPARE(fixture.search.requests().size(), 1);
}

// Closing resets the search, but reloads only if there was a text to clear. The counts show it: 1
// request from the start, still 1 after closing with an empty query, 2 after the search and 3
// after closing again.
void TestMainViewModelSearch::closingWithAnEmptyQueryDoesNotReload()
{
    MainViewModelFixture fixture;
    const QList<ClipMetadata> stored = fixture.storeClips(3);
    MainClipboardViewModel& model = fixture.make();
    model.prepareAfterMainWindowClose();
    QCOMPARE(fixture.search.requests().size(), 1);

    model.updateSearch(QStringLiteral("Clip 2"));
    model.prepareAfterMainWindowClose();
    QCOMPARE(fixture.search.requests().size(), 3);
    QCOMPARE(model.queryText(), QString());
    QCOMPARE(model.selectedClipID(), stored.first().id);
}

void TestMainViewModelSearch::orderFollowsTheStore_data()
{
    // Each clip: pinned, category order (NaN for none), creation time, id text.
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QList<double>>("a");
    QTest::addColumn<QList<double>>("b");
    QTest::addColumn<bool>("aFirst");
    // NaN marks a missing category order, because 0 is a usable order and could not stand for
    // none.
    const double none = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("pinned before unpinned")
        << "all" << QList<double>{1, none, 1, 1} << QList<double>{0, none, 9, 2} << true;
    QTest::newRow("pin time ignored: newer created first")
        << "all" << QList<double>{1, none, 2, 1} << QList<double>{1, none, 5, 2} << false;
    // Clip b is newer (9 against 1) and would lead by time, but under the text filter a clip with
    // a category order comes before one without. The same pair under "all" below gives the
    // opposite result.
    QTest::newRow("category order under text")
        << "text" << QList<double>{0, 1, 1, 1} << QList<double>{0, none, 9, 2} << true;
    QTest::newRow("smaller category order first")
        << "text" << QList<double>{0, 3, 9, 1} << QList<double>{0, 2, 1, 2} << false;
    QTest::newRow("category order ignored elsewhere")
        << "all" << QList<double>{0, 1, 1, 1} << QList<double>{0, none, 9, 2} << false;
    QTest::newRow("newer first") << "all" << QList<double>{0, none, 7, 1} << QList<double>{0, none, 6, 2} << true;
    QTest::newRow("equal times: larger id first")
        << "all" << QList<double>{0, none, 7, 1} << QList<double>{0, none, 7, 2} << false;
    // Neither of two equal clips comes before the other. Sorting algorithms require this of a
    // comparison; returning true here would make std::stable_sort undefined.
    QTest::newRow("equal clips") << "all" << QList<double>{0, none, 7, 1} << QList<double>{0, none, 7, 1} << false;
}

namespace {

// Turns the four numbers of a table cell into a clip, in the order pinned, category order,
// creation time, id.
ClipMetadata clipOf(const QList<double>& facts)
{
    ClipMetadata clip = makeClip(facts[2]);
    // The number fills the last group of the UUID, padded to 12 decimal digits: 2 becomes
    // 00000000-0000-0000-0000-000000000002. Fixed ids make the tie between equal times
    // predictable.
    clip.id = ClipID(QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(int(facts[3]), 12, 10, QLatin1Char('0'))));
    if (facts[0] != 0)
        clip.pinnedAt = Date::fromSecondsSince1970(facts[0] + facts[2]);
    // NaN compares unequal even to itself, so it has to be detected with isnan.
    if (!std::isnan(facts[1]))
        clip.categoryOrder = facts[1];
    return clip;
}

} // namespace

void TestMainViewModelSearch::orderFollowsTheStore()
{
    QFETCH(QString, filter);
    QFETCH(QList<double>, a);
    QFETCH(QList<double>, b);
    QFETCH(bool, aFirst);
    MainViewModelFixture fixture;
    MainClipboardViewModel& model = fixture.make();
    // The comparison depends on the selected filter, and setting the bound value is enough; no
    // list has to be loaded.
    model.setSelectedFilter(filter == QLatin1String("text") ? ClipFilter::text() : ClipFilter::all());
    QCOMPARE(model.isClipOrderedBefore(clipOf(a), clipOf(b)), aFirst);
}

// Sorts the same clips with the model's comparison and through the search repository, and expects
// identical id lists. If one side's ordering rule changes, the other has to change with it.
void TestMainViewModelSearch::orderMatchesTheSearchRepository()
{
    ServiceStoreFixture store;
    QList<ClipMetadata> clips;
    // Pins, category orders and equal creation times mixed; ids random.
    for (int index = 0; index < 24; ++index) {
        // The remainder by 5 makes creation times collide: indices 0, 5, 10, 15 and 20 all get
        // 1000. Ties then have to be settled by the later rules, down to the random ids.
        ClipMetadata clip = makeClip(1000 + index % 5);
        if (index % 4 == 0)
            clip.pinnedAt = Date::fromSecondsSince1970(2000 - index);
        if (index % 3 == 0)
            clip.categoryOrder = double(index % 7);
        store.clips.insert(clip);
        clips.append(clip);
    }

    MainViewModelFixture fixture;
    MainClipboardViewModel& model = fixture.make();
    for (const ClipFilter& filter : {ClipFilter::all(), ClipFilter::text()}) {
        model.setSelectedFilter(filter);
        QList<ClipMetadata> sorted = clips;
        std::stable_sort(sorted.begin(), sorted.end(), [&](const ClipMetadata& left, const ClipMetadata& right) {
            return model.isClipOrderedBefore(left, right);
        });
        const SearchPage page = store.search.searchPage(PagedSearchQuery{QString(), filter, 100});
        QCOMPARE(idsOf(sorted), idsOf(page.items));
    }
}

// A summary of 120 characters is shown whole, while one of 121 becomes 119 characters followed by
// three dots. The badge is the trigger key followed by the assigned shortcut, and a clip without
// an assignment has none.
void TestMainViewModelSearch::rowsCutSnippetsAndShowBadges()
{
    MainViewModelFixture fixture;
    QList<ClipMetadata> stored = fixture.storeClips(2);
    stored[0].summary = QString(120, QLatin1Char('a'));
    stored[1].summary = QString(121, QLatin1Char('b'));
    fixture.search.setClips(stored);
    fixture.assignments.assignShortcut(QStringLiteral("sig"), stored[0].id, Date::now());
    fixture.preferences.preferences.triggerKey = QStringLiteral(";");
    MainClipboardViewModel& model = fixture.make();

    const QList<ClipRowViewState> rows = model.clipRows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].snippet, stored[0].summary);
    QCOMPARE(rows[1].snippet, QString(119, QLatin1Char('b')) + QStringLiteral("..."));
    QCOMPARE(rows[0].expansionBadge, QStringLiteral(";sig"));
    QCOMPARE(rows[1].expansionBadge, std::nullopt);

    // Without a preference store the defaults shape the badge.
    MainViewModelFixture defaults;
    // This has to be set before make(). The ";" stored below is then ignored, and the badge starts
    // with the default trigger key, a backtick.
    defaults.withPreferenceStore = false;
    defaults.search.setClips(stored);
    defaults.assignments.assignShortcut(QStringLiteral("sig"), stored[0].id, Date::now());
    defaults.preferences.preferences.triggerKey = QStringLiteral(";");
    QCOMPARE(defaults.make().clipRows().first().expansionBadge, QStringLiteral("`sig"));
}

void TestMainViewModelSearch::aFailedBadgeLookupOutlivesThePage()
{
    for (const quint64 debounce : {quint64(0), quint64(1'000'000)}) {
        MainViewModelFixture fixture;
        const QList<ClipMetadata> stored = fixture.storeClips(6);
        fixture.assignments.assignShortcut(QStringLiteral("sig"), stored[0].id, Date::now());
        MainClipboardViewModel& model = fixture.make(debounce);
        // The badge must be there before the failure is injected. Otherwise the lookup of the
        // start page could use the failure up, and the missing badge later on would prove nothing.
        QTRY_VERIFY(!model.clipRows().isEmpty() && model.clipRows().first().expansionBadge.has_value());

        const PrivacySafeError failure = PrivacySafeError::persistenceFailed(QStringLiteral("assignment-read"));
        fixture.assignments.calls.fail(QStringLiteral("assignments"), failure);
        model.refresh();
        QTRY_VERIFY(!model.isLoadingFirstPage());
        // The page itself loads without error in this refresh, and its success must not wipe out
        // the message of the badge lookup. The clips stay listed and only their badges go.
        QTRY_COMPARE(model.errorMessage(), failure.description());
        QVERIFY(!model.clipRows().first().expansionBadge.has_value());
        const QList<AppLogEvent> events = fixture.log.events(QStringLiteral("refresh-expansion-assignment-badges"));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().metadata().at(QStringLiteral("visibleClipCount")), QStringLiteral("6"));
        QCOMPARE(events.first().message(), QStringLiteral("Refreshing expansion assignment badges failed"));
    }
}

// Runs with a QCoreApplication, so no display is needed, while event delivery and the QTRY waits
// still work.
QTEST_GUILESS_MAIN(TestMainViewModelSearch)
#include "TestMainViewModelSearch.moc"
