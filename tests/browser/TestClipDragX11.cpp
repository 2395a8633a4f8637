#include "browser/ClipDragAndDrop.h"
#include "support/ClipDragStandIn.h"
#include "support/PostedEvents.h"
#include "support/X11Helper.h"
#include "support/X11PointerDrag.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

using namespace tovarine;

namespace {

/// A drop target built as the studio's are, recording what it decided and what ran.
class DropTarget final : public QWidget {
public:
    DropTarget()
    {
        setAcceptDrops(true);
        setFixedSize(200, 200);
        setAutoFillBackground(true);
        setPalette(QPalette(Qt::darkBlue));
    }

    /// Takes every drag at enter and move, so that a refused one still reaches the drop.
    bool letEverythingIn = false;
    /// Destroyed right after the loader returned, before the action's turn.
    QPointer<QObject> guard;

    QList<bool> enterDecisions;
    QList<bool> moveDecisions;
    QList<bool> dropDecisions;
    QStringList events;
    QList<ClipID> delivered;
    QList<QThread*> actionThreads;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        enterDecisions.append(isClipDrag(*event));
        if (enterDecisions.constLast() || letEverythingIn)
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        moveDecisions.append(isClipDrag(*event));
        if (moveDecisions.constLast() || letEverythingIn)
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dropEvent(QDropEvent* event) override
    {
        QObject* context = guard ? guard.data() : this;
        const bool accepted = loadDroppedClipID(*event, context, [this](const ClipID& id) {
            events.append(QStringLiteral("action"));
            delivered.append(id);
            actionThreads.append(QThread::currentThread());
        });
        events.append(QStringLiteral("loader returned"));
        dropDecisions.append(accepted);
        if (guard)
            delete guard.data();
        if (accepted)
            event->acceptProposedAction();
        else
            event->ignore();
    }
};

QPoint centreOf(const QWidget& widget)
{
    return widget.mapToGlobal(QPoint(widget.width() / 2, widget.height() / 2));
}

} // namespace

class TestClipDragX11 final : public QObject {
    Q_OBJECT

private:
    ClipID m_clipID = ClipID::random();
    std::unique_ptr<QWidget> m_window;
    test::ClipDragStandIn* m_row = nullptr;
    DropTarget* m_target = nullptr;

    void drag(QPoint from)
    {
        test::X11PointerDrag pointer(from, centreOf(*m_target));
        QVERIFY(QTest::qWaitFor([&] { return pointer.finished(); }, 20000));
        QVERIFY(pointer.succeeded());
        // Lets the last drop messages arrive.
        QTest::qWait(300);
    }

private Q_SLOTS:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(m_window.get());
        m_row = new test::ClipDragStandIn(m_clipID, 200);
        m_target = new DropTarget;
        layout->addWidget(m_row);
        layout->addSpacing(100);
        layout->addWidget(m_target);
        m_window->move(40, 60);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Placed and framed by the window manager before it hands the window the keyboard.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void cleanup() { m_window.reset(); }

    void ourDragIsAcceptedAndActsLaterOnce()
    {
        drag(centreOf(*m_row));
        QTRY_COMPARE_WITH_TIMEOUT(m_target->dropDecisions, QList<bool>{true}, 5000);
        QVERIFY(!m_target->enterDecisions.isEmpty());
        QVERIFY(!m_target->enterDecisions.contains(false));
        QVERIFY(!m_target->moveDecisions.contains(false));
        QTRY_COMPARE(m_target->events, (QStringList{QStringLiteral("loader returned"), QStringLiteral("action")}));
        QTest::qWait(200);
        QCOMPARE(m_target->delivered, QList<ClipID>{m_clipID});
        QCOMPARE(m_target->actionThreads, QList<QThread*>{QThread::currentThread()});
    }

    void targetGoneFirstRunsNothing()
    {
        m_target->guard = new QObject;
        drag(centreOf(*m_row));
        QTRY_COMPARE_WITH_TIMEOUT(m_target->dropDecisions, QList<bool>{true}, 5000);
        // The action was queued at the drop: a call queued after it runs after its turn.
        QVERIFY(test::waitForPostedEvents());
        QCOMPARE(m_target->events, QStringList{QStringLiteral("loader returned")});
        QVERIFY(m_target->delivered.isEmpty());
    }

    void anotherClientsDragIsRefused_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("same format and bytes")
            << QStringLiteral("com.hollbeck.tovarine.clip-id") << m_clipID.text().toUtf8();
        QTest::newRow("plain text") << QStringLiteral("text/plain") << m_clipID.text().toUtf8();
    }

    void anotherClientsDragIsRefused()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, bytes);
        test::HelperDragSource helper({{format, bytes}}, m_window->frameGeometry().bottomLeft() + QPoint(0, 80));
        QVERIFY(helper.ready());

        // First as the studio's targets are: refused at enter, so no drop arrives.
        drag(helper.centre());
        QVERIFY(helper.waitForDropped(5000));
        // The source ends a refused drag without waiting for the target to have read it.
        QTRY_VERIFY_WITH_TIMEOUT(!m_target->enterDecisions.isEmpty(), 15000);
        QVERIFY(!m_target->enterDecisions.contains(true));
        QVERIFY(m_target->dropDecisions.isEmpty());

        // Then let in at enter: the drop itself is refused as well.
        m_target->enterDecisions.clear();
        m_target->letEverythingIn = true;
        drag(helper.centre());
        QVERIFY(helper.waitForDropped(5000));
        QTRY_COMPARE_WITH_TIMEOUT(m_target->dropDecisions, QList<bool>{false}, 5000);
        QVERIFY(!m_target->enterDecisions.contains(true));
        QTest::qWait(200);
        QVERIFY(m_target->delivered.isEmpty());
    }
};

QTEST_MAIN(TestClipDragX11)
#include "TestClipDragX11.moc"
