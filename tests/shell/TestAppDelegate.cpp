/*
 * Drives the application delegate through launch, settings, Escape, close requests and the global
 * shortcut, with real windows and a real keyboard focus. Apart from the launch test, which builds
 * its own delegate, the tests start from a Launched, act through controllers, view models or key
 * presses, and check windows, models and stored rows. Further evidence comes from the process-wide
 * diagnostics log, which init clears before each test along with the runtime registry. Focus and
 * activation settle some time after the call that causes them, so they are polled with the QTRY
 * macros before the next step relies on them.
 */
#include "support/DesktopKeyScheme.h"
#include "support/FakeWakeSource.h"
#include "support/LaunchedStudio.h"
#include "support/WidgetTesting.h"
#include "support/WindowHelper.h"

#include "shell/AppDelegate.h"
#include "shell/AppRuntime.h"
#include "shell/ClipboardStudioPanel.h"
#include "shell/ClipboardStudioPanelController.h"
#include "shell/FocusAudit.h"
#include "shell/SettingsWindow.h"
#include "shell/StatusMenuController.h"

#include "browser/ClearableClipSearchField.h"
#include "browser/ClipBrowserView.h"
#include "browser/ClipResultsPane.h"
#include "browser/EmptyStateView.h"
#include "browser/KeyboardSearchField.h"
#include "browser/MainClipboardView.h"
#include "browser/PermissionRecoveryBanner.h"
#include "preview/ClipPreviewPane.h"
#include "preview/ClipSheets.h"
#include "settings/FirstRunOnboardingView.h"
#include "settings/TovarineSettingsView.h"
#include "shell/ShortcutFeedbackIndicator.h"

#include "assembly/AppContainer.h"
#include "diagnostics/LogSinks.h"
#include "foundation/PrivacySafeError.h"
#include "model/ClipboardCandidate.h"
#include "main/MainClipboardViewModel.h"
#include "model/KeyboardShortcut.h"
#include "platform/AppCommandController.h"
#include "platform/GlobalShortcutRegistrar.h"
#include "presentation/PermissionsSettingsViewModel.h"
#include "services/CategoryServices.h"
#include "services/ClipboardCaptureService.h"
#include "services/DeletionServices.h"
#include "storage/repositories/SQLiteClipRepository.h"
#include "presentation/SettingsViewModel.h"

#include "HostKit/ApplicationWorkspace.h"
#include "HostKit/KeyPoster.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace tovarine;
using namespace tovarine::test;

namespace {

/// The focus-audit notes of the process so far, oldest first.
QStringList notes()
{
    // Events of other operations are left out, so a test can compare the whole list, order
    // included, without being disturbed by them.
    QStringList result;
    for (const AppLogEvent& event : AppLifecycleDiagnosticsStore::shared()->recentEvents()) {
        if (event.operation() == QStringLiteral("app-focus-audit"))
            result.append(event.message());
    }
    return result;
}

/// How many events of `operation` the process logged so far.
qsizetype logged(const QString& operation)
{
    // Held in a local so that both iterators come from the same list. Tests read the count before
    // and after an action and compare the difference.
    const QList<AppLogEvent> events = AppLifecycleDiagnosticsStore::shared()->recentEvents();
    return std::count_if(events.cbegin(), events.cend(),
                         [&operation](const AppLogEvent& event) { return event.operation() == operation; });
}

/// The stored rows of `ids`, as they are now.
QList<std::optional<ClipMetadata>> storedClips(const AppContainer& container, const QList<ClipID>& ids)
{
    // Rows keep the order of the ids, and an optional keeps the place of a row that is not found,
    // so two results for the same ids can be compared position by position.
    QList<std::optional<ClipMetadata>> rows;
    for (const ClipID& id : ids)
        rows.append(container.clipRepository().find(id));
    return rows;
}

} // namespace

