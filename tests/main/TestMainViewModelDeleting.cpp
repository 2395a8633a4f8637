/*
 * Drives MainClipboardViewModel through its deletions: a single clip goes at once, several go
 * after a confirmation, and clearing the history or emptying the trash runs on another thread.
 * Each test fills a new fixture with clips, has it make the model, calls the model and then
 * compares the calls recorded by the deletion fake with the model's selection, flags and error.
 * What the search fake returns is changed by hand before the deletion, because the model's reload
 * reads it and decides the next focus from it. Tests with a data function run once per row.
 */
#include "support/MainViewModelFixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace tovarine;
using namespace tovarine::test;

namespace {

// Failures are armed with this value and the expected error text is derived from it too, so no
// test has to spell out the wording.
const PrivacySafeError failure = PrivacySafeError::persistenceFailed(QStringLiteral("delete"));

/// Focuses `first` and extends the selection down to `count` clips.
void selectRange(MainClipboardViewModel& model, const QList<ClipMetadata>& clips, int first, int count)
{
    // The index has to exist in the list, so a caller with no clips must not get here.
    model.selectClip(clips[first].id);
    // The focused clip counts as the first, so a count of 3 extends twice and a count of 1 not at
    // all. A count of 0 would still leave one clip selected.
    for (int step = 1; step < count; ++step)
        model.extendSelectionDown();
}

} // namespace

// Qt Test calls these slots itself, pairing each test with the slot of the same name ending in
// _data. Every test builds its own fixture, so none relies on what another left behind.
class TestMainViewModelDeleting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void texts_data();
    void texts();
    void singleDeletionFocus_data();
    void singleDeletionFocus();
    void bulkDeletionFocus_data();
    void bulkDeletionFocus();
    void failuresKeepEverything_data();
    void failuresKeepEverything();
    void confirmsWithTheirFlagClearCallNothing();
    void nothingIsDeletedAgainInTheTrash();
    void clearingRunsOffTheMainThread_data();
    void clearingRunsOffTheMainThread();
    void clearAndEmptyConditions();
    void completeOnboarding();
};

void TestMainViewModelDeleting::texts_data()
{
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("requested");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("actionTitle");
    QTest::addColumn<QString>("help");

    // Zero takes the plural in the message and on the button, while the action title and its help
    // change to the plural only from two clips on.
    QTest::newRow("nothing") << 0 << 0 << false << "This will move 0 selected clips to Trash."
                             << "Delete Selected Clips"
                             << "Delete Clip"
                             << "Delete selected clip";
    QTest::newRow("one") << 3 << 1 << false << "This will move 1 selected clip to Trash."
                         << "Delete Clip"
                         << "Delete Clip"
                         << "Delete selected clip";
    QTest::newRow("two") << 3 << 2 << false << "This will move 2 selected clips to Trash."
                         << "Delete Selected Clips"
                         << "Delete Selected Clips"
                         << "Delete selected clips";
    // This row also opens the confirmation, to show that the texts still speak of 3 clips while it
    // is pending.
    QTest::newRow("three requested") << 5 << 3 << true << "This will move 3 selected clips to Trash."
                                     << "Delete Selected Clips"
                                     << "Delete Selected Clips"
                                     << "Delete selected clips";
}

void TestMainViewModelDeleting::texts()
{
    QFETCH(int, listed);
    QFETCH(int, selected);
    QFETCH(bool, requested);
    QFETCH(QString, message);
    QFETCH(QString, button);
    QFETCH(QString, actionTitle);
    QFETCH(QString, help);

    MainViewModelFixture fixture;
    const QList<ClipMetadata> clips = fixture.storeClips(listed);
    MainClipboardViewModel& model = fixture.make();
    // With nothing listed there is no clips[0] to select, so the first row must skip the helper.
    if (selected > 0)
        selectRange(model, clips, 0, selected);
    if (requested) {
        // With several clips selected this only asks: the ids are kept as pending, in list order,
        // and the deletion fake must not have been called yet.
        model.deleteSelected();
        QVERIFY(model.isShowingBulkDeleteConfirmation());
        QCOMPARE(model.pendingBulkDeleteClipIDs(), idsOf(clips.mid(0, selected)));
        QCOMPARE(fixture.deletion.calls.calls(), QStringList());
    }
    QCOMPARE(model.bulkDeleteConfirmationTitle(), QStringLiteral("Delete Selected Clips?"));
    QCOMPARE(model.bulkDeleteConfirmationMessage(), message);
    QCOMPARE(model.bulkDeleteConfirmationButtonTitle(), button);
    QCOMPARE(model.selectedDeleteActionTitle(), actionTitle);
    QCOMPARE(model.selectedDeleteActionHelp(), help);
}

