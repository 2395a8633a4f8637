/*
 * Tests the tray menu: its entries, what it logs, where its actions go, how it quits the
 * application and whether its icon can be seen. Most tests build a StatusMenuController,
 * optionally hand it a recording command controller and a settings model, trigger an entry and
 * read the results from the log and the fakes. The collaborators are handed over as raw pointers,
 * so they are declared before the controller where they must outlive it. The icon and menu tests
 * draw real pixels and save the pictures.
 */
#include "backup/BackupRecoveryViewModel.h"
#include "main/StartupFallbackServices.h"
#include "presentation/AppExclusionsSettingsViewModel.h"
#include "presentation/PermissionsSettingsViewModel.h"
#include "presentation/PreferenceSettingsViewModels.h"
#include "presentation/SettingsViewModel.h"
#include "presentation/StartAtLoginSettingsViewModel.h"
#include "presentation/StorageSettingsViewModel.h"
#include "services/UserDefaults.h"
#include "shell/ClipboardStudioPanel.h"
#include "shell/StatusMenuController.h"
#include "support/ExclusionFakes.h"
#include "support/FakeStartAtLoginManager.h"
#include "support/PermissionFakes.h"
#include "support/RecordingAppCommandController.h"
#include "support/RecordingFeedbackEmailOpener.h"
#include "support/RecordingSoftwareUpdateManager.h"
#include "support/SettingsFakes.h"
#include "support/ShortcutFakes.h"
#include "support/TestSupport.h"
#include "support/WidgetTesting.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tovarine;
using Action = StatusMenuModel::Action;

namespace {

/// The settings model over fakes of every collaborator.
struct Settings {
    // Member order matters in this struct. The fakes come first because the view models below are
    // constructed from them, and destruction runs in reverse, so the models go before what they
    // use.
    test::RecordingLog log;
    test::FakeShortcutStore store;
    test::RecordingShortcutRegistrar registrar;
    ShortcutSettingsService service{store, registrar, log.logger()};
    test::FakePreferenceStores preferences;
    test::RecordingDeletionService deletion;
    QTemporaryDir folder;
    // Keeps its file and backup folder inside the temporary directory, which is declared earlier
    // and so is removed later than this store.
    std::shared_ptr<SettingsBackupPreferenceStore> backupPreferences = std::make_shared<SettingsBackupPreferenceStore>(
        UserDefaults(folder.filePath(QStringLiteral("Tovarine.conf"))), QStringLiteral("backup"),
        folder.filePath(QStringLiteral("Backups")));
    test::FakeReadinessService readiness;
    test::FakeSettingsOpener opener;
    test::FakeStartAtLoginManager loginItems;
    test::FakeExclusionService exclusions;
    test::FakeAppExclusionResolver resolver;
    test::RecordingSoftwareUpdateManager updates;
    test::RecordingFeedbackEmailOpener feedback;

    StorageSettingsViewModel storage{preferences, deletion, {}};
    // Backups are answered by the start-up fallback service, so nothing here writes a real backup.
    BackupRecoveryViewModel backup{backupPreferences, std::make_shared<EmptyBackupService>(), log.logger()};
    PermissionsSettingsViewModel permissions{readiness, opener};
    StartAtLoginSettingsViewModel startAtLogin{loginItems, log.logger()};
    AppearanceSettingsViewModel appearance{preferences};
    TextExpansionSettingsViewModel textExpansion{preferences};
    AppExclusionsSettingsViewModel appExclusions{exclusions, resolver, log.logger(), true};
    // Held by pointer so that tests can pass model.get() to the controller. It is declared last,
    // as it draws on the panes and fakes above.
    std::unique_ptr<SettingsViewModel> model = std::make_unique<SettingsViewModel>(
        service,
        SettingsViewModel::Panes{storage, backup, permissions, startAtLogin, appearance, textExpansion, appExclusions},
        updates, feedback, [] {});
};

// A key that is not in the event gives "absent", so a failed comparison tells a missing key from a
// wrong value.
QString metadata(const AppLogEvent& event, const char* key)
{
    const auto found = event.metadata().find(QString::fromLatin1(key));
    return found == event.metadata().end() ? QStringLiteral("absent") : found->second;
}

/// The icon at `size` over a panel of `panel` colour.
QImage onPanel(const QIcon& icon, int size, const QColor& panel)
{
    // Leaves a margin of 4 pixels of plain panel on each side: an icon of 18 gives an image of 26
    // by 26.
    QImage image(size + 8, size + 8, QImage::Format_ARGB32);
    image.fill(panel);
    QPainter painter(&image);
    // The ratio of 1.0 keeps the pixmap at the size asked for in pixels, whatever the screen's
    // scale is.
    painter.drawPixmap(4, 4, icon.pixmap(QSize(size, size), 1.0));
    return image;
}

/// The largest luminance difference between the panel and any pixel of the icon.
int contrast(const QImage& image, const QColor& panel)
{
    // Starts at 0, the result for an icon that cannot be told from the panel. Luminance is
    // qGray's, so on the light panel, at 246, a black pixel scores 246, and on the dark one, at
    // 36, a white pixel scores 219.
    int best = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, std::abs(qGray(image.pixel(x, y)) - qGray(panel.rgb())));
    }
    return best;
}

} // namespace

