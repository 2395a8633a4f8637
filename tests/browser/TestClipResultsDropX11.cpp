/*
 * Drags clip rows of a shown results pane with an X11 pointer and reads from a fake's call record
 * what the drop did. Each test gets a new fixture with four stored clips and a new pane, which has
 * to be exposed and active before the pointer moves. A test turns rows into screen points, runs
 * the drag between two of them, and then checks the last recorded reorder or the whole record.
 */
#include "browser/ClipResultsListView.h"
#include "browser/ClipResultsPageNavigator.h"
#include "browser/ClipResultsPane.h"
#include "main/ClipResultsListModel.h"
#include "support/BrowserFixture.h"
#include "support/X11Helper.h"
#include "support/X11PointerDrag.h"

#include <QTest>

using namespace tovarine;
using namespace tovarine::test;

namespace {

/// The dragged clip and the clip it goes before ("-": the end) of the last reorder, or "" without one.
QString lastReorder(const FakeCalls& calls)
{
    QString last;
    for (const QString& call : calls.calls()) {
        if (call.startsWith(QStringLiteral("reorderClip ")))
            last = call;
    }
    if (last.isEmpty())
        return {};
    const QStringList parts = last.split(QLatin1Char(' '));
    // Word 0 is the call's name, word 1 the dragged clip and word 3 the clip it goes before, so
    // "reorderClip A x B" gives "A B". The record must have at least four words for at(3) to be in
    // range.
    return parts.at(1) + QLatin1Char(' ') + parts.at(3);
}

} // namespace

class TestClipResultsDropX11 final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<BrowserFixture> m_fixture;
    QList<ClipMetadata> m_stored;
    MainClipboardViewModel* m_model = nullptr;
    ClipResultsPageNavigator m_navigator;
    std::unique_ptr<ClipResultsPane> m_pane;

    QPoint rowCentre(int row) const
    {
        ClipResultsListView* list = m_pane->listView();
        const QRect rect = list->visualRect(m_pane->listModel()->index(row, 0));
        // Global, since the pointer moves over the screen; the point lies 40 pixels left of the
        // row's middle.
        return list->viewport()->mapToGlobal(rect.center() - QPoint(40, 0));
    }

    void drag(QPoint from, QPoint to)
    {
        X11PointerDrag pointer(from, to);
        QVERIFY(QTest::qWaitFor([&] { return pointer.finished(); }, 20000));
        QVERIFY(pointer.succeeded());
        QTest::qWait(300);
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<BrowserFixture>();
        m_stored = m_fixture->main.storeClips(4);
        m_model = &m_fixture->main.make();
        m_model->selectFilter(ClipFilter::text());
        m_pane = std::make_unique<ClipResultsPane>(*m_model, m_fixture->presentation, ClipResultsPane::Actions{},
                                                   m_navigator);
        m_pane->resize(390, 700);
        m_pane->move(40, 60);
        m_pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
        // Placed and framed by the window manager before it hands the window the keyboard.
        m_pane->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_pane.get()));
        // Cleared last, so that the record holds only what comes after the setup.
        m_fixture->main.categories.calls.clearCalls();
    }

    void cleanup()
    {
        // The pane works on the model and presentation of the fixture, so it has to go first.
        m_pane.reset();
        m_fixture.reset();
    }

    void aRowDroppedOnARowGoesBeforeIt()
    {
        drag(rowCentre(0), rowCentre(3));
        QTRY_COMPARE_WITH_TIMEOUT(lastReorder(m_fixture->main.categories.calls),
                                  m_stored[0].id.text() + QLatin1Char(' ') + m_stored[3].id.text(), 5000);
    }

    void aRowDroppedBelowTheRowsGoesToTheEnd()
    {
        ClipResultsListView* list = m_pane->listView();
        const QPoint below = list->viewport()->mapToGlobal(QPoint(100, list->viewport()->height() - 20));
        drag(rowCentre(1), below);
        QTRY_COMPARE_WITH_TIMEOUT(lastReorder(m_fixture->main.categories.calls),
                                  m_stored[1].id.text() + QStringLiteral(" -"), 5000);
    }

    void anotherClientsDragIsRefused()
    {
        HelperDragSource helper({{QStringLiteral("com.hollbeck.tovarine.clip-id"), m_stored[0].id.text().toUtf8()}},
                                m_pane->frameGeometry().bottomLeft() + QPoint(0, 80));
        QVERIFY(helper.ready());
        drag(helper.centre(), rowCentre(2));
        QVERIFY(helper.waitForDropped(5000));
        // A call that must not come can't be waited for, so a late one gets 300 ms to show up
        // before the record is compared with an empty list.
        QTest::qWait(300);
        QCOMPARE(m_fixture->main.categories.calls.calls(), QStringList{});
    }
};

QTEST_MAIN(TestClipResultsDropX11)
#include "TestClipResultsDropX11.moc"