void TestMainViewModelDeleting::singleDeletionFocus_data()
{
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("deleted");
    // An index into the list as it was before the deletion; -1 means that no clip has the focus
    // afterwards.
    QTest::addColumn<int>("focused");

    // The clip after the deleted one takes the focus: index 2 goes, index 3 follows.
    QTest::newRow("middle") << 5 << 2 << 3;
    // Nothing comes after index 4, so the focus steps back to index 3.
    QTest::newRow("last") << 5 << 4 << 3;
    QTest::newRow("only") << 1 << 0 << -1;
}

void TestMainViewModelDeleting::singleDeletionFocus()
{
    QFETCH(int, listed);
    QFETCH(int, deleted);
    QFETCH(int, focused);

    MainViewModelFixture fixture;
    const QList<ClipMetadata> clips = fixture.storeClips(listed);
    MainClipboardViewModel& model = fixture.make();
    model.selectClip(clips[deleted].id);
    // A copy is shortened, so the indexes of the row keep pointing into the untouched original.
    QList<ClipMetadata> kept = clips;
    kept.removeAt(deleted);
    // This has to come before the deletion: the reload that follows would otherwise still list the
    // clip.
    fixture.search.setClips(kept);
    model.deleteSelected();
    // One selected clip is deleted without a confirmation, through deleteClip and not through the
    // bulk call.
    QCOMPARE(fixture.deletion.calls.calls(), QStringList{QStringLiteral("deleteClip ") + clips[deleted].id.text()});
    // Only the preview of the deleted clip is dropped; the others stay valid.
    QCOMPARE(fixture.previews.invalidations().last(), std::optional(QSet<ClipID>{clips[deleted].id}));
    const std::optional<ClipID> expected = focused < 0 ? std::nullopt : std::optional(clips[focused].id);
    QCOMPARE(model.selectedClipID(), expected);
    // The selection shrinks to the focused clip, or to nothing when the list is empty.
    QCOMPARE(model.selectedClipIDs(), expected ? QList<ClipID>{*expected} : QList<ClipID>());
}

void TestMainViewModelDeleting::bulkDeletionFocus_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("unlistedBeforeConfirm");
    // Counts in the list the model shows at the moment of confirming, which in the unlisted row is
    // already the shortened one.
    QTest::addColumn<int>("focused");

    // Indexes 1, 2 and 3 go, so the first clip behind the gap, index 4, takes the focus.
    QTest::newRow("positions 1 to 3 of 7") << 1 << 3 << false << 4;
    // Indexes 4, 5 and 6 go and nothing follows them, so the focus falls to index 3 just before
    // the gap.
    QTest::newRow("the last three") << 4 << 3 << false << 3;
    // The pending clips left the list before the confirm, so there is no gap to measure from and
    // the first clip gets the focus.
    QTest::newRow("no pending clip listed") << 1 << 3 << true << 0;
    QTest::newRow("every listed clip") << 0 << 7 << false << -1;
}

void TestMainViewModelDeleting::bulkDeletionFocus()
{
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(bool, unlistedBeforeConfirm);
    QFETCH(int, focused);

    MainViewModelFixture fixture;
    QList<ClipMetadata> clips = fixture.storeClips(7);
    MainClipboardViewModel& model = fixture.make();
    selectRange(model, clips, first, count);
    model.requestBulkDeleteSelected();
    // Taken before the list is changed below, since the confirmed call must carry exactly these
    // ids.
    const QList<ClipID> pending = idsOf(clips.mid(first, count));
    QCOMPARE(model.pendingBulkDeleteClipIDs(), pending);
    if (unlistedBeforeConfirm) {
        QList<ClipMetadata> kept = clips;
        kept.erase(kept.begin() + first, kept.begin() + first + count);
        fixture.search.setClips(kept);
        // Publishing tells the model that its list has changed. The search must already return the
        // shorter list by then, because the model reloads from it.
        for (const ClipID& id : pending)
            fixture.publisher.publish(ClipboardHistoryMutation::deleted(id));
        // The model takes up the mutations in the event loop; without this turn it would still
        // list all 7 clips instead of 7 - 3 = 4.
        QCoreApplication::processEvents();
        QCOMPARE(model.clips().size(), 7 - count);
        // From here on the expected focus is looked up in the shortened list.
        clips = kept;
    } else {
        // Here the model isn't told of the change: it still lists the pending clips when the
        // confirm comes and sees the shorter list only on the reload after it.
        QList<ClipMetadata> kept = clips;
        kept.erase(kept.begin() + first, kept.begin() + first + count);
        fixture.search.setClips(kept);
    }

    model.confirmBulkDeleteSelected();
    // All pending ids go out in one call, joined by commas in list order. This holds even when
    // none of them is listed any more, so confirming goes by the stored ids and not by the list.
    QCOMPARE(fixture.deletion.calls.calls(),
             QStringList{QStringLiteral("deleteClips ") + QStringList([&] {
                                                              QStringList texts;
                                                              for (const ClipID& id : pending)
                                                                  texts.append(id.text());
                                                              return texts;
                                                          }())
                                                              .join(QLatin1Char(','))});
    QVERIFY(!model.isShowingBulkDeleteConfirmation());
    QVERIFY(model.pendingBulkDeleteClipIDs().isEmpty());
    if (focused < 0) {
        QCOMPARE(model.selectedClipID(), std::nullopt);
        // Without a focus the preview must go back to its empty state too, or it would keep
        // showing a deleted clip.
        QCOMPARE(model.selectedPreview(), ClipPreviewViewState::noSelection());
    } else {
        QCOMPARE(model.selectedClipID(), std::optional(clips[focused].id));
        QCOMPARE(model.selectedClipIDs(), QList<ClipID>{clips[focused].id});
    }
}

