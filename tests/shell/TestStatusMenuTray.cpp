#include "shell/StatusMenuController.h"
#include "support/TestSupport.h"
#include "support/WidgetTesting.h"

#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

using namespace tovarine;

namespace {

QString metadata(const AppLogEvent& event, const char* key)
{
    const auto found = event.metadata().find(QString::fromLatin1(key));
    return found == event.metadata().end() ? QStringLiteral("absent") : found->second;
}

} // namespace

class TestStatusMenuTray : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aLaterTrayDocksTheIcon();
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

    QProcess tray;
    tray.start(trayer, {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                        QStringLiteral("right"), QStringLiteral("--height"), QStringLiteral("24"),
                        QStringLiteral("--widthtype"), QStringLiteral("request")});
    QVERIFY(tray.waitForStarted());
    const auto endTray = qScopeGuard([&] {
        tray.terminate();
        if (!tray.waitForFinished(5000)) {
            tray.kill();
            tray.waitForFinished(5000);
        }
    });

    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10'000);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.trayIcon().geometry().isEmpty(), 10'000);
    const QRect docked = controller.trayIcon().geometry();
    QVERIFY(QGuiApplication::primaryScreen()->geometry().contains(docked));

    // A left click opens the menu.
    Q_EMIT controller.trayIcon().activated(QSystemTrayIcon::Trigger);
    QTRY_VERIFY(controller.menu()->isVisible());
    QVERIFY(!test::saveRendering(*controller.menu(), QStringLiteral("status-menu-x11")).isEmpty());
    controller.menu()->hide();
}

QTEST_MAIN(TestStatusMenuTray)
#include "TestStatusMenuTray.moc"
