/*
 * Checks which row a page step goes to, and when the results list scrolls by itself to show the
 * selected clip. The arithmetic is tested on a plain list with rows of a fixed height, where every
 * scroll position can be worked out. The rest runs on a shown pane over a model that loads 30
 * clips at a time. There a selection change leads to a reveal on a later turn of the event loop,
 * so tests wait for the reveal count to rise and then wait a little longer to see that it stays.
 */
#include "browser/ClearableClipSearchField.h"
#include "browser/ClipResultsListView.h"
#include "browser/ClipResultsPageNavigator.h"
#include "browser/ClipResultsPane.h"
#include "support/BrowserFixture.h"

#include <QApplication>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTest>

using namespace tovarine;
using namespace tovarine::test;

namespace {

constexpr int rowHeight = 20;

class FixedRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The same height for every row, whatever the style or font, so that row numbers turn into
    // pixels by one multiplication.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {100, rowHeight}; }
};

/// A list of `rows` rows, `visibleRows` of them in view at once.
struct PlainList {
    // The view scrolls by pixels, has no frame and no horizontal bar, so its viewport is exactly
    // `visibleRows * rowHeight` high: 10 rows make 200 pixels. With a frame or a bar the last row
    // would be cut and the expected counts would be off.
    PlainList(int rows, int visibleRows)
    {
        QStringList texts;
        for (int row = 0; row < rows; ++row) {
            texts.append(QString::number(row));
            ids.append(ClipID::random());
        }
        model.setStringList(texts);
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.setUniformItemSizes(true);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(200, visibleRows * rowHeight);
        view.show();
        // The ids are in row order, so `ids[n]` is the clip of row n.
        navigator.setTable(&view, ids);
    }

    // The scroll bar counts pixels here: row 10 is at value 200. The bar holds a value past its
    // maximum at that maximum.
    void scrollToRow(int first) { view.verticalScrollBar()->setValue(first * rowHeight); }

    QStringListModel model;
    FixedRowDelegate delegate;
    QListView view;
    QList<ClipID> ids;
    ClipResultsPageNavigator navigator;
};

// A shown pane with keyboard focus in its search field. The pane is declared last and so destroyed
// first, while the model and the navigator it refers to still exist.
struct PaneSetup {
    explicit PaneSetup(int count)
    {
        stored = fixture.main.storeClips(count);
        // Pages of 30 clips: 90 stored clips arrive as 30, 60 and 90.
        model = &fixture.main.make(0, 30);
        pane = std::make_unique<ClipResultsPane>(*model, fixture.presentation, ClipResultsPane::Actions{}, navigator);
        pane->resize(390, 500);
        pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
        // A widget has the focus only in the active window, so the window is activated before the
        // field is given the focus.
        QApplication::setActiveWindow(pane.get());
        field()->setFocus();
        QCoreApplication::processEvents();
    }

    QWidget* field() const { return pane->searchField()->field(); }
    QListView& list() const { return *pane->listView(); }
    int scroll() const { return list().verticalScrollBar()->value(); }
    int reveals() const { return pane->visibilityBridge()->revealCount(); }
    // True only for a row that is wholly in view; one cut at an edge doesn't count.
    bool rowInView(int row) const
    {
        return list().viewport()->rect().contains(list().visualRect(list().model()->index(row, 0)));
    }

    BrowserFixture fixture;
    QList<ClipMetadata> stored;
    MainClipboardViewModel* model = nullptr;
    ClipResultsPageNavigator navigator;
    std::unique_ptr<ClipResultsPane> pane;
};

} // namespace

class TestClipResultsPageNavigator final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pageTargets_data();
    void pageTargets();
    void pageTargetsWithoutVisibleRows_data();
    void pageTargetsWithoutVisibleRows();
    void revealPutsTheRowAtTheTop_data();
    void revealPutsTheRowAtTheTop();
    void aPageStepSelectsAndScrollsTheTarget();
    void keyboardSelectionIsRevealedOnceAndKeepsTheFocus();
    void severalChangesInOneTurnRevealOnce();
    void newRowsRevealAgainAndNothingNewDoesNot();
    void clearingTheSelectionForgetsTheLastReveal();
    void aLandedPageKeepsScrollAndFocus();
    void pageStepsMeasureTheRowsOfLandedPages_data();
    void pageStepsMeasureTheRowsOfLandedPages();
    void pageDownFromTheLastRowMovesOnOnceThePageLands();
    void rowsComingIntoViewLoadTheNextPage();
};

