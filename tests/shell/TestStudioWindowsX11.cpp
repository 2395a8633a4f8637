#include "support/LaunchedStudio.h"
#include "support/WindowHelper.h"
#include "support/X11Helper.h"

#include "browser/EmptyStateView.h"
#include "browser/KeyboardSearchField.h"
#include "browser/MainClipboardView.h"
#include "browser/PermissionRecoveryBanner.h"
#include "preview/CategoryNameSheet.h"
#include "preview/ClipSheets.h"
#include "settings/FirstRunOnboardingView.h"
#include "settings/TovarineSettingsView.h"
#include "shell/SettingsWindow.h"
#include "shell/ShortcutFeedbackIndicator.h"
#include "shell/StatusMenuController.h"

#include "model/KeyboardShortcut.h"
#include "platform/AppCommandController.h"
#include "platform/GlobalShortcutRegistrar.h"
#include "presentation/FirstRunOnboardingViewModel.h"
#include "presentation/SettingsViewModel.h"

#include "HostKit/ApplicationWorkspace.h"
#include "HostKit/KeyPoster.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <functional>

// Every window the studio shows, as a user meets it under the test display's openbox:
// which window is on top, which has the keyboard, where a click lands.
using namespace tovarine;
using namespace tovarine::test;

using StudioStep = std::function<void(Launched&)>;
Q_DECLARE_METATYPE(StudioStep)

namespace {

constexpr int kTimeoutMs = 10'000;
// Stored key codes: Return, the comma.
constexpr quint16 kReturn = 36;
constexpr quint16 kComma = 43;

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

/// Counts pointer presses that reach widgets of `window`.
class PressCounter final : public QObject {
public:
    explicit PressCounter(QWidget* window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~PressCounter() override { qApp->removeEventFilter(this); }
    int presses() const { return m_presses; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window)
            ++m_presses;
        return false;
    }

private:
    QPointer<QWidget> m_window;
    int m_presses = 0;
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

} // namespace

class TestStudioWindowsX11 final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { AppRuntimeRegistry::current = nullptr; }

    void everyWindowOfTheStudioIsInFrontAndTakesTheClick_data()
    {
        QTest::addColumn<bool>("firstRun");
        QTest::addColumn<StudioStep>("open");
        QTest::addColumn<QString>("windowClass");
        QTest::addColumn<bool>("sheet");

        const auto model = [](Launched& launched) -> MainClipboardViewModel& { return launched.runtime->viewModel(); };
        QTest::newRow("first-run sheet") << true << StudioStep([](Launched&) {})
                                         << QStringLiteral("tovarine::FirstRunOnboardingView") << true;
        QTest::newRow("rename") << false << StudioStep([model](Launched& launched) {
            selectAClip(launched);
            model(launched).requestRenameSelected();
        }) << QStringLiteral("tovarine::ClipRenameSheet")
                                << true;
        QTest::newRow("expansion shortcut") << false << StudioStep([model](Launched& launched) {
            selectAClip(launched);
            model(launched).requestExpansionShortcutAssignment(model(launched).clips().first().id);
        }) << QStringLiteral("tovarine::ClipExpansionShortcutSheet")
                                            << true;
        QTest::newRow("move") << false << StudioStep([model](Launched& launched) {
            selectAClip(launched);
            QVERIFY(model(launched).createUserCategory(QStringLiteral("Work")).has_value());
            QVERIFY(model(launched).selectClip(model(launched).clips().first().id));
            model(launched).requestMoveSelectedCategoryPicker();
        }) << QStringLiteral("tovarine::ClipMoveCategorySheet")
                              << true;
        QTest::newRow("category name") << false << StudioStep([](Launched& launched) {
            launched.panel().findChild<MainClipboardView*>()->showCategoryNameSheet(CategoryNameSheetContext::create());
        }) << QStringLiteral("tovarine::CategoryNameSheet")
                                       << true;
        QTest::newRow("delete confirmation") << false << StudioStep([model](Launched& launched) {
            model(launched).setShowingBulkDeleteConfirmation(true);
        }) << QStringLiteral("QMessageBox") << true;
        QTest::newRow("empty trash confirmation") << false << StudioStep([model](Launched& launched) {
            model(launched).setShowingEmptyTrashConfirmation(true);
        }) << QStringLiteral("QMessageBox") << true;
        const QString settingsWindow = QStringLiteral("tovarine::SettingsWindow");
        QTest::newRow("settings by Ctrl+,")
            << false << StudioStep(openSettingsByTheKeyboard) << settingsWindow << false;
        QTest::newRow("settings by the tray")
            << false << StudioStep(openSettingsFromTheTray) << settingsWindow << false;
        QTest::newRow("settings already open, by Ctrl+,") << false << StudioStep([](Launched& launched) {
            studioOverOpenSettings(launched);
            openSettingsByTheKeyboard(launched);
        }) << settingsWindow << false;
        QTest::newRow("settings already open, by the tray") << false << StudioStep([](Launched& launched) {
            studioOverOpenSettings(launched);
            openSettingsFromTheTray(launched);
        }) << settingsWindow << false;
    }