class TestStatusMenuController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sixItemsInOrder();
    void setupAndRebuildLogs_data();
    void setupAndRebuildLogs();
    void actions_data();
    void actions();
    void actionsWithoutCollaborators_data();
    void actionsWithoutCollaborators();
    void entryWithoutActionIsLoggedOnly();
    void settingsSelectsGeneral();
    void quitEndsTheEventLoop();
    void iconsReadOnLightAndDarkPanels_data();
    void iconsReadOnLightAndDarkPanels();
    void menuRendering();
};

// Fixes the labels, separators and order that the other tests rely on when they pick entries by
// row number.
void TestStatusMenuController::sixItemsInOrder()
{
    StatusMenuController controller(PrivacyLogger::noop());
    const auto actions = controller.menu()->actions();
    QCOMPARE(controller.menu()->title(), QStringLiteral("Tovarine"));
    QStringList shown;
    for (const QAction* action : actions)
        shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(shown, (QStringList{QStringLiteral("Open Tovarine"), QStringLiteral("-"), QStringLiteral("Settings..."),
                                 QStringLiteral("Feedback..."), QStringLiteral("-"), QStringLiteral("Quit Tovarine")}));
    // Rows 1 and 4 are separators and carry no action. With i at 2, for example, the entry in row
    // 3 must hold the third of allActions().
    const QList<int> actionRows{0, 2, 3, 5};
    for (int i = 0; i < actionRows.size(); ++i)
        QCOMPARE(actions.at(actionRows.at(i))->data().value<Action>(), StatusMenuModel::allActions().at(i));
    QCOMPARE(controller.trayIcon().contextMenu(), controller.menu());
    QCOMPARE(controller.trayIcon().toolTip(), QStringLiteral("Tovarine"));

    // A rebuild replaces the menu with an equal one.
    controller.rebuildMenu();
    // The pointer is fetched again from the controller, since the list taken earlier belongs to
    // the menu before the rebuild.
    QCOMPARE(controller.menu()->actions().size(), 6);
    // The tray icon must follow to the new menu, or it would go on opening the one that was
    // replaced.
    QCOMPARE(controller.trayIcon().contextMenu(), controller.menu());
}

void TestStatusMenuController::setupAndRebuildLogs_data()
{
    QTest::addColumn<QString>("iconPath");
    QTest::addColumn<QString>("iconAvailable");

    QTest::newRow("bundled icon") << StatusMenuController::bundledIconPath() << QStringLiteral("true");
    // Nothing is found under this path, so the row covers a controller that has to do without its
    // bundled picture.
    QTest::newRow("missing icon") << QStringLiteral(":/status/missing.png") << QStringLiteral("false");
}

void TestStatusMenuController::setupAndRebuildLogs()
{
    QFETCH(QString, iconPath);
    QFETCH(QString, iconAvailable);

    test::RecordingLog log;
    // Both events checked below come from construction alone; the test makes no further call that
    // would log.
    StatusMenuController controller(log.logger(), iconPath);
    QCOMPARE(controller.isIconAvailable(), iconAvailable == QStringLiteral("true"));

    const auto setup = log.events(QStringLiteral("status-item-setup"));
    QCOMPARE(setup.size(), 1);
    QCOMPARE(setup.first().level(), AppLogLevel::Notice);
    QCOMPARE(setup.first().category(), AppLogCategory::Ui);
    QCOMPARE(setup.first().message(), QStringLiteral("Status item configured"));
    // No tray on the offscreen platform: the icon waits for one.
    QCOMPARE(metadata(setup.first(), "buttonAvailable"), QStringLiteral("false"));
    // At setup the menu is reported as not available, while the rebuild event below reports it as
    // available.
    QCOMPARE(metadata(setup.first(), "menuAvailable"), QStringLiteral("false"));
    QCOMPARE(metadata(setup.first(), "iconAvailable"), iconAvailable);

    const auto rebuilt = log.events(QStringLiteral("status-menu-rebuild"));
    // Exactly one event shows that construction builds the menu a single time.
    QCOMPARE(rebuilt.size(), 1);
    QCOMPARE(rebuilt.first().level(), AppLogLevel::Debug);
    QCOMPARE(rebuilt.first().message(), QStringLiteral("Status menu rebuilt"));
    QCOMPARE(metadata(rebuilt.first(), "menuAvailable"), QStringLiteral("true"));
    // The count includes the two separators: four actions and two lines make 6.
    QCOMPARE(metadata(rebuilt.first(), "itemCount"), QStringLiteral("6"));
}