void TestClipResultsPageNavigator::pageTargets_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("firstVisible");
    QTest::addColumn<bool>("down");
    QTest::addColumn<int>("target");

    // Down goes to the first row after those in view, 10 + 10 = 20. In the next row 15 + 10 = 25
    // is past the end and is held at 24. Up goes back by the visible count, 20 - 10 = 10, and 5 -
    // 10 is held at 0.
    QTest::newRow("down from 10-19") << 40 << 10 << true << 20;
    QTest::newRow("down held at the last row") << 25 << 15 << true << 24;
    QTest::newRow("up from 20-29") << 40 << 20 << false << 10;
    QTest::newRow("up from 5-14") << 40 << 5 << false << 0;
}

void TestClipResultsPageNavigator::pageTargets()
{
    QFETCH(int, rows);
    QFETCH(int, firstVisible);
    QFETCH(bool, down);
    PlainList list(rows, 10);
    list.scrollToRow(firstVisible);
    QCOMPARE(visibleRows(list.view).first, firstVisible);
    QCOMPARE(visibleRows(list.view).count, 10);

    QTEST(list.navigator.targetRow(down, list.ids[firstVisible], list.view), "target");
}

void TestClipResultsPageNavigator::pageTargetsWithoutVisibleRows_data()
{
    QTest::addColumn<int>("focused");
    QTest::addColumn<bool>("down");
    QTest::addColumn<int>("target");

    // With no row in view the step is a single row from the focused one. A missing focus counts as
    // row 0, so down gives 1 and up stays at 0.
    QTest::newRow("down from row 5") << 5 << true << 6;
    QTest::newRow("up from row 5") << 5 << false << 4;
    QTest::newRow("down without a focus") << -1 << true << 1;
    QTest::newRow("up without a focus") << -1 << false << 0;
}

void TestClipResultsPageNavigator::pageTargetsWithoutVisibleRows()
{
    QFETCH(int, focused);
    QFETCH(bool, down);
    PlainList list(20, 0);
    list.view.resize(200, 0);
    QCOMPARE(visibleRows(list.view).count, 0);

    // A row of -1 in the table stands for no focused clip.
    const std::optional<ClipID> focus = focused < 0 ? std::nullopt : std::optional(list.ids[focused]);
    QTEST(list.navigator.targetRow(down, focus, list.view), "target");
}

void TestClipResultsPageNavigator::revealPutsTheRowAtTheTop_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("firstVisible");

    QTest::newRow("middle") << 12 << 12;
    QTest::newRow("first") << 0 << 0;
    // Near the end the list stops at its last page.
    QTest::newRow("near the end") << 37 << 30;
}

void TestClipResultsPageNavigator::revealPutsTheRowAtTheTop()
{
    QFETCH(int, row);
    PlainList list(40, 10);
    // Starts away from the top, so that the case for row 0 has to scroll as well.
    list.scrollToRow(4);

    revealTableRow(row, list.view);

    QTEST(visibleRows(list.view).first, "firstVisible");
}

void TestClipResultsPageNavigator::aPageStepSelectsAndScrollsTheTarget()
{
    PaneSetup setup(30);
    setup.model->selectClip(setup.stored[0].id);
    // The pane hands its list to the navigator at a time of its own; a page step measured before
    // that would have no list to go by.
    QTRY_COMPARE(setup.navigator.tableView(), &setup.list());
    const VisibleRowRange before = visibleRows(setup.list());
    QVERIFY(before.count > 1);

    setup.pane->movePageSelection(true);

    // The row just below those in view before the step. The 30 rows have to reach far enough past
    // it for it to be scrolled to the very top.
    const int target = before.first + before.count;
    QCOMPARE(setup.model->selectedClipID(), setup.stored[target].id);
    QCOMPARE(visibleRows(setup.list()).first, target);
}