void TestMainViewModelDeleting::failuresKeepEverything_data()
{
    // The same name arms the failure, is counted in the recorded calls and picks the branch in the
    // test.
    QTest::addColumn<QString>("operation");
    QTest::newRow("single") << "deleteClip";
    QTest::newRow("bulk") << "deleteClips";
    QTest::newRow("clear history") << "clearHistory";
    QTest::newRow("empty trash") << "emptyTrash";
}

void TestMainViewModelDeleting::failuresKeepEverything()
{
    QFETCH(QString, operation);
    MainViewModelFixture fixture;
    QList<ClipMetadata> clips = fixture.storeClips(4);
    // Emptying the trash needs deleted clips in the list and the trash filter, so this row
    // prepares both.
    if (operation == QLatin1String("emptyTrash")) {
        for (ClipMetadata& clip : clips)
            clip.deletionState = ClipDeletionState::Deleted;
        fixture.search.setClips(clips);
    }
    MainClipboardViewModel& model = fixture.make();
    if (operation == QLatin1String("emptyTrash"))
        model.selectFilter(ClipFilter::trash());
    // The selection starts at index 1, so that one wrongly reset to the top of the list would be
    // noticed. Two clips are selected for the bulk row, as a single one would be deleted without
    // asking.
    selectRange(model, clips, 1, operation == QLatin1String("deleteClips") ? 2 : 1);
    // Armed only after loading and selecting; the counts and selection read next are the state
    // that the failure must leave alone.
    fixture.deletion.calls.fail(operation, failure);
    const qsizetype invalidations = fixture.previews.invalidations().size();
    const qsizetype requests = fixture.search.requests().size();
    const QList<ClipID> selection = model.selectedClipIDs();
    const std::optional<ClipID> focus = model.selectedClipID();

    if (operation == QLatin1String("deleteClip")) {
        model.deleteSelected();
    } else if (operation == QLatin1String("deleteClips")) {
        model.deleteSelected();
        model.confirmBulkDeleteSelected();
    } else if (operation == QLatin1String("clearHistory")) {
        model.requestClearHistory();
        model.confirmClearHistory();
    } else {
        model.requestEmptyTrash();
        model.confirmEmptyTrash();
    }
    // Clearing and emptying report their failure later, from another thread, so the test waits for
    // the log entry before looking at the rest. For the other two rows the entry is already there.
    QTRY_COMPARE(fixture.log.events(QStringLiteral("perform-view-model-action")).size(), 1);
    QCOMPARE(fixture.deletion.calls.count(operation), 1);
    QCOMPARE(model.errorMessage(), std::optional(PrivacyLogger::userFacingDescription(failure)));
    QCOMPARE(model.selectedClipID(), focus);
    QCOMPARE(model.selectedClipIDs(), selection);
    // A failed deletion changed nothing, so no preview is dropped and no reload is made.
    QCOMPARE(fixture.previews.invalidations().size(), invalidations);
    QCOMPARE(fixture.search.requests().size(), requests);
    // The confirmation that led to the failed call stays open, and the bulk one keeps its two
    // pending clips, so that the user can try again.
    QCOMPARE(model.isShowingBulkDeleteConfirmation(), operation == QLatin1String("deleteClips"));
    QCOMPARE(model.pendingBulkDeleteClipIDs().size(), operation == QLatin1String("deleteClips") ? 2 : 0);
    QCOMPARE(model.isShowingClearHistoryConfirmation(), operation == QLatin1String("clearHistory"));
    QCOMPARE(model.isShowingEmptyTrashConfirmation(), operation == QLatin1String("emptyTrash"));
    QVERIFY(!model.isClearingStore());
}

