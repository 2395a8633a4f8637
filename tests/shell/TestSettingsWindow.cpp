/*
 * Shows real widgets and waits until the platform has exposed or activated them before asking
 * about size, focus or pixels, since a window system answers late. Three cases each build a view
 * model fixture and a settings window over it as locals, so neither object carries over to the
 * next case. The last needs no settings window: it gives plain widgets names and titles and sees
 * which of them hideBootstrapWindows() hides. initTestCase() runs before them, and if it fails Qt
 * Test runs no case.
 */
#include "support/DesktopKeyScheme.h"
#include "support/SettingsViewModelFixture.h"
#include "support/WidgetTesting.h"

#include "settings/SettingsSidebar.h"
#include "settings/TovarineSettingsView.h"
#include "shell/SettingsWindow.h"
#include "shell/ShellWindows.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace tovarine;
using namespace tovarine::test;

// The settings window on a real display: its size, its content, and Escape.
class TestSettingsWindow final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(test::useTheApplicationsKeysUnderTheDesktopsScheme(),
                 "the toolkit does not follow the key scheme of XDG_CURRENT_DESKTOP");
    }

    void holdsTheSettingsViewAtItsSize()
    {
        // Declared before the window, so the model the window was built on is destroyed after it.
        SettingsViewModelFixture settings;
        SettingsWindow window(*settings.model);
        QCOMPARE(window.windowTitle(), QStringLiteral("Tovarine Settings"));
        QCOMPARE(window.size(), QSize(820, 520));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.settingsView().size(), window.size());
        QVERIFY(window.settingsView().sidebar()->isVisible());
        QVERIFY(liesInside(*window.settingsView().sidebar(), window));
        QVERIFY(liesInside(*window.settingsView().pane(), window));
        QVERIFY(!saveRendering(window, QStringLiteral("settings-window")).isEmpty());
    }

    void escapeNothingInsideTakesClosesIt()
    {
        SettingsViewModelFixture settings;
        SettingsWindow window(*settings.model);
        QSignalSpy willClose(&window, &SettingsWindow::willClose);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Keys go to the focused widget, as typed ones do, so the window sees Escape only when the
        // focused child leaves it alone.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(focus, Qt::Key_A);
        QVERIFY(window.isVisible());
        QTest::keyClick(focus, Qt::Key_Escape, Qt::ShiftModifier);
        QVERIFY(window.isVisible());
        QTest::keyClick(focus, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
        QCOMPARE(willClose.size(), 1);

        // Closed, it is only hidden: shown again with the same content.
        TovarineSettingsView* view = &window.settingsView();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(&window.settingsView(), view);
        // A close from code is announced like the one by Escape: one signal for each closing, two
        // by now.
        window.close();
        QCOMPARE(willClose.size(), 2);
    }

    void centredOnTheScreenKeepingItsSize()
    {
        SettingsViewModelFixture settings;
        SettingsWindow window(*settings.model);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Moved away first, so the centring below has something to change; the wait is there
        // because a window manager applies moves in its own time.
        window.move(3, 5);
        QTRY_COMPARE(window.frameGeometry().topLeft(), QPoint(3, 5));
        const QSize size = window.size();
        centerWindowOnMainScreen(window);
        const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
        // One pixel of slack covers halves: an 820 pixel wide frame in a 1921 pixel wide area
        // leaves 1101 over, which cannot be split evenly.
        QTRY_VERIFY(qAbs(window.frameGeometry().center().x() - visible.center().x()) <= 1);
        QTRY_VERIFY(qAbs(window.frameGeometry().center().y() - visible.center().y()) <= 1);
        QCOMPARE(window.size(), size);
    }

    void placeholderWindowsAndStalePanelsAreHidden_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("hidden");
        // A matching name or a matching title is enough by itself: the first two rows leave the
        // other one empty.
        QTest::newRow("placeholder") << QStringLiteral("com.hollbeck.tovarine.bootstrap-window") << QString() << true;
        QTest::newRow("placeholder title") << QString() << QStringLiteral("Tovarine Bootstrap") << true;
        QTest::newRow("stale panel") << QStringLiteral("TovarineClipboardStudioPanel") << QString() << true;
        QTest::newRow("another window") << QStringLiteral("TovarineSettingsWindow")
                                        << QStringLiteral("Tovarine Settings") << false;
    }

    void placeholderWindowsAndStalePanelsAreHidden()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, title);
        QFETCH(bool, hidden);
        QWidget window;
        window.setObjectName(objectName);
        window.setWindowTitle(title);
        QWidget currentPanel;
        currentPanel.setObjectName(QStringLiteral("TovarineClipboardStudioPanel"));
        window.show();
        currentPanel.show();
        // Both widgets carry the same name in the stale panel row, so only the pointer passed here
        // tells the one to keep from the one to hide.
        hideBootstrapWindows(&currentPanel);
        QCOMPARE(window.isVisible(), !hidden);
        QVERIFY(currentPanel.isVisible());
        // Without a panel of its own every matching window goes.
        hideBootstrapWindows(nullptr);
        QVERIFY(!currentPanel.isVisible());
    }
};

QTEST_MAIN(TestSettingsWindow)
#include "TestSettingsWindow.moc"
