#include "support/DesktopKeyScheme.h"
#include "support/BusyCores.h"
#include "support/LaunchedStudio.h"
#include "support/WindowHelper.h"
#include "support/X11Helper.h"

#include "browser/ClipResultListRow.h"
#include "browser/ClipResultsListView.h"
#include "browser/ClipResultsPane.h"
#include "browser/ClipSavePresenter.h"
#include "browser/ClipSharePresenter.h"
#include "browser/EmptyStateView.h"
#include "browser/KeyboardSearchField.h"
#include "browser/MainClipboardView.h"
#include "browser/PermissionRecoveryBanner.h"
#include "preview/CategoryNameSheet.h"
#include "preview/ClipSheets.h"
#include "preview/PreviewActionControls.h"
#include "settings/FirstRunOnboardingView.h"
#include "settings/TovarineSettingsView.h"
#include "shell/SettingsWindow.h"
#include "shell/ShortcutFeedbackIndicator.h"
#include "shell/StatusMenuController.h"
#include "shell/StudioCommandMenu.h"

#include "assembly/AppContainer.h"
#include "model/ClipboardCandidate.h"
#include "model/KeyboardShortcut.h"
#include "services/ClipboardCaptureService.h"
#include "platform/AppCommandController.h"
#include "platform/GlobalShortcutRegistrar.h"
#include "presentation/FirstRunOnboardingViewModel.h"
#include "presentation/SettingsViewModel.h"

#include "HostKit/ApplicationWorkspace.h"
#include "HostKit/HotKeyGrabber.h"
#include "HostKit/KeyPoster.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

// Every window the studio shows, as a user meets it under the test display's openbox:
// which window is on top, which has the keyboard, where a click lands.
using namespace tovarine;
using namespace tovarine::test;

using StudioStep = std::function<void(Launched&)>;
Q_DECLARE_METATYPE(StudioStep)

/// How the window is left once it proved to be in front.
enum class Closing {
    /// Closed by the test, the studio not looked at again (it stays away).
    ByTheTest,
    Escape,
    Return,
    /// A click on the button that dismisses it: "Cancel", else its only one ("OK").
    ClickToDismiss,
    /// The first application of the list clicked, then Return.
    ChooseTheFirstApplication,
};
Q_DECLARE_METATYPE(Closing)

namespace {

constexpr int kTimeoutMs = 10'000;
// Stored key codes: Return, the comma, S, X.
constexpr quint16 kReturn = 36;
constexpr quint16 kComma = 43;
constexpr quint16 kS = 1;
constexpr quint16 kX = 7;

quintptr windowId(const QWidget& window)
{
    return window.windowHandle() ? window.windowHandle()->winId() : 0;
}

/// The visible top-level window of class `className`, if one is up.
QWidget* shownWindow(const QString& className)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->inherits(className.toLatin1().constData()))
            return window;
    }
    return nullptr;
}

/// Counts pointer presses, and double clicks, that reach widgets of `window`.
class PressCounter final : public QObject {
public:
    explicit PressCounter(QWidget* window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~PressCounter() override { qApp->removeEventFilter(this); }
    int presses() const { return m_presses; }
    int doubleClicks() const { return m_doubleClicks; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != m_window)
            return false;
        if (event->type() == QEvent::MouseButtonPress)
            ++m_presses;
        else if (event->type() == QEvent::MouseButtonDblClick)
            ++m_doubleClicks;
        return false;
    }

private:
    QPointer<QWidget> m_window;
    int m_presses = 0;
    int m_doubleClicks = 0;
};

/// Counts the presses of `key` that reach `window`, repeats included, and its releases
/// other than a repeat's.
class KeyCounter final : public QObject {
public:
    KeyCounter(QWidget* window, Qt::Key key)
        : m_window(window)
        , m_key(key)
    {
        qApp->installEventFilter(this);
    }
    ~KeyCounter() override { qApp->removeEventFilter(this); }
    int presses() const { return m_presses; }
    int releases() const { return m_releases; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Once each, as the window system hands it to the window.
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !m_window ||
            watched != m_window->windowHandle())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != m_key)
            return false;
        if (event->type() == QEvent::KeyPress)
            ++m_presses;
        else if (!key->isAutoRepeat())
            ++m_releases;
        return false;
    }

private:
    QPointer<QWidget> m_window;
    Qt::Key m_key;
    int m_presses = 0;
    int m_releases = 0;
};

bool postKey(quint16 keyCode, hostkit::KeyModifiers modifiers = 0)
{
    static const auto poster = hostkit::createKeyPoster();
    return poster->postKey(keyCode, true, modifiers) && poster->postKey(keyCode, false, modifiers);
}

bool pressGlobalShortcut(Launched& launched)
{
    const KeyboardShortcut& shortcut = launched.runtime->settingsViewModel().shortcut();
    return postKey(shortcut.keyCode, GlobalShortcutRegistrar::hotKeyModifiers(shortcut.modifiers));
}

/// Ctrl+, typed into the studio; done once the settings presentation has put the studio away.
void openSettingsByTheKeyboard(Launched& launched)
{
    QVERIFY(postKey(kComma, hostkit::CtrlKey));
    QTRY_VERIFY_WITH_TIMEOUT(!launched.panel().isVisible(), kTimeoutMs);
}

void openSettingsFromTheTray(Launched& launched)
{
    for (QAction* action : launched.delegate->statusMenuController()->menu()->actions()) {
        if (action->text().startsWith(QStringLiteral("Settings")))
            action->trigger();
    }
}

/// The studio shown again, over settings already open, as the global shortcut brings it.
void studioOverOpenSettings(Launched& launched)
{
    launched.runtime->settingsViewModel().showSettings(SettingsSection::General);
    QTRY_VERIFY(shownWindow(QStringLiteral("tovarine::SettingsWindow")));
    QTRY_VERIFY(!launched.panel().isVisible());
    // The window manager's answer to settings first: until then the active window still
    // names the studio from before, and a key typed on that word would reach settings.
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), windowId(*shownWindow(QStringLiteral("tovarine::SettingsWindow"))),
                              kTimeoutMs);
    launched.runtime->commandController()->showClipboardStudio();
    QTRY_VERIFY_WITH_TIMEOUT(activeWindow() == windowId(launched.panel()), kTimeoutMs);
}

