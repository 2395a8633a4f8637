/*
 * Drives the studio's command menu against fakes and checks which entries are enabled, what each
 * command does, and which keys stay with a focused text field or a sheet. Each test builds its own
 * fixture, in which the menu hangs on a real panel and reaches view models, presenters and
 * recorders through a runtime callback. A test usually changes the model, refreshes the menu,
 * triggers an entry, and then reads the calls the fakes recorded or the state the model shows.
 * Enabled states are recomputed on refresh, so a refresh has to come between a model change and a
 * check or trigger that depends on it. Model answers that arrive later are awaited with the QTRY
 * macros.
 */
#include "support/ClipSaveFakes.h"
#include "support/FakeDesktopApplications.h"
#include "support/MainViewModelFixture.h"
#include "support/PermissionFakes.h"
#include "support/RecordingAppCommandController.h"
#include "support/RecordingPasteboardWriter.h"
#include "support/RecordingSoftwareUpdateManager.h"
#include "support/SettingsViewModelFixture.h"
#include "support/WidgetTesting.h"

#include "browser/ClipSavePresenter.h"
#include "browser/ClipSharePresenter.h"
#include "HostKit/EmailComposer.h"
#include "preview/PreviewActionControls.h"
#include "presentation/PermissionsSettingsViewModel.h"
#include "shell/ClipboardStudioPanel.h"
#include "shell/StudioCommandMenu.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

using namespace tovarine;
using namespace tovarine::test;

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test itself
// but fills the table for the slot of the same name, which then runs once per row on a new
// fixture.
class TestStudioCommandMenu final : public QObject {
    Q_OBJECT

private:
    // Member order matters here: later members hold references or pointers to earlier ones, and
    // destruction runs backwards. The menu comes last so that it goes before the panel; a panel
    // that went first would delete the menu as its child, and the unique_ptr would then delete it
    // again.
    struct Fixture {
        MainViewModelFixture main;
        SettingsViewModelFixture settings;
        QList<ClipMetadata> clips;
        RecordingAppCommandController commands;
        RecordingSoftwareUpdateManager updates;
        FakeReadinessService readiness;
        FakeSettingsOpener opener;
        // Keeps references to the two fakes above, so a test can change or count on them after
        // construction and the view model sees it.
        PermissionsSettingsViewModel permissions{readiness, opener};
        std::shared_ptr<ScriptedSaveDestination> destination = std::make_shared<ScriptedSaveDestination>();
        ClipSavePresenter saver{destination, std::make_shared<HookedSaveWriter>()};
        RecordingPasteboardWriter writer;
        ClipSharePresenter sharer{writer, saver,
                                  std::shared_ptr<hostkit::EmailComposer>(hostkit::createEmailComposer()),
                                  std::make_shared<FakeDesktopApplications>()};
        RecordingLog log;
        PrivacyLogger logger = log.logger();
        // The panel gets a logger that records nothing, so the events in log come from the logger
        // handed to the menu's runtime.
        ClipboardStudioPanel panel{PrivacyLogger::noop()};
        // Not owned here: field and button are children of the content widget given to the panel.
        // They give the key tests one focus widget that edits text and one that does not.
        QLineEdit* field = nullptr;
        QPushButton* button = nullptr;
        std::unique_ptr<StudioCommandMenu> menu;

        // Clips, categories and the default application are set up before main.make() builds the
        // model, and the menu comes after the panel has its content. With the default count, the
        // clips just fill the four quick clip entries.
        explicit Fixture(int count = 4, const QStringList& categories = {})
        {
            clips = main.storeClips(count);
            for (const QString& name : categories)
                main.userCategories.createCategory(name);
            main.openIn.defaultApplication = OpenInApplicationViewState{
                QStringLiteral("editor.desktop"), QStringLiteral("Editor"), std::nullopt, std::nullopt};
            main.make();
            auto* content = new QWidget;
            auto* layout = new QVBoxLayout(content);
            field = new QLineEdit(content);
            button = new QPushButton(QStringLiteral("Button"), content);
            layout->addWidget(field);
            layout->addWidget(button);
            panel.setContent(content);
            // The callback captures this and hands out raw pointers to members, so it is valid
            // only while the fixture lives at the same address. It reads main.model when called,
            // not when the menu is built.
            menu = std::make_unique<StudioCommandMenu>(panel, [this] {
                StudioCommandRuntime runtime;
                runtime.viewModel = main.model.get();
                runtime.settingsViewModel = settings.model.get();
                runtime.permissions = &permissions;
                runtime.updateManager = &updates;
                runtime.commandController = &commands;
                runtime.savePresenter = &saver;
                runtime.sharePresenter = &sharer;
                runtime.logger = &logger;
                return runtime;
            });
        }

