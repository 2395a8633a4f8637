#include "support/DesktopKeyScheme.h"
#include "support/FakeHotKeyGrabber.h"
#include "support/RecordingAppCommandController.h"
#include "support/TestSupport.h"
#include "support/WindowHelper.h"

#include "shell/ClipboardStudioPanel.h"
#include "shell/ClipboardStudioPanelController.h"
#include "shell/FocusAudit.h"

#include "HostKit/ApplicationWorkspace.h"
#include "HostKit/KeyPoster.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

using namespace tovarine;
using namespace tovarine::test;
using namespace std::chrono_literals;

/// A way for the studio to go away while it is up.
using GoAway = std::function<void(ClipboardStudioPanelController&)>;
Q_DECLARE_METATYPE(GoAway)

namespace {

/// How long the window manager may take to answer on a machine kept busy (beside two
/// suites and a build it has taken over 10 s): a limit on waiting that only a failing
/// case reaches.
constexpr int kWindowManagerMs = 60'000;

} // namespace

// The studio panel on a real display under openbox.
class TestStudioPanelX11 final : public QObject {
    Q_OBJECT

private:
    struct Fixture {
        // Outlives the controller, which follows its notices.
        std::unique_ptr<hostkit::ApplicationWorkspace> workspace =
            hostkit::createApplicationWorkspace(QStringLiteral("tovarine-test.desktop"));
        RecordingLog log;
        ShellFocusAudit audit{false, PrivacyLogger::noop(), [] { return std::optional<QString>(); }};
        RecordingAppCommandController commands;
        std::chrono::steady_clock::time_point now{std::chrono::seconds(100)};
        std::shared_ptr<ClipboardStudioPanelController> controller;
        QLineEdit* field = nullptr;
        int hides = 0;
        int openings = 0;
        FakeHotKeyGrabber hold;

        Fixture()
        {
            auto panel = std::make_unique<ClipboardStudioPanel>(PrivacyLogger::noop());
            auto* content = new QWidget;
            field = new QLineEdit(content);
            (new QVBoxLayout(content))->addWidget(field);
            panel->setContent(content);
            controller = ClipboardStudioPanelController::create({
                .panel = std::move(panel),
                .commandController = commands,
                .activationAction =
                    [this] {
                        ++openings;
                        field->setFocus();
                    },
                .deactivationAction = [] {},
                .shouldAutoHideOnResignKey = [] { return true; },
                .selectedClipShortcutHandler = [](SelectedClipPanelShortcutAction) { return false; },
                .diagnosticsLogger = log.logger(),
                .focusAudit = audit,
                .clock = [this] { return now; },
                .pointer = {},
                .screens = {},
                .keyboardHold = &hold,
                .workspace = workspace.get(),
            });
            // The command controller's hide, as the runtime's does it.
            commands.onShow = [this] { controller->showClipboardStudioOverlay(); };
        }

        ClipboardStudioPanel& panel() const { return controller->panel(); }
        quintptr window() const { return panel().windowHandle()->winId(); }

