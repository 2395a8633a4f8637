/*
 * Tests the hand-off to the system settings application, during which Tovarine's raised windows
 * give up their level and get it back at the end. init() gives each test a new coordinator on top
 * of a fake workspace, a hand-run scheduler and a fake overlay, while the windows themselves are
 * real. A hand-off ends by an explicit call, by its timeout, or when Tovarine becomes active after
 * the settings were seen in front. The last tests cover the opener, which tries the settings links
 * and can drive the coordinator.
 */
#include "platform/PermissionSettingsHandoff.h"
#include "support/FakeApplicationWorkspace.h"
#include "support/FakeStudioOverlay.h"
#include "support/ManualScheduler.h"
#include "support/WindowHelper.h"

#include <QGuiApplication>
#include <QRasterWindow>
#include <QTest>

using namespace tovarine;
using test::FakeApplicationWorkspace;
using test::FakeRunningApplication;
using test::isStackedBelow;

namespace {

// Gives null if the window is not exposed in time, so callers must verify the pointer before using
// it. The hints are added to the default flags.
std::unique_ptr<QRasterWindow> shownWindow(Qt::WindowFlags hints = {}, Qt::WindowModality modality = Qt::NonModal)
{
    auto window = std::make_unique<QRasterWindow>();
    window->setFlags(window->flags() | hints);
    // Has to come before show(), since Qt ignores a change of modality on a visible window.
    window->setModality(modality);
    window->resize(160, 120);
    window->show();
    return QTest::qWaitForWindowExposed(window.get()) ? std::move(window) : nullptr;
}

bool staysOnTop(const QWindow& window)
{
    return window.flags().testFlag(Qt::WindowStaysOnTopHint);
}

} // namespace

class TestPermissionSettingsHandoff final : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeApplicationWorkspace> m_workspace;
    std::unique_ptr<test::ManualScheduler> m_scheduler;
    // Declared after the workspace and scheduler it is built on, so it is destroyed before them.
    std::unique_ptr<PermissionHandoffWindowCoordinator> m_coordinator;
    std::shared_ptr<test::FakeStudioOverlay> m_overlay;