// The application delegate over real runtimes on the test display, the focus-audit
// switch on.
class TestAppDelegate final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the test functions, which rely on these keys.
        QVERIFY2(test::useTheApplicationsKeysUnderTheDesktopsScheme(),
                 "the toolkit does not follow the key scheme of XDG_CURRENT_DESKTOP");
    }

    void init()
    {
        // The registry holds a plain pointer, and the launch test points it at a runtime that is
        // destroyed when that test ends. Clearing it keeps a later delegate from picking up a
        // stale address.
        AppRuntimeRegistry::current = nullptr;
        AppLifecycleDiagnosticsStore::shared()->resetForTesting();
    }

    // Launches with no runtime registered, counts the retries, then registers one and compares the
    // notes of the configuration step by step.
    void waitsATurnAtATimeThenConfiguresOnce()
    {
        // The notes compared below come from the focus audit, so its switch is a precondition of
        // this test.
        QVERIFY(ShellFocusAudit::shared().isEnabled());
        Folders folders;
        // Made later, but outlives the delegate, as in the application.
        std::unique_ptr<AppRuntime> runtimeHolder;
        // Locals are destroyed in reverse order: the delegate goes first, then the runtime it was
        // configured with, then the folders.
        AppDelegate delegate(AppDelegate::Dependencies{
            .focusAudit = ShellFocusAudit::shared(),
            .makeStudio = {},
            .makeWakeSource = [] { return std::make_unique<FakeWakeSource>(); },
            .statusIconPath = {},
        });
        const QString waiting = QStringLiteral("configure-runtime-waiting registryReady=false");
        delegate.applicationDidFinishLaunching();
        QCOMPARE(notes(),
                 QStringList({QStringLiteral("applicationDidFinishLaunching-escape-monitor-installed"), waiting}));
        for (int turn = 1; turn <= 3; ++turn) {
            QCoreApplication::sendPostedEvents();
            // Launch itself leaves one waiting note and each turn adds exactly one, so the count
            // is 4 after the third turn. A higher count would mean several retries within a turn,
            // a lower one that the retrying had stopped.
            QCOMPARE(notes().count(waiting), 1 + turn);
        }
        QVERIFY(!delegate.didConfigureRuntime());

        runtimeHolder = std::make_unique<AppRuntime>();
        AppRuntime& runtime = *runtimeHolder;
        // Past the first-run sheet: it would take the keyboard from the studio.
        runtime.viewModel().completeOnboarding();
        // From here the next retry finds a runtime. The onboarding is completed before this, since
        // configuring leads to the studio being shown.
        AppRuntimeRegistry::current = &runtime;
        // Drops the waiting notes, so that the exact list below can begin with configure-start.
        AppLifecycleDiagnosticsStore::shared()->resetForTesting();
        QCoreApplication::sendPostedEvents();
        QVERIFY(delegate.didConfigureRuntime());
        // The whole list is compared, so a step that is missing, repeated or moved fails. For
        // example, the overlay must be attached before the shortcut start begins.
        QCOMPARE(notes(), QStringList({
                              QStringLiteral("configure-start"),
                              QStringLiteral("configure-view-model-refreshed"),
                              QStringLiteral("configure-maintenance-ran"),
                              QStringLiteral("configure-settings-presenter-installed"),
                              QStringLiteral("configure-overlay-attached overlayReady=true"),
                              QStringLiteral("configure-status-menu-complete"),
                              QStringLiteral("configure-maintenance-scheduler-started"),
                              QStringLiteral("configure-shortcut-start-begin"),
                              QStringLiteral("configure-shortcut-start-end"),
                          }));
        // The snapshot's controller name is a logged text that support reads: it stays as it was.
        const QList<AppLogEvent> events = AppLifecycleDiagnosticsStore::shared()->recentEvents();
        // Searched among all events instead of in notes(): the exact list above has no such
        // message, so it is logged under another operation. Only its beginning is fixed; the rest
        // of the snapshot may vary.
        QVERIFY(std::any_of(events.cbegin(), events.cend(), [](const AppLogEvent& event) {
            return event.message().startsWith(QStringLiteral(
                "focus-audit event=configure-runtime-bound commandControllerType=MacAppCommandController "
                "containerReady=true"));
        }));
        // The notes tell that the steps were passed; these checks look at what the steps leave
        // behind.
        QVERIFY(delegate.maintenanceScheduler().isArmed());
        QVERIFY(runtime.settingsViewModel().didStartShortcutMonitoring());
        QVERIFY(delegate.statusMenuController());
        QVERIFY(runtime.settingsViewModel().externalSettingsPresenter());

        // Next turn the studio shows and takes the keyboard.
        QTRY_VERIFY(delegate.overlayController()->panel().isVisible());
        QTRY_COMPARE(QGuiApplication::focusWindow(), delegate.overlayController()->panel().windowHandle());

        // Later asks change nothing but a note.
        ClipboardStudioPanelController* controller = delegate.overlayController();
        AppLifecycleDiagnosticsStore::shared()->resetForTesting();
        delegate.configure(runtime);
        delegate.configureRuntimeIfNeeded();
        // Gives anything the two calls may have queued time to run and leave a note before the
        // list is read.
        QTest::qWait(50);
        // Two calls were made but a single note is expected, so one of them must return without a
        // word.
        QCOMPARE(notes().filter(QStringLiteral("configure-")),
                 QStringList{QStringLiteral("configure-runtime-skipped alreadyConfigured=true")});
        // The same address as before shows that no second overlay controller was built.
        QCOMPARE(delegate.overlayController(), controller);
    }

    void theStudioShowsAlsoAfterAFailedStart()
    {
        // The first argument makes the start fail. The next two checks confirm it: there is no
        // container, and the runtime holds an error message.
        Launched launched(true);
        QVERIFY(!launched.runtime->container());
        QVERIFY(launched.runtime->startupErrorMessage());
        QVERIFY(notes().contains(QStringLiteral("configure-startup-error-presented")));
        QTRY_VERIFY(launched.panelActive());
        // The studio says why, also once its opening reload has run.
        QTest::qWait(300);
        QVERIFY(launched.runtime->viewModel().errorMessage());
        QVERIFY(!saveRendering(launched.panel(), QStringLiteral("studio-after-failed-start")).isEmpty());
    }

    void theStudioRendersOverAStartedStore()
    {
        Launched launched;
        QVERIFY(launched.runtime->container());
        QTRY_VERIFY(launched.panelActive());
        QTest::qWait(200);
        // The command menu has to fit within the panel at the size the panel opens with.
        QVERIFY(liesInside(*launched.panel().findChild<QWidget*>(QStringLiteral("commandMenu")), launched.panel()));
        QVERIFY(!saveRendering(launched.panel(), QStringLiteral("studio")).isEmpty());
    }

    // Goes through four situations in one launch: the studio alone, a sheet over it, the settings
    // window, and the studio over another application. Each starts from the window state the one
    // before it left.
    void escapeHidesOnlyAnActiveStudio()
    {
        const auto workspace = hostkit::createApplicationWorkspace(QStringLiteral("tovarine-test.desktop"));
        Launched launched;
        QTRY_VERIFY(launched.panelActive());

        // The studio as launch shows it: Escape hides it once.
        const qsizetype hidesBefore = logged(QStringLiteral("panel-hide-request"));
        // The key is posted to the X server and not to a widget, so it goes to the window that is
        // active there. Qt may report focus earlier, hence the separate wait on the server's
        // active window.
        QTRY_COMPARE(activeWindow(), launched.panel().windowHandle()->winId());
        QVERIFY(postEscapeThroughXTest());
        QTRY_VERIFY(!launched.panel().isVisible());
        // Leaves time for a second hide request to be logged, so that the count proves exactly
        // one.
        QTest::qWait(100);
        QCOMPARE(logged(QStringLiteral("panel-hide-request")), hidesBefore + 1);

        // A sheet of the studio takes its own Escape; the studio stays.
        launched.runtime->commandController()->showClipboardStudio();
        QTRY_VERIFY(launched.panelActive());
        QDialog sheet(&launched.panel());
        // The panel is the dialog's parent and is blocked while the dialog is open, which makes
        // the dialog a sheet of the studio.
        sheet.setWindowModality(Qt::WindowModal);
        sheet.show();
        QTRY_COMPARE(QGuiApplication::focusWindow(), sheet.windowHandle());
        // The window manager hands the sheet the keyboard a moment after it shows.
        QTRY_COMPARE(activeWindow(), sheet.windowHandle()->winId());
        QVERIFY(postEscapeThroughXTest());
        QTRY_VERIFY(!sheet.isVisible());
        QTest::qWait(100);
        // QDialog answers Escape by rejecting itself. The same key press must not travel on and
        // hide the panel behind it.
        QVERIFY(launched.panel().isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Rejected));

        // The settings window active, the studio hidden: the settings close.
        launched.runtime->settingsViewModel().showSettings(SettingsSection::General);
        SettingsWindow* settings = launched.delegate->settingsWindow();
        QVERIFY(settings);
        QTRY_COMPARE(QGuiApplication::focusWindow(), settings->windowHandle());
        QVERIFY(!launched.panel().isVisible());
        // Counted after the settings have opened, because the panel is already hidden by then.
        // From here on Escape must add no hide request.
        const qsizetype hidesWithSettings = logged(QStringLiteral("panel-hide-request"));
        QTRY_COMPARE(activeWindow(), settings->windowHandle()->winId());
        QVERIFY(postEscapeThroughXTest());
        QTRY_VERIFY(!settings->isVisible());
        // Closing the window has to reach the view model as well; otherwise the model would go on
        // reporting settings that are no longer on screen.
        QTRY_VERIFY(!launched.runtime->settingsViewModel().isShowingSettings());
        QCOMPARE(logged(QStringLiteral("panel-hide-request")), hidesWithSettings);

        // The studio opened over another application: Escape gives that one the keyboard back.
        WindowHelper other(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        // The other window must be in front before the studio opens, as that is the window Escape
        // has to go back to.
        QVERIFY(other.bringToFront(*workspace));
        launched.runtime->commandController()->showClipboardStudio();
        QTRY_VERIFY(launched.panelActive());
        QTRY_COMPARE(activeWindow(), launched.panel().windowHandle()->winId());
        QVERIFY(postEscapeThroughXTest());
        QTRY_VERIFY(!launched.panel().isVisible());
        // The keyboard returns to the other application by way of the window manager. The limit is
        // ten seconds, twice the default of QTRY_VERIFY.
        QTRY_VERIFY_WITH_TIMEOUT(isFrontmost(*workspace, other.windowId()), 10000);
    }

    void settingsUseOneWindowCentredAtEachShow_data()
    {
        // Decides the level the panel gets back when the settings close: the status bar level
        // normally, the normal level while an updater modal is up.
        QTest::addColumn<bool>("updaterModalUp");
        QTest::newRow("alone") << false;
        QTest::newRow("updater modal up") << true;
    }

    // Opens the settings, closes them, moves the window away and opens them at another section,
    // checking place, panel level and the identity of the window on the way.
    void settingsUseOneWindowCentredAtEachShow()
    {
        QFETCH(bool, updaterModalUp);
        Launched launched;
        QTRY_VERIFY(launched.panelActive());
        SettingsViewModel& settings = launched.runtime->settingsViewModel();
        settings.showSettings(SettingsSection::General);
        SettingsWindow* window = launched.delegate->settingsWindow();
        QVERIFY(window);
        QCOMPARE(window->size(), QSize(820, 520));
        QTRY_COMPARE(QGuiApplication::focusWindow(), window->windowHandle());
        QVERIFY(settings.isShowingSettings());
        QVERIFY(!launched.panel().isVisible());
        // While the settings are open the panel is lowered to the normal level as well as hidden.
        QCOMPARE(launched.panel().level(), ClipboardStudioPanel::normalLevel);
        const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
        const auto centred = [&] {
            // Whole pixels make an exact match impossible for some sizes. On a screen 1920 wide
            // the centre is 959; a frame 821 wide placed at 550 covers 550 to 1370 and has its
            // centre at 960.
            return qAbs(window->frameGeometry().center().x() - visible.center().x()) <= 1 &&
                   qAbs(window->frameGeometry().center().y() - visible.center().y()) <= 1;
        };
        // The frame includes the window manager's border, which may arrive after the window shows,
        // so the position is polled. On failure the message gives both rectangles.
        QTRY_VERIFY2(centred(), qPrintable(QStringLiteral("frame %1,%2 %3x%4 in %5,%6 %7x%8")
                                               .arg(window->frameGeometry().x())
                                               .arg(window->frameGeometry().y())
                                               .arg(window->frameGeometry().width())
                                               .arg(window->frameGeometry().height())
                                               .arg(visible.x())
                                               .arg(visible.y())
                                               .arg(visible.width())
                                               .arg(visible.height())));
        QVERIFY(!saveRendering(*window, QStringLiteral("settings-from-delegate")).isEmpty());

        // Has to come before the close, since closing the settings is what picks the panel's
        // level.
        if (updaterModalUp)
            launched.delegate->overlayController()->prepareForUpdaterModal();
        window->close();
        QTRY_VERIFY(!settings.isShowingSettings());
        QTRY_COMPARE(launched.panel().level(),
                     updaterModalUp ? ClipboardStudioPanel::normalLevel : ClipboardStudioPanel::statusBarLevel);
        QVERIFY(!launched.delegate->overlayController()->isPresentingSettings());
        // Closing the settings must not bring the studio back; the pause gives a show that was
        // queued time to appear.
        QTest::qWait(100);
        QVERIFY(!launched.panel().isVisible());

        // Shown again: the same window, centred again.
        window->move(visible.topLeft() + QPoint(7, 9));
        settings.showSettings(SettingsSection::About);
        QCOMPARE(launched.delegate->settingsWindow(), window);
        QTRY_VERIFY(window->isVisible());
        QTRY_VERIFY(centred());
        const QWidgetList windows = QApplication::topLevelWidgets();
        // topLevelWidgets also lists hidden windows, so a second settings window would be counted
        // even if it never came on screen.
        QCOMPARE(std::count_if(windows.cbegin(), windows.cend(),
                               [](const QWidget* widget) { return qobject_cast<const SettingsWindow*>(widget); }),
                 1);
        window->close();
    }

    void aCloseRequestHidesTheStudio()
    {
        Launched launched;
        QTRY_VERIFY(launched.panelActive());
        const qsizetype hidesBefore = logged(QStringLiteral("panel-hide-request"));
        // close() returns false because the panel refuses the close event. It is hidden through
        // the ordinary hide request instead, which the log count confirms.
        QVERIFY(!launched.panel().close());
        QTRY_VERIFY(!launched.panel().isVisible());
        QCOMPARE(logged(QStringLiteral("panel-hide-request")), hidesBefore + 1);
        // Not closed for good: it shows again.
        QVERIFY(launched.delegate->handleReopen(false));
        QTRY_VERIFY(launched.panelActive());
        // With true, while the studio is visible, the same call hides it. The call returns true in
        // both directions.
        QVERIFY(launched.delegate->handleReopen(true));
        QTRY_VERIFY(!launched.panel().isVisible());
    }

    // Takes the application from active to inactive and back, and uses the time stamp of the
    // permission check to see whether a new check ran.
    void activationRefreshesThePermissions()
    {
        const auto workspace = hostkit::createApplicationWorkspace(QStringLiteral("tovarine-test.desktop"));
        WindowHelper helper(QStringLiteral("TovarineHelper"), QStringLiteral("Helper"));
        QVERIFY(helper.windowId() != 0);
        Launched launched;
        QTRY_VERIFY(launched.panelActive());
        launched.runtime->commandController()->hideClipboardStudio(false);
        QTRY_VERIFY(!launched.panel().isVisible());
        QVERIFY(helper.bringToFront(*workspace));
        // Without a real change to inactive, showing the studio would be no activation, and there
        // would be nothing to refresh on.
        QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationInactive);
        PermissionsSettingsViewModel& permissions = launched.runtime->settingsViewModel().permissionsViewModel();
        const std::optional<Date> before = permissions.readiness().checkedAt;
        // Puts some milliseconds between the old stamp and the new one, so that two checks cannot
        // share the same time.
        QTest::qWait(20);
        launched.runtime->commandController()->showClipboardStudio();
        QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
        QTRY_VERIFY(permissions.readiness().checkedAt != before);
    }

    void aFirstRunSheetHasTheKeyboard()
    {
        // The second argument leaves the first-run onboarding open; the first lets the start
        // succeed.
        Launched launched(false, true);
        QTRY_VERIFY(launched.panel().isVisible());
        QWidget* sheet = launched.panel().findChild<QWidget*>(QStringLiteral("onboarding"));
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        // The sheet is a window of its own, and it has the focus while the panel stays visible
        // behind it.
        QTRY_COMPARE(QGuiApplication::focusWindow(), sheet->windowHandle());
        QVERIFY(launched.panel().isVisible());
    }

    void noKeyReachesAClipBehindTheAttention_data()
    {
        QTest::addColumn<bool>("inTrash");
        // False reports a sharing error over the normal list; true opens the trash and tries to
        // copy a clip from there. Both end in the attention pane.
        QTest::newRow("a failed share") << false;
        QTest::newRow("a trashed clip's copy") << true;
    }

    // The message stands in for the list: Backspace, Delete and the clip shortcuts
    // reach no clip the user cannot see, and Return takes the pane's way back.
    void noKeyReachesAClipBehindTheAttention()
    {
        QFETCH(bool, inTrash);
        Launched launched;
        QTRY_VERIFY(launched.panelActive());
        AppContainer& container = *launched.runtime->container();
        MainClipboardViewModel& model = launched.runtime->viewModel();
        QList<ClipID> ids;
        for (const char* text : {"First clip", "Second clip", "Third clip"}) {
            ClipboardCandidate candidate;
            candidate.kind = ClipKind::Text;
            candidate.plainText = QString::fromLatin1(text);
            candidate.data = candidate.plainText->toUtf8();
            candidate.capturedAt = Date::now();
            const std::optional<ClipMetadata> clip = container.captureService().capture(candidate);
            QVERIFY(clip);
            ids.append(clip->id);
        }
        // A category, so that a move would have somewhere to go.
        container.userCategoryService().createCategory(QStringLiteral("Work"));
        model.refreshUserCategories();
        // Each change has reached the list before the next, and no page is on its way
        // that would clear the message once it stands.
        QTRY_VERIFY(model.clips().size() == 3 && !model.isLoadingFirstPage());
        if (inTrash) {
            // Two of the three clips go to the trash. The main list falls to one, and the trash
            // holds the two rows that taking index 1 below requires.
            for (const ClipID& id : ids.mid(0, 2))
                container.deletionService().deleteClip(id);
            QTRY_VERIFY(model.clips().size() == 1 && !model.isLoadingFirstPage());
            model.selectFilter(ClipFilter::trash());
            QTRY_VERIFY(model.clips().size() == 2 && !model.isLoadingFirstPage());
        }
        // Not the first row: a quick select would move the focus.
        const ClipID focused = model.clips()[1].id;
        QVERIFY(model.selectClip(focused));
        if (inTrash)
            model.copySelected();
        else
            model.reportSharePresentationError(PrivacySafeError::platformFailed(QStringLiteral("compose-email")));
        auto* view = launched.panel().findChild<MainClipboardView*>();
        QVERIFY(view && view->attentionView());
        const std::optional<QString> message = model.errorMessage();
        QVERIFY(message);
        // Taken once the message stands and before any key is sent, so that a later difference can
        // only come from the keys.
        const QList<std::optional<ClipMetadata>> before = storedClips(container, ids);
        QTRY_VERIFY(launched.panelActive());
        // Keys sent to the window go to its focus widget. The attention pane's button must hold
        // the focus first, or the test would try another route.
        QTRY_COMPARE(QApplication::focusWidget(), view->attentionView()->actionButton());

        QWindow* window = launched.panel().windowHandle();
        const QList<QKeyCombination> keys = {
            Qt::Key_Backspace,    Qt::Key_Delete,       Qt::CTRL | Qt::Key_P,
            Qt::CTRL | Qt::Key_R, Qt::CTRL | Qt::Key_M, Qt::CTRL | Qt::Key_G,
            Qt::CTRL | Qt::Key_1, Qt::CTRL | Qt::Key_O, Qt::CTRL | Qt::Key_S,
        };
        for (const QKeyCombination key : keys)
            QTest::keyClick(window, key.key(), key.keyboardModifiers());
        // Runs work the keys may have queued, which would otherwise change the rows after they
        // were compared.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(storedClips(container, ids), before);
        QCOMPARE(model.selectedClipID(), std::optional(focused));
        // A shortcut that merely opens an editor, a picker or a confirmation writes nothing to the
        // store, so the model is checked for those as well.
        QCOMPARE(model.renameTarget(), std::nullopt);
        QCOMPARE(model.moveCategoryPicker(), std::nullopt);
        QVERIFY(!model.isShowingBulkDeleteConfirmation());
        QCOMPARE(model.errorMessage(), message);
        QVERIFY(launched.panel().isVisible() && view->attentionView());

        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(view->browser());
        QCOMPARE(model.errorMessage(), std::nullopt);
        QTRY_COMPARE(QApplication::focusWidget(), view->browser()->resultsPane()->searchField()->field());
        // Return was pressed with a clip still selected; unchanged rows show that it worked the
        // button and did not act on the clip.
        QCOMPARE(storedClips(container, ids), before);
    }

    // An image clip whose bytes are no image of its type, as an earlier capture kept any
    // bytes offered under an image type: Copy and Return end in the attention pane, which
    // says what happened in words, not in the code of the write that refused it.
    void aClipWhoseImageIsNoImageIsToldInWords_data()
    {
        // True sends Ctrl+Return, false plain Return.
        QTest::addColumn<bool>("copy");
        QTest::newRow("Copy") << true;
        QTest::newRow("Return") << false;
    }

    void aClipWhoseImageIsNoImageIsToldInWords()
    {
        QFETCH(bool, copy);
        Launched launched;
        QTRY_VERIFY(launched.panelActive());
        MainClipboardViewModel& model = launched.runtime->viewModel();
        // Well-formed SVG text serves as the bytes, stored below as both the data and the preview
        // of an image clip.
        const QByteArray svg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\">"
                             "<rect width=\"30\" height=\"20\" fill=\"blue\"/></svg>");
        ClipboardCandidate candidate;
        candidate.kind = ClipKind::Image;
        candidate.data = svg;
        candidate.previewData = svg;
        candidate.capturedAt = Date::now();
        candidate.imageMetadata = ClipImageMetadata{std::nullopt, std::nullopt, svg.size()};
        const std::optional<ClipMetadata> clip = launched.runtime->container()->captureService().capture(candidate);
        // Capture accepts the bytes as they are, so the failure shows when the clip is used and
        // not when it is stored.
        QVERIFY(clip);
        QTRY_VERIFY(model.clips().size() == 1 && !model.isLoadingFirstPage());
        QVERIFY(model.selectClip(clip->id));
        auto* view = launched.panel().findChild<MainClipboardView*>();
        QVERIFY(view && view->browser());
        // The key goes to whichever widget has the focus, so the search field must have it before
        // Return is sent.
        QTRY_COMPARE(QApplication::focusWidget(), view->browser()->resultsPane()->searchField()->field());

        QTest::keyClick(launched.panel().windowHandle(), Qt::Key_Return, copy ? Qt::ControlModifier : Qt::NoModifier);
        QTRY_VERIFY(view->attentionView());
        // The studio has to stay up for plain Return too, or the message would not be seen.
        QVERIFY(launched.panel().isVisible());
        QCOMPARE(view->attentionView()->titleLabel()->text(), QStringLiteral("Tovarine needs attention"));
        QCOMPARE(view->attentionView()->descriptionLabel()->text(),
                 QStringLiteral("This clip cannot be copied or pasted: its data is not an image Tovarine can give "
                                "back. Copy the image again from the application it came from."));
    }

    // Posts the shortcut as real key events, once to hide the studio that launch has shown and
    // once to bring it back.
    void theGlobalShortcutTogglesTheStudio()
    {
        Launched launched;
        QTRY_VERIFY(launched.panelActive());
        // Read from the settings, so the test follows the configured shortcut instead of a fixed
        // key.
        const KeyboardShortcut& shortcut = launched.runtime->settingsViewModel().shortcut();
        const hostkit::KeyModifiers modifiers = GlobalShortcutRegistrar::hotKeyModifiers(shortcut.modifiers);
        const auto poster = hostkit::createKeyPoster();
        QVERIFY(poster->postKey(shortcut.keyCode, true, modifiers));
        // Each press is followed by its release; a key left down would make the second press no
        // fresh one.
        QVERIFY(poster->postKey(shortcut.keyCode, false, modifiers));
        QTRY_VERIFY(!launched.panel().isVisible());
        // The second round begins after the panel is seen hidden, so the two toggles cannot run
        // into each other.
        QVERIFY(poster->postKey(shortcut.keyCode, true, modifiers));
        QVERIFY(poster->postKey(shortcut.keyCode, false, modifiers));
        QTRY_VERIFY(launched.panelActive());
    }
};

QTEST_MAIN(TestAppDelegate)
#include "TestAppDelegate.moc"
