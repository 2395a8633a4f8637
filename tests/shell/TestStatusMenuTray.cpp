#include "shell/StatusMenuController.h"
#include "support/LaunchedStudio.h"
#include "support/TestSupport.h"
#include "support/WidgetTesting.h"
#include "support/WindowHelper.h"
#include "support/X11PointerDrag.h"

#include "HostKit/ApplicationWorkspace.h"

#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

using namespace tovarine;

namespace {

constexpr int kTimeoutMs = 10'000;

QString metadata(const AppLogEvent& event, const char* key)
{
    const auto found = event.metadata().find(QString::fromLatin1(key));
    return found == event.metadata().end() ? QStringLiteral("absent") : found->second;
}

quintptr windowId(const QWidget& window)
{
    return window.windowHandle() ? window.windowHandle()->winId() : 0;
}

} // namespace

class TestStatusMenuTray : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aLaterTrayDocksTheIcon();
    void aClickOnTheIconOverTheStudioOpensTheMenu_data();
    void aClickOnTheIconOverTheStudioOpensTheMenu();
};

void TestStatusMenuTray::aLaterTrayDocksTheIcon()
{
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    QVERIFY2(!trayer.isEmpty(), "trayer is installed by scripts/install-deps.sh");
    QVERIFY2(!QSystemTrayIcon::isSystemTrayAvailable(), "no tray before the test starts one");

    test::RecordingLog log;
    StatusMenuController controller(log.logger());
    const auto setup = log.events(QStringLiteral("status-item-setup"));
    QCOMPARE(setup.size(), 1);
    QCOMPARE(metadata(setup.first(), "buttonAvailable"), QStringLiteral("false"));
    QVERIFY(!controller.trayIcon().geometry().isValid() || controller.trayIcon().geometry().isEmpty());

    test::Tray tray;
    QVERIFY(tray.ready());

    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10'000);
    // Docked, and then placed: the icon has a size before the tray's own window is
    // put on the screen by the window manager.
    QTRY_VERIFY_WITH_TIMEOUT(
        !controller.trayIcon().geometry().isEmpty() &&
            QGuiApplication::primaryScreen()->geometry().contains(controller.trayIcon().geometry()),
        10'000);

    // A left click opens the menu.
    Q_EMIT controller.trayIcon().activated(QSystemTrayIcon::Trigger);
    QTRY_VERIFY(controller.menu()->isVisible());
    QVERIFY(!test::saveRendering(*controller.menu(), QStringLiteral("status-menu-x11")).isEmpty());
    controller.menu()->hide();
}

void TestStatusMenuTray::aClickOnTheIconOverTheStudioOpensTheMenu_data()
{
    QTest::addColumn<unsigned int>("button");
    QTest::newRow("left click") << 1u;
    QTest::newRow("right click") << 3u;
}

void TestStatusMenuTray::aClickOnTheIconOverTheStudioOpensTheMenu()
{
    QFETCH(unsigned int, button);
    test::Tray tray;
    QVERIFY(tray.ready());
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), kTimeoutMs);
    // Another application was in front when the studio opened: a hide hands the keyboard back to it.
    const auto workspace = hostkit::createApplicationWorkspace(QStringLiteral("tovarine-test.desktop"));
    test::WindowHelper other(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
    QVERIFY(other.bringToFront(*workspace));
    AppRuntimeRegistry::current = nullptr;
    test::Launched launched;
    QTRY_VERIFY_WITH_TIMEOUT(launched.panelActive(), kTimeoutMs);
    const quintptr panel = windowId(launched.panel());
    QTRY_COMPARE_WITH_TIMEOUT(test::activeWindow(), panel, kTimeoutMs);
    StatusMenuController& status = *launched.delegate->statusMenuController();
    QTRY_VERIFY_WITH_TIMEOUT(!status.trayIcon().geometry().isEmpty(), kTimeoutMs);
    // Past the grace after the show, in which the studio stays whatever takes the keyboard.
    QTest::qWait(int(ClipboardStudioPanelController::resignKeyGracePeriod.count()) + 100);
    QMenu& menu = *status.menu();

    QVERIFY(test::clickThroughXTest(status.trayIcon().geometry().center(), button));
    // The menu holds the keyboard, and the studio has seen it go there.
    QTRY_VERIFY_WITH_TIMEOUT(menu.isVisible() && QGuiApplication::focusWindow() == menu.windowHandle(), kTimeoutMs);
    QVERIFY(launched.panel().isVisible());
    QVERIFY(test::hasOpenPopup(QCoreApplication::applicationPid()));
    QCOMPARE(test::activeWindow(), panel);
    // Still so a moment later: nothing hands the keyboard to another window.
    QTest::qWait(500);
    QVERIFY(menu.isVisible());
    QVERIFY(test::hasOpenPopup(QCoreApplication::applicationPid()));
    QVERIFY(launched.panel().isVisible());
    QCOMPARE(test::activeWindow(), panel);

    // Escape closes the menu and gives the keyboard back to the studio, which still
    // hides when another window takes it.
    QVERIFY(test::postEscapeThroughXTest());
    QTRY_VERIFY_WITH_TIMEOUT(!menu.isVisible(), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(launched.panelActive(), kTimeoutMs);
    QVERIFY(other.bringToFront(*workspace));
    QTRY_VERIFY_WITH_TIMEOUT(!launched.panel().isVisible(), kTimeoutMs);
}

QTEST_MAIN(TestStatusMenuTray)
#include "TestStatusMenuTray.moc"