private Q_SLOTS:
    void init()
    {
        m_workspace = std::make_unique<FakeApplicationWorkspace>();
        m_scheduler = std::make_unique<test::ManualScheduler>();
        m_coordinator = std::make_unique<PermissionHandoffWindowCoordinator>(*m_workspace, m_scheduler->function());
        m_overlay = std::make_shared<test::FakeStudioOverlay>();
        // Starts visible so that a hand-off has something to hide.
        m_overlay->visible = true;
        m_coordinator->attachOverlayController(m_overlay);
    }

    void cleanup()
    {
        // The coordinator goes first: the next init() replaces the workspace before it makes a new
        // coordinator, and the old one must not be left with a destroyed workspace.
        m_coordinator.reset();
        m_overlay.reset();
    }

    void windowsStepAsideAndGetTheirLevelsBack()
    {
        // This foreign window is made first so that the application's own windows open above it;
        // the waits below confirm that starting order.
        test::WindowHelper other(QStringLiteral("TovarineOther"), QStringLiteral("Other"));
        QVERIFY(other.windowId() != 0);
        const auto top = shownWindow(Qt::WindowStaysOnTopHint);
        const auto normal = shownWindow();
        const auto bottom = shownWindow(Qt::WindowStaysOnBottomHint);
        QVERIFY(top && normal && bottom);
        // Stacking is changed by the window system in its own time, so it is polled instead of
        // checked once.
        QTRY_VERIFY_WITH_TIMEOUT(isStackedBelow(other.windowId(), top->winId()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(isStackedBelow(other.windowId(), normal->winId()), 10000);

        m_coordinator->beginHandoff();
        QCOMPARE(m_overlay->attentionHides, 1);
        QCOMPARE(m_overlay->ordinaryHides, 0);
        QVERIFY(!staysOnTop(*top));
        // Only the raised window changes level. The normal one stays at 0 and the bottom one at
        // -1, so neither is lifted by a reset to a common value.
        QCOMPARE(PermissionHandoffWindowCoordinator::level(*normal), 0);
        QCOMPARE(PermissionHandoffWindowCoordinator::level(*bottom), -1);
        QTRY_VERIFY_WITH_TIMEOUT(isStackedBelow(top->winId(), other.windowId()), 10000);
        // The normal window also moves behind the foreign one, although its level did not change.
        QTRY_VERIFY_WITH_TIMEOUT(isStackedBelow(normal->winId(), other.windowId()), 10000);

        m_coordinator->endHandoff();
        QVERIFY(!m_coordinator->isHandoffInForce());
        QVERIFY(staysOnTop(*top));
        QCOMPARE(PermissionHandoffWindowCoordinator::level(*normal), 0);
        QCOMPARE(PermissionHandoffWindowCoordinator::level(*bottom), -1);
        // The raised window comes back above the other through its restored hint alone.
        QTRY_VERIFY_WITH_TIMEOUT(isStackedBelow(other.windowId(), top->winId()), 10000);
        // Windows are not raised again.
        QVERIFY(isStackedBelow(normal->winId(), other.windowId()));
    }

    // Of the three raised windows only the visible, non-modal one is lowered. The modal and the
    // hidden window keep their hint throughout.
    void modalHiddenAndClosedWindowsAreLeftAlone()
    {
        const auto modal = shownWindow(Qt::WindowStaysOnTopHint, Qt::ApplicationModal);
        auto closing = shownWindow(Qt::WindowStaysOnTopHint);
        QRasterWindow hidden;
        hidden.setFlags(hidden.flags() | Qt::WindowStaysOnTopHint);
        QVERIFY(modal && closing);
        // Makes sure Qt really treats the window as modal, or the checks below would prove
        // nothing.
        QCOMPARE(QGuiApplication::modalWindow(), modal.get());

        m_coordinator->beginHandoff();
        QVERIFY(staysOnTop(*modal));
        QVERIFY(staysOnTop(hidden));
        QVERIFY(!staysOnTop(*closing));
        // Destroyed in the middle of the hand-off, so endHandoff() has to manage without a window
        // it had lowered.
        closing.reset();
        m_coordinator->endHandoff();
        QVERIFY(staysOnTop(*modal));
        QVERIFY(staysOnTop(hidden));
    }

    // The second start must put the first levels back before it records them again. Otherwise it
    // would note the lowered level as the original, and the window would stay lowered at the end.
    void secondHandoffRestoresTheFirstLevelsFirst()
    {
        const auto top = shownWindow(Qt::WindowStaysOnTopHint);
        QVERIFY(top);
        m_coordinator->beginHandoff();
        m_coordinator->beginHandoff();
        QVERIFY(!staysOnTop(*top));
        QCOMPARE(m_overlay->attentionHides, 2);
        // Each start schedules a timeout of its own.
        QCOMPARE(m_scheduler->delays(), (QList<double>{20, 20}));

        m_scheduler->run(0); // the first hand-off's timeout is void
        QVERIFY(m_coordinator->isHandoffInForce());
        // The block that ran has left the list, so index 0 now means the second hand-off's
        // timeout, the one that counts.
        m_scheduler->run(0);
        QVERIFY(!m_coordinator->isHandoffInForce());
        QVERIFY(staysOnTop(*top));
    }

    void endsOnOurActivationOnlyAfterSettingsWereSeen()
    {
        const auto top = shownWindow(Qt::WindowStaysOnTopHint);
        QVERIFY(top);
        m_coordinator->beginHandoff();
        // The state change is emitted by hand, so the test does not depend on real focus. Tovarine
        // may still be active right after the start, hence this must not end the hand-off.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(m_coordinator->isHandoffInForce());

        // Another application coming to the front does not open the gate.
        m_workspace->activate(std::make_shared<FakeRunningApplication>(QStringLiteral("org.example.Editor.desktop")));
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(m_coordinator->isHandoffInForce());
        QVERIFY(!staysOnTop(*top));

        // The capitals show that the identifier is matched without regard to case.
        m_workspace->activate(std::make_shared<FakeRunningApplication>(QStringLiteral("COM.APPLE.SYSTEMPREFERENCES")));
        QVERIFY(m_coordinator->restoreGate().hasSeenSystemSettingsFrontmost);
        // Only becoming active ends the hand-off; losing activation leaves it in force even with
        // the gate open.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QVERIFY(m_coordinator->isHandoffInForce());
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(!m_coordinator->isHandoffInForce());
        QVERIFY(staysOnTop(*top));

        // A new hand-off starts with a closed gate, so an earlier sighting of the settings cannot
        // end it.
        m_coordinator->beginHandoff();
        QVERIFY(!m_coordinator->restoreGate().hasSeenSystemSettingsFrontmost);
    }

    // The settings are never seen here, which shows that the timeout does not wait for the gate.
    void endsOnTimeout()
    {
        m_coordinator->beginHandoff();
        QCOMPARE(m_scheduler->delays(), QList<double>{PermissionHandoffWindowCoordinator::kRestoreTimeoutSeconds});
        m_scheduler->runAll();
        QVERIFY(!m_coordinator->isHandoffInForce());
    }

    // An optional holding an empty string and an optional holding nothing are separate cases, and
    // both must be refused.
    void gateRecognizesTheSettingsApplication_data()
    {
        QTest::addColumn<std::optional<QString>>("identifier");
        QTest::addColumn<bool>("recognized");
        QTest::newRow("lower case") << std::optional<QString>(QStringLiteral("com.apple.systempreferences")) << true;
        QTest::newRow("second spelling") << std::optional<QString>(QStringLiteral("com.apple.SystemPreferences"))
                                         << true;
        QTest::newRow("all capitals") << std::optional<QString>(QStringLiteral("COM.APPLE.SYSTEMPREFERENCES")) << true;
        QTest::newRow("another application")
            << std::optional<QString>(QStringLiteral("org.example.Editor.desktop")) << false;
        QTest::newRow("empty") << std::optional<QString>(QString()) << false;
        QTest::newRow("none") << std::optional<QString>() << false;
    }

    void gateRecognizesTheSettingsApplication()
    {
        QFETCH(std::optional<QString>, identifier);
        QFETCH(bool, recognized);
        QCOMPARE(PermissionHandoffRestoreGate::isSystemSettingsBundleIdentifier(identifier), recognized);

        // A gate that is already open stays open whatever application is activated next.
        PermissionHandoffRestoreGate gate{true};
        gate.recordActivatedApplication(identifier);
        QVERIFY(gate.shouldRestoreOnTovarineActivation());
        // A default gate is closed, so it opens just for a recognized identifier. The timeout
        // restores in either case.
        gate = {};
        gate.recordActivatedApplication(identifier);
        QCOMPARE(gate.hasSeenSystemSettingsFrontmost, recognized);
        QVERIFY(gate.shouldRestoreOnTimeout());
    }

    // The opens column scripts the answer to each link in turn. The link for the kind is tried
    // first and the general one only if that fails; success finishes with "foreground", failure
    // with "end".
    void openerTriesEachLink_data()
    {
        QTest::addColumn<PermissionKind>("kind");
        QTest::addColumn<QList<bool>>("opens");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("calls");

        const QString base = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?");
        QTest::newRow("first link opens")
            << PermissionKind::Accessibility << QList<bool>{true} << true
            << QStringList{"prepare", "request accessibility", "open " + base + "Privacy_Accessibility", "foreground"};
        QTest::newRow("general link opens")
            << PermissionKind::InputMonitoring << QList<bool>{false, true} << true
            << QStringList{"prepare", "request inputMonitoring", "open " + base + "Privacy_ListenEvent",
                           "open " + base + "Privacy", "foreground"};
        QTest::newRow("nothing opens") << PermissionKind::Accessibility << QList<bool>{false, false} << false
                                       << QStringList{"prepare", "request accessibility",
                                                      "open " + base + "Privacy_Accessibility",
                                                      "open " + base + "Privacy", "end"};
    }

    void openerTriesEachLink()
    {
        QFETCH(PermissionKind, kind);
        QFETCH(QList<bool>, opens);
        QFETCH(bool, result);
        QFETCH(QStringList, calls);

        QStringList seen;
        // The callbacks are passed as open, request, prepare, foreground and end, yet prepare is
        // the first to run: the windows must have stepped aside before the request can show
        // anything.
        SystemPermissionSettingsOpener opener(
            [&](const QUrl& url) {
                seen << QStringLiteral("open ") + url.toString();
                // Takes one answer per attempt, so the length of the list is also the number of
                // links the opener may try.
                return opens.takeFirst();
            },
            [&](PermissionKind requested) {
                seen << QStringLiteral("request ") + rawValue(requested);
                return true;
            },
            [&] { seen << QStringLiteral("prepare"); }, [&] { seen << QStringLiteral("foreground"); },
            [&] { seen << QStringLiteral("end"); });
        QCOMPARE(opener.openSettings(kind), result);
        QCOMPARE(seen, calls);
    }

    void productionOpenerOpensNothingAndGivesTheWindowsBack()
    {
        const auto top = shownWindow(Qt::WindowStaysOnTopHint);
        QVERIFY(top);
        QVERIFY(!SystemPermissionSettingsOpener::openSettingsUrl(
            SystemPermissionSettingsOpener::urls(PermissionKind::Accessibility).first()));

        // This opener is wired to the coordinator. One attention hide proves that the hand-off did
        // begin, and the restored hint that the failure ended it.
        const auto opener = SystemPermissionSettingsOpener::system(*m_coordinator);
        QVERIFY(!opener->openSettings(PermissionKind::InputMonitoring));
        QCOMPARE(m_overlay->attentionHides, 1);
        QVERIFY(!m_coordinator->isHandoffInForce());
        QVERIFY(staysOnTop(*top));
        // Runs whatever is still scheduled, since a foreground block would show itself only
        // through a lookup.
        m_scheduler->runAll();
        QVERIFY(m_workspace->lookups.isEmpty()); // no foreground block was scheduled
    }

    // Three delayed blocks each look for the settings under both spellings. With nothing running
    // that makes 3 x 2 = 6 lookups.
    void foregroundBlocksLookForTheSettingsApplication()
    {
        m_coordinator->foregroundSystemSettingsOrPreferences();
        QCOMPARE(m_scheduler->delays(), (QList<double>{0.2, 0.6, 1.0}));
        m_scheduler->runAll();
        const QStringList bothNames{"com.apple.systempreferences", "com.apple.SystemPreferences"};
        QCOMPARE(m_workspace->lookups, bothNames + bothNames + bothNames);

        // Running under the second spelling only, so a search that stopped after the first would
        // not find it.
        const auto settings = std::make_shared<FakeRunningApplication>(QStringLiteral("com.apple.SystemPreferences"));
        m_workspace->running.append(settings);
        m_coordinator->foregroundSystemSettingsOrPreferences();
        m_scheduler->runAll();
        // Each of the three blocks asks for activation again, even though an earlier one already
        // did.
        QCOMPARE(settings->activationRequests, 3);
    }
};

// Real windows are shown, so this needs a GUI application and a platform that can expose them.
QTEST_MAIN(TestPermissionSettingsHandoff)
#include "TestPermissionSettingsHandoff.moc"
