/*
 * Tests of the main clipboard view put together from its real child widgets and view models, with
 * fakes behind them for storage, paste, permissions and the desktop. A test builds a
 * `StudioFixture`, sets up fake results, calls `make` to show the view, then acts through a widget
 * or the model. It checks the result at both ends: which sheet, banner or pane the view has, and
 * which calls the fakes recorded. Much of the work finishes in the event loop, so checks on it
 * wait, while counts that must be exact are taken after pending events have settled.
 */
#include "browser/ClearableClipSearchField.h"
#include "browser/ClipBrowserView.h"
#include "browser/ClipDragAndDrop.h"
#include "browser/ClipResultListRow.h"
#include "browser/ClipResultsPane.h"
#include "browser/EmptyStateView.h"
#include "browser/FilterChip.h"
#include "browser/KeyboardSearchField.h"
#include "browser/ListOptionsPopover.h"
#include "browser/ClipSavePresenter.h"
#include "browser/ClipSharePresenter.h"
#include "browser/MainClipboardView.h"
#include "browser/MainSidebar.h"
#include "browser/MainSidebarRows.h"
#include "browser/PermissionRecoveryBanner.h"
#include "preview/CategoryNameSheet.h"
#include "preview/ClipPreviewPane.h"
#include "preview/ClipSheets.h"
#include "preview/PreviewActionControls.h"
#include "preview/TextClipEditorPanel.h"
#include "settings/FirstRunOnboardingView.h"
#include "settings/TovarineSettingsView.h"
#include "shell/ClipboardStudioPanel.h"
#include "shell/ShortcutFeedbackIndicator.h"
#include "style/LineLimitedLabel.h"
#include "support/BrowserFixture.h"
#include "support/ClipSaveFakes.h"
#include "support/FakeDesktopApplications.h"
#include "support/FakeMotionPreference.h"
#include "support/OnboardingFixture.h"
#include "support/RecordingAppCommandController.h"
#include "support/RecordingPasteboardWriter.h"
#include "support/SettingsViewModelFixture.h"
#include "support/WidgetTesting.h"

#include "HostKit/EmailComposer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

using namespace tovarine;
using namespace tovarine::test;

