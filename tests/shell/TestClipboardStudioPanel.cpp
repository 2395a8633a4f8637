/*
 * Drives the studio panel through its controller: placement on the screens, showing and hiding,
 * the window level around settings and updater, the decision on losing the keyboard, and Ctrl
 * shortcuts. The fixture puts a real panel in a controller whose clock, pointer, screens and veto
 * belong to the test, while hides asked of the owner land in a recording command controller and do
 * not hide anything. Tests of a lost keyboard show the panel, move the clock, clear the records
 * and then call resignKeyDecision() directly. Placement is tested on the bare studioPanelFrame()
 * function.
 */
#include "support/FakeApplicationWorkspace.h"
#include "support/RecordingAppCommandController.h"
#include "support/TestSupport.h"

#include "shell/ClipboardStudioPanel.h"
#include "shell/ClipboardStudioPanelController.h"
#include "shell/FocusAudit.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

using namespace tovarine;
using namespace tovarine::test;
using namespace std::chrono_literals;
using Action = SelectedClipPanelShortcutAction;

// Needed for the `expected` column of the placement table.
Q_DECLARE_METATYPE(std::optional<QRect>)

namespace {

// Gives the full frame and the part left below a top bar: {0, 0, 1920, 1080} with a bar of 30
// leaves {0, 30, 1920, 1050}.
StudioScreen screen(const QRect& frame, int topBar = 0)
{
    return {frame, frame.adjusted(0, topBar, 0, 0)};
}

} // namespace

class TestClipboardStudioPanel final : public QObject {
    Q_OBJECT

private:
    // The callbacks capture `this`, so a fixture must stay where it was built. The controller is
    // declared after the logs, the audit and the counters it reaches, so its pointer is released
    // before they are destroyed.
    struct Fixture {
        RecordingLog log;
        RecordingLog audit;
        // Declared after `audit`, whose logger it takes while being initialized.
        ShellFocusAudit focusAudit{true, audit.logger(), [] { return std::optional<QString>(); }};
        RecordingAppCommandController commands;
        // Moved by hand, so the grace period after a show is tested to the millisecond without
        // sleeping.
        std::chrono::steady_clock::time_point now{std::chrono::seconds(100)};
        int activations = 0;
        int deactivations = 0;
        int vetoAsked = 0;
        bool allowsAutoHide = true;
        QList<Action> shortcuts;
        // What the shortcut handler answers; false plays a handler that declines the key.
        bool shortcutAnswer = true;
        std::shared_ptr<ClipboardStudioPanelController> controller;
        QLineEdit* field = nullptr;

        explicit Fixture(hostkit::ApplicationWorkspace* workspace = nullptr)
        {
            auto panel = std::make_unique<ClipboardStudioPanel>(log.logger());
            auto* content = new QWidget;
            auto* layout = new QVBoxLayout(content);
            // Owned by its Qt parent; the fixture keeps a bare pointer to set the focus and read
            // the text.
            field = new QLineEdit(content);
            layout->addWidget(field);
            panel->setContent(content);
            controller = ClipboardStudioPanelController::create({
                .panel = std::move(panel),
                .commandController = commands,
                .activationAction = [this] { ++activations; },
                .deactivationAction = [this] { ++deactivations; },
                .shouldAutoHideOnResignKey =
                    [this] {
                        ++vetoAsked;
                        return allowsAutoHide;
                    },
                .selectedClipShortcutHandler =
                    [this](Action action) {
                        shortcuts.append(action);
                        return shortcutAnswer;
                    },
                .diagnosticsLogger = log.logger(),
                .focusAudit = focusAudit,
                .clock = [this] { return now; },
                .pointer = [] { return QPoint(100, 100); },
                .screens =
                    [] {
                        // The same screen is both the only one in the list and the fallback, with
                        // 30 pixels taken by a top bar.
                        return StudioScreens{{screen({0, 0, 1920, 1080}, 30)}, screen({0, 0, 1920, 1080}, 30)};
                    },
                .workspace = workspace,
            });
        }

        ClipboardStudioPanel& panel() const { return controller->panel(); }
    };

