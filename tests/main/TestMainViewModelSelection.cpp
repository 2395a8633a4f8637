/*
 * Checks how MainClipboardViewModel keeps its focus, its set of selected clips and the anchor of a
 * range in step while clips are selected, moved through, extended, reloaded or deleted. Most cases
 * are table rows holding a short script: run() carries out one operation at a time on the
 * fixture's model, and the test compares the final state with row numbers. The other tests cover
 * what the table does not express, such as unlisted ids, preview requests and the limits of quick
 * selection. All of them use immediate loading, so results can be read straight after a call.
 */
#include "support/MainViewModelFixture.h"

#include <QTest>

using namespace tovarine;
using namespace tovarine::test;

namespace {

/// Rows are indices into the six clips first listed; -1 is none.
std::optional<ClipID> idAt(const QList<ClipMetadata>& clips, int row)
{
    return row < 0 ? std::nullopt : std::optional(clips[row].id);
}

/// Runs one operation of a table row: "select:2", "next", "pageDown:5", "extUp", "quick:1",
/// "focus:3" (the binding), "focus:-", "select:x" (an id not listed), "delete:2" (a history
/// event), "filter" (reselect all), "clear" (the store emptied and reloaded).
void run(MainViewModelFixture& fixture, const QList<ClipMetadata>& clips, const QString& operation)
{
    // The fixture holds the model only once make() has been called, so that must come before the
    // first operation.
    MainClipboardViewModel& model = *fixture.model;
    const QString name = operation.section(QLatin1Char(':'), 0, 0);
    // Everything after the first colon is the argument, so "pageUp:-4" gives "-4" and "prev" gives
    // an empty string.
    const QString argument = operation.section(QLatin1Char(':'), 1);
    if (name == QLatin1String("select")) {
        const bool listed = argument != QLatin1String("x");
        // The return value is checked as well: true for a listed clip, false for an id the list
        // does not hold.
        QCOMPARE(model.selectClip(listed ? clips[argument.toInt()].id : ClipID::random()), listed);
    } else if (name == QLatin1String("prev")) {
        model.selectPreviousClip();
    } else if (name == QLatin1String("next")) {
        model.selectNextClip();
    } else if (name == QLatin1String("pageUp")) {
        model.selectPreviousClipPage(argument.toInt());
    } else if (name == QLatin1String("pageDown")) {
        model.selectNextClipPage(argument.toInt());
    } else if (name == QLatin1String("extUp")) {
        model.extendSelectionUp();
    } else if (name == QLatin1String("extDown")) {
        model.extendSelectionDown();
    } else if (name == QLatin1String("quick")) {
        const int number = argument.toInt();
        // The answer to whether a number can be selected and the attempt to select it must agree,
        // also for numbers that are refused.
        QCOMPARE(model.selectVisibleClip(number), model.canSelectVisibleClip(number));
    } else if (name == QLatin1String("focus")) {
        model.setSelectedClipID(argument == QLatin1String("-") ? std::nullopt : idAt(clips, argument.toInt()));
    } else if (name == QLatin1String("delete")) {
        const ClipID id = clips[argument.toInt()].id;
        fixture.publisher.publish(ClipboardHistoryMutation::deleted(id));
        // The deletion is handled after publish() returns, and the preview invalidation shows that
        // it has arrived. The total is compared with 1, so a table row can contain only one
        // delete.
        QTRY_COMPARE(fixture.previews.invalidations().size(), 1);
    } else if (name == QLatin1String("filter")) {
        model.selectFilter(ClipFilter::all());
    } else if (name == QLatin1String("clear")) {
        fixture.search.setClips({});
        model.refresh();
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown operation ") + operation));
    }
}

} // namespace

class TestMainViewModelSelection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void operations_data();
    void operations();
    void visibleOrderLeavesOutWhatIsNotListed();
    void rangeExtensionAtTheTopStillRefreshesThePreview();
    void quickSelectionNumbers();
};