    void everyWindowOfTheStudioIsInFrontAndTakesTheClick()
    {
        QFETCH(bool, firstRun);
        QFETCH(StudioStep, open);
        QFETCH(QString, windowClass);
        QFETCH(bool, sheet);
        const auto workspace = hostkit::createApplicationWorkspace(QStringLiteral("tovarine-test.desktop"));
        // Another application was in front when the studio opened.
        WindowHelper other(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(other.bringToFront(*workspace));
        Launched launched(false, firstRun);
        QTRY_VERIFY(launched.panel().isVisible());
        if (!firstRun) {
            QTRY_VERIFY_WITH_TIMEOUT(activeWindow() == windowId(launched.panel()), kTimeoutMs);
            QTRY_VERIFY_WITH_TIMEOUT(launched.panelActive(), kTimeoutMs);
        }
        open(launched);
        if (QTest::currentTestFailed())
            return;

        QPointer<QWidget> window;
        QTRY_VERIFY_WITH_TIMEOUT((window = shownWindow(windowClass)), kTimeoutMs);
        const quintptr id = windowId(*window);
        QTRY_VERIFY_WITH_TIMEOUT(clientStackingOrder().contains(id), kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!launched.panel().isVisible() || isStackedBelow(windowId(launched.panel()), id),
                                 kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(isStackedBelow(other.windowId(), id), kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), id, kTimeoutMs);
        // Still so a moment later: nothing stacks the studio over it afterwards.
        QTest::qWait(300);
        QVERIFY(!launched.panel().isVisible() || isStackedBelow(windowId(launched.panel()), id));
        QCOMPARE(activeWindow(), id);

        // A click in its title area reaches it, not whatever would lie on top.
        PressCounter counter(window);
        QVERIFY(clickThroughXTest(window->mapToGlobal(QPoint(window->width() / 2, 4))));
        QTRY_VERIFY_WITH_TIMEOUT(counter.presses() > 0, kTimeoutMs);

        if (!sheet) {
            window->close();
            return;
        }
        // Escape closes it; the studio, and in it the search field, has the keyboard again.
        QVERIFY(postEscapeThroughXTest());
        // A closed sheet is deleted.
        QTRY_VERIFY_WITH_TIMEOUT(!window || !window->isVisible(), kTimeoutMs);
        QVERIFY(launched.panel().isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), windowId(launched.panel()), kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), searchField(launched), kTimeoutMs);
        QTest::qWait(300);
        QCOMPARE(activeWindow(), windowId(launched.panel()));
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
        const auto workspace = hostkit::createApplicationWorkspace(QStringLiteral("tovarine-test.desktop"));
        WindowHelper other(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(other.bringToFront(*workspace));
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
            QVERIFY(clickThroughXTest(button->mapToGlobal(button->rect().center())));
        } else {
            using Step = FirstRunOnboardingViewModel::Step;
            for (Step next : {Step::Shortcut, Step::Permissions, Step::TryIt}) {
                QVERIFY(postKey(kReturn));
                QTRY_COMPARE_WITH_TIMEOUT(onboarding.step(), next, kTimeoutMs);
            }
            // The try counts; the sheet stays in front with the studio behind it.
            QVERIFY(pressGlobalShortcut(launched));
            QTRY_VERIFY_WITH_TIMEOUT(onboarding.didTryShortcut(), kTimeoutMs);
            QTest::qWait(300);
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
        QTest::qWait(300);
        QVERIFY(launched.panel().isVisible());
        QCOMPARE(activeWindow(), panelId);
    }
};

QTEST_MAIN(TestStudioWindowsX11)
#include "TestStudioWindowsX11.moc"