KeyboardSearchField* searchField(const Launched& launched)
{
    return launched.panel().findChild<KeyboardSearchField*>();
}

/// A clip of our own in the list, focused.
void selectAClip(Launched& launched)
{
    const ClipboardOwner owner({{QStringLiteral("text/plain;charset=utf-8"), QByteArray("a clip to work on")}});
    QVERIFY(owner.owns());
    MainClipboardViewModel& model = launched.runtime->viewModel();
    QTRY_VERIFY_WITH_TIMEOUT(!model.clips().isEmpty(), kTimeoutMs);
    QVERIFY(model.selectClip(model.clips().first().id));
}

/// Runs `action` on the next turn of whichever event loop turns then: a window run
/// modally blocks the call that opens it until it closes.
void soon(QObject* context, std::function<void()> action)
{
    QTimer::singleShot(0, context, std::move(action));
}

/// Runs `step` once a window of class `className` is shown (at once when one is up),
/// from the event loop turning then: for a dialog run modally, its own.
class WhenShown final : public QObject {
public:
    WhenShown(QString className, std::function<void(QWidget*)> step)
        : m_className(std::move(className))
        , m_step(std::move(step))
    {
        if (QWidget* window = shownWindow(m_className)) {
            run(window);
            return;
        }
        qApp->installEventFilter(this);
    }
    ~WhenShown() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() &&
            watched->inherits(m_className.toLatin1().constData())) {
            qApp->removeEventFilter(this);
            run(static_cast<QWidget*>(watched));
        }
        return false;
    }

private:
    void run(QWidget* window)
    {
        soon(this, [this, window = QPointer<QWidget>(window)] {
            if (window)
                m_step(window);
        });
    }

    QString m_className;
    std::function<void(QWidget*)> m_step;
};

/// The button of `window` that dismisses it: "Cancel", else its only one.
QAbstractButton* dismissingButton(const QWidget& window)
{
    const auto* buttons = window.findChild<QDialogButtonBox*>();
    if (!buttons)
        return nullptr;
    if (QAbstractButton* cancel = buttons->button(QDialogButtonBox::Cancel))
        return cancel;
    return buttons->buttons().size() == 1 ? buttons->buttons().constFirst() : nullptr;
}

StudioCommandMenu* studioCommandMenu(const Launched& launched)
{
    return launched.panel().findChild<StudioCommandMenu*>();
}

QAction* actionTitled(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

/// The preview's "Other..." (under Open's arrow), once the clip's applications are known.
void chooseOtherApplication(Launched& launched)
{
    selectAClip(launched);
    QAction* other = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const auto* control = launched.panel().findChild<OpenInControl*>();
            other = control ? actionTitled(*control->menu(), QStringLiteral("Other...")) : nullptr;
            return other != nullptr;
        }(),
        kTimeoutMs);
    soon(other, [other] { other->trigger(); });
}

/// The studio's menu: "Feedback...".
void feedbackFromTheStudioMenu(Launched& launched)
{
    StudioCommandMenu* menu = studioCommandMenu(launched);
    QVERIFY(menu);
    QAction* feedback = actionTitled(*menu->menu(), QStringLiteral("Feedback..."));
    QVERIFY(feedback);
    soon(feedback, [feedback] { feedback->trigger(); });
}

/// A click on the sidebar's "Feedback" link.
void feedbackFromTheSidebar(Launched& launched)
{
    const auto* link = launched.panel().findChild<QToolButton*>(QStringLiteral("feedback"));
    QVERIFY(link);
    QTRY_VERIFY_WITH_TIMEOUT(link->isVisible(), kTimeoutMs);
    QVERIFY(clickOnWidget(*link, link->rect().center()));
}

/// The share menu under the preview, and a click on its "Save...".
void saveFromTheShareMenu(Launched& launched)
{
    selectAClip(launched);
    ClipSharePresenter& share = launched.runtime->clipSharePresenter();
    share.present(launched.runtime->viewModel().shareItemsForSelectedClip(), nullptr);
    QMenu* menu = share.activeMenu();
    QVERIFY(menu);
    QAction* save = actionTitled(*menu, QStringLiteral("Save..."));
    QVERIFY(save);
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QVERIFY(clickOnWidget(*menu, menu->actionGeometry(save).center()));
}

/// Files saved while the studio is up: the folder is asked for.
void saveFilesWhileTheStudioIsUp(Launched& launched)
{
    const QString file = launched.folders.root.filePath(QStringLiteral("report.txt"));
    QFile written(file);
    QVERIFY(written.open(QIODevice::WriteOnly));
    written.close();
    ClipSavePresenter& saver = launched.runtime->clipSavePresenter();
    soon(&saver, [&saver, file] {
        saver.save(ClipSaveFileItem{{QUrl::fromLocalFile(file)}, QStringLiteral("report")},
                   [](const std::optional<PrivacySafeError>&) {});
    });
}

/// A save that fails at once (nothing to save), as one ending after the save put the studio away.
void failASave(Launched& launched)
{
    launched.runtime->clipSavePresenter().save(ClipSaveFileItem{{}, QStringLiteral("nothing")},
                                               [](const std::optional<PrivacySafeError>&) {});
}

/// `window` brought to the front as a click would; false when the workspace never named it frontmost.
bool inFront(const WindowHelper& window)
{
    const auto workspace = hostkit::createApplicationWorkspace(QStringLiteral("tovarine-test.desktop"));
    return window.bringToFront(*workspace);
}

/// Whatever went wrong, a window still up goes, and with it any loop of its own.
void dismiss(QWidget* window)
{
    if (!window || !window->isVisible())
        return;
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else
        window->close();
}