void TestClipResultsPageNavigator::keyboardSelectionIsRevealedOnceAndKeepsTheFocus()
{
    PaneSetup setup(30);
    // The first reveal belongs to the clip selected when the pane opens; the tests below count on
    // from this 1.
    QTRY_COMPARE(setup.reveals(), 1);
    QVERIFY(setup.field()->hasFocus());

    setup.model->selectClip(setup.stored[20].id);
    // Not before the list has applied the change: on the next turn.
    QCOMPARE(setup.reveals(), 1);
    QTRY_COMPARE(setup.reveals(), 2);
    QVERIFY(setup.rowInView(20));
    QVERIFY(setup.field()->hasFocus());
    // Gives a second, unwanted reveal the time to happen before the count is compared again.
    QTest::qWait(20);
    QCOMPARE(setup.reveals(), 2);
}

void TestClipResultsPageNavigator::severalChangesInOneTurnRevealOnce()
{
    PaneSetup setup(30);
    QTRY_COMPARE(setup.reveals(), 1);
    // No events are handled between the steps, so all twelve fall into one turn. They lead from
    // row 0 to row 12, and only that last row is revealed.
    for (int step = 0; step < 12; ++step)
        setup.model->selectNextClip();
    QTRY_COMPARE(setup.reveals(), 2);
    QTest::qWait(20);
    QCOMPARE(setup.reveals(), 2);
    QVERIFY(setup.rowInView(12));
}

void TestClipResultsPageNavigator::newRowsRevealAgainAndNothingNewDoesNot()
{
    PaneSetup setup(30);
    setup.model->selectClip(setup.stored[3].id);
    QTRY_COMPARE(setup.reveals(), 2);

    // The same first page again changes nothing.
    setup.model->refresh();
    QTest::qWait(20);
    QCOMPARE(setup.reveals(), 2);

    // A search keeping the focused clip but changing the rows reveals it again.
    setup.model->updateSearch(QStringLiteral("Clip 3"));
    // The selection has to survive the search; otherwise the third reveal would come from a new
    // selection and not from the changed rows.
    QCOMPARE(setup.model->selectedClipID(), setup.stored[3].id);
    QTRY_COMPARE(setup.reveals(), 3);
}

void TestClipResultsPageNavigator::clearingTheSelectionForgetsTheLastReveal()
{
    PaneSetup setup(30);
    setup.model->selectClip(setup.stored[25].id);
    QTRY_COMPARE(setup.reveals(), 2);
    // Takes row 25 out of view, so that only a new reveal can bring it back.
    setup.list().verticalScrollBar()->setValue(0);
    const int scrolled = setup.scroll();

    setup.model->setSelectedClipID(std::nullopt);
    QTest::qWait(20);
    QCOMPARE(setup.scroll(), scrolled);
    QCOMPARE(setup.reveals(), 2);

    // The same clip as before the clearing. It is revealed once more because a cleared selection
    // leaves no remembered reveal to compare it with.
    setup.model->selectClip(setup.stored[25].id);
    QTRY_COMPARE(setup.reveals(), 3);
    QVERIFY(setup.rowInView(25));
}

void TestClipResultsPageNavigator::aLandedPageKeepsScrollAndFocus()
{
    PaneSetup setup(90);
    setup.model->selectClip(setup.stored[2].id);
    QTRY_COMPARE(setup.reveals(), 2);
    // Scrolling to the end loads the second page. The focused row 2 is far above by then, so a
    // reveal caused by the new rows would show as a jump back to the top.
    setup.list().verticalScrollBar()->setValue(setup.list().verticalScrollBar()->maximum());
    QTRY_COMPARE(setup.model->clips().size(), 60);
    const int scrolled = setup.scroll();
    QTest::qWait(20);

    QCOMPARE(setup.scroll(), scrolled);
    QCOMPARE(setup.model->selectedClipID(), setup.stored[2].id);
    QCOMPARE(setup.reveals(), 2);
}

void TestClipResultsPageNavigator::pageStepsMeasureTheRowsOfLandedPages_data()
{
    QTest::addColumn<bool>("down");
    QTest::newRow("Page Down") << true;
    QTest::newRow("Page Up") << false;
}

