/*
 * Checks how the main view model keeps its list, sidebar counts and categories up to date after
 * loading, without asking the search service more often than needed. Most tests load a list,
 * deliver mutations on the test thread and turn the event loop once, so that one drain handles
 * what was queued. An inserted clip is then matched against the loaded filter and query and
 * placed, replaced or removed in the list. Count refreshes are held and released out of order to
 * show that the newest one wins. Request counts are compared throughout, since a needless reload
 * would leave the same list behind.
 */
#include "support/MainViewModelFixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace tovarine;
using namespace tovarine::test;

namespace {

// Drawn once per run and shared: the filter and the clips made members in the match test must
// carry the same id, or the member row could not match.
const UserClipCategoryID listedCategory = UserClipCategoryID::random();

// Turns a row's text into a filter. The category filter needs an id and has its own branch; other
// names must equal a filter's rawValue exactly, because an unknown name falls through to All.
ClipFilter filterNamed(const QString& name)
{
    if (name == QLatin1String("userCategory"))
        return ClipFilter::userCategory(listedCategory);
    for (const ClipFilter& filter : ClipFilter::systemCases() + ClipFilter::typeCases()) {
        if (filter.rawValue() == name)
            return filter;
    }
    return ClipFilter::all();
}

/// Delivers `event` and lets the turn that drains it run.
void deliver(MainViewModelFixture& fixture, const ClipboardHistoryMutation& event)
{
    fixture.publisher.publish(event);
    // Publishing only queues the event, even from this thread. Without this turn the model would
    // still be in its old state when the caller looks.
    QCoreApplication::processEvents();
}

// Holds a count for All alone, so a lookup for another filter finds nothing. The number serves as
// a mark that tells which refresh produced the counts.
SidebarCounts countsOf(qint64 all)
{
    return SidebarCounts({{ClipFilter::all(), all}});
}

} // namespace

class TestMainViewModelUpkeep : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matchTest_data();
    void matchTest();
    void theMatchTestIgnoresWhatIsBoundButNotLoaded_data();
    void theMatchTestIgnoresWhatIsBoundButNotLoaded();
    void oneCountRefreshPerDrainedTurn_data();
    void oneCountRefreshPerDrainedTurn();
    void placementKeepsListOrderAndFocus();
    void aCutListPagesOnAfterItsNewLastClip();
    void onlyTheLastCountRefreshLands();
    void aFailedCountRefreshIsLoggedOnly();
    void creatingAndRenamingCategories();
    void textExpansionPresentationFollowsTheStore();
};