/// The studio put away by the global shortcut.
void studioAway(Launched& launched)
{
    QVERIFY(pressGlobalShortcut(launched));
    QTRY_VERIFY_WITH_TIMEOUT(!launched.panel().isVisible(), kTimeoutMs);
}

/// The selected clip saved as the user does it: Ctrl+S typed into the studio.
void saveByCtrlS(Launched& launched)
{
    selectAClip(launched);
    QTRY_VERIFY_WITH_TIMEOUT(launched.runtime->viewModel().canSaveSelected(), kTimeoutMs);
    QVERIFY(postKey(kS, hostkit::CtrlKey));
}

/// The selected clip saved from its row's menu: "Save Clip As..." clicked.
void saveFromTheRowsMenu(Launched& launched)
{
    selectAClip(launched);
    auto* pane = launched.panel().findChild<ClipResultsPane*>();
    QVERIFY(pane);
    ClipResultsListView& list = *pane->listView();
    QTRY_VERIFY_WITH_TIMEOUT(list.isVisible() && list.model()->rowCount() > 0, kTimeoutMs);
    QVERIFY(clickOnWidget(*list.viewport(), list.moreActionsRect(0).center()));
    ClipResultListRow& rows = *pane->rowDelegate();
    QTRY_VERIFY_WITH_TIMEOUT(rows.activeMenu() && rows.activeMenu()->isVisible(), kTimeoutMs);
    QMenu& menu = *rows.activeMenu();
    QVERIFY(QTest::qWaitForWindowExposed(&menu, kTimeoutMs));
    QAction* save = actionTitled(menu, QStringLiteral("Save Clip As..."));
    QVERIFY(save && save->isEnabled());
    QVERIFY(clickOnWidget(menu, menu.actionGeometry(save).center()));
}

/// The studio brought back by the global shortcut while the window is up, then a letter
/// typed: it lands, seen, in the window's field that has the focus.
void studioBackAndTyping(Launched& launched)
{
    QWidget* window = QApplication::activeModalWidget();
    QVERIFY(window);
    QVERIFY(pressGlobalShortcut(launched));
    QTRY_VERIFY_WITH_TIMEOUT(launched.panel().isVisible(), kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), windowId(*window), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!launched.runtime->shortcutKeyboardHold().isHoldingKeyboard(), kTimeoutMs);
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(field);
    QCOMPARE(field->window(), window);
    QVERIFY(postKey(kX));
    QTRY_VERIFY_WITH_TIMEOUT(field->text().contains(QLatin1Char('x')), kTimeoutMs);
}

/// The studio put away and brought back by the global shortcut while the window is up.
void studioAwayAndBack(Launched& launched)
{
    QVERIFY(pressGlobalShortcut(launched));
    QTRY_VERIFY_WITH_TIMEOUT(!launched.panel().isVisible(), kTimeoutMs);
    QVERIFY(pressGlobalShortcut(launched));
    QTRY_VERIFY_WITH_TIMEOUT(launched.panel().isVisible(), kTimeoutMs);
}

} // namespace

class TestStudioWindowsX11 final : public QObject {
    Q_OBJECT

    /// The studio, up, has the keyboard, and still has it once every request sent so far
    /// (this process's queued ones included) was handled: none moves it elsewhere later.
    static void keepsTheKeyboard(const Launched& launched)
    {
        QVERIFY(windowManagerCaughtUp());
        QVERIFY(launched.panel().isVisible());
        QCOMPARE(activeWindow(), windowId(launched.panel()));
        QVERIFY(launched.panelActive());
    }

    /// `window` is in front of the studio and of `other`, has the keyboard, takes a
    /// click; then it is closed as `closing` says.
    static void inFrontAndClicked(Launched& launched, const WindowHelper& other, QWidget& window,
                                  const StudioStep& meanwhile, Closing closing)
    {
        const QPointer<QWidget> closed(&window);
        const quintptr id = windowId(window);
        QTRY_VERIFY_WITH_TIMEOUT(clientStackingOrder().contains(id), kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), id, kTimeoutMs);
        meanwhile(launched);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(!launched.panel().isVisible() || isStackedBelow(windowId(launched.panel()), id),
                                 kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(isStackedBelow(other.windowId(), id), kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), id, kTimeoutMs);
        // Still so once every request sent so far was handled: nothing stacks the studio
        // over it afterwards.
        QVERIFY(windowManagerCaughtUp());
        QVERIFY(!launched.panel().isVisible() || isStackedBelow(windowId(launched.panel()), id));
        QCOMPARE(activeWindow(), id);

        // A click in its title area reaches it, not whatever would lie on top.
        {
            PressCounter counter(&window);
            QVERIFY(clickOnWidget(window, QPoint(window.width() / 2, 4)));
            QTRY_VERIFY_WITH_TIMEOUT(counter.presses() > 0, kTimeoutMs);
        }

        switch (closing) {
        case Closing::ByTheTest:
            window.close();
            return;
        case Closing::Escape:
            QVERIFY(postEscapeThroughXTest());
            break;
        case Closing::Return:
            QVERIFY(postKey(kReturn));
            break;
        case Closing::ClickToDismiss: {
            QAbstractButton* button = dismissingButton(window);
            QVERIFY(button);
            QVERIFY(clickOnWidget(*button, button->rect().center()));
            break;
        }
        case Closing::ChooseTheFirstApplication: {
            auto* list = window.findChild<QListWidget*>();
            QVERIFY(list);
            QVERIFY(list->count() > 0);
            QVERIFY(clickOnWidget(*list->viewport(), list->visualItemRect(list->item(0)).center()));
            QTRY_VERIFY_WITH_TIMEOUT(!list->selectedItems().isEmpty(), kTimeoutMs);
            QVERIFY(postKey(kReturn));
            break;
        }
        }
        // A closed sheet is deleted.
        QTRY_VERIFY_WITH_TIMEOUT(!closed || !closed->isVisible(), kTimeoutMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(test::useTheApplicationsKeysUnderTheDesktopsScheme(),
                 "the toolkit does not follow the key scheme of XDG_CURRENT_DESKTOP");
    }