void TestStatusMenuController::actions_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("diagnosticName");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("feedbackRequests");
    QTest::addColumn<bool>("showsSettings");

    // The first column is the row in the menu, separators counted, so settings is 2 and feedback
    // 3. Quit, in row 5, has its own test because it ends the event loop.
    QTest::newRow("open") << 0 << QStringLiteral("open-tovarine") << QStringList{QStringLiteral("show")} << 0 << false;
    QTest::newRow("settings") << 2 << QStringLiteral("settings") << QStringList{} << 0 << true;
    QTest::newRow("feedback") << 3 << QStringLiteral("feedback") << QStringList{} << 1 << false;
}

void TestStatusMenuController::actions()
{
    QFETCH(int, row);
    QFETCH(QString, diagnosticName);
    QFETCH(QStringList, commands);
    QFETCH(int, feedbackRequests);
    QFETCH(bool, showsSettings);

    test::RecordingLog log;
    // Declared before the controller and so destroyed after it, as is the command controller; the
    // pointers handed over stay valid for the controller's whole life.
    Settings settings;
    test::RecordingAppCommandController commandController;
    StatusMenuController controller(log.logger());
    controller.setCommandController(&commandController);
    controller.setSettingsViewModel(settings.model.get());
    // Rebuilt after the collaborators are set, so the test also shows that a new menu's entries
    // are still connected to them.
    controller.rebuildMenu();

    // trigger() acts as a click does, and the results can be read straight after it.
    controller.menu()->actions().at(row)->trigger();

    const auto routed = log.events(QStringLiteral("status-menu-action"));
    QCOMPARE(routed.size(), 1);
    QCOMPARE(routed.first().level(), AppLogLevel::Debug);
    QCOMPARE(routed.first().message(), QStringLiteral("Status menu action routed"));
    QCOMPARE(metadata(routed.first(), "action"), diagnosticName);
    QCOMPARE(metadata(routed.first(), "commandControllerReady"), QStringLiteral("true"));
    QCOMPARE(metadata(routed.first(), "settingsReady"), QStringLiteral("true"));
    // All three effects are compared in every row, so an action that also set off another one
    // would fail.
    QCOMPARE(commandController.calls, commands);
    QCOMPARE(settings.feedback.requests, feedbackRequests);
    QCOMPARE(settings.model->isShowingSettings(), showsSettings);
}

void TestStatusMenuController::actionsWithoutCollaborators_data()
{
    QTest::addColumn<Action>("action");
    QTest::newRow("open") << Action::OpenTovarine;
    QTest::newRow("settings") << Action::Settings;
    QTest::newRow("feedback") << Action::Feedback;
}

void TestStatusMenuController::actionsWithoutCollaborators()
{
    QFETCH(Action, action);

    test::RecordingLog log;
    StatusMenuController controller(log.logger());
    {
        // The settings model went away after it was handed over.
        Settings settings;
        // The block ends right after this, which destroys the model while the controller still has
        // been given it. The controller must notice, as settingsReady is expected to be false
        // below.
        controller.setSettingsViewModel(settings.model.get());
    }
    // Calls the routing directly instead of going through the menu. With neither collaborator
    // present, the action must do no harm and still leave its one log event.
    controller.perform(action);

    const auto routed = log.events(QStringLiteral("status-menu-action"));
    QCOMPARE(routed.size(), 1);
    QCOMPARE(metadata(routed.first(), "commandControllerReady"), QStringLiteral("false"));
    QCOMPARE(metadata(routed.first(), "settingsReady"), QStringLiteral("false"));
}

void TestStatusMenuController::entryWithoutActionIsLoggedOnly()
{
    test::RecordingLog log;
    test::RecordingAppCommandController commandController;
    StatusMenuController controller(log.logger());
    controller.setCommandController(&commandController);

    QAction stray(QStringLiteral("Stray"));
    // The data is a plain int, not an Action. It must be refused with a warning and not converted
    // into one of the menu's actions.
    stray.setData(0);
    controller.handleMenuItem(&stray);

    const auto events = log.events(QStringLiteral("status-menu-action"));
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().level(), AppLogLevel::Warning);
    QCOMPARE(events.first().message(), QStringLiteral("Status menu action missing identifier"));
    QCOMPARE(metadata(events.first(), "status"), QStringLiteral("missingAction"));
    // A command controller was set on purpose: an empty list proves that nothing was sent, not
    // that there was nobody to send it to.
    QVERIFY(commandController.calls.isEmpty());
}