        void show()
        {
            controller->showClipboardStudioOverlay();
            QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow() == panel().windowHandle(), kWindowManagerMs);
            // The window manager's answer too: until it names the panel active, the
            // focus may still leave it for a moment, which the panel takes for a resign.
            QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window(), kWindowManagerMs);
            QTRY_VERIFY_WITH_TIMEOUT(clientStackingOrder().contains(window()), kWindowManagerMs);
        }

        /// Waits until the window manager has let the hidden panel go: until then, what it
        /// says of the panel (active, stacked, its states) is still about the last show.
        bool letGo() const
        {
            return QTest::qWaitFor([this] { return !clientStackingOrder().contains(window()); }, kWindowManagerMs);
        }
    };

    static void verifyOnAllWorkspacesOffTaskbar(quintptr window)
    {
        QTRY_COMPARE_WITH_TIMEOUT(windowDesktop(window), std::optional<quint32>(0xFFFFFFFF), kWindowManagerMs);
        for (const char* state : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE"})
            QTRY_VERIFY_WITH_TIMEOUT(windowStateNames(window).contains(QString::fromLatin1(state)), kWindowManagerMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(test::useTheApplicationsKeysUnderTheDesktopsScheme(),
                 "the toolkit does not follow the key scheme of XDG_CURRENT_DESKTOP");
    }

    void shownKeyCentredAboveOnEveryWorkspace()
    {
        Fixture f;
        f.show();
        const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
        QTRY_VERIFY(qAbs(f.panel().frameGeometry().center().x() - visible.center().x()) <= 2);
        QTRY_VERIFY(qAbs(f.panel().frameGeometry().center().y() - visible.center().y()) <= 2);
        // Taken on and made active: the window manager has set what it sets for a new window.
        QTRY_COMPARE(activeWindow(), f.window());
        verifyOnAllWorkspacesOffTaskbar(f.window());

        f.controller->hideClipboardStudioOverlay();
        QVERIFY(!f.panel().isVisible());
        QVERIFY(f.letGo());
        f.show();
        verifyOnAllWorkspacesOffTaskbar(f.window());
    }

    /// Hidden and shown again before the window manager has let it go: letting it go, the
    /// window manager clears the workspace and states written for the new show.
    void shownAgainBeforeTheWindowManagerLetItGoKeepsItsPlace()
    {
        Fixture f;
        f.show();
        {
            const WindowManagerPause pause;
            if (!pause.isPaused())
                QSKIP("The test script names no window manager to hold up");
            f.controller->hideClipboardStudioOverlay();
            f.controller->showClipboardStudioOverlay();
            QVERIFY(f.panel().isVisible());
        }
        // Until the window manager has handled the hide and the show, what it says of the
        // panel (active, its workspace and states) is still about the show before.
        QVERIFY(windowManagerCaughtUp(kWindowManagerMs));
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), f.window(), kWindowManagerMs);
        verifyOnAllWorkspacesOffTaskbar(f.window());
        QVERIFY(windowManagerCaughtUp(kWindowManagerMs));
        QCOMPARE(activeWindow(), f.window());
        QVERIFY(f.commands.calls.isEmpty());
    }

    void anotherWindowActivatedHidesOnlyAfterTheGrace_data()
    {
        QTest::addColumn<bool>("afterGrace");
        QTest::addColumn<bool>("sheet");
        QTest::newRow("after the grace") << true << false;
        QTest::newRow("within the grace") << false << false;
        QTest::newRow("sheet open") << true << true;
    }

    void anotherWindowActivatedHidesOnlyAfterTheGrace()
    {
        QFETCH(bool, afterGrace);
        QFETCH(bool, sheet);
        const auto workspace = hostkit::createApplicationWorkspace(QStringLiteral("tovarine-test.desktop"));
        WindowHelper helper(QStringLiteral("TovarineHelper"), QStringLiteral("Helper"));
        QVERIFY(helper.windowId() != 0);
        Fixture f;
        f.show();
        std::unique_ptr<QDialog> dialog;
        if (sheet) {
            dialog = std::make_unique<QDialog>(&f.panel());
            dialog->setWindowModality(Qt::WindowModal);
            dialog->show();
            QTRY_VERIFY(QGuiApplication::focusWindow() == dialog->windowHandle());
            // Focus into its own sheet is no resign.
            QVERIFY(f.commands.calls.isEmpty());
        }
        f.now += afterGrace ? 1s : 100ms;
        const auto decisions = [&] { return f.log.events(QStringLiteral("panel-resign-key-decision")).size(); };
        const qsizetype decidedBefore = decisions();
        QVERIFY(helper.bringToFront(*workspace));
        // The panel decides as the focus leaves it, and asks for a hide right then.
        QTRY_COMPARE(decisions(), decidedBefore + 1);
        if (afterGrace && !sheet) {
            QCOMPARE(f.commands.calls, QStringList{QStringLiteral("hide restoreFocus=true")});
        } else {
            QVERIFY(f.commands.calls.isEmpty());
            QVERIFY(f.panel().isVisible());
            QTRY_VERIFY(isStackedBelow(helper.windowId(), f.window()));
        }
    }

    void itsOwnSheetOrDialogKeepsItKey_data()
    {
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<bool>("parented");
        QTest::newRow("sheet") << true << true;
        QTest::newRow("dialog") << false << true;
        // Shown while the panel is up, whoever shows it.
        QTest::newRow("dialog of no window") << false << false;
    }

    void itsOwnSheetOrDialogKeepsItKey()
    {
        QFETCH(bool, sheet);
        QFETCH(bool, parented);
        Fixture f;
        f.show();
        // Past the grace, so only the key rule keeps the panel up.
        f.now += 1s;
        f.log.clear();
        QDialog dialog(parented ? &f.panel() : nullptr);
        if (sheet)
            dialog.setWindowModality(Qt::WindowModal);
        dialog.show();
        QTRY_VERIFY(QGuiApplication::focusWindow() == dialog.windowHandle());
        // The window manager shows it over the panel, which stays up.
        QTRY_VERIFY(isStackedBelow(f.window(), dialog.windowHandle()->winId()));
        QTRY_COMPARE(activeWindow(), dialog.windowHandle()->winId());

        QVERIFY(f.controller->panel().isKey());
        QVERIFY(f.log.events(QStringLiteral("panel-resign-key-decision")).isEmpty());
        QVERIFY(f.commands.calls.isEmpty());
        QVERIFY(f.panel().isVisible());
    }

    /// Its own dialog closed while the toolkit still counts that dialog focused, as a close
    /// that comes before the toolkit reads the focus leaving it on a busy machine: the
    /// window manager hands the keyboard on to another application, and the panel takes
    /// it back.
    void itsOwnDialogClosedUnheardGivesItTheKeyboardBack()
    {
        const WindowHelper helper(QStringLiteral("TovarineHelper"), QStringLiteral("Helper"));
        QVERIFY(helper.windowId() != 0);
        Fixture f;
        f.show();
        // Hidden, not deleted: the toolkit goes on counting it focused a while after.
        QDialog dialog(&f.panel());
        dialog.show();
        QTRY_VERIFY(QGuiApplication::focusWindow() == dialog.windowHandle());
        QTRY_COMPARE(activeWindow(), dialog.windowHandle()->winId());
        dialog.hide();
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), f.window(), kWindowManagerMs);
        QVERIFY(windowManagerCaughtUp(kWindowManagerMs));
        QCOMPARE(activeWindow(), f.window());
        QTRY_VERIFY(f.panel().isKey());
        QVERIFY(f.commands.calls.isEmpty());
    }

    void itsOwnDialogClosedWaitsForItsAskForTheKeyboard_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("the ask answered") << true;
        // As a window manager that turns the ask down: the studio goes all the same.
        QTest::newRow("the ask never answered") << false;
    }

    /// Its own dialog closed: the window manager hands the keyboard on to another
    /// application first and reads the panel's ask for it back only after the toolkit
    /// has let the focus go and the other application is named active. The panel waits
    /// for the answer to its ask, for a while.
    void itsOwnDialogClosedWaitsForItsAskForTheKeyboard()
    {
        QFETCH(bool, answered);
        const WindowHelper helper(QStringLiteral("TovarineHelper"), QStringLiteral("Helper"));
        QVERIFY(helper.windowId() != 0);
        Fixture f;
        f.show();
        f.now += 1s;
        QDialog dialog(&f.panel());
        dialog.show();
        QTRY_VERIFY(QGuiApplication::focusWindow() == dialog.windowHandle());
        QTRY_COMPARE(activeWindow(), dialog.windowHandle()->winId());
        ActivationNotices notices(*f.workspace);
        dialog.hide();
        // No turn of the event loop until the window manager has moved on to the other
        // application: the panel's ask goes out at the next turn, and waits behind the pause.
        QDeadlineTimer handedOn(kWindowManagerMs);
        while (activeWindow() != helper.windowId() && !handedOn.hasExpired())
            QThread::msleep(5);
        QCOMPARE(activeWindow(), helper.windowId());
        {
            const WindowManagerPause pause;
            if (!pause.isPaused())
                QSKIP("The test script names no window manager to hold up");
            QVERIFY(notices.waitUntilLast(helper.windowId()));
            QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow() == nullptr, 10'000);
            QVERIFY(f.commands.calls.isEmpty());
            QVERIFY(f.panel().isVisible());
            if (!answered) {
                QTRY_COMPARE_WITH_TIMEOUT(f.commands.calls, QStringList{QStringLiteral("hide restoreFocus=true")},
                                          kWindowManagerMs);
                return;
            }
        }
        QVERIFY(windowManagerCaughtUp(kWindowManagerMs));
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), f.window(), kWindowManagerMs);
        QTRY_VERIFY(f.panel().isKey());
        QVERIFY(f.commands.calls.isEmpty());
        QVERIFY(f.panel().isVisible());
    }

    void aFocusLeftNowhereWhileTheWindowManagerLagsKeepsIt_data()
    {
        QTest::addColumn<bool>("anotherTakesIt");
        QTest::newRow("the studio focused next") << false;
        QTest::newRow("another application focused next") << true;
    }

    // The keyboard passes through no window while the window manager is held up for
    // longer than the toolkit waits for it to come back: the studio stays up until the
    // window manager names the next window, and goes if that is another application's.
    void aFocusLeftNowhereWhileTheWindowManagerLagsKeepsIt()
    {
        QFETCH(bool, anotherTakesIt);
        // Only where another application is to take the keyboard: the window manager
        // may fall back on any window it has.
        std::optional<WindowHelper> helper;
        if (anotherTakesIt) {
            helper.emplace(QStringLiteral("TovarineHelper"), QStringLiteral("Helper"));
            QVERIFY(helper->windowId() != 0);
        }
        Fixture f;
        f.show();
        f.now += 1s;
        {
            const WindowManagerPause pause;
            if (!pause.isPaused())
                QSKIP("The test script names no window manager to hold up");
            QVERIFY(focusNowhere());
            QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow() == nullptr, 10'000);
            QVERIFY(f.commands.calls.isEmpty());
            QVERIFY(f.panel().isVisible());
            // The window manager's next step, once it goes on.
            QVERIFY(activateForTheUser(helper ? helper->windowId() : f.window()));
        }
        if (anotherTakesIt) {
            QTRY_COMPARE_WITH_TIMEOUT(f.commands.calls, QStringList{QStringLiteral("hide restoreFocus=true")}, 10'000);
            return;
        }
        // Until the window manager has gone on, its active window is still the studio of
        // before the pause; it then names no window for a moment before the studio again.
        QVERIFY(windowManagerCaughtUp(kWindowManagerMs));
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), f.window(), kWindowManagerMs);
        QTRY_VERIFY(f.panel().isKey());
        QVERIFY(windowManagerCaughtUp(kWindowManagerMs));
        QVERIFY(f.commands.calls.isEmpty());
        QVERIFY(f.panel().isKey());
    }

    void settingsPreparationHidesAndTheFinishRestoresOnlyTheLevel()
    {
        const QString above = QStringLiteral("_NET_WM_STATE_ABOVE");
        Fixture f;
        f.show();
        f.controller->prepareForSettingsPresentation();
        QVERIFY(!f.panel().isVisible());
        QCOMPARE(f.panel().level(), 0);
        QVERIFY(f.letGo());

        // Shown while the settings are up: in the normal layer, the window manager's too.
        f.show();
        QVERIFY(windowManagerCaughtUp(kWindowManagerMs));
        QVERIFY(!windowStateNames(f.window()).contains(above));
        // The finish while it is shown puts it above others again.
        f.controller->finishSettingsPresentation();
        QCOMPARE(f.panel().level(), 25);
        QTRY_VERIFY_WITH_TIMEOUT(windowStateNames(f.window()).contains(above), kWindowManagerMs);

        f.controller->prepareForSettingsPresentation();
        QVERIFY(!f.panel().isVisible());
        QVERIFY(f.letGo());
        f.controller->finishSettingsPresentation();
        QCOMPARE(f.panel().level(), 25);
        // Nothing the window manager was sent brings it back.
        QVERIFY(windowManagerCaughtUp(kWindowManagerMs));
        QVERIFY(!f.panel().isVisible());
        QVERIFY(!clientStackingOrder().contains(f.window()));
        // Shown again after a change of level while hidden: every hint reaches the window
        // that is mapped (a replaced native window had lost them).
        f.show();
        verifyOnAllWorkspacesOffTaskbar(f.window());
    }

    void keysHeldSinceTheShortcutAreHandedOverOnceItsFieldHasTheFocus()
    {
        const auto workspace = hostkit::createApplicationWorkspace(QStringLiteral("tovarine-test.desktop"));
        WindowHelper helper(QStringLiteral("TovarineHelper"), QStringLiteral("Helper"), QString());
        QVERIFY(helper.bringToFront(*workspace));
        Fixture f;
        bool readyAtRelease = false;
        f.hold.onRelease = [&](bool) {
            // After the opening step too, which would reset what the keys typed.
            readyAtRelease = f.panel().isVisible() && f.openings == 1 &&
                             QGuiApplication::focusWindow() == f.panel().windowHandle() && f.field->hasFocus();
        };
        // As a press of the shortcut leaves it.
        f.hold.holding = true;
        f.show();
        QTRY_COMPARE(f.hold.releases, QList<bool>{true});
        QVERIFY(readyAtRelease);

        // Shown again by other means, nothing held: nothing to hand over.
        f.controller->hideClipboardStudioOverlay();
        QTRY_VERIFY(!f.panel().isVisible());
        QVERIFY(helper.bringToFront(*workspace));
        QTRY_VERIFY(!QGuiApplication::focusWindow());
        f.show();
        QTRY_VERIFY(f.field->hasFocus());
        QCOMPARE(f.hold.releases, QList<bool>{true});
    }

    void atTheHoldsLimitOnlyTheReadyStudioTakesTheKeys_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<bool>("takes");
        QTest::newRow("the studio with its field") << QStringLiteral("studio") << true;
        // A sheet of its own keeps it key, as for the keys handed over at the focus.
        QTest::newRow("its sheet") << QStringLiteral("sheet") << true;
        QTest::newRow("another window of the application") << QStringLiteral("other") << false;
        QTest::newRow("the studio hidden") << QStringLiteral("hidden") << false;
    }

    // At the limit the hold asks where its keys may go: only to the studio ready for
    // them, not to whatever other window of the application has the focus.
    void atTheHoldsLimitOnlyTheReadyStudioTakesTheKeys()
    {
        QFETCH(QString, focused);
        QFETCH(bool, takes);
        Fixture f;
        QVERIFY(f.hold.limitHandOver);
        // Up before the studio, as the settings window: not one of the studio's.
        QLineEdit other;
        if (focused == QLatin1String("other")) {
            other.show();
            QVERIFY(QTest::qWaitForWindowExposed(&other));
        }
        f.show();
        QTRY_VERIFY(f.field->hasFocus());
        f.now += 1s;
        QDialog sheet(&f.panel());
        sheet.setWindowModality(Qt::WindowModal);
        if (focused == QLatin1String("sheet")) {
            sheet.show();
            QTRY_VERIFY(QGuiApplication::focusWindow() == sheet.windowHandle());
        } else if (focused == QLatin1String("other")) {
            other.activateWindow();
            QTRY_VERIFY(QGuiApplication::focusWindow() == other.windowHandle());
        } else if (focused == QLatin1String("hidden")) {
            f.controller->hideClipboardStudioOverlay();
            QTRY_VERIFY(!f.panel().isVisible());
        }
        QCOMPARE(f.hold.limitHandOver(), takes);
    }

    void keysHeldWhenItGoesAwayAreDropped_data()
    {
        QTest::addColumn<GoAway>("goAway");
        QTest::newRow("hide") << GoAway([](ClipboardStudioPanelController& c) { c.hideClipboardStudioOverlay(); });
        QTest::newRow("attention hide") << GoAway(
            [](ClipboardStudioPanelController& c) { c.hideClipboardStudioOverlayForSystemAttention(); });
        QTest::newRow("settings shown") << GoAway(
            [](ClipboardStudioPanelController& c) { c.prepareForSettingsPresentation(); });
        QTest::newRow("updater dialog shown")
            << GoAway([](ClipboardStudioPanelController& c) { c.prepareForUpdaterModal(); });
    }

    void keysHeldWhenItGoesAwayAreDropped()
    {
        QFETCH(GoAway, goAway);
        Fixture f;
        f.show();
        QTRY_VERIFY(f.field->hasFocus());
        // The shortcut pressed again over the studio: it goes away instead.
        f.hold.holding = true;
        goAway(*f.controller);
        QCOMPARE(f.hold.releases, QList<bool>{false});
        QVERIFY(!f.panel().isVisible());
    }

    void reShownAfterAHideXTestKeysReachItsField()
    {
        const auto poster = hostkit::createKeyPoster();
        const auto workspace = hostkit::createApplicationWorkspace(QStringLiteral("tovarine-test.desktop"));
        // A text field in the helper shows where lost keys went.
        WindowHelper helper(QStringLiteral("TovarineHelper"), QStringLiteral("Helper"), QString());
        QVERIFY(helper.windowId() != 0);
        Fixture f;
        // Key codes 0, 1, 2 are A, S, D.
        for (int show = 1; show <= 3; ++show) {
            // Between shows another application has the keyboard, as after a paste.
            QVERIFY(helper.bringToFront(*workspace));
            QTRY_VERIFY(!QGuiApplication::focusWindow());
            f.field->clear();
            f.show();
            QTRY_VERIFY(f.field->hasFocus());
            // Typed once the window manager names the panel active: the helper may hold
            // the keyboard again for a moment after the panel first had it.
            QTRY_COMPARE(activeWindow(), f.window());
            for (quint16 key : {0, 1, 2}) {
                QVERIFY(poster->postKey(key, true, {}));
                QVERIFY(poster->postKey(key, false, {}));
            }
            QTRY_VERIFY2(f.field->text() == QStringLiteral("asd"),
                         qPrintable(QStringLiteral("show %1: panel \"%2\", helper \"%3\"")
                                        .arg(show)
                                        .arg(f.field->text(), helper.text())));
            f.controller->hideClipboardStudioOverlay();
            QTRY_VERIFY(!f.panel().isVisible());
            QTRY_VERIFY(QGuiApplication::focusWindow() != f.panel().windowHandle());
        }
    }
};

QTEST_MAIN(TestStudioPanelX11)
#include "TestStudioPanelX11.moc"