        MainClipboardViewModel& model() const { return *main.model; }
        // Returns null for a title the menu does not have, and warns so that a failing test names
        // the entry. Tests also use the null result to show that an entry is absent, in which case
        // the warning is expected.
        QAction* item(const char* title) const
        {
            QAction* found = menu->action(QString::fromLatin1(title));
            if (!found)
                qWarning("no item %s", title);
            return found;
        }
        // Refreshes before it reads, so the answer reflects the model as it is now. The title has
        // to be one the menu holds, because the result of item() is used without a check.
        bool enabled(const char* title) const
        {
            // Also leaves the actions up to date for the caller: a trigger straight after
            // enabled() acts on the state just checked.
            menu->refresh();
            return item(title)->isEnabled();
        }

        // Needed before keys are sent, since shortcuts depend on the active window. A failed
        // QVERIFY in here marks the test as failed but returns only from this helper, so the
        // calling test runs on.
        void showPanel()
        {
            panel.show();
            panel.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&panel));
        }
    };

private Q_SLOTS:
    void theMenuAndItsKeys()
    {
        Fixture f;
        QCOMPARE(f.menu->menu()->title(), QStringLiteral("Tovarine"));
        // Separators become "-" so that one list comparison covers titles, order and grouping at
        // once.
        QStringList titles;
        for (const QAction* item : f.menu->menu()->actions())
            titles.append(item->isSeparator() ? QStringLiteral("-") : item->text());
        QCOMPARE(titles, (QStringList{"Check for Updates...",
                                      "Settings...",
                                      "-",
                                      "Close Tovarine",
                                      "Paste Clip",
                                      "Copy Clip",
                                      "Paste as Plain Text",
                                      "Open Clip",
                                      "Save Clip As...",
                                      "Share Clip",
                                      "Rename Clip...",
                                      "Group Selected Clips",
                                      "Pin or Unpin",
                                      "Select Quick Clip 1",
                                      "Select Quick Clip 2",
                                      "Select Quick Clip 3",
                                      "Select Quick Clip 4",
                                      "Move to Category",
                                      "Move Clip to Category...",
                                      "Delete Clip",
                                      "Empty Trash",
                                      "-",
                                      "Feedback...",
                                      "Quit Tovarine"}));
        QCOMPARE(f.item("Settings...")->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
        QCOMPARE(f.item("Delete Clip")->shortcut(), QKeySequence(Qt::Key_Backspace));
        QCOMPARE(f.item("Quit Tovarine")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
        QCOMPARE(f.item("Save Clip As...")->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        // An action's shortcut works only through a widget that is shown, and the menu is normally
        // closed. Each entry therefore has to be added to the panel too; separators and submenu
        // titles have no command to reach and are let through.
        for (const QAction* item : f.menu->menu()->actions())
            QVERIFY(f.panel.actions().contains(const_cast<QAction*>(item)) || item->isSeparator() || item->menu());

        // popup() returns at once, while exec() would block the test until the menu closed.
        f.menu->menu()->popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(f.menu->menu()));
        QVERIFY(!saveRendering(*f.menu->menu(), QStringLiteral("menu")).isEmpty());
        f.menu->menu()->hide();
    }

    void enabledStates()
    {
        // Two clips, so that Quick Clip 2 has a target and Quick Clip 3 has none.
        Fixture f(2);
        f.model().setSelectedClipID(std::nullopt);
        for (const char* title : {"Open Clip", "Save Clip As...", "Rename Clip...", "Group Selected Clips",
                                  "Pin or Unpin", "Move Clip to Category..."})
            QVERIFY2(!f.enabled(title), title);
        // These three stay enabled even with no clip selected.
        QVERIFY(f.enabled("Close Tovarine") && f.enabled("Paste Clip") && f.enabled("Copy Clip"));

        QVERIFY(f.model().selectClip(f.clips[0].id));
        QVERIFY(f.enabled("Pin or Unpin"));
        QVERIFY(f.enabled("Rename Clip..."));
        // One selected clip is not enough to group; the entry is enabled in the later test that
        // selects two.
        QVERIFY(!f.enabled("Group Selected Clips"));
        QVERIFY(f.enabled("Select Quick Clip 2"));
        QVERIFY(!f.enabled("Select Quick Clip 3"));

        // The rename sheet blocks the clip commands, not the quick clips.
        f.model().requestRenameSelected();
        QVERIFY(f.model().renameTarget());
        QVERIFY(!f.enabled("Pin or Unpin"));
        QVERIFY(f.enabled("Select Quick Clip 1"));

        // No user categories: one disabled entry.
        f.menu->refresh();
        QCOMPARE(f.item("No Categories")->isEnabled(), false);
        // The singular wording goes with a single selected clip. With two selected the same
        // command is listed as "Delete Selected Clips".
        QCOMPARE(f.item("Delete Clip")->text(), QStringLiteral("Delete Clip"));
    }

    void settingsShowGeneralAndHoldTheClipCommands()
    {
        Fixture f;
        QVERIFY(f.model().selectClip(f.clips[0].id));
        // Whether the clip can be opened or saved is not known right after the selection. Without
        // this wait, an entry could be disabled for that reason and not because of the settings.
        QTRY_VERIFY(f.model().canOpenSelectedInDefaultApplication() && f.model().canSaveSelected());
        const QList<const char*> held{
            "Open Clip",           "Save Clip As...",          "Rename Clip...",      "Group Selected Clips",
            "Pin or Unpin",        "Move Clip to Category...", "Select Quick Clip 1", "Select Quick Clip 2",
            "Select Quick Clip 3", "Select Quick Clip 4"};
        const QList<const char*> kept{"Close Tovarine", "Paste Clip", "Copy Clip", "Paste as Plain Text", "Share Clip"};
        QTRY_VERIFY(f.enabled("Share Clip"));
        // Shows that a sample of the held entries is enabled beforehand, so that finding them
        // disabled below is the effect of opening the settings.
        for (const char* title : {"Open Clip", "Save Clip As...", "Pin or Unpin", "Select Quick Clip 4"})
            QVERIFY2(f.enabled(title), title);

        f.item("Settings...")->trigger();
        QVERIFY(f.settings.model->isShowingSettings());
        QCOMPARE(f.settings.model->selectedSection(), std::optional(SettingsSection::General));
        for (const char* title : held)
            QVERIFY2(!f.enabled(title), title);
        for (const char* title : kept)
            QVERIFY2(f.enabled(title), title);

        // Leaving the settings is enough to release the commands; the clip is not selected again.
        f.settings.model->setShowingSettings(false);
        QVERIFY(f.enabled("Pin or Unpin"));
        QVERIFY(f.enabled("Select Quick Clip 4"));
    }

    void feedbackStaysForItsDuration()
    {
        Fixture f;
        QVERIFY(f.model().selectClip(f.clips[0].id));
        // The selection came after the menu was built, and QAction::trigger() does nothing on a
        // disabled action, so the entry has to be refreshed first.
        f.menu->refresh();
        QElapsedTimer shown;
        // Started before the trigger, so the measured time is never shorter than the time the
        // feedback was up. The 1330 ms limit is 1400 ms less 5 %, which is 70 ms.
        shown.start();
        f.item("Pin or Unpin")->trigger();
        QVERIFY(f.model().shortcutFeedback());
        QTRY_VERIFY_WITH_TIMEOUT(!f.model().shortcutFeedback(), 10000);
        // 1.4 s, less the up to 5 % a coarse timer may fire early.
        QVERIFY2(shown.elapsed() >= 1330, qPrintable(QString::number(shown.elapsed())));
    }

    void updatesByStatus()
    {
        Fixture f;
        f.updates.setStatus(SoftwareUpdateAvailability::checking());
        QVERIFY(!f.enabled("Check for Updates..."));
        f.updates.setStatus(SoftwareUpdateAvailability::managedByAppStore());
        QVERIFY(!f.enabled("Check for Updates..."));
        for (const SoftwareUpdateAvailability& status :
             {SoftwareUpdateAvailability::idle(), SoftwareUpdateAvailability::noUpdateFound(),
              SoftwareUpdateAvailability::failed(QStringLiteral("No network"))}) {
            f.updates.setStatus(status);
            QVERIFY(f.enabled("Check for Updates..."));
        }
        // The status is still the failed one from the last pass of the loop, so this also shows
        // that a check can be started again after a failure.
        f.item("Check for Updates...")->trigger();
        QCOMPARE(f.updates.checks(), 1);
    }

    void commandsRun()
    {
        Fixture f;
        QVERIFY(f.model().selectClip(f.clips[1].id));
        f.item("Close Tovarine")->trigger();
        // Close asks for the focus to be restored, while the paste commands below hide with
        // restoreFocus=false.
        QCOMPARE(f.commands.calls, QStringList{QStringLiteral("hide restoreFocus=true")});

        // Plain text hides only after a paste that succeeded.
        f.commands.calls.clear();
        // The failure is used up by one call: the first trigger below fails and leaves the panel
        // open, the second succeeds and hides it.
        f.main.paste.calls.fail(QStringLiteral("pastePlainText"),
                                PrivacySafeError::platformFailed(QStringLiteral("paste-automation-permission")));
        f.item("Paste as Plain Text")->trigger();
        QVERIFY(f.commands.calls.isEmpty());
        f.item("Paste as Plain Text")->trigger();
        QCOMPARE(f.commands.calls, QStringList{QStringLiteral("hide restoreFocus=false")});

        f.item("Copy Clip")->trigger();
        QCOMPARE(f.main.paste.calls.count(QStringLiteral("copyClip")), 1);

        f.menu->refresh();
        f.item("Pin or Unpin")->trigger();
        QCOMPARE(f.main.pins.calls.count(QStringLiteral("setPinned")), 1);
        QCOMPARE(f.model().shortcutFeedback()->shortcut, QStringLiteral("Ctrl+P"));
        // Close, both kinds of paste and Copy ran before this point, yet there is just one such
        // event in the log.
        QCOMPARE(f.log.events(QStringLiteral("selected-clip-shortcut-availability")).size(), 1);

        f.item("Select Quick Clip 3")->trigger();
        // Quick clips count from 1 and the list from 0, so Quick Clip 3 is clips[2].
        QCOMPARE(f.model().selectedClipID(), f.clips[2].id);
    }

    // The number is how many clips are selected. It also decides the title of the delete entry,
    // which is why deletion has one row for a single clip and one for several.
    void clipCommandsThroughTheMenu_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("selected");
        QTest::newRow("Open") << "Open Clip" << 1;
        QTest::newRow("Save") << "Save Clip As..." << 1;
        QTest::newRow("Rename") << "Rename Clip..." << 1;
        QTest::newRow("Group") << "Group Selected Clips" << 2;
        QTest::newRow("Move") << "Move Clip to Category..." << 1;
        QTest::newRow("Delete one") << "Delete Clip" << 1;
        QTest::newRow("Delete several") << "Delete Selected Clips" << 2;
    }

    void clipCommandsThroughTheMenu()
    {
        QFETCH(QString, title);
        QFETCH(int, selected);
        Fixture f(4, {QStringLiteral("Work")});
        QTemporaryDir dir;
        // The scripted destination answers with this path in the temporary directory, so the save
        // can be checked by looking for a real file.
        f.destination->file = dir.filePath(QStringLiteral("Clip.txt"));
        f.main.combine.combinedClip = makeClip(1'900'000'000, ClipKind::Text, QStringLiteral("Grouped"));
        QVERIFY(f.model().selectClip(f.clips[0].id));
        // Adds one clip per pass to the one already selected: no pass for a row with 1, a single
        // pass for a row with 2.
        for (int extra = 1; extra < selected; ++extra)
            f.model().extendSelectionDown();
        QTRY_VERIFY(f.model().canSaveSelected());
        f.menu->refresh();
        // Looked up after the refresh, because "Delete Selected Clips" is listed only once several
        // clips are selected.
        QAction* item = f.menu->action(title);
        QVERIFY2(item, qPrintable(title));
        // Whether the clip can be opened is known once its options arrived.
        QTRY_VERIFY(f.model().canOpenSelectedInDefaultApplication() || selected > 1);
        // The options may have arrived after the first refresh, so the enabled state is worked out
        // again before it is checked.
        f.menu->refresh();
        QVERIFY(item->isEnabled());
        item->trigger();

        if (title == QLatin1String("Open Clip")) {
            QCOMPARE(f.main.openIn.calls.count(QStringLiteral("openDefaultApplication")), 1);
        } else if (title == QLatin1String("Save Clip As...")) {
            // The hide is already recorded when trigger() returns, whereas the file is written
            // later and has to be waited for.
            QCOMPARE(f.commands.calls, QStringList{QStringLiteral("hide restoreFocus=false")});
            QTRY_VERIFY(QFile::exists(f.destination->file.value()));
        } else if (title == QLatin1String("Rename Clip...")) {
            QVERIFY(f.model().renameTarget());
        } else if (title == QLatin1String("Group Selected Clips")) {
            QCOMPARE(f.main.combine.calls.count(QStringLiteral("createCombinedTextClip")), 1);
        } else if (title == QLatin1String("Move Clip to Category...")) {
            QVERIFY(f.model().moveCategoryPicker());
        } else if (title == QLatin1String("Delete Clip")) {
            QCOMPARE(f.main.deletion.calls.count(QStringLiteral("deleteClip")), 1);
        } else {
            // Several clips ask first.
            QVERIFY(f.model().isShowingBulkDeleteConfirmation());
            QCOMPARE(f.main.deletion.calls.count(QStringLiteral("deleteClips")), 0);
        }
        // Deleting and saving are left out of this check. The other commands show feedback that
        // carries the shortcut of their own menu entry, so the two cannot drift apart.
        if (!title.startsWith(QLatin1String("Delete")) && title != QLatin1String("Save Clip As..."))
            QCOMPARE(f.model().shortcutFeedback()->shortcut, item->shortcut().toString());
    }

    void shareShowsTheTargetsOfTheSelection()
    {
        Fixture f;
        f.model().setSelectedClipID(std::nullopt);
        // Besides checking, this refreshes the entry to disabled, which is the state the trigger
        // below meets.
        QVERIFY(!f.enabled("Share Clip"));
        // Nothing to share: no menu, whatever triggers it.
        f.item("Share Clip")->trigger();
        QVERIFY(!f.sharer.activeMenu());

        f.showPanel();
        QVERIFY(f.model().selectClip(f.clips[0].id));
        QTRY_VERIFY(f.enabled("Share Clip"));
        f.item("Share Clip")->trigger();
        // The share menu exists as soon as the trigger returns, but its window may take a moment
        // to appear, so only its visibility is awaited.
        QVERIFY(f.sharer.activeMenu());
        QTRY_VERIFY(f.sharer.activeMenu()->isVisible());
        QStringList targets;
        for (const QAction* target : f.sharer.activeMenu()->actions())
            targets << target->text();
        QVERIFY2(!targets.isEmpty(), qPrintable(targets.join(QLatin1Char(','))));
        QVERIFY(!f.model().errorMessage());
        f.sharer.activeMenu()->hide();
    }

    void shareKeyOpensThePickerAtTheShareButton()
    {
        Fixture f;
        // The preview pane's Share control, as the studio shows it.
        auto* share = new ShareControl(ClipShareOptionsViewState::unavailable(), [](QWidget*) {});
        // Adding the control to the layout makes it a child of the panel's content, which then
        // owns it and lets it be found inside the panel.
        f.field->parentWidget()->layout()->addWidget(share);
        f.showPanel();
        QVERIFY(f.model().selectClip(f.clips[0].id));
        QTRY_VERIFY(f.enabled("Share Clip"));
        // Sent to the window and not to a widget, so that the key takes the normal route through
        // Qt's shortcut handling.
        QTest::keyClick(f.panel.windowHandle(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(f.sharer.activeMenu());
        QTRY_VERIFY(f.sharer.activeMenu()->isVisible());
        // The picker has to open at the control that is on show, even though the key and not a
        // click on that control asked for it.
        QCOMPARE(f.sharer.activeAnchor(), share);
        f.sharer.activeMenu()->hide();
    }

    void emptyTrashAsksFirst()
    {
        Fixture f;
        QVERIFY(!f.enabled("Empty Trash"));
        // Works on a copy in which only the third clip is marked as deleted. The search then
        // serves that list, and the trash filter finds something to empty.
        QList<ClipMetadata> trashed = f.clips;
        trashed[2].deletionState = ClipDeletionState::Deleted;
        f.main.search.setClips(trashed);
        f.model().selectFilter(ClipFilter::trash());
        QTRY_VERIFY(f.enabled("Empty Trash"));
        f.item("Empty Trash")->trigger();
        QVERIFY(f.model().isShowingEmptyTrashConfirmation());
        // The entry only brings up the question; nothing is deleted until it is answered.
        QCOMPARE(f.main.deletion.calls.count(QStringLiteral("emptyTrash")), 0);
    }

    void categorySubmenuMovesTheSelection()
    {
        Fixture f(3, {QStringLiteral("Work"), QStringLiteral("Recipes")});
        f.menu->refresh();
        // Nothing selected: listed, not enabled.
        f.model().setSelectedClipID(std::nullopt);
        f.menu->refresh();
        QVERIFY(f.item("Work") && !f.item("Work")->isEnabled());
        // The placeholder shows only when there are no user categories, so here a null result is
        // the right one.
        QVERIFY(!f.item("No Categories"));

        QVERIFY(f.model().selectClip(f.clips[1].id));
        f.menu->refresh();
        QVERIFY(f.item("Work")->isEnabled());
        QVERIFY(f.item("Recipes")->isEnabled());
        f.item("Recipes")->trigger();
        // Counts every call the categories fake received, so the move has to be one call with
        // nothing else beside it. Creating the categories went through a different fake.
        QCOMPARE(f.main.categories.calls.calls().size(), 1);
    }

    void pasteClipRefreshesPermissions()
    {
        Fixture f;
        QVERIFY(f.model().selectClip(f.clips[1].id));
        f.item("Paste Clip")->trigger();
        // A paste that succeeds refreshes the permissions once; one that fails gives two
        // refreshes, as the loop below checks.
        QCOMPARE(f.readiness.refreshes, 1);
        QCOMPARE(f.commands.calls, QStringList{QStringLiteral("hide restoreFocus=false")});

        // A failure refreshes again; the other Return path does the same.
        for (int path = 0; path < 2; ++path) {
            // The counter is reset and the failure armed again on each pass, since the paste of
            // the previous pass used both.
            f.readiness.refreshes = 0;
            f.main.paste.calls.fail(QStringLiteral("pasteClip"),
                                    PrivacySafeError::platformFailed(QStringLiteral("paste-automation-permission")));
            if (path == 0)
                f.item("Paste Clip")->trigger();
            else
                pasteSelectedClipsRefreshingPermissions(f.model(), f.commands, &f.permissions);
            // Both the menu entry and the shared function have to come to the same count, so
            // neither route leaves the permission state stale after a failure.
            QCOMPARE(f.readiness.refreshes, 2);
        }
    }

    void editingKeysBelongToTheTextField_data()
    {
        QTest::addColumn<bool>("inField");
        QTest::newRow("in the field") << true;
        QTest::newRow("no input focused") << false;
    }

    // Return, Backspace and Escape are plain keys that a text field needs for itself, but they are
    // also menu shortcuts. The same keys are sent with the focus in the field and on the button,
    // and the commands may run only in the second case.
    void editingKeysBelongToTheTextField()
    {
        QFETCH(bool, inField);
        Fixture f;
        QVERIFY(f.model().selectClip(f.clips[1].id));
        int escapes = 0;
        f.panel.onCancel = [&escapes] { ++escapes; };
        f.showPanel();
        (inField ? static_cast<QWidget*>(f.field) : f.button)->setFocus();
        QWindow* window = f.panel.windowHandle();

        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(f.main.paste.calls.count(QStringLiteral("pasteClip")), inField ? 0 : 1);
        // Deletions are compared with a count taken just before the key, so calls made earlier do
        // not matter and either way of deleting is counted.
        const qsizetype deletionsBefore = f.main.deletion.calls.calls().size();
        QTest::keyClick(window, Qt::Key_Backspace);
        QCOMPARE(f.main.deletion.calls.calls().size() - deletionsBefore, inField ? 0 : 1);
        // With the button focused, the paste above has already recorded a hide. It is cleared so
        // that the sum below counts only what Escape did.
        f.commands.calls.clear();
        QTest::keyClick(window, Qt::Key_Escape);
        // Escape closes once: through Close, or from the field through the panel.
        QCOMPARE(f.commands.calls.size() + escapes, 1);

        // Keys with modifiers work in the field too.
        QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(f.main.paste.calls.count(QStringLiteral("copyClip")), 1);
        QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier);
        // Ctrl+1 selects the first clip whichever clip was selected before, so this holds for both
        // rows.
        QCOMPARE(f.model().selectedClipID(), f.clips[0].id);
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.main.paste.calls.count(QStringLiteral("pastePlainText")), 1);
    }

    void noKeyFromASheet()
    {
        Fixture f;
        // A clip is selected so that Return would have something to paste if the key reached the
        // panel's shortcuts.
        QVERIFY(f.model().selectClip(f.clips[1].id));
        f.showPanel();
        // The sheet is a child of the panel and modal to it, as a dialog over the studio would be.
        // Its keys must not set off the panel's actions, although those actions belong to its
        // parent window.
        QDialog sheet(&f.panel);
        sheet.setWindowModality(Qt::WindowModal);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QTest::keyClick(sheet.windowHandle(), Qt::Key_Backspace);
        QTest::keyClick(sheet.windowHandle(), Qt::Key_Return);
        QCOMPARE(f.main.paste.calls.count(QStringLiteral("pasteClip")), 0);
        QVERIFY(f.commands.calls.isEmpty());
    }

    void goesWithThePanelItBelongsTo()
    {
        // As in the studio: the menu is the panel's child, so the panel's destructor ends it.
        auto panel = std::make_unique<ClipboardStudioPanel>(PrivacyLogger::noop());
        // The QPointer turns null when the menu is destroyed, so the end of the test can check
        // this without touching a deleted object.
        const QPointer<StudioCommandMenu> menu = new StudioCommandMenu(*panel, [] { return StudioCommandRuntime(); });
        // A hook that keeps state on the heap: touched after the panel's members are
        // gone, it would be freed twice.
        int refreshes = 0;
        // The old hook is copied into the new one before the assignment, so inner() calls the
        // menu's own hook and not this wrapper again. The padding makes the closure large, so that
        // its state is kept on the heap.
        panel->onBeforeKey = [inner = panel->onBeforeKey, &refreshes, padding = std::array<char, 64>()] {
            ++refreshes;
            inner();
        };
        panel->onBeforeKey();
        QCOMPARE(refreshes, 1);

        // Gone before the panel, the menu leaves a hook that does nothing harmful.
        auto other = std::make_unique<ClipboardStudioPanel>(PrivacyLogger::noop());
        // Deletes the menu while its panel lives on, the reverse of the order checked with the
        // first panel. The hook left on the panel is then called to show that it no longer reaches
        // for the menu.
        delete new StudioCommandMenu(*other, [] { return StudioCommandRuntime(); });
        other->onBeforeKey();

        // Destroys the panel together with the wrapped hook. The menu was never deleted by hand,
        // so a null pointer afterwards proves that the panel did it.
        panel.reset();
        QVERIFY(menu.isNull());
    }

    void quitEndsTheLoop()
    {
        Fixture f;
        // Shown, the panel declines to close (it hides): the quit goes on all the same.
        f.showPanel();
        // A quit requested before exec() has no effect, so the trigger is queued and runs as the
        // loop's first work.
        QTimer::singleShot(0, f.item("Quit Tovarine"), &QAction::trigger);
        QTimer failsafe;
        failsafe.setSingleShot(true);
        bool timedOut = false;
        // If the quit does not end the loop, this does so after five seconds with code 1. The test
        // then fails on the exit code and does not hang.
        connect(&failsafe, &QTimer::timeout, [&timedOut] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        failsafe.start(5000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!timedOut);
    }
};

// Provides main() with a QApplication, which the widgets here need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestStudioCommandMenu)
#include "TestStudioCommandMenu.moc"