void TestStatusMenuController::settingsSelectsGeneral()
{
    Settings settings;
    // Starts on another section, so that ending on General can only come from the action.
    settings.model->setSelectedSection(SettingsSection::Storage);
    StatusMenuController controller(PrivacyLogger::noop());
    controller.setSettingsViewModel(settings.model.get());
    controller.perform(Action::Settings);
    QCOMPARE(settings.model->selectedSection(), std::optional(SettingsSection::General));
}

// Triggers the Quit entry inside a running event loop and expects a normal exit even with the
// studio panel open.
void TestStatusMenuController::quitEndsTheEventLoop()
{
    StatusMenuController controller(PrivacyLogger::noop());
    // Shown, the studio panel declines to close (it hides): the quit goes on all the same.
    ClipboardStudioPanel panel(PrivacyLogger::noop());
    panel.show();
    // Waits until the panel is really on screen, as it is while shown that it declines to close.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    bool aboutToQuit = false;
    connect(qApp, &QCoreApplication::aboutToQuit, this, [&] { aboutToQuit = true; });
    // The zero timer fires once exec() below is running; a quit requested before that would have
    // no loop to end. Row 5 is the Quit entry.
    QTimer::singleShot(0, this, [&] { controller.menu()->actions().at(5)->trigger(); });
    // Stops a hung test after ten seconds. Its exit code of 1 fails the comparison with 0, so the
    // timeout cannot pass for a normal quit.
    QTimer::singleShot(10'000, this, [] { QCoreApplication::exit(1); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(aboutToQuit);
}

void TestStatusMenuController::iconsReadOnLightAndDarkPanels_data()
{
    QTest::addColumn<QString>("iconPath");
    QTest::addColumn<int>("size");

    QTest::newRow("bundled 18") << StatusMenuController::bundledIconPath() << 18;
    QTest::newRow("bundled 36") << StatusMenuController::bundledIconPath() << 36;
    // The missing picture leads to the substitute icon, which has to be as readable as the bundled
    // one at both sizes.
    QTest::newRow("letter 18") << QStringLiteral(":/status/missing.png") << 18;
    QTest::newRow("letter 36") << QStringLiteral(":/status/missing.png") << 36;
}

void TestStatusMenuController::iconsReadOnLightAndDarkPanels()
{
    QFETCH(QString, iconPath);
    QFETCH(int, size);

    StatusMenuController controller(PrivacyLogger::noop(), iconPath);
    const QIcon icon = controller.trayIcon().icon();
    QVERIFY(!icon.isNull());
    // QIcon may return a pixmap smaller than requested, so the exact size is checked before the
    // picture is judged.
    QCOMPARE(icon.pixmap(QSize(size, size), 1.0).size(), QSize(size, size));
    // Makes the row's name fit for a file name: "bundled 18" becomes "bundled-18", and on the
    // light panel the picture is saved as icon-bundled-18-f6f6f6.png.
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    for (const QColor& panel : {QColor(0xf6, 0xf6, 0xf6), QColor(0x24, 0x24, 0x24)}) {
        const QImage image = onPanel(icon, size, panel);
        // On the light panel, at 246, some pixel must be 96 or darker; on the dark one, at 36,
        // some pixel must be 186 or lighter. No single opaque grey meets both, so an icon that
        // passes needs dark and light parts together.
        QVERIFY2(contrast(image, panel) >= 150, qPrintable(panel.name()));
        QVERIFY(image.save(
            QDir(test::renderingFolder()).filePath(QStringLiteral("icon-%1-%2.png").arg(name, panel.name().mid(1)))));
    }
}

// Opens the menu for real to check that the entries fit inside it and their labels are not cut
// off, then saves a picture of it.
void TestStatusMenuController::menuRendering()
{
    StatusMenuController controller(PrivacyLogger::noop());
    QMenu* menu = controller.menu();
    // popup() returns at once, whereas exec() would block the test until the menu was closed.
    menu->popup(QPoint(0, 0));
    QTRY_VERIFY(menu->isVisible());
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        // actionGeometry() takes a non-const pointer, hence the cast; the action is not changed.
        const QRect area = menu->actionGeometry(const_cast<QAction*>(action));
        QVERIFY(menu->rect().contains(area));
        // The text must be strictly narrower than its row, so a label that fills the whole width
        // also fails.
        QVERIFY(menu->fontMetrics().horizontalAdvance(action->text()) < area.width());
    }
    QVERIFY(!test::saveRendering(*menu, QStringLiteral("status-menu")).isEmpty());
    menu->hide();
}

QTEST_MAIN(TestStatusMenuController)
#include "TestStatusMenuController.moc"