// Each row gives a script of operations separated by spaces, then the expected focus, selection
// and anchor. Row numbers always refer to the list as first stored, so after "delete:3" the clip
// behind it is still called 4.
void TestMainViewModelSelection::operations_data()
{
    QTest::addColumn<QString>("operations");
    QTest::addColumn<int>("focus");
    QTest::addColumn<QList<int>>("selection");
    QTest::addColumn<int>("anchor");

    // The first page focuses row 0.
    QTest::newRow("start") << "" << 0 << QList<int>{0} << 0;
    QTest::newRow("up at the first row") << "prev" << 0 << QList<int>{0} << 0;
    // The focus is already on row 0 and cannot move, but the plain move still reduces the range of
    // rows 0 and 1 to the focus.
    QTest::newRow("up at the first row collapses a range") << "select:1 extUp prev" << 0 << QList<int>{0} << 0;
    QTest::newRow("down at the last row") << "select:5 next" << 5 << QList<int>{5} << 5;
    QTest::newRow("page down at the last row") << "select:5 pageDown:5" << 5 << QList<int>{5} << 5;
    QTest::newRow("no focus, up") << "focus:- prev" << 0 << QList<int>{0} << 0;
    QTest::newRow("no focus, down") << "focus:- next" << 0 << QList<int>{0} << 0;
    // A page moves by at least one row, so 0 and negative sizes act like 1; "pageUp:-4" from row 3
    // goes up to row 2, not down.
    QTest::newRow("page of 0 moves one") << "pageDown:0" << 1 << QList<int>{1} << 1;
    QTest::newRow("page of 1 moves one") << "pageDown:1" << 1 << QList<int>{1} << 1;
    QTest::newRow("page of -4 moves one") << "select:3 pageUp:-4" << 2 << QList<int>{2} << 2;
    QTest::newRow("page of 5 stops at the last row") << "select:2 pageDown:5" << 5 << QList<int>{5} << 5;
    QTest::newRow("page up stops at the first row") << "select:3 pageUp:5" << 0 << QList<int>{0} << 0;
    QTest::newRow("extend down twice") << "select:2 extDown extDown" << 4 << QList<int>{2, 3, 4} << 2;
    // The anchor stays on row 2 while the focus goes 3, 4, 3, 2, 1. The range shrinks back to the
    // anchor and then grows on its other side, which leaves rows 1 and 2.
    QTest::newRow("then up three times") << "select:2 extDown extDown extUp extUp extUp" << 1 << QList<int>{1, 2} << 2;
    QTest::newRow("extend up past the top") << "select:2 extUp extUp extUp" << 0 << QList<int>{0, 1, 2} << 2;
    // Without a focus, the range starts at row 0: that row becomes the anchor and the focus moves
    // on to row 1.
    QTest::newRow("extend without a focus") << "focus:- extDown" << 1 << QList<int>{0, 1} << 0;
    QTest::newRow("the binding collapses") << "select:1 extDown focus:4" << 4 << QList<int>{4} << 4;
    // Writing the value the focus already has changes nothing, so a binding that echoes the focus
    // back does not destroy the range. Selecting the focused row with selectClip() does collapse
    // it, as "select the focused row" shows.
    QTest::newRow("the binding, same value") << "select:1 extDown focus:2" << 2 << QList<int>{1, 2} << 1;
    QTest::newRow("the binding, none") << "select:1 extDown focus:-" << -1 << QList<int>{} << -1;
    QTest::newRow("select an unlisted id") << "select:2 extDown select:x" << 3 << QList<int>{2, 3} << 2;
    QTest::newRow("select the focused row") << "select:2 extDown select:3" << 3 << QList<int>{3} << 3;
    QTest::newRow("quick selection 4") << "quick:4" << 3 << QList<int>{3} << 3;
    // Row 4 exists among the six clips, but quick selection stops at number 4; the refusal leaves
    // the selection as it was.
    QTest::newRow("quick selection 5 refused") << "select:1 quick:5" << 1 << QList<int>{1} << 1;
    // Reloading the list keeps the focus on row 4 and drops the rest of the range, even though all
    // its clips are still listed.
    QTest::newRow("filter keeps only the focus") << "select:2 extDown extDown filter" << 4 << QList<int>{4} << 4;
    QTest::newRow("empty list, move") << "clear next" << -1 << QList<int>{} << -1;
    QTest::newRow("empty list, extend") << "clear extDown" << -1 << QList<int>{} << -1;
    // Reconciling after a deletion.
    QTest::newRow("a selected row goes") << "select:2 extDown extDown delete:3" << 4 << QList<int>{2, 4} << 2;
    // When the anchor is deleted, the first clip still selected takes its place, here row 3, and
    // the focus stays where it was.
    QTest::newRow("the anchor goes") << "select:2 extDown extDown delete:2" << 4 << QList<int>{3, 4} << 3;
    // Losing the focus does not keep the remaining range: of rows 2 and 3 only row 2 stays
    // selected, as both focus and anchor. With nothing else selected, as in the next case, the
    // focus falls back to the first row.
    QTest::newRow("the focus goes, others selected") << "select:2 extDown extDown delete:4" << 2 << QList<int>{2} << 2;
    QTest::newRow("the focus goes alone") << "select:2 delete:2" << 0 << QList<int>{0} << 0;
    QTest::newRow("an unlisted clip goes") << "select:2 extDown delete:5" << 3 << QList<int>{2, 3} << 2;
}

