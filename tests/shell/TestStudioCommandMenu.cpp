#include "support/ClipSaveFakes.h"
#include "support/MainViewModelFixture.h"
#include "support/PermissionFakes.h"
#include "support/RecordingAppCommandController.h"
#include "support/RecordingSoftwareUpdateManager.h"
#include "support/WidgetTesting.h"

#include "browser/MacClipSavePresenter.h"
#include "presentation/PermissionsSettingsViewModel.h"
#include "shell/ClipboardStudioPanel.h"
#include "shell/StudioCommandMenu.h"

#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace tovarine;
using namespace tovarine::test;

class TestStudioCommandMenu final : public QObject {
    Q_OBJECT

private:
    struct Fixture {
        MainViewModelFixture main;
        QList<ClipMetadata> clips;
        RecordingAppCommandController commands;
        RecordingSoftwareUpdateManager updates;
        FakeReadinessService readiness;
        FakeSettingsOpener opener;
        PermissionsSettingsViewModel permissions{readiness, opener};
        std::shared_ptr<ScriptedSaveDestination> destination = std::make_shared<ScriptedSaveDestination>();
        MacClipSavePresenter saver{destination, std::make_shared<HookedSaveWriter>()};
        RecordingLog log;
        PrivacyLogger logger = log.logger();
        ClipboardStudioPanel panel{PrivacyLogger::noop()};
        QLineEdit* field = nullptr;
        QPushButton* button = nullptr;
        std::unique_ptr<StudioCommandMenu> menu;

        explicit Fixture(int count = 4)
        {
            clips = main.storeClips(count);
            main.make();
            auto* content = new QWidget;
            auto* layout = new QVBoxLayout(content);
            field = new QLineEdit(content);
            button = new QPushButton(QStringLiteral("Button"), content);
            layout->addWidget(field);
            layout->addWidget(button);
            panel.setContent(content);
            menu = std::make_unique<StudioCommandMenu>(panel, [this] {
                StudioCommandRuntime runtime;
                runtime.viewModel = main.model.get();
                runtime.permissions = &permissions;
                runtime.updateManager = &updates;
                runtime.commandController = &commands;
                runtime.savePresenter = &saver;
                runtime.logger = &logger;
                return runtime;
            });
        }

        MainClipboardViewModel& model() const { return *main.model; }
        QAction* item(const char* title) const
        {
            QAction* found = menu->action(QString::fromLatin1(title));
            if (!found)
                qWarning("no item %s", title);
            return found;
        }
        bool enabled(const char* title) const
        {
            menu->refresh();
            return item(title)->isEnabled();
        }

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
        for (const QAction* item : f.menu->menu()->actions())
            QVERIFY(f.panel.actions().contains(const_cast<QAction*>(item)) || item->isSeparator() || item->menu());

        f.menu->menu()->popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(f.menu->menu()));
        QVERIFY(!saveRendering(*f.menu->menu(), QStringLiteral("menu")).isEmpty());
        f.menu->menu()->hide();
    }

    void enabledStates()
    {
        Fixture f(2);
        f.model().setSelectedClipID(std::nullopt);
        for (const char* title : {"Open Clip", "Save Clip As...", "Rename Clip...", "Group Selected Clips",
                                  "Pin or Unpin", "Move Clip to Category..."})
            QVERIFY2(!f.enabled(title), title);
        QVERIFY(f.enabled("Close Tovarine") && f.enabled("Paste Clip") && f.enabled("Copy Clip"));

        QVERIFY(f.model().selectClip(f.clips[0].id));
        QVERIFY(f.enabled("Pin or Unpin"));
        QVERIFY(f.enabled("Rename Clip..."));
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
        QCOMPARE(f.item("Delete Clip")->text(), QStringLiteral("Delete Clip"));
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
        f.item("Check for Updates...")->trigger();
        QCOMPARE(f.updates.checks(), 1);
    }

    void commandsRun()
    {
        Fixture f;
        QVERIFY(f.model().selectClip(f.clips[1].id));
        f.item("Close Tovarine")->trigger();
        QCOMPARE(f.commands.calls, QStringList{QStringLiteral("hide restoreFocus=true")});

        // Plain text hides only after a paste that succeeded.
        f.commands.calls.clear();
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
        QCOMPARE(f.log.events(QStringLiteral("selected-clip-shortcut-availability")).size(), 1);

        f.item("Select Quick Clip 3")->trigger();
        QCOMPARE(f.model().selectedClipID(), f.clips[2].id);
    }

    void pasteClipRefreshesPermissions()
    {
        Fixture f;
        QVERIFY(f.model().selectClip(f.clips[1].id));
        f.item("Paste Clip")->trigger();
        QCOMPARE(f.readiness.refreshes, 1);
        QCOMPARE(f.commands.calls, QStringList{QStringLiteral("hide restoreFocus=false")});

        // A failure refreshes again; the other Return path does the same.
        for (int path = 0; path < 2; ++path) {
            f.readiness.refreshes = 0;
            f.main.paste.calls.fail(QStringLiteral("pasteClip"),
                                    PrivacySafeError::platformFailed(QStringLiteral("paste-automation-permission")));
            if (path == 0)
                f.item("Paste Clip")->trigger();
            else
                pasteSelectedClipsRefreshingPermissions(f.model(), f.commands, &f.permissions);
            QCOMPARE(f.readiness.refreshes, 2);
        }
    }

    void editingKeysBelongToTheTextField_data()
    {
        QTest::addColumn<bool>("inField");
        QTest::newRow("in the field") << true;
        QTest::newRow("no input focused") << false;
    }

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
        const qsizetype deletionsBefore = f.main.deletion.calls.calls().size();
        QTest::keyClick(window, Qt::Key_Backspace);
        QCOMPARE(f.main.deletion.calls.calls().size() - deletionsBefore, inField ? 0 : 1);
        f.commands.calls.clear();
        QTest::keyClick(window, Qt::Key_Escape);
        // Escape closes once: through Close, or from the field through the panel.
        QCOMPARE(f.commands.calls.size() + escapes, 1);

        // Keys with modifiers work in the field too.
        QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(f.main.paste.calls.count(QStringLiteral("copyClip")), 1);
        QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(f.model().selectedClipID(), f.clips[0].id);
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.main.paste.calls.count(QStringLiteral("pastePlainText")), 1);
    }

    void noKeyFromASheet()
    {
        Fixture f;
        QVERIFY(f.model().selectClip(f.clips[1].id));
        f.showPanel();
        QDialog sheet(&f.panel);
        sheet.setWindowModality(Qt::WindowModal);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QTest::keyClick(sheet.windowHandle(), Qt::Key_Backspace);
        QTest::keyClick(sheet.windowHandle(), Qt::Key_Return);
        QCOMPARE(f.main.paste.calls.count(QStringLiteral("pasteClip")), 0);
        QVERIFY(f.commands.calls.isEmpty());
    }

    void quitEndsTheLoop()
    {
        Fixture f;
        QTimer::singleShot(0, f.item("Quit Tovarine"), &QAction::trigger);
        QTimer failsafe;
        failsafe.setSingleShot(true);
        bool timedOut = false;
        connect(&failsafe, &QTimer::timeout, [&timedOut] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        failsafe.start(5000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!timedOut);
    }
};

QTEST_MAIN(TestStudioCommandMenu)
#include "TestStudioCommandMenu.moc"