namespace {

// Both permission messages are compared whole with a banner's accessible name in `banners`, so a
// change of wording in the product has to be made here too.
const QString kAccessibilityMessage =
    QStringLiteral("Paste permission changed. Paste into other apps is unavailable until Tovarine runs in an X11 "
                   "session whose display server offers XTEST.");
const QString kInputMonitoringMessage =
    QStringLiteral("Input Monitoring permission changed. Text Expansion is unavailable until Tovarine runs in an "
                   "X11 session whose display server offers RECORD.");
// The recording controller writes a call and its argument as one string, so comparing with this
// checks both that the studio hid and that it did so without restoring focus.
const QString kHidden = QStringLiteral("hide restoreFocus=false");

/// A check's result in which `kind` was lost since the last one.
PermissionReadinessSnapshot revoked(PermissionKind kind)
{
    // The other permission stays Enabled, so a snapshot can call for attention to one kind and no
    // more.
    const auto status = [kind](PermissionKind other) {
        return other == kind ? PermissionGrantStatus::NotEnabled : PermissionGrantStatus::Enabled;
    };
    // For InputMonitoring this gives the states NotEnabled and Enabled, plus one revocation from
    // Enabled to NotEnabled. The states alone would tell what is missing, not that it was lost.
    return {{{{PermissionKind::InputMonitoring, status(PermissionKind::InputMonitoring)},
              {PermissionKind::Accessibility, status(PermissionKind::Accessibility)}}},
            Date::fromSecondsSince1970(1'700'000'000),
            {PermissionRevocation{kind, PermissionGrantStatus::Enabled, PermissionGrantStatus::NotEnabled}}};
}

QPushButton* bannerButton(PermissionRecoveryBanner* banner, const QString& name)
{
    // Null means either no banner or no button of that name. Tests use the second to show that a
    // banner leaves a button out, so they make sure of the banner first.
    return banner ? banner->findChild<QPushButton*>(name) : nullptr;
}

/// The studio's view in the real studio panel, over the main view model's fakes, the
/// settings models' fakes, the onboarding models, a recording command controller and
/// the real save and share presenters.
struct StudioFixture {
    explicit StudioFixture(int clipCount = 3)
    {
        // The clips are stored before the model is made over them. The returned list is kept as
        // the source of the ids that tests select and expect.
        clips = browser.main.storeClips(clipCount);
        model = &browser.main.make();
        // The first run is over unless a test starts it.
        model->setShowsOnboarding(false);
        // The share presenter is built on the save presenter, so this one comes first; the member
        // order also destroys them the other way round.
        savePresenter = std::make_unique<ClipSavePresenter>(destination, writer);
        sharePresenter = std::make_unique<ClipSharePresenter>(
            pasteboard, *savePresenter, std::shared_ptr<hostkit::EmailComposer>(hostkit::createEmailComposer()),
            applications);
    }

    ~StudioFixture()
    {
        // The view must go while the models and presenters it was built on still live, that is,
        // before the members are destroyed. If the panel has deleted its content the `QPointer` is
        // null and the delete does nothing; without a panel the delete frees the view.
        panel.reset();
        delete view.data();
    }

    /// The view in the studio panel, or, without `inPanel`, as a window of its own
    /// (the panel takes the Ctrl keys of the clip commands first).
    MainClipboardView& make(QSize size = ClipboardStudioPanel::initialSize, bool inPanel = true)
    {
        // Created without a parent and tracked by a `QPointer`; the destructor frees it when no
        // panel has done so. Call `make` once for a fixture, since a second call would overwrite
        // the pointer to the first view.
        view = new MainClipboardView(*model, *settings.model, browser.presentation, *onboarding.viewModel, commands,
                                     QStringLiteral("1.4.0 (812)"),
                                     MainClipboardViewServices{
                                         .logger = browser.main.log.logger(),
                                         .savePresenter = *savePresenter,
                                         .sharePresenter = *sharePresenter,
                                         .applications = *applications,
                                         .motion = motion,
                                         .settings = browser.defaults,
                                         .commandMenu = nullptr,
                                     });
        QWidget* window = view;
        // Without a panel the view is itself the window that is sized and shown, and `panel` stays
        // null. Tests that read `f.panel` therefore need the default.
        if (inPanel) {
            panel = std::make_unique<ClipboardStudioPanel>(browser.main.log.logger());
            panel->setContent(view);
            window = panel.get();
        }
        // Sized before it is shown, so the first layout already has the size under test.
        window->resize(size);
        window->show();
        // A warning rather than `QVERIFY`, which would leave the function without the reference it
        // has to return.
        if (!QTest::qWaitForWindowExposed(window))
            qWarning("the studio was not exposed");
        return *view;
    }

    /// A user category, with the list loaded again as the sidebar's choice would.
    void addCategory(const QString& name)
    {
        // A failing check leaves this helper and no more: the caller goes on, with the test
        // already marked as failed.
        QVERIFY(model->createUserCategory(name).has_value());
        model->selectFilter(ClipFilter::all());
        // The list is loaded by way of the event loop. Waiting for the full count lets the caller
        // select clips by id straight away.
        QTRY_COMPARE(model->clips().size(), clips.size());
    }

    // Looked up on each call instead of kept, because the view has no browser while its attention
    // view is up. Call this and `field` only while the browser is there.
    ClipResultsPane* pane() const { return view->browser()->resultsPane(); }
    KeyboardSearchField* field() const { return pane()->searchField()->field(); }

    void selectThree()
    {
        // The first clip and two steps down give clips 0, 1 and 2 in list order. The fixture's
        // default of 3 clips is just enough for it.
        QVERIFY(model->selectClip(clips[0].id));
        model->extendSelectionDown();
        model->extendSelectionDown();
        QVERIFY(model->hasMultiSelection());
    }

    /// Makes the next row paste fail for want of the paste permission.
    void failPasteForPermission()
    {
        // With this failure code the model sets a paste recovery beside its error message, and
        // that makes the view show a banner instead of the attention view.
        browser.main.paste.calls.fail(QStringLiteral("pasteClip"),
                                      PrivacySafeError::platformFailed(QStringLiteral("paste-automation-permission")));
    }

    BrowserFixture browser;
    SettingsViewModelFixture settings;
    OnboardingFixture onboarding;
    // Keeps hide and show requests as text in the order they came, which is how the tests tell a
    // hide before a paste from one after it.
    RecordingAppCommandController commands;
    FakeMotionPreference motion;
    std::shared_ptr<FakeDesktopApplications> applications = std::make_shared<FakeDesktopApplications>();
    std::shared_ptr<ScriptedSaveDestination> destination = std::make_shared<ScriptedSaveDestination>();
    std::shared_ptr<HookedSaveWriter> writer = std::make_shared<HookedSaveWriter>();
    RecordingPasteboardWriter pasteboard;
    std::unique_ptr<ClipSavePresenter> savePresenter;
    std::unique_ptr<ClipSharePresenter> sharePresenter;
    QList<ClipMetadata> clips;
    // Points into `browser`, which owns the model.
    MainClipboardViewModel* model = nullptr;
    // Becomes null by itself when the view is deleted, which the destructor relies on.
    QPointer<MainClipboardView> view;
    std::unique_ptr<ClipboardStudioPanel> panel;
};

/// One binding of the assembled view: what the user does and what must follow.
struct Binding {
    // Run after the view is shown. Widgets should be looked up inside the function, through the
    // fixture it is given, since the row is built before any view exists.
    std::function<void(StudioFixture&)> act;
    // May be left empty for a test that has one check for all its rows, as the keyboard test does;
    // `bindings` calls it for every row, so its rows must fill it.
    std::function<void(StudioFixture&)> check;
};

} // namespace

// Lets a table row carry the two functions, so that a row can be a whole small scenario.
Q_DECLARE_METATYPE(Binding)

class TestMainClipboardView final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theSearchFieldHasTheKeyboardAgain_data()
    {
        using Act = std::function<void(StudioFixture&)>;
        QTest::addColumn<Binding>("binding");
        const auto escapeFrom = [](const char* className) {
            // Goes through the visible top-level windows of the class and sends Escape to the
            // widget with the focus, or to the window itself when none has it, much as a real key
            // press would arrive.
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->isVisible() && window->inherits(className))
                    QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Escape);
            }
        };
        // Makes a row from a class name and a way to open the sheet. The name is compared with
        // Qt's meta-object name, so it includes the namespace and has to follow a renamed class.
        const auto sheet = [escapeFrom](const char* className, Act open) {
            return Binding{[className, open, escapeFrom](StudioFixture& f) {
                               open(f);
                               // The sheet must have become the active window before Escape is
                               // sent. Otherwise the keyboard would not yet have left the search
                               // field, and its return would show nothing.
                               QTRY_VERIFY(QApplication::activeWindow() &&
                                           QApplication::activeWindow()->inherits(className));
                               escapeFrom(className);
                           },
                           {}};
        };
        QTest::newRow("rename sheet closes") << sheet("tovarine::ClipRenameSheet", [](StudioFixture& f) {
            QVERIFY(f.model->selectClip(f.clips[0].id));
            f.model->requestRenameSelected();
        });
        QTest::newRow("expansion shortcut sheet closes")
            << sheet("tovarine::ClipExpansionShortcutSheet",
                     [](StudioFixture& f) { f.model->requestExpansionShortcutAssignment(f.clips[0].id); });
        QTest::newRow("move sheet closes") << sheet("tovarine::ClipMoveCategorySheet", [](StudioFixture& f) {
            // Gives the picker a category to offer as a target.
            f.addCategory(QStringLiteral("Work"));
            QVERIFY(f.model->selectClip(f.clips[0].id));
            f.model->requestMoveSelectedCategoryPicker();
        });
        QTest::newRow("category sheet closes") << sheet("tovarine::CategoryNameSheet", [](StudioFixture& f) {
            f.view->showCategoryNameSheet(CategoryNameSheetContext::create());
        });
        QTest::newRow("onboarding sheet closes")
            << sheet("tovarine::FirstRunOnboardingView", [](StudioFixture& f) { f.model->setShowsOnboarding(true); });
        // Sets the flag itself, with no clips chosen for deletion: the box follows the flag, and
        // Escape must still hand the keyboard back.
        QTest::newRow("delete confirmation closes")
            << sheet("QMessageBox", [](StudioFixture& f) { f.model->setShowingBulkDeleteConfirmation(true); });
        QTest::newRow("empty trash confirmation closes")
            << sheet("QMessageBox", [](StudioFixture& f) { f.model->setShowingEmptyTrashConfirmation(true); });
        QTest::newRow("paste refused with a recovery") << Binding{[](StudioFixture& f) {
                                                                      // No sheet opens in this row. A refused paste adds a
                                                                      // banner above the browser, and the search field
                                                                      // must have the keyboard in spite of the new widget.
                                                                      f.failPasteForPermission();
                                                                      QVERIFY(f.model->selectClip(f.clips[0].id));
                                                                      QVERIFY(!f.model->pasteSelected());
                                                                      QVERIFY(f.model->pasteRecovery());
                                                                      QVERIFY(f.view->pasteRecoveryBanner());
                                                                  },
                                                                  {}};
        QTest::newRow("attention clears")
            << Binding{[](StudioFixture& f) {
                           // The error replaces the browser with the attention view, and clearing
                           // it brings a browser back. The field that must get the keyboard is the
                           // one in that browser.
                           f.model->reportSavePresentationError(
                               PrivacySafeError::platformFailed(QStringLiteral("save-write-data")));
                           QVERIFY(f.view->attentionView());
                           f.model->clearActionError();
                           QVERIFY(f.view->browser());
                       },
                       {}};
    }

    void theSearchFieldHasTheKeyboardAgain()
    {
        QFETCH(Binding, binding);
        StudioFixture f;
        f.make();
        QVERIFY(QTest::qWaitForWindowActive(f.panel.get()));
        // The starting point has to be settled first. If the field had not yet received its
        // initial focus, that late focus could be taken for the return checked at the end.
        QTRY_COMPARE(QApplication::focusWidget(), f.field());
        binding.act(f);
        // `act` is a function of its own, so a failed check inside it does not end this test;
        // without this the waits below would run to their timeouts.
        if (QTest::currentTestFailed())
            return;
        // The window comes before the widget: a field can have the keyboard only in the active
        // window.
        QTRY_COMPARE(QApplication::activeWindow(), f.panel.get());
        // `f.field()` is evaluated anew on each try, so it finds the field of a browser that came
        // back during `act`.
        QTRY_COMPARE(QApplication::focusWidget(), f.field());
    }

    void theRenameSheetOpensWithItsTitleSelected_data()
    {
        QTest::addColumn<QString>("friendlyTitle");
        // An empty text leaves the clip as the fixture made it, so the sheet proposes a title by
        // itself.
        QTest::newRow("automatic title") << QString();
        QTest::newRow("title of its own") << QStringLiteral("Standup");
    }

    // The studio shows the sheet as the rename starts, before the title is proposed:
    // the proposed title is selected all the same, so typing replaces it.
    void theRenameSheetOpensWithItsTitleSelected()
    {
        QFETCH(QString, friendlyTitle);
        StudioFixture f;
        if (!friendlyTitle.isEmpty()) {
            // The title is set on a copy that replaces the fake's clips. The ids are the same, so
            // `f.clips[0].id` still names the renamed clip.
            QList<ClipMetadata> clips = f.clips;
            clips[0].friendlyTitle = friendlyTitle;
            f.browser.main.search.setClips(clips);
            f.model->refresh();
            // The refresh ends later; the sheet must not be opened from the old, untitled clip.
            QTRY_COMPARE(f.model->clips().constFirst().friendlyTitle, std::optional(friendlyTitle));
        }
        f.make();
        QVERIFY(f.model->selectClip(f.clips[0].id));
        f.model->requestRenameSelected();
        QVERIFY(f.view->renameSheet());
        QLineEdit* field = f.view->renameSheet()->titleField();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QVERIFY(!field->text().isEmpty());
        // Together with the check that the text is not empty, this shows that the whole title is
        // selected, not that both are empty.
        QCOMPARE(field->selectedText(), field->text());
        QTest::keyClicks(field, QStringLiteral("Notes"));
        // Typing over the selection gives "Notes"; with the cursor at the end of "Standup" it
        // would give "StandupNotes".
        QCOMPARE(field->text(), QStringLiteral("Notes"));
        // The draft in the model must follow the typing.
        QCOMPARE(f.model->renameTitleDraft(), QStringLiteral("Notes"));
    }

    void attentionOrBrowser_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("recovery");
        QTest::addColumn<bool>("attention");
        QTest::newRow("neither") << false << false << false;
        QTest::newRow("an error alone") << true << false << true;
        // The recovery decides: the same error message that fills the view when alone leaves the
        // browser in place when there is something the user can do about it.
        QTest::newRow("an error with a recovery") << true << true << false;
    }

    void attentionOrBrowser()
    {
        QFETCH(bool, error);
        QFETCH(bool, recovery);
        QFETCH(bool, attention);
        StudioFixture f;
        MainClipboardView& view = f.make();
        // The recovery is looked at first because its row has `error` set as well. The refused
        // paste produces the message and the recovery together, so nothing else has to be
        // reported.
        if (recovery) {
            f.failPasteForPermission();
            QVERIFY(f.model->selectClip(f.clips[0].id));
            QVERIFY(!f.model->pasteSelected());
        } else if (error) {
            f.model->reportSavePresentationError(PrivacySafeError::platformFailed(QStringLiteral("save-write-data")));
        }
        QCOMPARE(f.model->errorMessage().has_value(), error);
        QCOMPARE(view.attentionView() != nullptr, attention);
        // Exactly one of the two exists: an attention view means that there is no browser to ask
        // for.
        QCOMPARE(view.browser() != nullptr, !attention);
        QCOMPARE(view.pasteRecoveryBanner() != nullptr, recovery);
        if (attention) {
            QCOMPARE(view.attentionView()->titleLabel()->text(), QStringLiteral("Tovarine needs attention"));
            QCOMPARE(view.attentionView()->systemImage(), QStringLiteral("exclamationmark.triangle"));
            QVERIFY(!view.attentionView()->symbolLabel()->pixmap().isNull());
            // The view shows the model's own message, which is also why the message must be read
            // before it is cleared.
            QCOMPARE(view.attentionView()->descriptionLabel()->text(), *f.model->errorMessage());
            QVERIFY(!view.attentionBanner() && !view.pasteRecoveryBanner());
            // Clearing the message brings the browser back.
            f.model->clearActionError();
            // No waiting here: the switch back has to be complete when `clearActionError` returns.
            QVERIFY(!view.attentionView());
            QVERIFY(view.browser() && view.browser()->isVisible());
        }
    }

    void banners_data()
    {
        QTest::addColumn<std::optional<PermissionKind>>("kind");
        QTest::addColumn<bool>("recovery");
        QTest::newRow("none") << std::optional<PermissionKind>() << false;
        QTest::newRow("paste permission") << std::optional(PermissionKind::Accessibility) << false;
        QTest::newRow("input monitoring") << std::optional(PermissionKind::InputMonitoring) << false;
        QTest::newRow("paste recovery") << std::optional<PermissionKind>() << true;
        // The banners come from separate models, the permission settings and the clip list, so
        // this row checks that neither pushes the other out.
        QTest::newRow("both") << std::optional(PermissionKind::InputMonitoring) << true;
    }

    void banners()
    {
        QFETCH(std::optional<PermissionKind>, kind);
        QFETCH(bool, recovery);
        StudioFixture f;
        MainClipboardView& view = f.make();
        PermissionsSettingsViewModel& permissions = f.settings.permissions;
        if (kind) {
            // The fake hands out this snapshot at the next check, and `refresh` is that check.
            // Setting it alone changes nothing in the model.
            f.settings.readiness.found = revoked(*kind);
            permissions.refresh();
            QCOMPARE(permissions.attentionKind(), kind);
        }
        if (recovery) {
            f.failPasteForPermission();
            QVERIFY(f.model->selectClip(f.clips[1].id));
            QVERIFY(!f.model->pasteSelected());
        }
        // Delivers the pending layout requests now, since the positions compared below are wrong
        // until the new banners have been laid out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        PermissionRecoveryBanner* attention = view.attentionBanner();
        PermissionRecoveryBanner* pasteRecovery = view.pasteRecoveryBanner();
        QCOMPARE(attention != nullptr, kind.has_value());
        QCOMPARE(pasteRecovery != nullptr, recovery);
        QVERIFY(view.browser());
        // From the top: attention, recovery, then the browser.
        QList<QWidget*> order;
        // The casts give the list one element type. An absent banner is null and is skipped, so
        // `order` holds what is really shown, from top to bottom.
        for (QWidget* widget : {static_cast<QWidget*>(attention), static_cast<QWidget*>(pasteRecovery),
                                static_cast<QWidget*>(view.browser())}) {
            if (widget)
                order << widget;
        }
        // With both banners there are two comparisons: attention above recovery, then recovery
        // above the browser. The browser alone gives none.
        for (qsizetype index = 1; index < order.size(); ++index)
            QVERIFY(order[index - 1]->geometry().bottom() < order[index]->geometry().top());

        // Neither banner offers a way into system settings, whatever the kind of permission.
        for (PermissionRecoveryBanner* banner : {attention, pasteRecovery}) {
            if (banner)
                QVERIFY(!bannerButton(banner, QStringLiteral("openSettings")));
        }
        if (attention) {
            QCOMPARE(attention->accessibleName(),
                     *kind == PermissionKind::Accessibility ? kAccessibilityMessage : kInputMonitoringMessage);
            // Copying instead belongs to a refused paste, so the permission banner has no such
            // button.
            QVERIFY(!bannerButton(attention, QStringLiteral("copyInstead")));
            const int checks = f.settings.readiness.refreshes;
            bannerButton(attention, QStringLiteral("recheck"))->click();
            QCOMPARE(f.settings.readiness.refreshes, checks + 1);
            // The banner is asked for again because the recheck just before may have replaced it,
            // which would leave `attention` pointing at a deleted widget.
            bannerButton(view.attentionBanner(), QStringLiteral("dismiss"))->click();
            QCOMPARE(permissions.attentionKind(), std::nullopt);
            QVERIFY(!view.attentionBanner());
            // Dismissing one banner must not touch the state behind the other.
            QCOMPARE(f.model->pasteRecovery().has_value(), recovery);
        }
        if (recovery) {
            // Fetched again for the same reason: the presses on the attention banner may have
            // changed the widgets.
            pasteRecovery = view.pasteRecoveryBanner();
            QCOMPARE(pasteRecovery->accessibleName(), f.model->pasteRecovery()->message);
            const int checks = f.settings.readiness.refreshes;
            bannerButton(pasteRecovery, QStringLiteral("recheck"))->click();
            QCOMPARE(f.settings.readiness.refreshes, checks + 1);
            // Rechecking does not copy as a side effect; the count goes from 0 to 1 with the next
            // button.
            QCOMPARE(f.browser.main.paste.calls.count(QStringLiteral("copyClip")), 0);
            bannerButton(view.pasteRecoveryBanner(), QStringLiteral("copyInstead"))->click();
            QCOMPARE(f.browser.main.paste.calls.count(QStringLiteral("copyClip")), 1);
            // Copying may already have taken the banner away, so it is dismissed only if it is
            // still there. Either way the message, the recovery and the banner must be gone at the
            // end.
            if (view.pasteRecoveryBanner())
                bannerButton(view.pasteRecoveryBanner(), QStringLiteral("dismiss"))->click();
            QCOMPARE(f.model->errorMessage(), std::nullopt);
            QCOMPARE(f.model->pasteRecovery(), std::nullopt);
            QVERIFY(!view.pasteRecoveryBanner());
        }
    }

    void focusRequests()
    {
        StudioFixture f;
        MainClipboardView& view = f.make();
        // Appearing asks once; the panel coming to the front may ask once more.
        QTRY_VERIFY(view.searchFocusRequest() >= 1);
        // Lets late requests from the first activation arrive now, so that the exact counts below
        // are not disturbed.
        QTest::qWait(20);

        // Another window, named or not, asks nothing.
        QWidget other;
        // Even a window that carries this name must not count as a reason to move the focus.
        other.setObjectName(QStringLiteral("TextClipEditorPanel"));
        QWidget unnamed;
        for (QWidget* window : {&other, &unnamed}) {
            // Taken anew for each window, so that a request caused by the first is not blamed on
            // the second.
            const int before = view.searchFocusRequest();
            window->show();
            window->activateWindow();
            QTRY_COMPARE(QGuiApplication::focusWindow(), window->windowHandle());
            QCOMPARE(view.searchFocusRequest(), before);
        }

        // The panel becoming the focus window asks once.
        int before = view.searchFocusRequest();
        f.panel->activateWindow();
        // The focus window changes through the event loop, so it is awaited; the count is then
        // read once and must be exactly one higher.
        QTRY_COMPARE(QGuiApplication::focusWindow(), f.panel->windowHandle());
        QCOMPARE(view.searchFocusRequest(), before + 1);

        // Onboarding ending and the settings closing ask once each.
        before = view.searchFocusRequest();
        f.model->setShowsOnboarding(true);
        // Starting the onboarding asks nothing, since the keyboard belongs to the sheet until it
        // ends.
        QCOMPARE(view.searchFocusRequest(), before);
        f.model->setShowsOnboarding(false);
        QCOMPARE(view.searchFocusRequest(), before + 1);
        // With a presenter the settings open outside the view. The request must therefore follow
        // the settings' state and not the closing of a sheet.
        f.settings.installPresenter();
        f.settings.model->showSettings(SettingsSection::Storage);
        QCOMPARE(view.searchFocusRequest(), before + 1);
        f.settings.model->setShowingSettings(false);
        // Counted from `before`: 1 from the onboarding ending, still 1 when the settings open, 2
        // when they close.
        QCOMPARE(view.searchFocusRequest(), before + 2);

        // The count reaches the search field.
        f.panel->activateWindow();
        QTRY_VERIFY(f.panel->isActiveWindow());
        QTest::qWait(20);
        // Takes the focus away once the activation has settled, so that the field can get it back
        // only through the request that follows.
        f.field()->clearFocus();
        f.settings.model->showSettings(SettingsSection::Storage);
        f.settings.model->setShowingSettings(false);
        QTRY_VERIFY(f.field()->hasFocus());
    }

    void clipSheetsFollowTheirState_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::newRow("rename") << QStringLiteral("rename");
        QTest::newRow("expansion shortcut") << QStringLiteral("expansion");
        QTest::newRow("move to category") << QStringLiteral("move");
    }

    void clipSheetsFollowTheirState()
    {
        QFETCH(QString, sheet);
        StudioFixture f;
        f.addCategory(QStringLiteral("Work"));
        MainClipboardView& view = f.make();
        QVERIFY(f.model->selectClip(f.clips[0].id));
        // These three functions turn the row's name into the calls that open, find and cancel its
        // sheet, so one body serves all three. Any name other than the first two falls to the move
        // picker, so a new row needs a branch in each of them.
        const auto open = [&] {
            if (sheet == QLatin1String("rename"))
                f.model->requestRenameSelected();
            else if (sheet == QLatin1String("expansion"))
                f.model->requestExpansionShortcutAssignment(f.clips[0].id);
            else
                f.model->requestMoveSelectedCategoryPicker();
        };
        const auto shown = [&]() -> ClipSheet* {
            if (sheet == QLatin1String("rename"))
                return view.renameSheet();
            if (sheet == QLatin1String("expansion"))
                return view.expansionShortcutSheet();
            return view.moveCategorySheet();
        };
        const auto cancel = [&] {
            if (sheet == QLatin1String("rename"))
                f.model->cancelRename();
            else if (sheet == QLatin1String("expansion"))
                f.model->cancelExpansionShortcutEditor();
            else
                f.model->cancelMoveCategoryPicker();
        };

        open();
        // A `QPointer` rather than a plain pointer, because the test goes on to watch for the
        // dialog's deletion.
        QPointer<ClipSheet> dialog = shown();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        // Window modality blocks the windows above a dialog in its parent chain, so the sheet must
        // hang below the panel to block the studio.
        QCOMPARE(dialog->parentWidget()->window(), f.panel.get());
        // The panel counts its sheet as its own.
        QVERIFY(f.panel->hasAttachedSheet());

        // The state clearing closes it, and the view calls nothing more.
        QSignalSpy renames(f.model, &MainClipboardViewModel::renameTargetChanged);
        QSignalSpy editors(f.model, &MainClipboardViewModel::expansionShortcutEditorChanged);
        QSignalSpy pickers(f.model, &MainClipboardViewModel::moveCategoryPickerChanged);
        cancel();
        QCOMPARE(renames.size() + editors.size() + pickers.size(), 1);
        // The view lets go of the sheet at once, while the dialog object may be deleted a little
        // later, hence the wait in the next check.
        QVERIFY(!shown());
        QTRY_VERIFY(!dialog);

        // Escape runs the sheet's own cancel, once.
        open();
        QVERIFY(shown());
        // Opening the sheet again has sent signals of its own; cleared, the spies hold just what
        // Escape causes.
        renames.clear();
        editors.clear();
        pickers.clear();
        QTest::keyClick(shown(), Qt::Key_Escape);
        // A total of 2 would mean that the sheet cancelled and the view then cancelled again on
        // its closing.
        QCOMPARE(renames.size() + editors.size() + pickers.size(), 1);
        QVERIFY(!shown());
    }

    void settingsSheet()
    {
        StudioFixture f;
        MainClipboardView& view = f.make();
        QSignalSpy showing(f.settings.model.get(), &SettingsViewModel::isShowingSettingsChanged);

        // The sidebar's "Settings" opens General in a sheet of the panel.
        f.settings.model->setSelectedSection(SettingsSection::Storage);
        view.sidebar()->findChild<MainSidebarFooterButton*>(QStringLiteral("settings"))->click();
        QCOMPARE(f.settings.model->selectedSection(), SettingsSection::General);
        QVERIFY(view.settingsSheet());
        // `settingsSheet()` gives a widget whose window is the sheet; visibility and modality
        // belong to that window.
        QWidget* sheet = view.settingsSheet()->window();
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);

        // A user's close writes false once.
        showing.clear();
        QTest::keyClick(sheet, Qt::Key_Escape);
        // Exactly one change: the close must not be reported once by the sheet and again by the
        // view.
        QCOMPARE(showing.size(), 1);
        QVERIFY(!f.settings.model->isShowingSettings());
        QVERIFY(!view.settingsSheet());

        // Cleared from outside: closed, nothing written back.
        f.settings.model->showSettings(SettingsSection::General);
        QVERIFY(view.settingsSheet());
        showing.clear();
        f.settings.model->setShowingSettings(false);
        // The single signal is from the test's own call. A second one would mean that the view
        // wrote back a state it had just been told.
        QCOMPARE(showing.size(), 1);
        QVERIFY(!view.settingsSheet());

        // With a presenter the settings open in their own window, never as a sheet.
        f.settings.installPresenter();
        f.settings.model->showSettings(SettingsSection::General);
        // Counts what the installed presenter was asked to show: one request, and no sheet beside
        // it.
        QCOMPARE(f.settings.presentations, 1);
        QVERIFY(!view.settingsSheet());
    }

    void onboardingSheet_data()
    {
        QTest::addColumn<bool>("replay");
        QTest::newRow("first run") << false;
        QTest::newRow("replay") << true;
    }

    void onboardingSheet()
    {
        QFETCH(bool, replay);
        StudioFixture f;
        MainClipboardView& view = f.make();
        QVERIFY(!view.onboardingSheet());
        // Two flags in two different models open the same sheet, and each run sets just one of
        // them.
        if (replay)
            f.onboarding.viewModel->beginReplay();
        else
            f.model->setShowsOnboarding(true);
        // Held by a `QPointer`, so the check below also fails cleanly when there is no sheet.
        QPointer<FirstRunOnboardingView> sheet = view.onboardingSheet();
        QVERIFY(sheet && sheet->isVisible());

        QSignalSpy shows(f.model, &MainClipboardViewModel::showsOnboardingChanged);
        QSignalSpy replays(f.onboarding.viewModel.get(), &FirstRunOnboardingViewModel::isReplayingChanged);
        QTest::keyClick(sheet, Qt::Key_Escape);
        // Closing must clear the flag that opened the sheet and leave the other alone: a first run
        // gives 1 and 0, a replay 0 and 1.
        QCOMPARE(shows.size(), replay ? 0 : 1);
        QCOMPARE(replays.size(), replay ? 1 : 0);
        QVERIFY(!f.model->showsOnboarding());
        QVERIFY(!f.onboarding.viewModel->isReplaying());
        QVERIFY(!view.onboardingSheet());
        // A close from outside stores no completion.
        QCOMPARE(f.browser.main.onboarding.calls.count(QStringLiteral("setHasCompletedPrivacyOnboarding")), 0);
        // Escape is not the same as finishing, so neither of the finish callbacks may have run.
        QCOMPARE(f.onboarding.finishes, 0);
        QCOMPARE(f.onboarding.replayFinishes, 0);
    }

    void categoryNameSheet()
    {
        StudioFixture f;
        f.addCategory(QStringLiteral("Work"));
        MainClipboardView& view = f.make();
        // Lets the focus requests from showing the view pass before the count is taken.
        QTest::qWait(20);

        // A name the view model rejects keeps the sheet, with its error.
        view.showCategoryNameSheet(CategoryNameSheetContext::create());
        QPointer<CategoryNameSheet> sheet = view.categoryNameSheet();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("New Category"));
        QCOMPARE(sheet->saveButton()->text(), QStringLiteral("Create"));
        int requests = view.searchFocusRequest();
        // The failure is used up by one call, so the second press of the button below succeeds
        // without further setting up.
        f.browser.main.userCategories.calls.fail(QStringLiteral("createCategory"),
                                                 PrivacySafeError::persistenceFailed(QStringLiteral("database-write")));
        sheet->nameField()->setText(QStringLiteral("Receipts"));
        sheet->saveButton()->click();
        // The same sheet object must still be there: a rebuilt one would lose what the user has
        // typed.
        QCOMPARE(view.categoryNameSheet(), sheet.data());
        QVERIFY(f.model->categoryNameError());
        QVERIFY(sheet->errorLabel()->isVisible());
        QCOMPARE(sheet->errorLabel()->text(), *f.model->categoryNameError());
        // While the sheet stays open the search field must not ask for the keyboard.
        QCOMPARE(view.searchFocusRequest(), requests);

        // A created one closes it and asks for the focus once.
        sheet->nameField()->setText(QStringLiteral("Receipts"));
        sheet->saveButton()->click();
        QVERIFY(!view.categoryNameSheet());
        QCOMPARE(view.searchFocusRequest(), requests + 1);
        // "Work" from the start of the test and the new "Receipts"; the refused attempt has added
        // nothing.
        QCOMPARE(f.model->userCategories().size(), 2);

        // Renaming: its own texts; "Cancel" closes and asks for the focus.
        const UserClipCategory work = f.model->userCategories().constFirst();
        view.showCategoryNameSheet(CategoryNameSheetContext::rename(work.id, work.name));
        sheet = view.categoryNameSheet();
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("Rename Category"));
        QCOMPARE(sheet->messageLabel()->text(), QStringLiteral("Update the local category name."));
        QCOMPARE(sheet->saveButton()->text(), QStringLiteral("Rename"));
        QCOMPARE(sheet->nameField()->text(), work.name);
        // Counted afresh, because the sheet closed above has already added a request.
        requests = view.searchFocusRequest();
        sheet->cancelButton()->click();
        QVERIFY(!view.categoryNameSheet());
        QCOMPARE(view.searchFocusRequest(), requests + 1);
        // Cancelling must not reach the category store.
        QCOMPARE(f.browser.main.userCategories.calls.count(QStringLiteral("renameCategory")), 0);
    }

    void confirmations_data()
    {
        QTest::addColumn<bool>("trash");
        QTest::addColumn<QString>("close");
        QTest::addColumn<bool>("confirmed");
        // Two dialogs with three ways to close each make six rows. Apart from "escape", the
        // `close` value is the object name of the button to press.
        for (bool trash : {false, true}) {
            const char* dialog = trash ? "empty trash" : "bulk delete";
            QTest::addRow("%s, destructive button", dialog) << trash << QStringLiteral("confirm") << true;
            QTest::addRow("%s, Cancel", dialog) << trash << QStringLiteral("cancel") << false;
            QTest::addRow("%s, Escape", dialog) << trash << QStringLiteral("escape") << false;
        }
    }

    void confirmations()
    {
        QFETCH(bool, trash);
        QFETCH(QString, close);
        QFETCH(bool, confirmed);
        StudioFixture f;
        MainClipboardView& view = f.make();
        FakeDeletionService& deletion = f.browser.main.deletion;
        if (trash) {
            // Emptying is offered only when the trash holds something, so a deleted clip is added
            // to the fake before its filter is chosen.
            ClipMetadata trashed = makeClip(1'700'000'000);
            trashed.deletionState = ClipDeletionState::Deleted;
            f.browser.main.search.setClips(f.clips + QList<ClipMetadata>{trashed});
            f.model->selectFilter(ClipFilter::trash());
            // The trash list loads through the event loop; a request before it has arrived would
            // find nothing to empty.
            QTRY_VERIFY(f.model->canEmptyTrash());
            f.model->requestEmptyTrash();
        } else {
            f.selectThree();
            f.model->requestBulkDeleteSelected();
            // The ids are fixed when the question is asked, so the answer applies to the clips
            // that were selected then.
            QCOMPARE(f.model->pendingBulkDeleteClipIDs().size(), 3);
        }
        QMessageBox* box = trash ? view.emptyTrashConfirmation() : view.bulkDeleteConfirmation();
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QVERIFY(f.panel->hasAttachedSheet());
        // The trash texts are constant and spelled out. The bulk texts depend on the selection, so
        // they are compared with what the model says for it.
        QCOMPARE(box->windowTitle(), trash ? QStringLiteral("Empty Trash?") : f.model->bulkDeleteConfirmationTitle());
        QCOMPARE(box->informativeText(),
                 trash ? QStringLiteral("This will permanently delete every clip in Trash. This cannot be undone.")
                       : f.model->bulkDeleteConfirmationMessage());
        auto* confirm = box->findChild<QPushButton*>(QStringLiteral("confirm"));
        QCOMPARE(confirm->text(), trash ? QStringLiteral("Empty Trash") : f.model->bulkDeleteConfirmationButtonTitle());
        // The role tells the platform's style that this button destroys data, which can affect its
        // place and look.
        QCOMPARE(box->buttonRole(confirm), QMessageBox::DestructiveRole);
        QCOMPARE(box->findChild<QPushButton*>(QStringLiteral("cancel"))->text(), QStringLiteral("Cancel"));

        if (close == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->findChild<QPushButton*>(close)->click();

        const QString operation = trash ? QStringLiteral("emptyTrash") : QStringLiteral("deleteClips");
        // The deletion runs after the box has closed, so the call is awaited. For several clips it
        // may be a trash or a delete call, and the sum must be 1 when confirmed and 0 otherwise.
        if (trash)
            QTRY_COMPARE(deletion.calls.count(operation), confirmed ? 1 : 0);
        else
            QTRY_COMPARE(deletion.calls.count(operation) + deletion.calls.count(QStringLiteral("trashClips")),
                         confirmed ? 1 : 0);
        QVERIFY(!f.model->isShowingEmptyTrashConfirmation());
        QVERIFY(!f.model->isShowingBulkDeleteConfirmation());
        QVERIFY(!view.emptyTrashConfirmation() && !view.bulkDeleteConfirmation());
        // A refusal has to forget the clips as well; ids left behind could be deleted by a later
        // confirmation.
        if (!trash && !confirmed)
            QVERIFY(f.model->pendingBulkDeleteClipIDs().isEmpty());

        // Cleared from outside: closed without a call.
        deletion.calls.clearCalls();
        if (trash)
            f.model->requestEmptyTrash();
        else
            f.model->requestBulkDeleteSelected();
        // After a confirmed run there may be nothing left to ask about, and then the request shows
        // no box. This part is checked only when a question really is open.
        if (trash ? f.model->isShowingEmptyTrashConfirmation() : f.model->isShowingBulkDeleteConfirmation()) {
            if (trash)
                f.model->setShowingEmptyTrashConfirmation(false);
            else
                f.model->setShowingBulkDeleteConfirmation(false);
            QVERIFY(!view.emptyTrashConfirmation() && !view.bulkDeleteConfirmation());
            // Gives a deletion that was merely put off a chance to turn up before the list of
            // calls is found empty.
            QTest::qWait(10);
            QVERIFY(deletion.calls.calls().isEmpty());
        }
    }

    void returnPastesTheSelectionAsTheMenuDoes()
    {
        StudioFixture f(5);
        f.make();
        // The query is there to be cleared: it makes the hiding below change the list under the
        // selected clips.
        f.model->updateSearch(QStringLiteral("Clip"));
        f.selectThree();
        const int checks = f.settings.readiness.refreshes;
        f.field()->setFocus();
        QTest::keyClick(f.field(), Qt::Key_Return);
        // Hiding clears the query, as the studio's deactivation does.
        f.model->prepareAfterMainWindowClose();
        // The hide has been requested before the paste is awaited. The paste goes to another
        // application, so the studio must be out of the way first.
        QCOMPARE(f.commands.calls, QStringList{kHidden});
        QTRY_COMPARE(f.browser.main.combine.calls.count(QStringLiteral("pasteCombinedText")), 1);
        // The ids must have been taken when Return was pressed. The paste names clips 0, 1 and 2
        // in list order even though the query was cleared in between.
        QCOMPARE(f.browser.main.combine.calls.calls(),
                 QStringList{QStringLiteral("pasteCombinedText %1,%2,%3")
                                 .arg(f.clips[0].id.text(), f.clips[1].id.text(), f.clips[2].id.text())});
        // One permission check for the whole paste, however many clips it combines.
        QCOMPARE(f.settings.readiness.refreshes, checks + 1);
        // Looked at once more after the paste: a success must not bring the studio back.
        QCOMPARE(f.commands.calls, QStringList{kHidden});
    }

    void aFailedDeferredPasteShowsTheStudioAgain()
    {
        StudioFixture f;
        MainClipboardView& view = f.make();
        f.selectThree();
        // The failure is met after the studio has already been hidden, when the user could not see
        // an error message.
        f.browser.main.combine.calls.fail(
            QStringLiteral("pasteCombinedText"),
            PrivacySafeError::platformFailed(QStringLiteral("paste-automation-permission")));
        bool shown = false;
        // The show request comes from the event loop some time after the key, so the hook raises a
        // flag that the test can wait for.
        f.commands.onShow = [&shown] { shown = true; };
        f.pane()->searchField()->field()->setFocus();
        QTest::keyClick(f.field(), Qt::Key_Return);
        QTRY_VERIFY(shown);
        // The order counts: hidden for the paste, then shown because it failed.
        QCOMPARE(f.commands.calls, (QStringList{kHidden, QStringLiteral("show")}));
        QVERIFY(f.model->errorMessage().has_value());
        QVERIFY(view.pasteRecoveryBanner());
    }

    void otherPastesHideOnlyOnSuccess_data()
    {
        QTest::addColumn<bool>("plainText");
        QTest::addColumn<bool>("fails");
        QTest::newRow("row paste") << false << false;
        QTest::newRow("row paste fails") << false << true;
        QTest::newRow("plain text") << true << false;
        QTest::newRow("plain text fails") << true << true;
    }

    void otherPastesHideOnlyOnSuccess()
    {
        // Unlike the combined paste above, these paste first and hide afterwards, so a failure can
        // be shown in a studio that never left.
        QFETCH(bool, plainText);
        QFETCH(bool, fails);
        StudioFixture f;
        MainClipboardView& view = f.make();
        QVERIFY(f.model->selectClip(f.clips[1].id));
        const QString operation = plainText ? QStringLiteral("pastePlainText") : QStringLiteral("pasteClip");
        if (fails)
            f.browser.main.paste.calls.fail(operation, PrivacySafeError::platformFailed(QStringLiteral("paste-post")));
        // Each paste finds the permissions as they are now.
        int checksDuringPaste = -1;
        // Reads the counter at the very moment of the paste. It would stay at -1 if the fake had
        // not been called at all.
        f.browser.main.paste.whilePasting = [&] { checksDuringPaste = f.settings.readiness.refreshes; };
        const int checks = f.settings.readiness.refreshes;
        ClipBrowserView* browser = view.browser();
        if (plainText) {
            browser->previewPane()->openMoreActions();
            QMenu* menu = browser->previewPane()->moreActionsMenu();
            QVERIFY(menu);
            // The action is found by its visible text, so a renamed menu entry shows up below as a
            // missing paste call.
            for (QAction* action : menu->actions()) {
                if (action->text() == QLatin1String("Paste as Plain Text"))
                    action->trigger();
            }
            menu->close();
        } else {
            // A double click on the row.
            browser->resultsPane()->rowDelegate()->pasteClip(f.clips[2].id);
        }
        QCOMPARE(f.browser.main.paste.calls.count(operation), 1);
        // The check has to be finished before the paste starts; a check made afterwards would be
        // too late to decide anything.
        QCOMPARE(checksDuringPaste, checks + 1);
        // A success makes one check, before the paste. A failure makes a second one, so that the
        // banners reflect the state after it.
        QCOMPARE(f.settings.readiness.refreshes, checks + (fails ? 2 : 1));
        QCOMPARE(f.commands.calls, fails ? QStringList() : QStringList{kHidden});
    }

    void saving()
    {
        StudioFixture f;
        MainClipboardView& view = f.make();
        // Removes itself and the saved file when the test ends.
        const QTemporaryDir dir;
        QVERIFY(f.model->selectClip(f.clips[0].id));
        // Whether the clip can be saved is known only after the selection has been worked through,
        // and `triggerSave` insists on an enabled menu entry.
        QTRY_VERIFY(f.model->canSaveSelected());

        // No item to save: nothing hides, nothing asks.
        f.browser.main.save.calls.fail(QStringLiteral("saveItem"),
                                       PrivacySafeError::persistenceFailed(QStringLiteral("database-read")));
        triggerSave(f);
        QVERIFY(f.commands.calls.isEmpty());
        // Without an item there is nothing to name, so the user must not be asked for a place to
        // put it.
        QCOMPARE(f.destination->questions, 0);
        f.model->clearActionError();
        QTRY_VERIFY(f.model->canSaveSelected());

        // A failed write is told in the presenter's own window once it is done; the
        // studio keeps its list.
        f.destination->file = dir.filePath(QStringLiteral("missing/Clip.txt"));
        triggerSave(f);
        // The studio hides for the question, before anyone knows how the write will end.
        QCOMPARE(f.commands.calls, QStringList{kHidden});
        QCOMPARE(f.destination->questions, 1);
        QTRY_VERIFY(f.savePresenter->failureWindow());
        QVERIFY(!f.model->errorMessage().has_value());
        QCOMPARE(view.attentionView(), nullptr);
        QVERIFY(view.browser());

        // A good one clears it; the row's save selects its clip first.
        f.commands.calls.clear();
        f.destination->file = dir.filePath(QStringLiteral("Clip.txt"));
        f.model->clearActionError();
        // Reported and cleared at once, this replaces the browser with the attention view and
        // back, so the save below runs from a browser that has been through that change.
        f.model->reportSavePresentationError(PrivacySafeError::platformFailed(QStringLiteral("save-write-data")));
        f.model->clearActionError();
        QTRY_VERIFY(view.browser());
        triggerSave(f);
        QCOMPARE(f.commands.calls, QStringList{kHidden});
        // The file is written after the menu action has returned, so its appearance is awaited.
        QTRY_VERIFY(QFile::exists(dir.filePath(QStringLiteral("Clip.txt"))));
        QTRY_VERIFY(!f.model->errorMessage().has_value());
    }

    void editingHidesThenShowsTheEditor()
    {
        StudioFixture f;
        MainClipboardView& view = f.make();
        QVERIFY(f.model->selectClip(f.clips[0].id));
        QTRY_VERIFY(f.model->canEditSelectedText());
        // Starts with the failing value: the check below passes only if the watcher ran and found
        // no editor panel.
        bool editorShownAtHide = true;
        f.commands.calls.clear();
        // Brings the preview in line with the selection now, so that the edit button belongs to
        // the chosen clip.
        view.browser()->rebuildPreview();
        QVERIFY(view.browser()->previewPane()->editButton()->isEnabled());
        // The hide comes first: the editor is not yet there.
        const QMetaObject::Connection watch =
            connect(f.model, &MainClipboardViewModel::textEditorDraftChanged, this,
                    [&] { editorShownAtHide = view.textEditorPanelController().panel() != nullptr; });
        view.browser()->previewPane()->editButton()->click();
        // The watcher writes to a local variable, so it is taken off before later changes of the
        // draft can call it.
        disconnect(watch);
        QCOMPARE(f.commands.calls, QStringList{kHidden});
        QVERIFY(!editorShownAtHide);
        QVERIFY(view.textEditorPanelController().panel());
        QTRY_VERIFY(view.textEditorPanelController().panel()->isVisible());
        // Closes the editor while the view that controls it still exists, before the fixture takes
        // the view down.
        view.textEditorPanelController().tearDown(true);
    }

    void groupingWithTheRenameSheetOpen()
    {
        StudioFixture f;
        MainClipboardView& view = f.make(ClipboardStudioPanel::initialSize, false);
        f.selectThree();
        f.model->requestRenameSelected();
        QVERIFY(view.renameSheet());
        // Whatever the log holds at the end was then written because of the key press.
        f.browser.main.log.clear();
        // The search field's Ctrl+G; the key would not pass the sheet, the field's action does.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_G, Qt::ControlModifier, QStringLiteral("\x07"));
        // Sent straight to the field, because the modal sheet would keep a real key press from the
        // window below. The text \x07 is the control character that goes with Ctrl+G.
        QApplication::sendEvent(f.field(), &press);
        const std::optional<ShortcutFeedbackViewState>& feedback = f.model->shortcutFeedback();
        QVERIFY(feedback);
        QCOMPARE(feedback->shortcut, QStringLiteral("Ctrl+G"));
        QCOMPARE(feedback->message, QStringLiteral("Not available"));
        QCOMPARE(feedback->guidance, QStringLiteral("Select 2 compatible clips"));
        // Three clips are selected, yet none are combined: with the rename sheet open the shortcut
        // may answer, but not change the clips.
        QCOMPARE(f.browser.main.combine.calls.count(QStringLiteral("createCombinedTextClip")), 0);
        // Logged through the logger handed in.
        QVERIFY(!f.browser.main.log.events().isEmpty());
        // Shortcut, message and guidance are joined to one sentence for screen readers; without
        // guidance the text ends after the message, as "Ctrl+P Pinned" does further down.
        QCOMPARE(view.feedbackIndicator()->accessibleName(),
                 QStringLiteral("Ctrl+G Not available. Select 2 compatible clips"));
    }

    void aFilterChangeLoadsOnce()
    {
        StudioFixture f;
        MainClipboardView& view = f.make();
        // The loads from starting up have to be over, or they would be counted with the one under
        // test.
        QTest::qWait(20);
        f.browser.main.search.calls.clearCalls();
        view.sidebar()->filterButton(ClipFilter::pinned())->click();
        QCOMPARE(f.model->selectedFilter(), ClipFilter::pinned());
        // Waits for a possible second load. Counted at once, a load still on its way would be
        // missed.
        QTest::qWait(20);
        QCOMPARE(f.browser.main.search.calls.count(QStringLiteral("searchPage")), 1);
    }

    void bindings_data()
    {
        QTest::addColumn<Binding>("binding");
        // The rows capture this function by value because they run long after the present function
        // has returned.
        const auto searchCalls = [](StudioFixture& f) {
            return f.browser.main.search.calls.count(QStringLiteral("searchPage"));
        };

        // Sidebar.
        QTest::newRow("sidebar: the selected filter's row reloads")
            << Binding{[](StudioFixture& f) {
                           // Cleared just before the click. The filter is already chosen, so the
                           // single search can come only from pressing its row again.
                           f.browser.main.search.calls.clearCalls();
                           f.view->sidebar()->filterButton(ClipFilter::all())->click();
                       },
                       [searchCalls](StudioFixture& f) { QCOMPARE(searchCalls(f), 1); }};
        QTest::newRow("sidebar: only a user category takes drops") << Binding{
            [](StudioFixture&) {},
            [](StudioFixture& f) {
                // "Work" is the one user category, added by `bindings` before the view is made.
                // The built-in filters are computed views of the clips, so nothing can be dropped
                // on them here.
                const UserClipCategoryID work = f.model->userCategories().constFirst().id;
                QVERIFY(f.view->sidebar()->filterButton(ClipFilter::userCategory(work))->acceptDrops());
                for (const ClipFilter& filter : {ClipFilter::all(), ClipFilter::pinned(), ClipFilter::trash()})
                    QVERIFY(!f.view->sidebar()->filterButton(filter)->acceptDrops());
            }};
        QTest::newRow("sidebar: Settings opens General")
            << Binding{[](StudioFixture& f) {
                           f.settings.installPresenter();
                           // Begins at another section and with a presenter, so both the choice of
                           // General and the one request to show it can be told apart from the
                           // starting state.
                           f.settings.model->setSelectedSection(SettingsSection::Storage);
                           f.view->sidebar()->findChild<MainSidebarFooterButton*>(QStringLiteral("settings"))->click();
                       },
                       [](StudioFixture& f) {
                           QCOMPARE(f.settings.model->selectedSection(), SettingsSection::General);
                           QCOMPARE(f.settings.presentations, 1);
                       }};

        QTest::newRow("sidebar: the header follows the open-studio shortcut") << Binding{
            [](StudioFixture& f) {
                QCOMPARE(f.view->sidebar()->shortcutHint()->text(), QStringLiteral("Ctrl+Alt+V"));
                // The hint must follow a change made while the view is up. The control modifier is
                // written as "Super" and the key in upper case, so k becomes "Super+K".
                f.settings.model->saveShortcut(KeyboardShortcut{QStringLiteral("k"), 40, ShortcutModifiers::control});
            },
            [](StudioFixture& f) {
                QCOMPARE(f.settings.model->shortcut().key, QStringLiteral("k"));
                QCOMPARE(f.view->sidebar()->shortcutHint()->text(), QStringLiteral("Super+K"));
            }};

        // List options.
        QTest::newRow("list options: a detail toggle") << Binding{
            [](StudioFixture& f) {
                f.pane()->toggleListOptions();
                QVERIFY(f.pane()->listOptionsPopover());
                // The first switch is the source app, so its flag is the one expected to go off in
                // the shared preferences.
                f.pane()->listOptionsPopover()->detailToggles().constFirst()->click();
            },
            [](StudioFixture& f) { QVERIFY(!f.browser.presentation.preferences().metadataVisibility.showsSourceApp); }};

        // Preview pane.
        QTest::newRow("preview: copy") << Binding{
            [](StudioFixture& f) {
                QVERIFY(f.model->selectClip(f.clips[1].id));
                // The preview is brought up to date by hand, so that the button works on the clip
                // just selected.
                f.view->browser()->rebuildPreview();
                f.view->browser()->previewPane()->copyButton()->click();
            },
            [](StudioFixture& f) {
                // The whole list is compared, so any further paste or copy call fails too.
                // `bindings` has emptied it before the row runs.
                QCOMPARE(f.browser.main.paste.calls.calls(),
                         QStringList{QStringLiteral("copyClip %1").arg(f.clips[1].id.text())});
            }};
        QTest::newRow("preview: an empty list shows no selection")
            << Binding{[](StudioFixture& f) {
                           f.model->updateSearch(QStringLiteral("nothing matches this"));
                           QTRY_VERIFY(f.model->clips().isEmpty());
                           f.view->browser()->rebuildPreview();
                       },
                       [](StudioFixture& f) {
                           // Both ways of having nothing to copy are accepted: no button at all,
                           // or one that is disabled.
                           QVERIFY(!f.view->browser()->previewPane()->copyButton() ||
                                   !f.view->browser()->previewPane()->copyButton()->isEnabled());
                       }};

        // Search keys.
        QTest::newRow("search: Down focuses the next clip")
            << Binding{[](StudioFixture& f) {
                           QVERIFY(f.model->selectClip(f.clips[0].id));
                           // The key goes to the text field, yet it has to move the selection in
                           // the list from clip 0 to clip 1.
                           QTest::keyClick(f.field(), Qt::Key_Down);
                       },
                       [](StudioFixture& f) { QCOMPARE(f.model->selectedClipID(), f.clips[1].id); }};
        QTest::newRow("search: Forward Delete asks before deleting several")
            << Binding{[](StudioFixture& f) {
                           f.selectThree();
                           // With several clips selected the key opens the question instead of
                           // deleting, and both the model's flag and the box must show it.
                           QTest::keyClick(f.field(), Qt::Key_Delete);
                       },
                       [](StudioFixture& f) {
                           QVERIFY(f.model->isShowingBulkDeleteConfirmation());
                           QVERIFY(f.view->bulkDeleteConfirmation());
                       }};
        QTest::newRow("search: clearing the text keeps the focus")
            << Binding{[](StudioFixture& f) {
                           QTest::keyClicks(f.field(), QStringLiteral("Clip"));
                           // The last clip is selected on purpose: falling back to the first after
                           // the text is cleared would be noticed.
                           QVERIFY(f.model->selectClip(f.clips[2].id));
                           f.pane()->searchField()->clearButton()->click();
                       },
                       [](StudioFixture& f) {
                           QCOMPARE(f.model->queryText(), QString());
                           QCOMPARE(f.model->selectedClipID(), f.clips[2].id);
                       }};

        // Chips.
        QTest::newRow("chips: the text chip")
            << Binding{[](StudioFixture& f) {
                           // The chips stand in the order of `chipFilters()`, so a position found
                           // there picks the matching chip.
                           const qsizetype index = ClipResultsPane::chipFilters().indexOf(ClipFilter::text());
                           QVERIFY(index >= 0);
                           f.pane()->chips().at(index)->click();
                       },
                       [](StudioFixture& f) { QCOMPARE(f.model->selectedFilter(), ClipFilter::text()); }};

        // Sheets.
        QTest::newRow("sheets: a move target closes its sheet though the move fails")
            << Binding{[](StudioFixture& f) {
                           QVERIFY(f.model->selectClip(f.clips[0].id));
                           f.model->requestMoveSelectedCategoryPicker();
                           QVERIFY(f.view->moveCategorySheet());
                           f.browser.main.categories.calls.fail(
                               QStringLiteral("moveClipToUserCategory"),
                               PrivacySafeError::persistenceFailed(QStringLiteral("database-write")));
                           // "Work" gives the sheet a target to press. The move is refused, but
                           // the choice has been made: the sheet closes and the failure is told by
                           // the error message.
                           f.view->moveCategorySheet()->targetButtons().constFirst()->click();
                       },
                       [](StudioFixture& f) {
                           QVERIFY(!f.model->moveCategoryPicker());
                           QVERIFY(!f.view->moveCategorySheet());
                           QVERIFY(f.model->errorMessage().has_value());
                       }};
        QTest::newRow("sheets: a blank category name disables the button, Return submits") << Binding{
            [](StudioFixture& f) {
                f.view->showCategoryNameSheet(CategoryNameSheetContext::create());
                CategoryNameSheet* sheet = f.view->categoryNameSheet();
                f.browser.main.userCategories.calls.fail(
                    QStringLiteral("createCategory"), PrivacySafeError::invalidState(QStringLiteral("category-name")));
                // Three spaces count as blank for the button but are still text in the field, so
                // Return can submit what the button would not.
                sheet->nameField()->setText(QStringLiteral("   "));
                QVERIFY(!sheet->saveButton()->isEnabled());
                QTest::keyClick(sheet->nameField(), Qt::Key_Return);
            },
            [](StudioFixture& f) {
                // The blank text reaches the receiver; its refusal keeps the sheet with the error.
                QCOMPARE(f.browser.main.userCategories.calls.count(QStringLiteral("createCategory")), 1);
                QVERIFY(f.model->categoryNameError().has_value());
                QVERIFY(f.view->categoryNameSheet());
                QCOMPARE(f.view->categoryNameSheet()->errorLabel()->text(), *f.model->categoryNameError());
            }};
    }

    void bindings()
    {
        QFETCH(Binding, binding);
        StudioFixture f;
        f.addCategory(QStringLiteral("Work"));
        // Adding "Work" was itself a create call; without this a row that expects one call would
        // count two.
        f.browser.main.userCategories.calls.clearCalls();
        f.make();
        // Lets the first loads and focus changes finish, so that a row sees just what its own
        // action causes.
        QTest::qWait(20);
        f.browser.main.paste.calls.clearCalls();
        binding.act(f);
        binding.check(f);
    }

    void feedbackOverlay_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduce motion") << true;
    }

    void feedbackOverlay()
    {
        QFETCH(bool, reduceMotion);
        StudioFixture f;
        // Set before the view is made, so that the first feedback already finds the choice.
        f.motion.reduce = reduceMotion;
        MainClipboardView& view = f.make();
        // Built without a feedback, the view leaves the desktop's motion setting unread.
        QCOMPARE(f.motion.reads, 0);
        f.model->showShortcutFeedback(QStringLiteral("Ctrl+G"), QStringLiteral("Not available"),
                                      ShortcutFeedbackOutcome::Unavailable,
                                      QStringLiteral("Select 2 compatible clips"));
        QPointer<ShortcutFeedbackIndicator> first = view.feedbackIndicator();
        QVERIFY(first);
        QStringList animated;
        // The animated properties are read from the indicator's child objects and sorted, since
        // the test does not depend on the order in which they were created.
        for (QPropertyAnimation* animation : first->findChildren<QPropertyAnimation*>())
            animated << QString::fromLatin1(animation->propertyName());
        animated.sort();
        // Reduced motion keeps the fade and drops the movement.
        QCOMPARE(animated, reduceMotion ? QStringList{QStringLiteral("opacity")}
                                        : (QStringList{QStringLiteral("opacity"), QStringLiteral("pos")}));
        // The graphics effect serves the fade and has to be gone when it ends; the geometry below
        // is measured after that, with the indicator at rest.
        QTRY_VERIFY(!first->graphicsEffect());
        QVERIFY(first->testAttribute(Qt::WA_TransparentForMouseEvents));

        // At the bottom, inside the browser area.
        QWidget* area = first->parentWidget();
        // `QRect::bottom()` is one less than top plus height. In an area 600 high a margin of 18
        // puts the lower edge at 582 and `bottom()` at 581.
        QCOMPARE(first->geometry().bottom(), area->height() - 18 - 1);
        QVERIFY(first->x() >= 20 && first->geometry().right() <= area->width() - 20);

        // A click on it reaches what lies beneath.
        const QPoint centre = first->geometry().center();
        // `childAt` passes over widgets that are transparent for the mouse, so it answers as a
        // real click would.
        QCOMPARE(area->childAt(centre) == first.data(), false);

        // A newer feedback replaces it.
        f.model->showShortcutFeedback(QStringLiteral("Ctrl+P"), QStringLiteral("Pinned"),
                                      ShortcutFeedbackOutcome::Completed);
        // The new indicator is there at once, while the old one may live a moment longer until it
        // is deleted.
        QVERIFY(view.feedbackIndicator() != first.data());
        QTRY_VERIFY(!first);
        QCOMPARE(view.feedbackIndicator()->accessibleName(), QStringLiteral("Ctrl+P Pinned"));

        // Cleared, it leaves.
        QPointer<ShortcutFeedbackIndicator> second = view.feedbackIndicator();
        f.model->clearShortcutFeedback();
        // The view forgets the indicator immediately, even if the widget itself takes until the
        // next check to go.
        QVERIFY(!view.feedbackIndicator());
        QTRY_VERIFY(!second);
    }

    void renderings()
    {
        StudioFixture f(8);
        MainClipboardView& view = f.make();
        QTRY_VERIFY(!f.model->clips().isEmpty());
        // Gives the list and the preview time to paint before the picture is taken.
        QTest::qWait(50);
        QVERIFY(!saveRendering(view, QStringLiteral("studio-list")).isEmpty());

        // Both banners and the feedback are shown together here, the fullest state the view has in
        // this test.
        f.settings.readiness.found = revoked(PermissionKind::Accessibility);
        f.settings.permissions.refresh();
        f.failPasteForPermission();
        QVERIFY(f.model->selectClip(f.clips[0].id));
        QVERIFY(!f.model->pasteSelected());
        f.model->showShortcutFeedback(QStringLiteral("Ctrl+G"), QStringLiteral("Not available"),
                                      ShortcutFeedbackOutcome::Unavailable,
                                      QStringLiteral("Select 2 compatible clips"));
        // Waits until the fade is over, or the picture would show the indicator half transparent.
        QTRY_VERIFY(!view.feedbackIndicator()->graphicsEffect());
        QTest::qWait(50);
        QVERIFY(!saveRendering(view, QStringLiteral("studio-banners-feedback")).isEmpty());
        QVERIFY(liesInside(*view.feedbackIndicator(), view));
        // The whole guidance shows, with "Ctrl+G" as the key.
        const QList<QLabel*> capsuleTexts = view.feedbackIndicator()->findChildren<QLabel*>();
        // The guidance is the last label in the indicator, which the next lines rely on to check
        // that it is not cut.
        QCOMPARE(capsuleTexts.constLast()->text(), QStringLiteral("Select 2 compatible clips"));
        QCOMPARE(view.feedbackIndicator()->shownMessage(), QStringLiteral("Not available"));
        QVERIFY(showsWholeText(*capsuleTexts.constLast()));

        // The paste error has to go first. Its recovery would keep the browser in place, and the
        // save error alone is what brings up the attention view.
        f.model->clearActionError();
        f.model->reportSavePresentationError(PrivacySafeError::platformFailed(QStringLiteral("save-write-data")));
        QTest::qWait(50);
        QVERIFY(!saveRendering(view, QStringLiteral("studio-attention")).isEmpty());
    }

    void everythingShowsAtTheDefaultSize_data()
    {
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QString>("picture");
        QTest::newRow("no categories") << QStringList{} << QStringLiteral("studio-1210x620");
        QTest::newRow("two categories") << QStringList{QStringLiteral("Work"), QStringLiteral("Receipts")}
                                        << QStringLiteral("studio-1210x620-two-categories");
    }

    void everythingShowsAtTheDefaultSize()
    {
        QFETCH(QStringList, categories);
        QFETCH(QString, picture);
        StudioFixture f(8);
        MainClipboardView& view = f.make();
        QTRY_VERIFY(!f.model->clips().isEmpty());
        // Added while the view is up, so the sidebar has to make room for the rows in a layout
        // that already exists.
        for (const QString& name : categories)
            f.addCategory(name);
        // Also shows that no content forces the view to grow beyond the panel's initial size.
        QTRY_COMPARE(view.size(), ClipboardStudioPanel::initialSize);
        QTest::qWait(50);
        QVERIFY(!saveRendering(view, picture).isEmpty());

        // Every sidebar row, Trash included, shows whole without scrolling.
        MainSidebar* sidebar = view.sidebar();
        auto* filters = sidebar->findChild<QScrollArea*>(QStringLiteral("filters"));
        // A maximum of 0 means that the content fits the viewport and there is nothing to scroll.
        QCOMPARE(filters->verticalScrollBar()->maximum(), 0);
        // Nine rows are built in and each user category adds one: 9 without categories, 11 with
        // two.
        QCOMPARE(sidebar->filterButtons().size(), 9 + categories.size());
        for (MainSidebarFilterButton* row : sidebar->filterButtons())
            QVERIFY2(liesInside(*row, *filters->viewport()), qPrintable(row->title()));
        for (const char* name : {"settings", "versionRow"})
            QVERIFY2(liesInside(*sidebar->findChild<QWidget*>(QLatin1String(name)), *sidebar), name);

        // The chips fit, or the cue shows that more follow.
        ClipResultsPane* pane = view.browser()->resultsPane();
        QScrollArea* chips = pane->chipScrollArea();
        // Measured against the viewport, the part of the scroll area that can be seen.
        const bool lastShows = liesInside(*pane->chips().last(), *chips->viewport());
        QVERIFY(lastShows || (pane->chipsAfterCue()->isVisible() && liesInside(*pane->chipsAfterCue(), *chips)));
        for (FilterChip* chip : pane->chips()) {
            // The chip's rectangle is brought into the coordinates of the scroll area, so that it
            // can be compared with the cue.
            const QRect shown(chip->mapTo(chips, QPoint(0, 0)), chip->size());
            // A chip cut by the column's edge sits under the cue.
            if (!chips->rect().contains(shown) && shown.intersects(chips->rect()))
                QVERIFY2(pane->chipsAfterCue()->geometry().intersects(shown), qPrintable(chip->text()));
        }
    }

    void smallestSize()
    {
        StudioFixture f(8);
        MainClipboardView& view = f.make(ClipboardStudioPanel::minimumStudioSize);
        QTRY_COMPARE(view.size(), ClipboardStudioPanel::minimumStudioSize);
        // The sidebar keeps its fixed width even at the smallest size; the other columns have to
        // give way.
        QCOMPARE(view.sidebar()->width(), MainClipboardView::sidebarWidth);

        // Both banners together at the smallest width are the tightest case for their messages and
        // buttons.
        f.settings.readiness.found = revoked(PermissionKind::InputMonitoring);
        f.settings.permissions.refresh();
        f.failPasteForPermission();
        QVERIFY(f.model->selectClip(f.clips[0].id));
        QVERIFY(!f.model->pasteSelected());
        QTest::qWait(50);
        QVERIFY(!saveRendering(view, QStringLiteral("studio-banners-1170x600")).isEmpty());
        for (PermissionRecoveryBanner* banner : {view.attentionBanner(), view.pasteRecoveryBanner()}) {
            auto* message = banner->findChild<LineLimitedLabel*>(QStringLiteral("message"));
            QVERIFY(message);
            // Asks whether the text would be cut at the width the label has now, which a mere look
            // at its text would not tell.
            QVERIFY2(!message->isCut(message->width()), qPrintable(banner->accessibleName()));
            for (QPushButton* button : banner->findChildren<QPushButton*>())
                QVERIFY(showsWholeLabel(*button));
        }

        f.model->clearActionError();
        // The same order as above: with the paste recovery cleared, this error brings up the
        // attention view at the smallest size.
        f.model->reportSavePresentationError(PrivacySafeError::platformFailed(QStringLiteral("save-write-data")));
        QTest::qWait(50);
        QVERIFY(!saveRendering(view, QStringLiteral("studio-attention-1170x600")).isEmpty());
        QVERIFY(showsWholeText(*view.attentionView()->titleLabel()));
        QVERIFY(showsWholeText(*view.attentionView()->descriptionLabel()));
        // Brings the browser back, so that the selection below is made in the normal state of the
        // view.
        f.model->clearActionError();

        f.selectThree();
        f.model->requestBulkDeleteSelected();
        QMessageBox* box = view.bulkDeleteConfirmation();
        QVERIFY(box);
        QTest::qWait(50);
        QVERIFY(!saveRendering(*box, QStringLiteral("studio-bulk-delete-1170x600")).isEmpty());
        for (QLabel* label : box->findChildren<QLabel*>()) {
            // Empty and hidden labels of the message box have no text to cut off, so their size
            // says nothing.
            if (label->text().isEmpty() || !label->isVisible())
                continue;
            // A wrapped label must be as high as its text needs at the present width; an unwrapped
            // one must be as wide as its size hint. A wrapped text that needs 48 fails in a label
            // 40 high.
            const bool whole = label->wordWrap() ? label->height() >= label->heightForWidth(label->width())
                                                 : label->width() >= label->sizeHint().width();
            QVERIFY2(whole, qPrintable(label->text()));
        }
        for (QPushButton* button : box->findChildren<QPushButton*>())
            QVERIFY(showsWholeLabel(*button));
    }

private:
    /// "Save Clip As..." of the preview's "More actions" menu.
    static void triggerSave(StudioFixture& f)
    {
        // The menu belongs to the preview in the browser, so any error that hides the browser must
        // be cleared before this is called.
        QVERIFY(f.view->browser());
        // The menu is built from the preview, so the preview is first brought up to the current
        // selection.
        f.view->browser()->rebuildPreview();
        ClipPreviewPane* preview = f.view->browser()->previewPane();
        preview->openMoreActions();
        QMenu* menu = preview->moreActionsMenu();
        QVERIFY(menu);
        QAction* save = nullptr;
        for (QAction* action : menu->actions()) {
            // Found by its visible text. If the text changes, `save` stays null and the check
            // below stops the helper.
            if (action->text() == QLatin1String("Save Clip As..."))
                save = action;
        }
        QVERIFY(save && save->isEnabled());
        // Triggered while the menu is still open, because closing it may delete the actions.
        save->trigger();
        menu->close();
    }
};

// The generated main creates the application object and runs the private slots in the order they
// are declared. Every test builds its own fixture, so one can also be run alone by naming it on
// the command line.
QTEST_MAIN(TestMainClipboardView)
#include "TestMainClipboardView.moc"
