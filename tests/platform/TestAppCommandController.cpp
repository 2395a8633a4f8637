/*
 * Drives AppCommandController through showing and hiding the studio overlay and compares three
 * records: what the fake overlay was told, which capture and restore requests reached the paste
 * dispatcher, and which events went to the ordinary and the audit log. A show on a hidden overlay
 * captures the paste target; a show on a visible one normally hides it and restores that target.
 * init builds fresh objects before each test. Commands given on the main thread take effect before
 * they return, so results are compared at once; the last test calls from another thread and needs
 * the event loop.
 */
#include "platform/AppCommandController.h"
#include "support/FakeStudioOverlay.h"
#include "support/RecordingPasteDispatcher.h"
#include "support/TestSupport.h"

#include "diagnostics/LogSinks.h"

#include <QTest>

#include <thread>

using namespace tovarine;
using Dispatch = test::PasteDispatchCall::Operation;

class TestAppCommandController final : public QObject {
    Q_OBJECT

    test::RecordingLog m_log;
    // Kept apart from m_log so that the detailed snapshots can be compared without the ordinary
    // events between them.
    test::RecordingLog m_audit;
    // The controller gets a plain pointer to this object; the fixture owns it.
    std::unique_ptr<test::RecordingPasteDispatcher> m_dispatcher;
    // The fixture's reference keeps the overlay alive. The controller holds on to none: once this
    // pointer is reset, its next show finds no overlay.
    std::shared_ptr<test::FakeStudioOverlay> m_overlay;
    std::unique_ptr<AppCommandController> m_controller;

    // Replaces the controller and attaches the overlay again, since a new controller starts
    // without one. False passes a null dispatcher.
    void build(bool withDispatcher = true)
    {
        m_controller = std::make_unique<AppCommandController>(withDispatcher ? m_dispatcher.get() : nullptr,
                                                              m_log.logger(), m_audit.logger());
        m_controller->attachOverlayController(m_overlay);
    }

    // The ordinary log's operation names in the order logged, so that a test compares a whole
    // sequence and also notices an extra event.
    QStringList operations() const
    {
        QStringList operations;
        for (const AppLogEvent& event : m_log.events())
            operations.append(event.operation());
        return operations;
    }

    QStringList snapshots() const
    {
        QStringList texts;
        for (const AppLogEvent& event : m_audit.events()) {
            if (event.operation() == QLatin1String("mac-focus-audit"))
                texts.append(event.message());
        }
        return texts;
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test runs init before every row of a table on the same fixture object, so events of
        // an earlier row would otherwise remain in the logs.
        m_log.clear();
        m_audit.clear();
        m_dispatcher = std::make_unique<test::RecordingPasteDispatcher>();
        m_overlay = std::make_shared<test::FakeStudioOverlay>();
        build();
    }

    void secondShowHidesAndRestores()
    {
        m_controller->showClipboardStudio();
        QVERIFY(m_overlay->visible);
        QCOMPARE(m_dispatcher->operations(), QList<Dispatch>{Dispatch::Capture});

        m_controller->showClipboardStudio();
        QVERIFY(!m_overlay->visible);
        QCOMPARE(m_overlay->shows, 1);
        QCOMPARE(m_overlay->ordinaryHides, 1);
        QCOMPARE(m_dispatcher->operations(), (QList<Dispatch>{Dispatch::Capture, Dispatch::Restore}));
        // The second show logs its own request and then the hide's two events; no second
        // command-show-complete comes.
        QCOMPARE(operations(), (QStringList{"command-show-request", "command-show-complete", "command-show-request",
                                            "command-hide-request", "command-hide-complete"}));
    }

    /// While the condition holds a show brings the visible studio forward, taking no new
    /// paste target; once it no longer holds, the next show hides as before.
    void aShowWhileTheStudioMustStayKeepsItShown()
    {
        bool keep = true;
        // The condition is asked anew at each show. The lambda captures keep by reference, so
        // changing the variable below is enough and nothing has to be registered again.
        m_controller->keepStudioShownWhile([&keep] { return keep; });
        m_controller->showClipboardStudio();
        m_controller->showClipboardStudio();
        QVERIFY(m_overlay->visible);
        QCOMPARE(m_overlay->shows, 2);
        QCOMPARE(m_overlay->ordinaryHides, 0);
        QCOMPARE(m_dispatcher->operations(), QList<Dispatch>{Dispatch::Capture});

        keep = false;
        m_controller->showClipboardStudio();
        QVERIFY(!m_overlay->visible);
        QCOMPARE(m_dispatcher->operations(), (QList<Dispatch>{Dispatch::Capture, Dispatch::Restore}));
    }

    void eventsCarryTheFocusAuditMetadata()
    {
        m_controller->showClipboardStudio();
        m_controller->hideClipboardStudio(false);
        const LogMetadata shown = m_log.events(QStringLiteral("command-show-complete")).first().metadata();
        // The whole map is compared, so an added metadata key fails here too.
        QCOMPARE(shown, (LogMetadata{
                            {"activationPolicy", "accessory"}, {"overlayReady", "true"}, {"overlayVisible", "true"}}));
        const LogMetadata hidden = m_log.events(QStringLiteral("command-hide-complete")).first().metadata();
        QCOMPARE(hidden, (LogMetadata{{"activationPolicy", "accessory"},
                                      {"overlayReady", "true"},
                                      {"overlayVisible", "false"},
                                      {"restoreFocus", "false"}}));
    }

    void showWithoutOverlayAborts_data()
    {
        QTest::addColumn<bool>("neverAttached");
        QTest::newRow("never attached") << true;
        QTest::newRow("released") << false;
    }