void TestMainViewModelSelection::operations()
{
    QFETCH(QString, operations);
    QFETCH(int, focus);
    QFETCH(QList<int>, selection);
    QFETCH(int, anchor);

    MainViewModelFixture fixture;
    const QList<ClipMetadata> clips = fixture.storeClips(6);
    MainClipboardViewModel& model = fixture.make();
    // Empty parts are skipped, so the empty script of "start" runs no operation and checks the
    // state right after loading.
    for (const QString& operation : operations.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        run(fixture, clips, operation);
        // A failed check inside run() returns only from run(). Stopping here keeps later
        // operations from acting on a wrong state and burying the first failure.
        if (QTest::currentTestFailed())
            return;
    }

    QCOMPARE(model.selectedClipID(), idAt(clips, focus));
    QList<ClipID> expected;
    for (const int row : selection)
        expected.append(clips[row].id);
    QCOMPARE(model.selectedClipIDs(), expected);
    QCOMPARE(model.rangeSelectionAnchorClipID(), idAt(clips, anchor));
    QCOMPARE(model.multiSelectionCount(), selection.size());
    QCOMPARE(model.hasMultiSelection(), selection.size() > 1);
    QCOMPARE(model.selectedClip().has_value(), focus >= 0);
}

// The range is built upwards from row 4 to row 2, yet it is returned from top to bottom, as
// listed.
void TestMainViewModelSelection::visibleOrderLeavesOutWhatIsNotListed()
{
    MainViewModelFixture fixture;
    const QList<ClipMetadata> clips = fixture.storeClips(6);
    MainClipboardViewModel& model = fixture.make();
    QVERIFY(model.selectClip(clips[4].id));
    model.extendSelectionUp();
    model.extendSelectionUp();
    QCOMPARE(model.selectedClipIDsInVisibleOrder(), (QList<ClipID>{clips[2].id, clips[3].id, clips[4].id}));

    // A focus the list does not hold is selected but not listed.
    const ClipID unlisted = ClipID::random();
    // The binding accepts an id that selectClip() would refuse. That id counts as selected, but
    // whatever is derived from listed rows stays empty: the count is 0 and there is no selected
    // clip.
    model.setSelectedClipID(unlisted);
    QCOMPARE(model.selectedClipIDs(), QList<ClipID>{unlisted});
    QVERIFY(model.selectedClipIDsInVisibleOrder().isEmpty());
    QVERIFY(model.selectedClipsInVisibleOrder().isEmpty());
    QCOMPARE(model.multiSelectionCount(), 0);
    QCOMPARE(model.selectedClip(), std::nullopt);
}

void TestMainViewModelSelection::rangeExtensionAtTheTopStillRefreshesThePreview()
{
    MainViewModelFixture fixture;
    const QList<ClipMetadata> clips = fixture.storeClips(4);
    MainClipboardViewModel& model = fixture.make();
    QVERIFY(model.selectClip(clips[1].id));
    model.extendSelectionUp();
    // Read after the first extension, so the difference below belongs only to the second one,
    // which cannot move past row 0 but still requests a preview.
    const qsizetype before = fixture.previews.lightweightRequests().size();
    model.extendSelectionUp();
    QCOMPARE(model.selectedClipID(), clips[0].id);
    QCOMPARE(model.selectedClipIDs(), (QList<ClipID>{clips[0].id, clips[1].id}));
    QCOMPARE(fixture.previews.lightweightRequests().size(), before + 1);

    // A move that cannot move runs no hub.
    model.selectPreviousClip();
    QCOMPARE(fixture.previews.lightweightRequests().size(), before + 1);
}

void TestMainViewModelSelection::quickSelectionNumbers()
{
    MainViewModelFixture fixture;
    fixture.storeClips(2);
    MainClipboardViewModel& model = fixture.make();
    // Numbers start at 1 and must point to an existing row: with two clips, 1 and 2 work while 0
    // and 3 do not.
    QVERIFY(!model.canSelectVisibleClip(0));
    QVERIFY(model.canSelectVisibleClip(1));
    QVERIFY(model.canSelectVisibleClip(2));
    QVERIFY(!model.canSelectVisibleClip(3));
    QVERIFY(!model.canSelectVisibleClip(5));
    QVERIFY(!model.selectVisibleClip(3));
    QVERIFY(model.selectVisibleClip(2));
    QVERIFY(model.selectVisibleClip(1));
    QCOMPARE(model.selectedClipID(), model.clips().first().id);
}

QTEST_GUILESS_MAIN(TestMainViewModelSelection)
#include "TestMainViewModelSelection.moc"