void TestMainViewModelDeleting::confirmsWithTheirFlagClearCallNothing()
{
    MainViewModelFixture fixture;
    const QList<ClipMetadata> clips = fixture.storeClips(3);
    MainClipboardViewModel& model = fixture.make();
    selectRange(model, clips, 0, 2);
    model.requestBulkDeleteSelected();
    // Hides the confirmation but leaves the pending clips in place, which shows that the confirm
    // checks the flag and not just the ids.
    model.setShowingBulkDeleteConfirmation(false);
    model.confirmBulkDeleteSelected();
    model.confirmClearHistory();
    model.confirmEmptyTrash();
    // Clearing and emptying would make their call from another thread, so a wrong one could arrive
    // late. The wait gives it time to show up.
    QTest::qWait(20);
    QCOMPARE(fixture.deletion.calls.calls(), QStringList());

    // A cancel drops the pending clips; a confirm finding none only closes.
    model.cancelBulkDeleteSelected();
    QVERIFY(model.pendingBulkDeleteClipIDs().isEmpty());
    // Forces the flag on with no clips pending, a state that the request itself doesn't lead to
    // here.
    model.setShowingBulkDeleteConfirmation(true);
    model.confirmBulkDeleteSelected();
    QVERIFY(!model.isShowingBulkDeleteConfirmation());
    QCOMPARE(fixture.deletion.calls.calls(), QStringList());
}

void TestMainViewModelDeleting::nothingIsDeletedAgainInTheTrash()
{
    MainViewModelFixture fixture;
    QList<ClipMetadata> clips = fixture.storeClips(3);
    for (ClipMetadata& clip : clips)
        clip.deletionState = ClipDeletionState::Deleted;
    fixture.search.setClips(clips);
    MainClipboardViewModel& model = fixture.make();
    model.selectFilter(ClipFilter::trash());
    selectRange(model, clips, 0, 2);
    // Two clips are selected, yet the title stays singular, as clips already in the trash don't
    // make a bulk deletion.
    QCOMPARE(model.selectedDeleteActionTitle(), QStringLiteral("Delete Clip"));
    const QList<ClipID> selection = model.selectedClipIDs();
    const qsizetype requests = fixture.search.requests().size();

    // In the trash this does nothing at all: no call, no error, no reload and no confirmation, and
    // the selection stays.
    model.deleteSelected();
    QCOMPARE(fixture.deletion.calls.calls(), QStringList());
    QCOMPARE(model.errorMessage(), std::nullopt);
    QCOMPARE(model.selectedClipIDs(), selection);
    QCOMPARE(fixture.search.requests().size(), requests);
    QVERIFY(!model.isShowingBulkDeleteConfirmation());
}

void TestMainViewModelDeleting::clearingRunsOffTheMainThread_data()
{
    QTest::addColumn<bool>("emptiesTrash");
    QTest::newRow("clear history") << false;
    QTest::newRow("empty trash") << true;
}