    void showWithoutOverlayAborts()
    {
        QFETCH(bool, neverAttached);
        m_controller = std::make_unique<AppCommandController>(m_dispatcher.get(), m_log.logger(), m_audit.logger());
        if (!neverAttached) {
            m_controller->attachOverlayController(m_overlay);
            // The controller was attached to a live overlay that is now gone. This must end like
            // the row where none was attached.
            m_overlay.reset();
        }

        m_controller->showClipboardStudio();
        // No paste target is captured when there is nothing to show.
        QVERIFY(m_dispatcher->calls().isEmpty());
        const QList<AppLogEvent> aborts = m_log.events(QStringLiteral("command-show-abort"));
        QCOMPARE(aborts.size(), 1);
        QCOMPARE(aborts.first().level(), AppLogLevel::Warning);
        QCOMPARE(aborts.first().metadata().at(QStringLiteral("overlayReady")), QStringLiteral("false"));
    }

    void withoutDispatcherThePanelStillToggles()
    {
        build(false);
        m_controller->showClipboardStudio();
        QVERIFY(m_overlay->visible);
        m_controller->showClipboardStudio();
        QVERIFY(!m_overlay->visible);
        // The overlay is hidden already, yet the hide still reaches it and makes the count 2.
        // Asking for the focus back without a dispatcher is allowed and does nothing.
        m_controller->hideClipboardStudio(true);
        QCOMPARE(m_overlay->ordinaryHides, 2);
    }

    void hideRestoresFocusOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("restoreFocus");
        QTest::addColumn<QList<Dispatch>>("dispatches");
        QTest::newRow("restore") << true << QList<Dispatch>{Dispatch::Restore};
        QTest::newRow("keep focus") << false << QList<Dispatch>{};
    }

    void hideRestoresFocusOnlyWhenAsked()
    {
        QFETCH(bool, restoreFocus);
        QFETCH(QList<Dispatch>, dispatches);
        // Set directly instead of through a show, so that the dispatcher's record holds nothing
        // but what the hide asked for.
        m_overlay->visible = true;
        m_controller->hideClipboardStudio(restoreFocus);
        QVERIFY(!m_overlay->visible);
        QCOMPARE(m_dispatcher->operations(), dispatches);
    }

    void focusAuditSnapshots_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("true") << QByteArray("true") << false;
        // "01" and "1 " would both pass as the number 1; the switch compares the text and takes
        // exactly "1".
        QTest::newRow("leading zero") << QByteArray("01") << false;
        QTest::newRow("trailing space") << QByteArray("1 ") << false;
    }

    void focusAuditSnapshots()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, enabled);
        const bool switchedOn = FocusAuditSnapshotPolicy::isRichSnapshotEnabled(
            {{FocusAuditSnapshotPolicy::environmentKey, QString::fromLatin1(value)}});
        QCOMPARE(switchedOn, enabled);
        // The switch is a constructor argument, so the controller that init built can't be reused.
        m_controller =
            std::make_unique<AppCommandController>(m_dispatcher.get(), m_log.logger(), m_audit.logger(), switchedOn);
        m_controller->attachOverlayController(m_overlay);

        // Three shows take the three paths: the first shows the overlay, the second hides it and
        // the third, with the overlay released, aborts.
        m_controller->showClipboardStudio();
        m_controller->showClipboardStudio();
        m_overlay.reset();
        m_controller->showClipboardStudio();

        // The order matters: the target is captured before the overlay is shown and restored
        // before the hide ends. The hide's lines follow the toggle line because the second show
        // runs the hide itself.
        const QStringList expected{
            "command-show-begin overlayReady=true",
            "command-show-state overlayVisible=false",
            "command-show-capture-target",
            "command-show-end overlayVisible=true",
            "command-show-begin overlayReady=true",
            "command-show-state overlayVisible=true",
            "command-show-toggle-hide",
            "command-hide-begin restoreFocus=true overlayReady=true",
            "command-hide-restore-target",
            "command-hide-end overlayVisible=false",
            "command-show-begin overlayReady=false",
            "command-show-abort overlayReady=false",
        };
        QCOMPARE(snapshots(), enabled ? expected : QStringList());
        for (const AppLogEvent& event : m_audit.events()) {
            QCOMPARE(event.level(), AppLogLevel::Debug);
            QCOMPARE(event.category(), AppLogCategory::FocusAudit);
            // Snapshots carry their figures in the message text and leave the metadata empty.
            QVERIFY(event.metadata().empty());
        }
        // The ordinary events come whatever the switch says.
        QCOMPARE(operations(), (QStringList{"command-show-request", "command-show-complete", "command-show-request",
                                            "command-hide-request", "command-hide-complete", "command-show-request",
                                            "command-show-abort"}));
    }

    void showFromAnotherThreadRunsOnTheMainThread()
    {
        // The join returns although the main thread's event loop is not running, so the call only
        // queues its work and doesn't wait for it. Zero shows right afterwards proves that nothing
        // ran on the caller's thread; QTRY_COMPARE then turns the loop and lets the queued show
        // run.
        std::thread caller([this] { m_controller->showClipboardStudio(); });
        caller.join();
        QCOMPARE(m_overlay->shows, 0);
        QTRY_COMPARE(m_overlay->shows, 1);
        QCOMPARE(m_dispatcher->operations(), QList<Dispatch>{Dispatch::Capture});
    }
};

QTEST_GUILESS_MAIN(TestAppCommandController)
#include "TestAppCommandController.moc"