void TestMainViewModelUpkeep::matchTest_data()
{
    // The first columns describe the filter and the clip, then come the texts and the query, and
    // the last tells whether the clip belongs in the list. The kind travels as an int and is cast
    // back in the test.
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("trashed");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<bool>("prompt");
    QTest::addColumn<bool>("inCategory");
    QTest::addColumn<QString>("friendlyTitle");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("placed");

    const int text = int(ClipKind::Text);
    const QString none;
    const QString plain = QStringLiteral("Summary");
    // Filters, with an active and a trashed clip.
    QTest::newRow("all active") << "all" << text << false << false << false << false << none << plain << none << true;
    // A trashed clip belongs under Trash and nowhere else, so the rows below repeat the trashed
    // case for pins and for category members.
    QTest::newRow("all trashed") << "all" << text << true << false << false << false << none << plain << none << false;
    QTest::newRow("trash trashed") << "trash" << text << true << false << false << false << none << plain << none
                                   << true;
    QTest::newRow("trash active") << "trash" << text << false << false << false << false << none << plain << none
                                  << false;
    QTest::newRow("pinned with pin") << "pinned" << text << false << true << false << false << none << plain << none
                                     << true;
    QTest::newRow("pinned without") << "pinned" << text << false << false << false << false << none << plain << none
                                    << false;
    // The pin alone would match here; being trashed outweighs it.
    QTest::newRow("pinned trashed") << "pinned" << text << true << true << false << false << none << plain << none
                                    << false;
    QTest::newRow("prompts prompt") << "prompts" << text << false << false << true << false << none << plain << none
                                    << true;
    QTest::newRow("prompts not") << "prompts" << text << false << false << false << false << none << plain << none
                                 << false;
    QTest::newRow("images image") << "images" << int(ClipKind::Image) << false << false << false << false << none
                                  << plain << none << true;
    QTest::newRow("images text") << "images" << text << false << false << false << false << none << plain << none
                                 << false;
    QTest::newRow("text text") << "text" << text << false << false << false << false << none << plain << none << true;
    // The type filters go by the clip's kind: a link is not listed under Text although it consists
    // of text.
    QTest::newRow("text link") << "text" << int(ClipKind::Link) << false << false << false << false << none << plain
                               << none << false;
    QTest::newRow("links link") << "links" << int(ClipKind::Link) << false << false << false << false << none << plain
                                << none << true;
    QTest::newRow("code code") << "code" << int(ClipKind::Code) << false << false << false << false << none << plain
                               << none << true;
    QTest::newRow("code text") << "code" << text << false << false << false << false << none << plain << none << false;
    QTest::newRow("files file") << "files" << int(ClipKind::File) << false << false << false << false << none << plain
                                << none << true;
    // A group is a kind of its own and does not count as a file.
    QTest::newRow("files group") << "files" << int(ClipKind::Group) << false << false << false << false << none << plain
                                 << none << false;
    QTest::newRow("category member") << "userCategory" << text << false << false << false << true << none << plain
                                     << none << true;
    QTest::newRow("category other") << "userCategory" << text << false << false << false << false << none << plain
                                    << none << false;
    QTest::newRow("category trashed") << "userCategory" << text << true << false << false << true << none << plain
                                      << none << false;
    // Search text: title "Hello World", trimmed and case ignored.
    QTest::newRow("query in title") << "all" << text << false << false << false << false << none << plain << " LO WO "
                                    << true;
    // The title is still "Hello World" and the summary "Summary", so "QUARTER" can only be found
    // in the friendly title, again ignoring case.
    QTest::newRow("query in friendly title")
        << "all" << text << false << false << false << false << "Quarterly Notes" << plain << "QUARTER" << true;
    QTest::newRow("query in summary") << "all" << text << false << false << false << false << none << "grocery list"
                                      << "Grocery" << true;
    // This word occurs in none of the three texts searched: title, friendly title and summary.
    QTest::newRow("query nowhere") << "all" << text << false << false << false << false << none << plain << "absent"
                                   << false;
    // Filter and query must both hold. Here the clip is in the trash and "hello" is found in its
    // title.
    QTest::newRow("query under trash") << "trash" << text << true << false << false << false << none << plain << "hello"
                                       << true;
    // Trimming leaves nothing of the three spaces, which counts as no query at all, so the clip is
    // placed.
    QTest::newRow("blank query") << "all" << text << false << false << false << false << none << plain << "   " << true;
}