void TestMainViewModelDeleting::clearingRunsOffTheMainThread()
{
    QFETCH(bool, emptiesTrash);
    const QString operation = emptiesTrash ? QStringLiteral("emptyTrash") : QStringLiteral("clearHistory");
    MainViewModelFixture fixture;
    QList<ClipMetadata> clips = fixture.storeClips(3);
    // Only one clip is pinned. With all of them pinned the history could not be cleared and the
    // request would open nothing.
    clips[0].pinnedAt = clips[0].createdAt;
    if (emptiesTrash) {
        for (ClipMetadata& clip : clips)
            clip.deletionState = ClipDeletionState::Deleted;
    }
    fixture.search.setClips(clips);
    MainClipboardViewModel& model = fixture.make();
    if (emptiesTrash)
        model.selectFilter(ClipFilter::trash());
    selectRange(model, clips, 0, 2);

    // Holds the call inside the fake so that the busy state can be observed. It must be set before
    // the confirm, or the call could finish first.
    fixture.deletion.calls.hold(operation);
    emptiesTrash ? model.requestEmptyTrash() : model.requestClearHistory();
    emptiesTrash ? model.confirmEmptyTrash() : model.confirmClearHistory();
    // The call reaches the fake from another thread. If it ran on this one, the confirm above
    // would not return while the call is held.
    QTRY_COMPARE(fixture.deletion.calls.waiting(operation), 1);
    QVERIFY(model.isClearingStore());
    // A second request while the first runs is refused.
    emptiesTrash ? model.confirmEmptyTrash() : model.confirmClearHistory();
    // Gives a wrongly queued second run the chance to start before the calls are counted.
    QCoreApplication::processEvents();
    QCOMPARE(fixture.deletion.calls.count(operation), 1);

    // The store is empty afterwards: a listed survivor would take the focus when the page lands.
    fixture.search.setClips({});
    fixture.deletion.calls.release(operation);
    // The end comes back through the event loop, so the flag drops some time after the release.
    QTRY_VERIFY(!model.isClearingStore());
    QCOMPARE(fixture.deletion.calls.calls(),
             QStringList{emptiesTrash ? operation : operation + QStringLiteral(" true")});
    QVERIFY(!(emptiesTrash ? model.isShowingEmptyTrashConfirmation() : model.isShowingClearHistoryConfirmation()));
    // No set of ids this time, unlike after deleting single clips: every preview is dropped at
    // once.
    QCOMPARE(fixture.previews.invalidations().last(), std::nullopt);
    QCOMPARE(model.selectedClipID(), std::nullopt);
    QVERIFY(model.selectedClipIDs().isEmpty());
    QCOMPARE(model.selectedPreview(), ClipPreviewViewState::noSelection());
    QCOMPARE(model.errorMessage(), std::nullopt);
}

void TestMainViewModelDeleting::clearAndEmptyConditions()
{
    MainViewModelFixture fixture;
    MainClipboardViewModel& empty = fixture.make();
    // An empty list offers neither action.
    QVERIFY(!empty.canClearHistory());
    QVERIFY(!empty.canEmptyTrash());

    QList<ClipMetadata> clips = fixture.storeClips(2);
    // With every clip pinned there is nothing that clearing the history could remove, so the
    // action is off.
    for (ClipMetadata& clip : clips)
        clip.pinnedAt = clip.createdAt;
    fixture.search.setClips(clips);
    MainClipboardViewModel& pinned = fixture.make();
    QVERIFY(!pinned.canClearHistory());
    // This only asks for a confirmation, and it checks the condition itself: calling it while
    // clearing is not possible opens nothing.
    pinned.clearHistory();
    QVERIFY(!pinned.isShowingClearHistoryConfirmation());
    QVERIFY(!pinned.canEmptyTrash());

    // One unpinned clip is enough to allow clearing. The refresh below is needed because the model
    // still holds the list it loaded before.
    clips[1].pinnedAt.reset();
    fixture.search.setClips(clips);
    pinned.refresh();
    QVERIFY(pinned.canClearHistory());
    pinned.clearHistory();
    QVERIFY(pinned.isShowingClearHistoryConfirmation());
    pinned.cancelClearHistory();
    QVERIFY(!pinned.isShowingClearHistoryConfirmation());

    ClipMetadata trashed = makeClip(100);
    trashed.deletionState = ClipDeletionState::Deleted;
    // An unpinned active clip is still among these, so the refusal to clear below comes from the
    // trash filter and not from a lack of clips.
    fixture.search.setClips(clips + QList{trashed});
    pinned.selectFilter(ClipFilter::trash());
    QVERIFY(!pinned.canClearHistory());
    QVERIFY(pinned.canEmptyTrash());
    pinned.requestEmptyTrash();
    QVERIFY(pinned.isShowingEmptyTrashConfirmation());
    pinned.cancelEmptyTrash();
    QVERIFY(!pinned.isShowingEmptyTrashConfirmation());
}

void TestMainViewModelDeleting::completeOnboarding()
{
    MainViewModelFixture fixture;
    MainClipboardViewModel& model = fixture.make();
    QVERIFY(model.showsOnboarding());
    // Attached after the model is made, so it counts only the changes caused by the calls below.
    QSignalSpy hidden(&model, &MainClipboardViewModel::showsOnboardingChanged);
    model.completeOnboarding();
    QVERIFY(fixture.onboarding.completed);
    QVERIFY(!model.showsOnboarding());
    // Completing twice is allowed, but the second call changes nothing and must not signal again:
    // the count stays at 1.
    model.completeOnboarding();
    QCOMPARE(hidden.size(), 1);
}

// Runs the tests with a QCoreApplication, which supplies the event loop they wait on and needs no
// display. The moc file is included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestMainViewModelDeleting)
#include "TestMainViewModelDeleting.moc"