    /// The focus leaves for no window: a focused window going away takes it along.
    static void leaveTheFocusToNoWindow()
    {
        QWindow passing;
        passing.show();
        passing.requestActivate();
        // The window must really hold the focus before it is destroyed, or there would be nothing
        // for it to take along.
        QTRY_COMPARE(QGuiApplication::focusWindow(), &passing);
    }

private Q_SLOTS:
    void placement_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QSize>("current");
        QTest::addColumn<std::optional<QRect>>("expected");
        // Centred in the area below the bar: x is 1920 + 675 = 2595, and y is 30 + 395 = 425
        // because 1410 of the 1440 pixels are left.
        QTest::newRow("second screen") << QPoint(2500, 500) << QSize(1210, 620)
                                       << std::optional(
                                              QRect(1920 + (2560 - 1210) / 2, 30 + (1410 - 620) / 2, 1210, 620));
        // No screen contains the pointer, so the fallback screen is used: 355 from its left and
        // 230 from its top.
        QTest::newRow("pointer off all screens")
            << QPoint(-50, -50) << QSize(1210, 620)
            << std::optional(QRect((1920 - 1210) / 2, (1080 - 620) / 2, 1210, 620));
        // The minimum of 1170 by 600 wins over the screen's width of 1024, so the centred panel
        // sticks out by 73 pixels on each side: (1024 - 1170) / 2 = -73.
        QTest::newRow("small screen") << QPoint(5000, 100) << QSize(1300, 700)
                                      << std::optional(QRect(4480 - 73, 0, 1170, 600));
        // The width of 1300 is cut to 1216, which leaves 32 pixels on each side of the 1280 wide
        // screen. The height of 700 fits and is kept, centred with 162 above it.
        QTest::newRow("resized, clamped")
            << QPoint(100, 1500) << QSize(1300, 700) << std::optional(QRect(32, 1080 + 162, 1216, 700));
        // Both sides are raised to the minimum before centring, which gives x = 375 and y = 240.
        QTest::newRow("below the minimum") << QPoint(100, 100) << QSize(400, 300)
                                           << std::optional(QRect((1920 - 1170) / 2, (1080 - 600) / 2, 1170, 600));
    }

    void placement()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QSize, current);
        QFETCH(std::optional<QRect>, expected);
        // The screens differ in origin, so a result that forgot to add the screen's offset would
        // show. The last entry, outside the list, is the fallback.
        const StudioScreens screens{
            {
                screen({0, 0, 1920, 1080}),
                screen({1920, 0, 2560, 1440}, 30),
                screen({4480, 0, 1024, 600}),
                screen({0, 1080, 1280, 1024}),
            },
            screen({0, 0, 1920, 1080}),
        };
        QCOMPARE(studioPanelFrame(pointer, screens, current), expected);
    }

    void noScreenLeavesPlacementToTheSystem()
    {
        QCOMPARE(studioPanelFrame(QPoint(0, 0), StudioScreens{}, QSize(1210, 620)), std::nullopt);
    }

    void thePanelItself()
    {
        Fixture f;
        ClipboardStudioPanel& panel = f.panel();
        QCOMPARE(panel.objectName(), QStringLiteral("TovarineClipboardStudioPanel"));
        QCOMPARE(panel.size(), QSize(1210, 620));
        QCOMPARE(panel.minimumSize(), QSize(1170, 600));
        QVERIFY(panel.windowFlags().testFlag(Qt::Tool));
        QVERIFY(panel.windowFlags().testFlag(Qt::FramelessWindowHint));
        // The resting level, which the panel must get back once neither settings nor updater is
        // up.
        QCOMPARE(panel.level(), 25);
        QVERIFY(!f.controller->isClipboardStudioOverlayVisible());
    }

    void showPlacesAndActivatesATurnLater()
    {
        Fixture f;
        f.controller->showClipboardStudioOverlay();
        QVERIFY(f.controller->isClipboardStudioOverlayVisible());
        // x is 355 and y is 30 + 215 = 245, as the bar leaves 1050 pixels of height.
        QCOMPARE(f.panel().geometry(), QRect((1920 - 1210) / 2, 30 + (1050 - 620) / 2, 1210, 620));
        // The activation is queued: nothing has run when the show returns, and it comes with the
        // event loop in the next line.
        QCOMPARE(f.activations, 0);
        QTRY_COMPARE(f.activations, 1);
        QCOMPARE(f.log.events(QStringLiteral("panel-show-request")).size(), 1);
        QCOMPARE(f.log.events(QStringLiteral("panel-show-complete")).size(), 1);
        const QList<AppLogEvent> notes = f.audit.events(QStringLiteral("app-focus-audit"));
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes[0].message(), QStringLiteral("panel-show-activation-action-complete"));

        // Hidden again before the turn: the reset is skipped, and noted.
        f.controller->hideClipboardStudioOverlay();
        f.audit.clear();
        // Show and hide follow each other with no event loop between them, so the queued
        // activation finds the panel hidden. The count therefore stays at the 1 of the first show.
        f.controller->showClipboardStudioOverlay();
        f.controller->hideClipboardStudioOverlay();
        QTest::qWait(10);
        QCOMPARE(f.activations, 1);
        QCOMPARE(f.audit.events(QStringLiteral("app-focus-audit")).constLast().message(),
                 QStringLiteral("panel-show-activation-skipped visible=false"));
    }

    void hidesAndTheirReactions()
    {
        Fixture f;
        f.controller->showClipboardStudioOverlay();
        f.controller->hideClipboardStudioOverlay();
        QVERIFY(!f.panel().isVisible());
        // Only this plain hide runs the deactivation action. The count is still 1 at the end,
        // after the hides for system attention and for settings.
        QCOMPARE(f.deactivations, 1);

        f.controller->showClipboardStudioOverlay();
        f.controller->hideClipboardStudioOverlayForSystemAttention();
        QVERIFY(!f.panel().isVisible());
        // Repeated on a panel already hidden: the request is logged again, hence the two events.
        f.controller->hideClipboardStudioOverlayForSystemAttention();
        QCOMPARE(f.log.events(QStringLiteral("panel-attention-hide")).size(), 2);

        f.controller->showClipboardStudioOverlay();
        f.controller->prepareForSettingsPresentation();
        QVERIFY(!f.panel().isVisible());
        QCOMPARE(f.deactivations, 1);
        // These hides act on the panel directly and must not be sent round through the command
        // controller.
        QVERIFY(f.commands.calls.isEmpty());
    }

    void levelComesBackOnlyWithoutSettingsAndUpdater()
    {
        Fixture f;
        f.controller->prepareForSettingsPresentation();
        QCOMPARE(f.panel().level(), 0);
        // The updater starts before the settings end, so ending the settings alone must leave the
        // level at 0.
        f.controller->prepareForUpdaterModal();
        f.controller->finishSettingsPresentation();
        QCOMPARE(f.panel().level(), 0);
        f.controller->finishUpdaterModal();
        QCOMPARE(f.panel().level(), 25);
        // Getting the level back must not bring the panel back.
        QVERIFY(!f.panel().isVisible());

        // The same overlap with the roles swapped, so neither of the two may restore the level
        // while the other is still up.
        f.controller->prepareForUpdaterModal();
        f.controller->prepareForSettingsPresentation();
        f.controller->finishUpdaterModal();
        QCOMPARE(f.panel().level(), 0);
        f.controller->finishSettingsPresentation();
        QCOMPARE(f.panel().level(), 25);
        const QList<AppLogEvent> prepared = f.log.events(QStringLiteral("panel-updater-modal-prepare"));
        QCOMPARE(prepared.size(), 2);
        QCOMPARE(prepared[0].category(), AppLogCategory::Updates);
        QCOMPARE(prepared[0].metadata().at(QStringLiteral("presentingUpdaterModal")), QStringLiteral("true"));
    }

    void resignKey_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("hides");
        QTest::newRow("none") << QString() << true;
        QTest::newRow("settings") << QStringLiteral("settings") << false;
        QTest::newRow("updater") << QStringLiteral("updater") << false;
        // The two grace rows fix the boundary: 490 ms after the show still keeps the panel, and
        // exactly 500 ms no longer does.
        QTest::newRow("within 0.49 s") << QStringLiteral("grace") << false;
        QTest::newRow("at 0.5 s") << QStringLiteral("graceOver") << true;
        QTest::newRow("sheet") << QStringLiteral("sheet") << false;
        QTest::newRow("modal window") << QStringLiteral("modal") << false;
        QTest::newRow("veto") << QStringLiteral("veto") << false;
    }

    void resignKey()
    {
        QFETCH(QString, reason);
        QFETCH(bool, hides);
        Fixture f;
        f.controller->showClipboardStudioOverlay();
        // The other rows are moved past the grace period too, so that only the reason they name
        // can keep the panel up.
        f.now += reason == QLatin1String("grace") ? 490ms : 500ms;
        std::unique_ptr<QDialog> dialog;
        if (reason == QLatin1String("settings")) {
            f.controller->prepareForSettingsPresentation();
        } else if (reason == QLatin1String("updater")) {
            f.controller->prepareForUpdaterModal();
        } else if (reason == QLatin1String("sheet") || reason == QLatin1String("modal")) {
            // With the panel as parent the dialog is a sheet on it; without a parent it is a modal
            // window of the whole application.
            dialog = std::make_unique<QDialog>(reason == QLatin1String("sheet") ? &f.panel() : nullptr);
            dialog->setWindowModality(reason == QLatin1String("sheet") ? Qt::WindowModal : Qt::ApplicationModal);
            dialog->show();
        } else if (reason == QLatin1String("veto")) {
            f.allowsAutoHide = false;
        }
        // Lets the queued activation and the dialog's showing take place first. What they logged
        // or asked is then wiped, so the counts below belong to the one direct call.
        QCoreApplication::processEvents();
        f.log.clear();
        f.audit.clear();
        f.vetoAsked = 0;
        f.controller->resignKeyDecision();
        // The veto is asked once in each row, even where another reason already keeps the panel.
        QCOMPARE(f.vetoAsked, 1);
        // The hide is requested from the command controller, with the focus to be restored, and
        // not done by the panel's controller itself.
        QCOMPARE(f.commands.calls, hides ? QStringList{QStringLiteral("hide restoreFocus=true")} : QStringList());
        const QList<AppLogEvent> decisions = f.log.events(QStringLiteral("panel-resign-key-decision"));
        QCOMPARE(decisions.size(), 1);
        QCOMPARE(decisions[0].metadata().at(QStringLiteral("shouldHide")),
                 hides ? QStringLiteral("true") : QStringLiteral("false"));
        const QList<AppLogEvent> notes = f.audit.events(QStringLiteral("app-focus-audit"));
        QVERIFY(!notes.isEmpty());
        // The audit may hold other notes as well, so one with this beginning is enough.
        QVERIFY(std::any_of(notes.cbegin(), notes.cend(), [](const AppLogEvent& event) {
            return event.message().startsWith(QStringLiteral("resignKey-decision willHide="));
        }));
    }

    void aResignWithNoFocusWindowWaitsForAnotherApplication_data()
    {
        QTest::addColumn<bool>("namesActive");
        QTest::addColumn<QString>("active");
        QTest::addColumn<bool>("hidesAtOnce");
        QTest::newRow("nothing active") << true << QString() << false;
        QTest::newRow("a window of its own active") << true << QStringLiteral("own") << false;
        QTest::newRow("another application active") << true << QStringLiteral("other") << true;
        // Where the window manager names no active application, no later activation could settle
        // the matter, so the panel hides at once.
        QTest::newRow("a window manager that names none") << false << QString() << true;
    }

    void aResignWithNoFocusWindowWaitsForAnotherApplication()
    {
        QFETCH(bool, namesActive);
        QFETCH(QString, active);
        QFETCH(bool, hidesAtOnce);
        FakeApplicationWorkspace workspace;
        workspace.namesActive = namesActive;
        // Carries this process's id, which marks it as the application's own.
        const auto own = std::make_shared<FakeRunningApplication>(QStringLiteral("tovarine.desktop"), std::nullopt,
                                                                  QCoreApplication::applicationPid());
        const auto other = std::make_shared<FakeRunningApplication>(QStringLiteral("mousepad.desktop"));
        if (active == QLatin1String("own"))
            workspace.frontmost = own;
        else if (active == QLatin1String("other"))
            workspace.frontmost = other;
        Fixture f(&workspace);
        f.controller->showClipboardStudioOverlay();
        // One second is past the half-second grace, which would otherwise keep the panel for a
        // different reason.
        f.now += 1s;
        QTRY_VERIFY(f.panel().isVisible());
        leaveTheFocusToNoWindow();
        QCOMPARE(QGuiApplication::focusWindow(), nullptr);
        // The real loss of focus above may have left its own traces; only the direct call below is
        // to be counted.
        f.commands.calls.clear();
        f.log.clear();

        f.controller->resignKeyDecision();
        const QStringList hide{QStringLiteral("hide restoreFocus=true")};
        QCOMPARE(f.commands.calls, hidesAtOnce ? hide : QStringList());
        // A put-off resign is logged as deferred and not as a decision, so the single decision
        // counted at the end is the one made when the other application became active.
        QCOMPARE(f.log.events(QStringLiteral("panel-resign-key-deferred")).size(), hidesAtOnce ? 0 : 1);
        if (hidesAtOnce)
            return;
        // Its own window named active is no reason; another application's is.
        workspace.activate(own);
        QVERIFY(f.commands.calls.isEmpty());
        workspace.activate(other);
        QCOMPARE(f.commands.calls, hide);
        QCOMPARE(f.log.events(QStringLiteral("panel-resign-key-decision")).size(), 1);
    }

    void aPutOffResignEndsWithTheKeyboardBackOrAHide_data()
    {
        QTest::addColumn<bool>("keyBack");
        QTest::newRow("the keyboard back") << true;
        QTest::newRow("hidden") << false;
    }

    void aPutOffResignEndsWithTheKeyboardBackOrAHide()
    {
        QFETCH(bool, keyBack);
        // Declared before the fixture, so it outlives the controller that was given its address.
        FakeApplicationWorkspace workspace;
        Fixture f(&workspace);
        f.controller->showClipboardStudioOverlay();
        f.now += 1s;
        leaveTheFocusToNoWindow();
        f.controller->resignKeyDecision();
        QCOMPARE(f.log.events(QStringLiteral("panel-resign-key-deferred")).size(), 1);
        // Either way the put-off resign is over: the panel has the keyboard again, or it is hidden
        // already.
        if (keyBack) {
            f.panel().activateWindow();
            QTRY_VERIFY(f.panel().isKey());
        } else {
            f.controller->hideClipboardStudioOverlay();
        }
        f.commands.calls.clear();
        // This activation would hide the panel if the resign were still pending; now it must ask
        // for nothing.
        workspace.activate(std::make_shared<FakeRunningApplication>(QStringLiteral("mousepad.desktop")));
        QVERIFY(f.commands.calls.isEmpty());
    }

    void escapeAndCloseGoToTheOwner()
    {
        Fixture f;
        f.controller->showClipboardStudioOverlay();
        QTest::keyClick(&f.panel(), Qt::Key_Escape);
        QCOMPARE(f.commands.calls, QStringList{QStringLiteral("hide restoreFocus=true")});
        // The recorder did not hide anything on Escape, so the panel is still up to be closed. The
        // close is likewise turned into a request, the second one, and the window stays visible
        // until its owner hides it.
        f.panel().close();
        QCOMPARE(f.commands.calls.size(), 2);
        QVERIFY(f.panel().isVisible());
    }

    void ctrlKeysReachThePanelBeforeAnyShortcut()
    {
        Fixture f;
        // An ordinary action on the same keys as the panel's own Ctrl+S, to show which of the two
        // gets the key.
        auto* save = new QAction(&f.panel());
        save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        auto* shiftSave = new QAction(&f.panel());
        shiftSave->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
        f.panel().addActions({save, shiftSave});
        int saves = 0;
        int shiftSaves = 0;
        connect(save, &QAction::triggered, [&saves] { ++saves; });
        connect(shiftSave, &QAction::triggered, [&shiftSaves] { ++shiftSaves; });
        f.controller->showClipboardStudioOverlay();
        f.panel().activateWindow();
        f.field->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&f.panel()));

        // Declined: consumed all the same, and the action does not fire.
        f.shortcutAnswer = false;
        // Sent to the window, not to the field, so Qt passes the key on to the focused widget as
        // it would one from the display.
        QTest::keyClick(f.panel().windowHandle(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(f.shortcuts, QList<Action>{Action::Save});
        QCOMPARE(saves, 0);
        // The field has the focus but must not receive any text from the key.
        QCOMPARE(f.field->text(), QString());
        const QList<AppLogEvent> dispatch = f.log.events(QStringLiteral("selected-clip-shortcut-dispatch"));
        QCOMPARE(dispatch.size(), 1);
        // A declined shortcut is logged at Debug; the accepted one at the end is logged at Notice.
        QCOMPARE(dispatch[0].level(), AppLogLevel::Debug);
        QCOMPARE(dispatch[0].metadata().at(QStringLiteral("handled")), QStringLiteral("false"));
        const QList<AppLogEvent> result = f.log.events(QStringLiteral("selected-clip-shortcut-key-equivalent-result"));
        QCOMPARE(result.size(), 1);
        QCOMPARE(result[0].metadata().at(QStringLiteral("firstResponderType")), QStringLiteral("QLineEdit"));

        // With Shift added the keys are not the panel's: the action fires, and the handler's list
        // stays at one entry.
        QTest::keyClick(f.panel().windowHandle(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(shiftSaves, 1);
        QCOMPARE(f.shortcuts.size(), 1);

        f.shortcutAnswer = true;
        QTest::keyClick(f.panel().windowHandle(), Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(f.shortcuts.constLast(), Action::Group);
        QCOMPARE(f.log.events(QStringLiteral("selected-clip-shortcut-dispatch")).constLast().level(),
                 AppLogLevel::Notice);
    }
};

QTEST_MAIN(TestClipboardStudioPanel)
#include "TestClipboardStudioPanel.moc"