void TestMainViewModelUpkeep::matchTest()
{
    QFETCH(QString, filter);
    QFETCH(int, kind);
    QFETCH(bool, trashed);
    QFETCH(bool, pinned);
    QFETCH(bool, prompt);
    QFETCH(bool, inCategory);
    QFETCH(QString, friendlyTitle);
    QFETCH(QString, summary);
    QFETCH(QString, query);
    QFETCH(bool, placed);

    // Nothing is stored in the fixture, so a clip that shows up in the list can only have been
    // placed there by the event.
    MainViewModelFixture fixture;
    MainClipboardViewModel& model = fixture.make();
    // Both calls load their page at once in this mode, so filter and query are in force for the
    // list before the clip arrives.
    model.selectFilter(filterNamed(filter));
    model.updateSearch(query);

    ClipMetadata clip = makeClip(1'800'000'000, ClipKind(kind), QStringLiteral("Hello World"));
    clip.deletionState = trashed ? ClipDeletionState::Deleted : ClipDeletionState::Active;
    if (pinned)
        clip.pinnedAt = clip.createdAt;
    clip.isPrompt = prompt;
    if (inCategory)
        clip.userCategoryID = listedCategory;
    // The clip keeps its own default when the row gives no friendly title, which is different from
    // having an empty one.
    if (!friendlyTitle.isEmpty())
        clip.friendlyTitle = friendlyTitle;
    clip.summary = summary;
    // Noted after the filter and the query were applied, as each of them may ask for a page.
    const qsizetype requests = fixture.search.requests().size();
    deliver(fixture, ClipboardHistoryMutation::inserted(clip));
    QCOMPARE(idsOf(model.clips()), placed ? QList<ClipID>{clip.id} : QList<ClipID>());
    // The decision is made from the clip's metadata alone: no row costs a search request, whether
    // the clip is placed or left out.
    QCOMPARE(fixture.search.requests().size(), requests);
}

void TestMainViewModelUpkeep::theMatchTestIgnoresWhatIsBoundButNotLoaded_data()
{
    // Both ways of writing are combined with both loading modes, since a debounced model could
    // otherwise hide a load that is merely late.
    QTest::addColumn<quint64>("debounce");
    QTest::addColumn<bool>("writesFilter");
    QTest::newRow("filter, immediate") << quint64(0) << true;
    QTest::newRow("filter, debounced") << quint64(1'000'000) << true;
    QTest::newRow("query, immediate") << quint64(0) << false;
    QTest::newRow("query, debounced") << quint64(1'000'000) << false;
}

// A view writes the filter or the query through its binding, which loads nothing:
// the list still shows All without a query, and a new text clip belongs in it.
void TestMainViewModelUpkeep::theMatchTestIgnoresWhatIsBoundButNotLoaded()
{
    QFETCH(quint64, debounce);
    QFETCH(bool, writesFilter);
    MainViewModelFixture fixture;
    const QList<ClipMetadata> stored = fixture.storeClips(2);
    MainClipboardViewModel& model = fixture.make(debounce);
    QTRY_COMPARE(model.clips().size(), 2);
    if (writesFilter)
        model.setProperty("selectedFilter", QVariant::fromValue(ClipFilter::images()));
    else
        model.setProperty("queryText", QStringLiteral("absent"));
    // Makes sure that the write arrived. If it had been refused, the rest would pass without
    // testing anything.
    QVERIFY(writesFilter ? model.selectedFilter() == ClipFilter::images()
                         : model.queryText() == QLatin1String("absent"));

    // A text clip titled "Fresh" matches neither the Images filter nor the query "absent".
    // Matching against the bound values would therefore leave it out.
    const ClipMetadata fresh = makeClip(1'900'000'000, ClipKind::Text, QStringLiteral("Fresh"));
    deliver(fixture, ClipboardHistoryMutation::inserted(fresh));
    // The new clip has the latest time and goes first, with the two stored clips unchanged behind
    // it.
    QCOMPARE(idsOf(model.clips()), (QList<ClipID>{fresh.id, stored[0].id, stored[1].id}));
    QVERIFY(!model.isLoadingFirstPage());
}

void TestMainViewModelUpkeep::oneCountRefreshPerDrainedTurn_data()
{
    QTest::addColumn<QString>("turn");
    QTest::newRow("updated") << "updated";
    QTest::newRow("cleared") << "cleared";
    QTest::newRow("deletions and an update") << "deletions and an update";
    QTest::newRow("a burst of insertions") << "a burst of insertions";
}

// In the immediate mode a reload inside the drain loads its page, and would load
// the counts too; the turn refreshes them once, at its end.
void TestMainViewModelUpkeep::oneCountRefreshPerDrainedTurn()
{
    QFETCH(QString, turn);
    MainViewModelFixture fixture;
    const QList<ClipMetadata> stored = fixture.storeClips(5);
    // Immediate mode makes the reload run inside the drain, where a separate count refresh would
    // be easiest to start by mistake.
    MainClipboardViewModel& model = fixture.make(0, 30);
    QCOMPARE(model.clips().size(), 5);
    const int requests = int(fixture.search.requests().size());
    const int counts = fixture.sidebarCounts.calls.count(QStringLiteral("sidebarCounts"));

    QList<ClipboardHistoryMutation> events;
    if (turn == QLatin1String("updated")) {
        events.append(ClipboardHistoryMutation::updated(stored[1].id));
    } else if (turn == QLatin1String("cleared")) {
        events.append(ClipboardHistoryMutation::cleared(true));
    } else if (turn == QLatin1String("deletions and an update")) {
        // The deletions stand on both sides of the update, so the turn must combine events that
        // are not neighbours and differ in kind.
        events.append(ClipboardHistoryMutation::deleted(stored[2].id));
        events.append(ClipboardHistoryMutation::updated(stored[1].id));
        events.append(ClipboardHistoryMutation::deleted(stored[3].id));
    } else {
        // Forty insertions exceed the page size of 30. Each clip is one second newer than the
        // last, and the whole burst may still cost only one page request.
        for (int index = 0; index < 40; ++index)
            events.append(ClipboardHistoryMutation::inserted(makeClip(1'900'000'000 + index)));
    }
    // All events are published before the loop turns, which puts them into one drain; calling the
    // deliver helper for each would give every event a turn of its own.
    for (const ClipboardHistoryMutation& event : std::as_const(events))
        fixture.publisher.publish(event);
    QCoreApplication::processEvents();

    // Exact numbers on both lines: a count refresh for each event, or one for the reload and
    // another for the turn, would raise the second above one.
    QCOMPARE(fixture.search.requests().size(), requests + 1);
    QCOMPARE(fixture.sidebarCounts.calls.count(QStringLiteral("sidebarCounts")), counts + 1);
}

void TestMainViewModelUpkeep::placementKeepsListOrderAndFocus()
{
    MainViewModelFixture fixture;
    // The times are chosen against the expected order. This clip is older than the ordered one,
    // but its order of 1 puts it first.
    ClipMetadata pinned = makeClip(1'000, ClipKind::Text, QStringLiteral("Pinned"));
    pinned.pinnedAt = pinned.createdAt;
    pinned.categoryOrder = 1;
    ClipMetadata ordered = makeClip(1'100, ClipKind::Text, QStringLiteral("Ordered"));
    ordered.categoryOrder = 2;
    const ClipMetadata older = makeClip(900, ClipKind::Text, QStringLiteral("Older"));
    fixture.search.setClips({pinned, ordered, older});
    MainClipboardViewModel& model = fixture.make();
    // Selecting Text makes the second search request of this test; construction made the first.
    model.selectFilter(ClipFilter::text());
    // With the focus removed, the insertion below has to choose one, which shows that it takes the
    // first clip and not the newly added one.
    model.setSelectedClipID(std::nullopt);

    // Under Text a new clip without an order goes below the ordered ones; the
    // focus goes to the first clip, which is not the new one.
    const ClipMetadata fresh = makeClip(2'000, ClipKind::Text, QStringLiteral("Fresh"));
    deliver(fixture, ClipboardHistoryMutation::inserted(fresh));
    // The fresh clip is the newest of all with time 2,000, yet comes third: clips with an order
    // stand above it, and among those without one it precedes the clip from time 900.
    QCOMPARE(idsOf(model.clips()), (QList<ClipID>{pinned.id, ordered.id, fresh.id, older.id}));
    QCOMPARE(model.selectedClipID(), std::optional(pinned.id));

    // A listed id is replaced, not added twice; focusing it reloads its preview.
    model.setSelectedClipID(fresh.id);
    // The baseline follows the focus change, which asks for a preview itself.
    const qsizetype previews = fixture.previews.lightweightRequests().size();
    ClipMetadata renamed = fresh;
    renamed.friendlyTitle = QStringLiteral("Renamed");
    // The event carries the same id with another title. The clip keeps its place at index 2, and
    // because it has the focus its preview is requested once more.
    deliver(fixture, ClipboardHistoryMutation::inserted(renamed));
    QCOMPARE(model.clips().size(), 4);
    QCOMPARE(model.clips()[2].friendlyTitle, std::optional<QString>(QStringLiteral("Renamed")));
    QCOMPARE(fixture.previews.lightweightRequests().size(), previews + 1);

    // The same clip trashed leaves the list, and the focus moves on.
    renamed.deletionState = ClipDeletionState::Deleted;
    // An insertion can also remove: the clip no longer matches the Text filter once trashed, so
    // the listed one with its id is taken out.
    deliver(fixture, ClipboardHistoryMutation::inserted(renamed));
    QCOMPARE(idsOf(model.clips()), (QList<ClipID>{pinned.id, ordered.id, older.id}));
    QVERIFY(model.selectedClipID() != std::optional(renamed.id));
    // Construction and the filter account for both requests, so the three insertions were handled
    // without any page being read.
    QCOMPARE(fixture.search.requests().size(), 2);
}

void TestMainViewModelUpkeep::aCutListPagesOnAfterItsNewLastClip()
{
    MainViewModelFixture fixture;
    QList<ClipMetadata> stored = fixture.storeClips(90);
    MainClipboardViewModel& model = fixture.make(0, 30);
    // A second page brings the list to 60 of 90 clips, so that it is longer than one page when the
    // insertion comes.
    model.loadMoreClips();
    QTRY_COMPARE(model.clips().size(), 60);

    const ClipMetadata fresh = makeClip(1'900'000'000, ClipKind::Text, QStringLiteral("Fresh"));
    stored.prepend(fresh);
    // The service has to know the new clip too, or the pages read later would not line up with the
    // list.
    fixture.search.setClips(stored);
    deliver(fixture, ClipboardHistoryMutation::inserted(fresh));
    // The list is cut back to one page: the new clip and the 29 newest stored ones. Had it kept
    // its length, it would hold 61.
    QCOMPARE(model.clips().size(), 30);
    QCOMPARE(model.clips().first().id, fresh.id);
    QVERIFY(model.hasMoreClips());

    model.loadMoreClips();
    QTRY_COMPARE(model.clips().size(), 60);
    // The index is the same in both lists since the new clip was prepended to the stored ones as
    // well. Paging on from the old 60th clip would skip the ones just cut off, and this clip would
    // be the first to be lost.
    QCOMPARE(model.clips()[30].id, stored[30].id);
    // The list grows from 60 to 90 and then to 91. The wait also ends when no more clips are
    // reported, so a last page that adds nothing cannot stall it.
    while (model.hasMoreClips()) {
        const qsizetype before = model.clips().size();
        model.loadMoreClips();
        QTRY_VERIFY(model.clips().size() > before || !model.hasMoreClips());
    }
    // Compares ids in order, so a gap, a repeated clip or a wrong place at a page border would
    // show.
    QCOMPARE(idsOf(model.clips()), idsOf(stored));
}

void TestMainViewModelUpkeep::onlyTheLastCountRefreshLands()
{
    MainViewModelFixture fixture;
    fixture.storeClips(3);
    MainClipboardViewModel& model = fixture.make(MainClipboardViewModel::defaultSearchDebounceNanoseconds);
    QTRY_VERIFY(!model.isLoadingFirstPage());
    QTRY_COMPARE(fixture.sidebarCounts.calls.count(QStringLiteral("sidebarCounts")), 1);
    QCoreApplication::processEvents();
    // The calls made so far. The held calls below are numbered from here, so the first of them has
    // this index.
    const int earlier = fixture.sidebarCounts.calls.count(QStringLiteral("sidebarCounts"));

    // One turn of events starts one refresh.
    fixture.sidebarCounts.hold();
    // Answers are matched to calls by index, so the calls already made are padded with empty
    // counts. With one earlier call, the calls at 1, 2 and 3 answer 1, 2 and 3.
    fixture.sidebarCounts.answers =
        QList<SidebarCounts>(earlier, SidebarCounts()) + QList{countsOf(1), countsOf(2), countsOf(3)};
    for (int index = 0; index < 3; ++index)
        fixture.publisher.publish(ClipboardHistoryMutation::ignoredDuplicate(ClipKind::Text));
    QCoreApplication::processEvents();
    QTRY_COMPARE(fixture.sidebarCounts.waiting(), 1);

    // Two more turns, each while the earlier queries are still held.
    for (int turn = 2; turn <= 3; ++turn) {
        deliver(fixture, ClipboardHistoryMutation::ignoredDuplicate(ClipKind::Text));
        // Reaching the expected number means that a new refresh starts even while older ones are
        // held, and does not wait for them.
        QTRY_COMPARE(fixture.sidebarCounts.waiting(), turn);
    }
    QSignalSpy changed(&model, &MainClipboardViewModel::sidebarCountsChanged);
    // The newest refresh, the third, is released first and its count of 3 lands.
    fixture.sidebarCounts.release(earlier + 2);
    QTRY_COMPARE(changed.size(), 1);
    QCOMPARE(model.sidebarCount(ClipFilter::all()), std::optional<qint64>(3));
    // These two carry the counts 1 and 2. They finish after the newer refresh, and applying either
    // would put stale numbers back.
    fixture.sidebarCounts.release(earlier);
    fixture.sidebarCounts.release(earlier + 1);
    QTRY_COMPARE(fixture.sidebarCounts.waiting(), 0);
    QTRY_COMPARE(model.runningJobCount(), 0);
    // With the jobs ended, a result may still be queued for this thread. One more turn delivers it
    // before the checks that nothing changed.
    QCoreApplication::processEvents();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model.sidebarCount(ClipFilter::all()), std::optional<qint64>(3));
    // A filter without a count reads as nullopt, not as zero.
    QCOMPARE(model.sidebarCount(ClipFilter::trash()), std::nullopt);
}

void TestMainViewModelUpkeep::aFailedCountRefreshIsLoggedOnly()
{
    // The count is refreshed directly in one mode and by a background job in the other, and the
    // failure has to be handled alike in both.
    for (const quint64 debounce : {quint64(0), MainClipboardViewModel::defaultSearchDebounceNanoseconds}) {
        MainViewModelFixture fixture;
        fixture.sidebarCounts.counts = countsOf(7);
        MainClipboardViewModel& model = fixture.make(debounce);
        QTRY_COMPARE(model.sidebarCount(ClipFilter::all()), std::optional<qint64>(7));
        model.selectFilter(ClipFilter::code());
        // The filter change refreshes the counts as well. All of that must be over before the
        // failure is set up, or it would hit that refresh and not the one started by the event.
        QTRY_VERIFY(!model.isLoadingFirstPage());
        QTRY_COMPARE(model.runningJobCount(), 0);
        QCoreApplication::processEvents();

        // A refresh that succeeded would show 8. The 7 found at the end thus proves that the
        // failed one left the old counts alone.
        fixture.sidebarCounts.counts = countsOf(8);
        fixture.sidebarCounts.calls.fail(QStringLiteral("sidebarCounts"),
                                         PrivacySafeError::persistenceFailed(QStringLiteral("step")));
        fixture.log.clear();
        deliver(fixture, ClipboardHistoryMutation::ignoredDuplicate(ClipKind::Text));
        QTRY_COMPARE(fixture.log.events(QStringLiteral("refresh-sidebar-counts")).size(), 1);
        const AppLogEvent event = fixture.log.events(QStringLiteral("refresh-sidebar-counts")).first();
        QCOMPARE(event.message(), QStringLiteral("Refreshing sidebar counts failed"));
        // The log names the filter in force, which is why Code was selected above and not left at
        // All.
        QCOMPARE(event.metadata(), (LogMetadata{{QStringLiteral("filter"), QStringLiteral("code")}}));
        QTRY_COMPARE(model.runningJobCount(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(model.sidebarCount(ClipFilter::all()), std::optional<qint64>(7));
        QCOMPARE(model.errorMessage(), std::nullopt);
        // The log was cleared before the event, so this is everything written for it: the failure
        // is reported once and by no one else.
        QCOMPARE(fixture.log.events().size(), 1);
    }
}

void TestMainViewModelUpkeep::creatingAndRenamingCategories()
{
    MainViewModelFixture fixture;
    fixture.storeClips(2);
    MainClipboardViewModel& model = fixture.make();
    // A focus must exist here, so that its absence after the category is created means something.
    QVERIFY(model.selectedClipID().has_value());

    // An empty name is refused with the service's user-facing text.
    QCOMPARE(model.createUserCategory(QStringLiteral("  ")), std::nullopt);
    const auto created = fixture.log.events(QStringLiteral("create-user-category"));
    QCOMPARE(created.size(), 1);
    QCOMPARE(created.first().message(), QStringLiteral("Creating custom category failed"));
    QVERIFY(created.first().metadata().empty());
    QCOMPARE(model.categoryNameError(), std::optional(PrivacyLogger::userFacingDescription(
                                            PrivacySafeError::invalidState(QStringLiteral("category-name-empty")))));
    // A refused name leaves filter and list as they were; the switch to a category happens only
    // after it was created.
    QCOMPARE(model.selectedFilter(), ClipFilter::all());
    QCOMPARE(model.clips().size(), 2);

    // A new category becomes the filter with its empty list and no focus.
    const std::optional<UserClipCategory> category = model.createUserCategory(QStringLiteral("Work"));
    // Stops the test before the optional is dereferenced below.
    QVERIFY(category.has_value());
    QCOMPARE(model.selectedFilter(), ClipFilter::userCategory(category->id));
    // The success also clears the error that the empty name left behind.
    QCOMPARE(model.categoryNameError(), std::nullopt);
    QCOMPARE(model.userCategories().size(), 1);
    QVERIFY(model.clips().isEmpty());
    QCOMPARE(model.selectedClipID(), std::nullopt);

    // Renaming it re-announces the filter without a change or a reload.
    QSignalSpy changed(&model, &MainClipboardViewModel::selectedFilterChanged);
    QSignalSpy reannounced(&model, &MainClipboardViewModel::selectedFilterReannounced);
    const qsizetype requests = fixture.search.requests().size();
    // The filter holds the category's id and not its name, so it compares equal after a rename and
    // would not signal a change. The separate signal lets views that show the name update it.
    QVERIFY(model.renameUserCategory(category->id, QStringLiteral("Office")).has_value());
    QCOMPARE(model.userCategories().first().name, QStringLiteral("Office"));
    QCOMPARE(reannounced.size(), 1);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(fixture.search.requests().size(), requests);

    // A missing category fails with its id in the log.
    const UserClipCategoryID missing = UserClipCategoryID::random();
    // The failure returns nullopt and sets the same error text that a failed creation uses.
    QCOMPARE(model.renameUserCategory(missing, QStringLiteral("Home")), std::nullopt);
    const auto renamed = fixture.log.events(QStringLiteral("rename-user-category"));
    QCOMPARE(renamed.size(), 1);
    QCOMPARE(renamed.first().message(), QStringLiteral("Renaming custom category failed"));
    QCOMPARE(renamed.first().metadata(), (LogMetadata{{QStringLiteral("categoryID"), missing.text()}}));
    QCOMPARE(model.categoryNameError(), std::optional(PrivacyLogger::userFacingDescription(
                                            PrivacySafeError::invalidState(QStringLiteral("category-missing")))));
    model.clearCategoryNameError();
    QCOMPARE(model.categoryNameError(), std::nullopt);
}

void TestMainViewModelUpkeep::textExpansionPresentationFollowsTheStore()
{
    for (const bool withStore : {true, false}) {
        MainViewModelFixture fixture;
        fixture.withPreferenceStore = withStore;
        const ClipMetadata clip = fixture.storeClips(1).first();
        // Stored before the model is made and keyed by the clip's id, which is also how the
        // expected row looks it up.
        fixture.assignments.stored.insert(clip.id,
                                          ExpansionShortcutAssignment(ExpansionShortcutAssignmentID::random(), clip.id,
                                                                      QStringLiteral("sig"), std::nullopt, true,
                                                                      clip.createdAt, clip.createdAt));
        MainClipboardViewModel& model = fixture.make();
        fixture.preferences.preferences.triggerKey = QStringLiteral(";");
        // The trigger key was changed after construction, so the rows can only show it once this
        // call has read the preferences again.
        model.refreshTextExpansionPresentation();
        const QList<ClipRowViewState> expected{
            ClipRowViewState(clip, std::optional(*fixture.assignments.stored.constFind(clip.id)),
                             withStore ? fixture.preferences.preferences : TextExpansionPreferences::defaults(),
                             MainClipboardViewModel::rowSnippetLimit)};
        // Without a store the rows use the default preferences, although the fixture's own already
        // hold the new key. Whole rows are compared, so the assignment and the snippet limit are
        // covered too.
        QCOMPARE(model.clipRows(), expected);
    }
}

QTEST_GUILESS_MAIN(TestMainViewModelUpkeep)
#include "TestMainViewModelUpkeep.moc"