void TestClipResultsPageNavigator::pageStepsMeasureTheRowsOfLandedPages()
{
    QFETCH(bool, down);
    // The selection stays on row 0 while the view is scrolled past row 30. This tells a step
    // measured from the rows in view from one measured from the selected row.
    PaneSetup setup(90);
    QCOMPARE(setup.model->selectedClipID(), setup.stored[0].id);
    QTRY_COMPARE(setup.reveals(), 1);
    // Scrolled by hand past the landed page, which moves no row and reveals nothing.
    QScrollBar* bar = setup.list().verticalScrollBar();
    bar->setValue(bar->maximum());
    QTRY_COMPARE(setup.model->clips().size(), 60);
    QTRY_VERIFY(!setup.model->isLoadingMoreClips());
    setup.list().scrollTo(setup.list().model()->index(40, 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    // Row 40 at the top may bring the end of the 60 rows into view and start another load, so the
    // row count is read only when no load is running.
    QTRY_VERIFY(!setup.model->isLoadingMoreClips());
    const VisibleRowRange range = visibleRows(setup.list());
    QVERIFY(range.first >= 30);
    const int rows = int(setup.model->clips().size());
    // Worked out from what is really in view, because the pane's row height depends on style and
    // font. With rows 40 to 47 in view, down goes to 48 and up to 32.
    const int target = down ? std::min(rows - 1, range.first + range.count) : std::max(0, range.first - range.count);
    // A target under 30 would lie in the first page and prove nothing about the rows that landed
    // later.
    QVERIFY(target >= 30);

    setup.pane->movePageSelection(down);

    QCOMPARE(setup.model->selectedClipID(), setup.model->clips().at(target).id);
    QVERIFY(setup.rowInView(target));
}

void TestClipResultsPageNavigator::pageDownFromTheLastRowMovesOnOnceThePageLands()
{
    PaneSetup setup(90);
    // The focus on the last row brings the list's end into view, which loads the next page.
    setup.model->selectClip(setup.stored[29].id);
    QTRY_COMPARE(setup.model->clips().size(), 60);
    QTRY_VERIFY(!setup.model->isLoadingMoreClips());
    QCoreApplication::processEvents();

    // The row of the selected clip among the loaded ones, or -1 if it isn't there. It must not be
    // called without a selection.
    const auto focusedRow = [&setup] {
        return int(idsOf(setup.model->clips()).indexOf(*setup.model->selectedClipID()));
    };
    int previous = focusedRow();
    QCOMPARE(previous, 29);
    for (int step = 0; step < 3; ++step) {
        setup.pane->movePageSelection(true);
        QCoreApplication::processEvents();
        const int row = focusedRow();
        // Each step moves further down, except on the last loaded row, where it may stay until
        // more rows have landed.
        QVERIFY2(row > previous || row == int(setup.model->clips().size()) - 1, qPrintable(QString::number(row)));
        QVERIFY(setup.rowInView(row));
        previous = row;
    }
    QVERIFY(previous > 29);
    setup.pane->movePageSelection(false);
    QVERIFY(focusedRow() < previous);
}

void TestClipResultsPageNavigator::rowsComingIntoViewLoadTheNextPage()
{
    PaneSetup setup(90);
    QCOMPARE(setup.model->clips().size(), 30);
    // Counted after the first page has loaded, so any further request shows up as a difference.
    const int searches = setup.fixture.main.search.requests().size();
    // Near the top nothing loads.
    setup.list().verticalScrollBar()->setValue(rowHeight);
    QTest::qWait(20);
    QCOMPARE(setup.fixture.main.search.requests().size(), searches);

    setup.list().verticalScrollBar()->setValue(setup.list().verticalScrollBar()->maximum());
    QTRY_COMPARE(setup.model->clips().size(), 60);
    // A taller list shows more rows, which brings the last ones into view.
    setup.pane->resize(390, 6'000);
    QTRY_COMPARE(setup.model->clips().size(), 90);
}

QTEST_MAIN(TestClipResultsPageNavigator)
#include "TestClipResultsPageNavigator.moc"