    void init() { AppRuntimeRegistry::current = nullptr; }

    /// Two tests' clicks land on the same spot of like windows a moment apart: each is a
    /// press of its own, not the second half of a double click, or a window that takes
    /// the click sees no press.
    void aClickAtTheSpotOfTheOneBeforeIsAPressOfItsOwn()
    {
        for (int round = 0; round < 2; ++round) {
            QWidget window;
            window.resize(320, 200);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window, kTimeoutMs));
            const PressCounter counter(&window);
            QVERIFY(clickOnWidget(window, QPoint(window.width() / 2, 4)));
            QTRY_VERIFY_WITH_TIMEOUT(counter.presses() > 0 || counter.doubleClicks() > 0, kTimeoutMs);
            QCOMPARE(counter.doubleClicks(), 0);
            QCOMPARE(counter.presses(), 1);
        }
    }

    void everyWindowOfTheStudioIsInFrontAndTakesTheClick_data()
    {
        QTest::addColumn<bool>("firstRun");
        QTest::addColumn<StudioStep>("open");
        // Once the window is up and has the keyboard.
        QTest::addColumn<StudioStep>("meanwhile");
        QTest::addColumn<QString>("windowClass");
        QTest::addColumn<Closing>("closing");

        const StudioStep nothing = [](Launched&) {};
        const auto model = [](Launched& launched) -> MainClipboardViewModel& { return launched.runtime->viewModel(); };
        const StudioStep rename = [model](Launched& launched) {
            selectAClip(launched);
            model(launched).requestRenameSelected();
        };
        QTest::newRow("first-run sheet") << true << nothing << nothing
                                         << QStringLiteral("tovarine::FirstRunOnboardingView") << Closing::Escape;
        QTest::newRow("rename") << false << rename << nothing << QStringLiteral("tovarine::ClipRenameSheet")
                                << Closing::Escape;
        QTest::newRow("expansion shortcut") << false << StudioStep([model](Launched& launched) {
            selectAClip(launched);
            model(launched).requestExpansionShortcutAssignment(model(launched).clips().first().id);
        }) << nothing << QStringLiteral("tovarine::ClipExpansionShortcutSheet")
                                            << Closing::Escape;
        QTest::newRow("move") << false << StudioStep([model](Launched& launched) {
            selectAClip(launched);
            QVERIFY(model(launched).createUserCategory(QStringLiteral("Work")).has_value());
            QVERIFY(model(launched).selectClip(model(launched).clips().first().id));
            model(launched).requestMoveSelectedCategoryPicker();
        }) << nothing << QStringLiteral("tovarine::ClipMoveCategorySheet")
                              << Closing::Escape;
        QTest::newRow("category name") << false << StudioStep([](Launched& launched) {
            launched.panel().findChild<MainClipboardView*>()->showCategoryNameSheet(CategoryNameSheetContext::create());
        }) << nothing << QStringLiteral("tovarine::CategoryNameSheet")
                                       << Closing::Escape;
        QTest::newRow("delete confirmation")
            << false
            << StudioStep([model](Launched& launched) { model(launched).setShowingBulkDeleteConfirmation(true); })
            << nothing << QStringLiteral("QMessageBox") << Closing::Escape;
        QTest::newRow("empty trash confirmation")
            << false
            << StudioStep([model](Launched& launched) { model(launched).setShowingEmptyTrashConfirmation(true); })
            << nothing << QStringLiteral("QMessageBox") << Closing::Escape;
        const QString settingsWindow = QStringLiteral("tovarine::SettingsWindow");
        QTest::newRow("settings by Ctrl+,")
            << false << StudioStep(openSettingsByTheKeyboard) << nothing << settingsWindow << Closing::ByTheTest;
        QTest::newRow("settings by the tray")
            << false << StudioStep(openSettingsFromTheTray) << nothing << settingsWindow << Closing::ByTheTest;
        QTest::newRow("settings already open, by Ctrl+,") << false << StudioStep([](Launched& launched) {
            studioOverOpenSettings(launched);
            openSettingsByTheKeyboard(launched);
        }) << nothing << settingsWindow << Closing::ByTheTest;
        QTest::newRow("settings already open, by the tray") << false << StudioStep([](Launched& launched) {
            studioOverOpenSettings(launched);
            openSettingsFromTheTray(launched);
        }) << nothing << settingsWindow << Closing::ByTheTest;

        // Windows that stand on no window of the studio by themselves.
        const QString chooser = QStringLiteral("QDialog");
        const QString alert = QStringLiteral("QMessageBox");
        const QString fileDialog = QStringLiteral("QFileDialog");
        QTest::newRow("application chooser")
            << false << StudioStep(chooseOtherApplication) << nothing << chooser << Closing::ChooseTheFirstApplication;
        QTest::newRow("feedback alert from the studio menu")
            << false << StudioStep(feedbackFromTheStudioMenu) << nothing << alert << Closing::Return;
        QTest::newRow("feedback alert from the sidebar")
            << false << StudioStep(feedbackFromTheSidebar) << nothing << alert << Closing::ClickToDismiss;
        QTest::newRow("share menu save dialog")
            << false << StudioStep(saveFromTheShareMenu) << nothing << fileDialog << Closing::Escape;
        QTest::newRow("save folder dialog")
            << false << StudioStep(saveFilesWhileTheStudioIsUp) << nothing << fileDialog << Closing::ClickToDismiss;

        // Put away for the dialog, the studio comes back when the save is called off.
        QTest::newRow("save dialog of Ctrl+S")
            << false << StudioStep(saveByCtrlS) << nothing << fileDialog << Closing::Escape;
        QTest::newRow("save dialog of the row's menu")
            << false << StudioStep(saveFromTheRowsMenu) << nothing << fileDialog << Closing::Escape;

        // The studio comes back while the window is up: mapped anew, it is the newest
        // window of its layer, and only the window's own layer keeps the window over it.
        QTest::newRow("rename, the studio away and back")
            << false << rename << StudioStep(studioAwayAndBack) << QStringLiteral("tovarine::ClipRenameSheet")
            << Closing::Escape;
        QTest::newRow("application chooser, the studio away and back")
            << false << StudioStep(chooseOtherApplication) << StudioStep(studioAwayAndBack) << chooser
            << Closing::ChooseTheFirstApplication;
        QTest::newRow("feedback alert, the studio away and back")
            << false << StudioStep(feedbackFromTheStudioMenu) << StudioStep(studioAwayAndBack) << alert
            << Closing::Return;
        // Up as the studio comes back, standing on no window: Ctrl+S put the studio away
        // and opened it.
        QTest::newRow("save dialog of Ctrl+S, the studio brought back")
            << false << StudioStep(saveByCtrlS) << StudioStep(studioBackAndTyping) << fileDialog << Closing::Escape;
    }

    void everyWindowOfTheStudioIsInFrontAndTakesTheClick()
    {
        QFETCH(bool, firstRun);
        QFETCH(StudioStep, open);
        QFETCH(StudioStep, meanwhile);
        QFETCH(QString, windowClass);
        QFETCH(Closing, closing);
        // Another application was in front when the studio opened.
        const WindowHelper other(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(inFront(other));
        Launched launched(false, firstRun);
        QTRY_VERIFY(launched.panel().isVisible());
        if (!firstRun) {
            QTRY_VERIFY_WITH_TIMEOUT(activeWindow() == windowId(launched.panel()), kTimeoutMs);
            QTRY_VERIFY_WITH_TIMEOUT(launched.panelActive(), kTimeoutMs);
        }
        open(launched);
        if (QTest::currentTestFailed())
            return;

        // A dialog run modally turns an event loop of its own until it closes, so
        // all that is done while it is up runs from there.
        bool done = false;
        QPointer<QWidget> shown;
        const WhenShown whenShown(windowClass, [&](QWidget* window) {
            shown = window;
            inFrontAndClicked(launched, other, *window, meanwhile, closing);
            dismiss(shown);
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 6 * kTimeoutMs);
        if (QTest::currentTestFailed() || closing == Closing::ByTheTest)
            return;

        // Closed, the studio, and in it the search field, has the keyboard again.
        // A closed sheet is deleted.
        QTRY_VERIFY_WITH_TIMEOUT(!shown || !shown->isVisible(), kTimeoutMs);
        QVERIFY(launched.panel().isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), windowId(launched.panel()), kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), searchField(launched), kTimeoutMs);
        keepsTheKeyboard(launched);
    }

    /// `window`, managed by the window manager, stands in the studio's layer only while the
    /// studio is up: once it is away, `other` activated lies over it.
    static void leavesTheLayerWithTheStudio(Launched& launched, const WindowHelper& other, QWidget& window)
    {
        const QString above = QStringLiteral("_NET_WM_STATE_ABOVE");
        const quintptr id = windowId(window);
        QTRY_VERIFY_WITH_TIMEOUT(clientStackingOrder().contains(id), kTimeoutMs);
        if (launched.panel().isVisible()) {
            QTRY_VERIFY_WITH_TIMEOUT(windowStateNames(id).contains(above), kTimeoutMs);
            studioAway(launched);
            if (QTest::currentTestFailed())
                return;
        } else {
            // Shown with the studio away, it asks for the keyboard once the toolkit has
            // seen it mapped (exposed follows): that request lands first, or it would take
            // the keyboard back from `other` below.
            QVERIFY(QTest::qWaitForWindowExposed(&window, kTimeoutMs));
            QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), id, kTimeoutMs);
        }
        // The window manager's own state of the window, from the moment it took it on.
        QTRY_VERIFY_WITH_TIMEOUT(!windowStateNames(id).contains(above), kTimeoutMs);
        QVERIFY(activateForTheUser(other.windowId()));
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), other.windowId(), kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(isStackedBelow(id, other.windowId()), kTimeoutMs);
        QVERIFY(!windowStateNames(id).contains(above));
    }

    void aWindowOfTheStudioLeavesItsLayerWithIt_data()
    {
        QTest::addColumn<bool>("studioUp");
        QTest::addColumn<StudioStep>("open");
        QTest::addColumn<QString>("windowClass");
        QTest::newRow("feedback alert, then the studio away")
            << true << StudioStep(feedbackFromTheStudioMenu) << QStringLiteral("QMessageBox");
        QTest::newRow("application chooser, then the studio away")
            << true << StudioStep(chooseOtherApplication) << QStringLiteral("QDialog");
        QTest::newRow("save failure with the studio away")
            << false << StudioStep(failASave) << QStringLiteral("QMessageBox");
    }

    void aWindowOfTheStudioLeavesItsLayerWithIt()
    {
        QFETCH(bool, studioUp);
        QFETCH(StudioStep, open);
        QFETCH(QString, windowClass);
        const WindowHelper other(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(inFront(other));
        Launched launched;
        QTRY_VERIFY_WITH_TIMEOUT(activeWindow() == windowId(launched.panel()), kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(launched.panelActive(), kTimeoutMs);
        if (!studioUp)
            studioAway(launched);
        open(launched);
        if (QTest::currentTestFailed())
            return;

        bool done = false;
        const WhenShown whenShown(windowClass, [&](QWidget* shown) {
            const QPointer<QWidget> window(shown);
            leavesTheLayerWithTheStudio(launched, other, *window);
            dismiss(window);
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 6 * kTimeoutMs);
    }

    // With a row's menu open, its Share entry's key, typed as the user types it, opens the
    // share menu: an open menu holds the keyboard, and the keys its entries show are its own.
    void theKeysOfARowsMenuActWhileItIsOpen()
    {
        Launched launched;
        QTRY_VERIFY_WITH_TIMEOUT(activeWindow() == windowId(launched.panel()), kTimeoutMs);
        selectAClip(launched);
        auto* pane = launched.panel().findChild<ClipResultsPane*>();
        QVERIFY(pane);
        ClipResultsListView& list = *pane->listView();
        QTRY_VERIFY_WITH_TIMEOUT(list.isVisible() && list.model()->rowCount() > 0, kTimeoutMs);
        QVERIFY(clickOnWidget(*list.viewport(), list.moreActionsRect(0).center()));
        ClipResultListRow& rows = *pane->rowDelegate();
        QTRY_VERIFY_WITH_TIMEOUT(rows.activeMenu() && rows.activeMenu()->isVisible(), kTimeoutMs);
        QVERIFY(QTest::qWaitForWindowExposed(rows.activeMenu(), kTimeoutMs));
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() == rows.activeMenu(), kTimeoutMs);

        QVERIFY(postKey(kS, hostkit::CtrlKey | hostkit::ShiftKey));
        ClipSharePresenter& share = launched.runtime->clipSharePresenter();
        QTRY_VERIFY_WITH_TIMEOUT(share.activeMenu() && share.activeMenu()->isVisible(), kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!rows.activeMenu(), kTimeoutMs);
        share.activeMenu()->close();
        QTRY_VERIFY_WITH_TIMEOUT(launched.panel().isVisible(), kTimeoutMs);
    }

    void aFailedSaveStandsOnTheStudioAndLeavesItsList_data()
    {
        QTest::addColumn<StudioStep>("save");
        QTest::addColumn<bool>("studioHidden");
        QTest::newRow("Ctrl+S, the studio shown again") << StudioStep(saveByCtrlS) << true;
        QTest::newRow("the share menu's Save..., the studio up") << StudioStep(saveFromTheShareMenu) << false;
    }

    void aFailedSaveStandsOnTheStudioAndLeavesItsList()
    {
        QFETCH(StudioStep, save);
        QFETCH(bool, studioHidden);
        const auto workspace = hostkit::createApplicationWorkspace(QStringLiteral("tovarine-test.desktop"));
        WindowHelper other(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(other.bringToFront(*workspace));
        Launched launched;
        QTRY_VERIFY(launched.panel().isVisible());
        const quintptr panelId = windowId(launched.panel());
        QTRY_VERIFY_WITH_TIMEOUT(activeWindow() == panelId, kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(launched.panelActive(), kTimeoutMs);
        auto* view = launched.panel().findChild<MainClipboardView*>();
        QVERIFY(view);

        // The folder chosen in the dialog is gone by the time the file is written.
        const QString folder = launched.folders.root.filePath(QStringLiteral("gone"));
        QVERIFY(QDir().mkpath(folder));
        const WhenShown answer(QStringLiteral("QFileDialog"), [folder](QWidget* window) {
            auto* dialog = static_cast<QFileDialog*>(window);
            dialog->setDirectory(folder);
            dialog->selectFile(QStringLiteral("Clip.txt"));
            QDir(folder).removeRecursively();
            QMetaObject::invokeMethod(dialog, "accept");
        });
        save(launched);
        if (QTest::currentTestFailed())
            return;
        QPointer<QMessageBox> message;
        QTRY_VERIFY_WITH_TIMEOUT((message = launched.runtime->clipSavePresenter().failureWindow()), kTimeoutMs);
        QCOMPARE(message->text(), QStringLiteral("\u201CClip.txt\u201D could not be saved."));
        QCOMPARE(message->informativeText(), QStringLiteral("The folder \u201Cgone\u201D no longer exists."));
        // Told in its own window, the failure leaves the studio its list.
        QVERIFY(!launched.runtime->viewModel().errorMessage());
        QCOMPARE(view->attentionView(), nullptr);

        const quintptr messageId = windowId(*message);
        QTRY_VERIFY_WITH_TIMEOUT(clientStackingOrder().contains(messageId), kTimeoutMs);
        if (studioHidden) {
            QVERIFY(!launched.panel().isVisible());
            QVERIFY(pressGlobalShortcut(launched));
            QTRY_VERIFY_WITH_TIMEOUT(activeWindow() == panelId, kTimeoutMs);
        }
        // On failure it tells whether the studio was hidden, left the list, or stood above.
        const auto stacking = [&] {
            QByteArray told = "studio " + QByteArray(launched.panel().isVisible() ? "shown" : "hidden") +
                              ", active window " + QByteArray::number(activeWindow()) + ", stacking:";
            for (const quintptr window : clientStackingOrder()) {
                told += ' ' + QByteArray::number(window);
                told += window == panelId ? "(studio)" : window == messageId ? "(failure)" : "";
            }
            return told;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(isStackedBelow(panelId, messageId), stacking().constData(), kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(isStackedBelow(other.windowId(), messageId), kTimeoutMs);
        QCOMPARE(view->attentionView(), nullptr);

        // A click at its button lands on it, not on the studio, and closes it. Aimed
        // once the window manager has placed it.
        QAbstractButton* button = message->button(QMessageBox::Ok);
        QVERIFY(button);
        QVERIFY(windowManagerCaughtUp());
        {
            PressCounter counter(message);
            QVERIFY(clickOnWidget(*button, button->rect().center()));
            QTRY_VERIFY_WITH_TIMEOUT(counter.presses() > 0, kTimeoutMs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!message, kTimeoutMs);

        // Closed, the studio has the keyboard again, its list shown.
        QVERIFY(launched.panel().isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), panelId, kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), searchField(launched), kTimeoutMs);
        QCOMPARE(view->attentionView(), nullptr);
        keepsTheKeyboard(launched);
    }

    /// Hidden with the focus given back, and shown again before the next turn of the
    /// event loop, as two keys handled in one go under load: the studio keeps the keyboard.
    void theStudioShownAgainAtOnceKeepsTheKeyboard()
    {
        const WindowHelper other(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(inFront(other));
        Launched launched;
        QTRY_VERIFY_WITH_TIMEOUT(activeWindow() == windowId(launched.panel()), kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(launched.panelActive(), kTimeoutMs);
        AppCommandControlling& commands = *launched.runtime->commandController();
        commands.hideClipboardStudio(true);
        commands.showClipboardStudio();
        QVERIFY(launched.panel().isVisible());
        // Until the window manager has handled the hide and the show, it may still name the
        // studio of before the hide active; the new one asks for the keyboard once mapped.
        QVERIFY(windowManagerCaughtUp());
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), windowId(launched.panel()), kTimeoutMs);
        keepsTheKeyboard(launched);
    }

    void escapeTypedAsTheStudioAppearsHidesIt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("a plain clip") << QStringLiteral("Meeting notes for Tuesday");
        QTest::newRow("a letter under 80,000 combining marks") << QStringLiteral("a") + QString(80'000, QChar(0x0301));
    }

    void escapeTypedAsTheStudioAppearsHidesIt()
    {
        QFETCH(QString, text);
        const auto workspace = hostkit::createApplicationWorkspace(QStringLiteral("tovarine-test.desktop"));
        WindowHelper other(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(other.bringToFront(*workspace));
        Launched launched;
        QTRY_VERIFY_WITH_TIMEOUT(launched.panel().isVisible(), kTimeoutMs);
        const quintptr panelId = windowId(launched.panel());
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), panelId, kTimeoutMs);
        ClipboardCandidate copy;
        copy.kind = ClipKind::Text;
        copy.data = text.toUtf8();
        copy.plainText = text;
        copy.capturedAt = Date::now();
        QVERIFY(launched.runtime->container());
        const std::optional<ClipMetadata> clip = launched.runtime->container()->captureService().capture(copy);
        QVERIFY(clip);
        QVERIFY(postEscapeThroughXTest());
        QTRY_VERIFY_WITH_TIMEOUT(!launched.panel().isVisible(), kTimeoutMs);

        for (int round = 1; round <= 20; ++round) {
            QTRY_VERIFY_WITH_TIMEOUT(activeWindow() != panelId, kTimeoutMs);
            QVERIFY(pressGlobalShortcut(launched));
            // Typed as soon as the window manager gives the studio the keyboard.
            QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), panelId, kTimeoutMs);
            QVERIFY(postEscapeThroughXTest());
            const MainClipboardViewModel& model = launched.runtime->viewModel();
            QVERIFY(!model.clips().isEmpty());
            QCOMPARE(model.clips().first().id, clip->id);
            QTRY_VERIFY2_WITH_TIMEOUT(!launched.panel().isVisible(),
                                      qPrintable(QStringLiteral("Escape %1 of 20 was lost").arg(round)), kTimeoutMs);
        }
    }

    /// A first start on a machine kept busy, Return pressed as soon as the window manager
    /// gives the first-run sheet the keyboard and held down until it repeats, as a key
    /// let go late reaches a busy display: the sheet goes one step on, no further.
    void aReturnHeldOnTheFirstRunSheetGoesOneStep()
    {
        const WindowHelper other(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(inFront(other));
        const BusyCores busy;
        Launched launched(false, true);
        FirstRunOnboardingViewModel& onboarding = launched.runtime->onboardingViewModel();
        QPointer<QWidget> sheet;
        QTRY_VERIFY_WITH_TIMEOUT((sheet = shownWindow(QStringLiteral("tovarine::FirstRunOnboardingView"))), kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), windowId(*sheet), kTimeoutMs);

        static const auto poster = hostkit::createKeyPoster();
        const KeyCounter returns(sheet, Qt::Key_Return);
        QVERIFY(poster->postKey(kReturn, true, 0));
        // More presses than the sheet has steps, unless they closed it.
        QTRY_VERIFY_WITH_TIMEOUT(
            returns.presses() > FirstRunOnboardingViewModel::totalSteps() || !sheet || !sheet->isVisible(), kTimeoutMs);
        QVERIFY(poster->postKey(kReturn, false, 0));
        QTRY_VERIFY_WITH_TIMEOUT(returns.releases() > 0 || !sheet || !sheet->isVisible(), kTimeoutMs);
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(onboarding.step(), FirstRunOnboardingViewModel::Step::Shortcut);
        QVERIFY(launched.runtime->viewModel().showsOnboarding());
    }

    /// Return held on a first-run sheet until it repeats, and let go once that sheet and
    /// its application's windows are gone, so the toolkit never sees the release: the
    /// first Return on the next sheet is a press of its own, not the held key's repeat.
    void aReturnLetGoUnseenLeavesTheNextReturnAPress()
    {
        const WindowHelper other(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(inFront(other));
        static const auto poster = hostkit::createKeyPoster();
        {
            Launched held(false, true);
            QPointer<QWidget> sheet;
            QTRY_VERIFY_WITH_TIMEOUT((sheet = shownWindow(QStringLiteral("tovarine::FirstRunOnboardingView"))),
                                     kTimeoutMs);
            QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), windowId(*sheet), kTimeoutMs);
            const KeyCounter returns(sheet, Qt::Key_Return);
            QVERIFY(poster->postKey(kReturn, true, 0));
            QTRY_VERIFY_WITH_TIMEOUT(returns.presses() > 2, kTimeoutMs);
        }
        QVERIFY(poster->postKey(kReturn, false, 0));

        Launched launched(false, true);
        FirstRunOnboardingViewModel& onboarding = launched.runtime->onboardingViewModel();
        QPointer<QWidget> sheet;
        QTRY_VERIFY_WITH_TIMEOUT((sheet = shownWindow(QStringLiteral("tovarine::FirstRunOnboardingView"))), kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), windowId(*sheet), kTimeoutMs);
        QVERIFY(postKey(kReturn));
        QTRY_COMPARE_WITH_TIMEOUT(onboarding.step(), FirstRunOnboardingViewModel::Step::Shortcut, kTimeoutMs);
    }

    void everyOpeningKeepsTheStudioUnderTheFirstRunSheet_data()
    {
        QTest::addColumn<StudioStep>("open");
        QTest::newRow("the tray's Open Tovarine") << StudioStep([](Launched& launched) {
            QAction* open =
                actionTitled(*launched.delegate->statusMenuController()->menu(), QStringLiteral("Open Tovarine"));
            QVERIFY(open);
            open->trigger();
        });
        // What a second start asks of the running one.
        QTest::newRow("a second start") << StudioStep(
            [](Launched& launched) { QVERIFY(launched.delegate->handleReopen(true)); });
    }

    /// At the first start the studio is up under the first-run sheet: opening it again, by
    /// any way, leaves both up with the sheet in front, never the sheet alone on the screen.
    void everyOpeningKeepsTheStudioUnderTheFirstRunSheet()
    {
        QFETCH(StudioStep, open);
        const WindowHelper other(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(inFront(other));
        Launched launched(false, true);
        QPointer<QWidget> sheet;
        QTRY_VERIFY_WITH_TIMEOUT((sheet = shownWindow(QStringLiteral("tovarine::FirstRunOnboardingView"))), kTimeoutMs);
        const quintptr sheetId = windowId(*sheet);
        const quintptr panelId = windowId(launched.panel());
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), sheetId, kTimeoutMs);

        for (int time = 1; time <= 2; ++time) {
            open(launched);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(windowManagerCaughtUp());
            QVERIFY2(launched.panel().isVisible(), qPrintable(QStringLiteral("opening %1 hid the studio").arg(time)));
            QVERIFY(sheet && sheet->isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(clientStackingOrder().contains(panelId), kTimeoutMs);
            QTRY_VERIFY_WITH_TIMEOUT(isStackedBelow(panelId, sheetId), kTimeoutMs);
            QTRY_VERIFY_WITH_TIMEOUT(isStackedBelow(other.windowId(), panelId), kTimeoutMs);
            QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), sheetId, kTimeoutMs);
            QVERIFY(launched.runtime->viewModel().showsOnboarding());
        }

        // Done, the sheet leaves the studio to toggle as before.
        launched.runtime->onboardingViewModel().complete();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet || !sheet->isVisible(), kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), panelId, kTimeoutMs);
        open(launched);
        QTRY_VERIFY_WITH_TIMEOUT(!launched.panel().isVisible(), kTimeoutMs);
    }

    void aFirstRunByTheKeyboardEndsInTheStudio_data()
    {
        QTest::addColumn<bool>("skip");
        QTest::newRow("Return through every step, the shortcut tried") << false;
        QTest::newRow("Skip") << true;
    }

    void aFirstRunByTheKeyboardEndsInTheStudio()
    {
        QFETCH(bool, skip);
        const WindowHelper other(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(inFront(other));
        Launched launched(false, true);
        FirstRunOnboardingViewModel& onboarding = launched.runtime->onboardingViewModel();
        QPointer<QWidget> sheet;
        QTRY_VERIFY_WITH_TIMEOUT((sheet = shownWindow(QStringLiteral("tovarine::FirstRunOnboardingView"))), kTimeoutMs);
        const quintptr sheetId = windowId(*sheet);
        const quintptr panelId = windowId(launched.panel());
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), sheetId, kTimeoutMs);

        if (skip) {
            auto* button = sheet->findChild<QPushButton*>(QStringLiteral("skip"));
            QVERIFY(button);
            QVERIFY(clickOnWidget(*button, button->rect().center()));
        } else {
            using Step = FirstRunOnboardingViewModel::Step;
            for (Step next : {Step::Shortcut, Step::Permissions, Step::TryIt}) {
                QVERIFY(postKey(kReturn));
                QTRY_COMPARE_WITH_TIMEOUT(onboarding.step(), next, kTimeoutMs);
            }
            // The try counts; the sheet stays in front with the studio behind it.
            QVERIFY(pressGlobalShortcut(launched));
            QTRY_VERIFY_WITH_TIMEOUT(onboarding.didTryShortcut(), kTimeoutMs);
            QVERIFY(windowManagerCaughtUp());
            QVERIFY(launched.panel().isVisible());
            QVERIFY(sheet->isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(isStackedBelow(panelId, sheetId), kTimeoutMs);
            QTRY_VERIFY_WITH_TIMEOUT(isStackedBelow(other.windowId(), panelId), kTimeoutMs);
            QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), sheetId, kTimeoutMs);
            QVERIFY(postKey(kReturn));
        }

        QTRY_VERIFY_WITH_TIMEOUT(!sheet || !sheet->isVisible(), kTimeoutMs);
        QVERIFY(!launched.runtime->viewModel().showsOnboarding());
        QTRY_VERIFY_WITH_TIMEOUT(launched.panel().isVisible(), kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(isStackedBelow(other.windowId(), panelId), kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), panelId, kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), searchField(launched), kTimeoutMs);
        keepsTheKeyboard(launched);
    }
};

namespace {

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

/// The desktop's applications as the test gives them, set before anything reads them:
/// one that takes any file and does nothing with it, and no mail program, so that
/// feedback can only end in the alert.
bool prepareDesktop(const QString& root)
{
    qputenv("XDG_DATA_DIRS", QFile::encodeName(root + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root + QStringLiteral("/config-dirs")));
    return writeFile(root + QStringLiteral("/data/applications/tovarine-test-viewer.desktop"),
                     "[Desktop Entry]\nType=Application\nName=Test Viewer\nExec=true %U\n"
                     "MimeType=text/plain;application/octet-stream;\n");
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    if (!root.isValid() || !prepareDesktop(root.path()))
        return 1;
    QApplication app(argc, argv);
    TestStudioWindowsX11 test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestStudioWindowsX11.moc"
