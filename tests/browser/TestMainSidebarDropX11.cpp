#include "browser/ClipDragAndDrop.h"
#include "browser/MainSidebar.h"
#include "browser/MainSidebarRows.h"
#include "support/MainViewModelFixture.h"
#include "support/ClipDragStandIn.h"
#include "support/X11Helper.h"
#include "support/X11PointerDrag.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

using namespace tovarine;

namespace {

QPoint centreOf(const QWidget& widget)
{
    return widget.mapToGlobal(QPoint(widget.width() / 2, widget.height() / 2));
}

// Waits up to 20 seconds while events are processed, since the source and the target may both live
// in this process and must answer the drag messages.
void drag(QPoint from, QPoint to)
{
    test::X11PointerDrag pointer(from, to);
    QVERIFY(QTest::qWaitFor([&] { return pointer.finished(); }, 20000));
    QVERIFY(pointer.succeeded());
    // Lets the last drop messages and a queued move arrive.
    QTest::qWait(400);
}

} // namespace

class TestMainSidebarDropX11 final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    std::unique_ptr<test::MainViewModelFixture> m_fixture;
    std::unique_ptr<QWidget> m_window;
    // Both widgets belong to m_window through its layout, so these pointers are valid from init()
    // until cleanup().
    MainSidebar* m_sidebar = nullptr;
    test::ClipDragStandIn* m_row = nullptr;
    ClipID m_clipID = ClipID::random();
    UserClipCategoryID m_category = UserClipCategoryID::random();

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<test::MainViewModelFixture>();
        MainClipboardViewModel& model = m_fixture->make();
        m_clipID = m_fixture->storeClips(3).first().id;
        const std::optional<UserClipCategory> work = model.createUserCategory(QStringLiteral("Work"));
        QVERIFY(work);
        m_category = work->id;
        model.selectFilter(ClipFilter::all());
        QTRY_COMPARE(model.clips().size(), 3);
        // Drops the calls recorded during the setup, so the tests can compare the complete list
        // with what the drag caused.
        m_fixture->categories.calls.clearCalls();

        m_window = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(m_window.get());
        m_sidebar = new MainSidebar(model, UserDefaults(m_folder.filePath(QStringLiteral("Tovarine.conf"))), {});
        // Tall enough for the rows being aimed at to lie inside the sidebar, down to Trash.
        m_sidebar->setFixedHeight(880);
        m_row = new test::ClipDragStandIn(m_clipID, 160);
        layout->addWidget(m_sidebar);
        layout->addSpacing(60);
        layout->addWidget(m_row, 0, Qt::AlignTop);
        m_window->move(20, 20);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Placed and framed by the window manager before it hands the window the keyboard.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void cleanup()
    {
        // The window goes first because its sidebar still refers to the fixture's model.
        m_window.reset();
        m_fixture.reset();
    }

    void dropOntoACategoryMovesTheClip()
    {
        MainSidebarFilterButton* target = m_sidebar->filterButton(ClipFilter::userCategory(m_category));
        QVERIFY(target);
        drag(centreOf(*m_row), centreOf(*target));
        // The whole list is compared, so a drop handled twice would fail as well.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->categories.calls.calls(),
                                  QStringList{QStringLiteral("moveClipToUserCategory ") + m_clipID.text() +
                                              QLatin1Char(' ') + m_category.text()},
                                  5000);
    }

    void dropsElsewhereAreRefused_data()
    {
        QTest::addColumn<ClipFilter>("filter");
        QTest::newRow("Recent") << ClipFilter::all();
        QTest::newRow("Pinned") << ClipFilter::pinned();
        QTest::newRow("a type") << ClipFilter::images();
        QTest::newRow("Trash") << ClipFilter::trash();
    }

    void dropsElsewhereAreRefused()
    {
        QFETCH(ClipFilter, filter);
        MainSidebarFilterButton* target = m_sidebar->filterButton(filter);
        QVERIFY(target);
        // Makes sure the pointer will really be over the row; a drop outside the sidebar would
        // record nothing and prove nothing.
        QVERIFY(m_sidebar->rect().contains(target->mapTo(m_sidebar, target->rect().center())));
        drag(centreOf(*m_row), centreOf(*target));
        QTest::qWait(200);
        QCOMPARE(m_fixture->categories.calls.calls(), QStringList{});
        // A drop on Trash must not remove the clip either.
        QCOMPARE(m_fixture->model->clips().size(), 3);
    }

    void anotherClientsDragIsRefused()
    {
        // The helper offers the genuine content type and the identifier of a stored clip, so a
        // refusal cannot come from bad data. It stands 20 pixels to the right of the window, clear
        // of the target.
        test::HelperDragSource helper({{clipIDContentType(), m_clipID.text().toUtf8()}},
                                      m_window->frameGeometry().topRight() + QPoint(20, 0));
        QVERIFY(helper.ready());
        MainSidebarFilterButton* target = m_sidebar->filterButton(ClipFilter::userCategory(m_category));
        drag(helper.centre(), centreOf(*target));
        QVERIFY(helper.waitForDropped(5000));
        // Leaves time for a late move to show up before its absence is checked.
        QTest::qWait(200);
        QCOMPARE(m_fixture->categories.calls.calls(), QStringList{});
    }
};

QTEST_MAIN(TestMainSidebarDropX11)
#include "TestMainSidebarDropX11.moc"
