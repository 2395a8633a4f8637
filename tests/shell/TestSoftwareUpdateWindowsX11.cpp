/*
 * Checks on a live X11 session that the coordinator changes real focus and stacking, not just its
 * log. Each focus test first opens the updater's window, covers it with another one, waits until
 * it is truly underneath, then asks for it to be brought up and waits for the new order. The last
 * test does the same kind of check for hiding the panel. The window manager answers
 * asynchronously, so the states it decides are polled with QTRY_VERIFY.
 */
#include "support/DesktopKeyScheme.h"
#include "support/StudioPanelFixture.h"
#include "support/TestSupport.h"
#include "support/WindowHelper.h"

#include "shell/SoftwareUpdateDialogs.h"
#include "shell/SoftwareUpdateModalPresentationCoordinator.h"

#include "HostKit/ApplicationWorkspace.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QTest>
#include <QWindow>

using namespace tovarine;
using namespace tovarine::test;

// The updater's windows brought to the front on a real display under openbox.
class TestSoftwareUpdateWindowsX11 final : public QObject {
    Q_OBJECT

    static hostkit::UpdateItem item()
    {
        hostkit::UpdateItem update;
        update.version = QStringLiteral("57");
        update.displayVersion = QStringLiteral("0.3.0");
        return update;
    }

    // Returns once the window has the focus, so that the next window shown is sure to come after
    // it. The native handle is read after show(), which creates it.
    static void showActive(QWidget& window)
    {
        window.show();
        window.raise();
        window.activateWindow();
        QTRY_VERIFY(QGuiApplication::focusWindow() == window.windowHandle());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(test::useTheApplicationsKeysUnderTheDesktopsScheme(),
                 "the toolkit does not follow the key scheme of XDG_CURRENT_DESKTOP");
    }

    void updateWindowIsRaisedAndActivated()
    {
        RecordingLog log;
        SoftwareUpdateModalPresentationCoordinator coordinator(log.logger());
        UpdaterUpdateFoundDialog dialog(item(), QStringLiteral("0.2.0"));
        showActive(dialog);
        QWidget other;
        other.resize(600, 400);
        showActive(other);
        // Confirms the starting order; if the dialog were already on top, the checks after the
        // call would pass without it.
        QTRY_VERIFY(isStackedBelow(dialog.winId(), other.winId()));

        coordinator.bringUpdaterWindowToFront();
        QTRY_VERIFY(QGuiApplication::focusWindow() == dialog.windowHandle());
        QTRY_VERIFY(isStackedBelow(other.winId(), dialog.winId()));
        QCOMPARE(log.events(QStringLiteral("updater-modal-focus")).size(), 1);
        // An update dialog is reported under alertWindowPresent, although it is not a QMessageBox.
        QCOMPARE(log.events().first().metadata().at(QStringLiteral("alertWindowPresent")), QStringLiteral("true"));
    }

    void alertComesUpOverAnotherApplication()
    {
        RecordingLog log;
        SoftwareUpdateModalPresentationCoordinator coordinator(log.logger());
        QMessageBox alert(QMessageBox::Information, QStringLiteral("Software Update"), QStringLiteral("Up to date"));
        showActive(alert);
        const auto workspace = hostkit::createApplicationWorkspace(QStringLiteral("tovarine-test.desktop"));
        // The covering window belongs to a helper instead of this test, so raising the alert has
        // to work across applications.
        WindowHelper helper(QStringLiteral("TovarineHelper"), QStringLiteral("Helper"));
        QVERIFY(helper.windowId() != 0);
        QVERIFY(helper.bringToFront(*workspace));
        QTRY_VERIFY(isStackedBelow(alert.winId(), helper.windowId()));

        coordinator.bringUpdaterWindowToFront();
        QTRY_VERIFY(isStackedBelow(helper.windowId(), alert.winId()));
        QTRY_VERIFY(QGuiApplication::focusWindow() == alert.windowHandle());
        // The message box counts as the modal window here, since QMessageBox makes itself modal by
        // default.
        QCOMPARE(log.events().first().metadata().at(QStringLiteral("modalWindowPresent")), QStringLiteral("true"));
    }

    void prepareHidesTheShownPanel()
    {
        StudioPanelFixture panel;
        SoftwareUpdateModalPresentationCoordinator coordinator(PrivacyLogger::noop());
        coordinator.setOverlayController(panel.controller);
        panel.controller->showClipboardStudioOverlay();
        QTRY_VERIFY(QGuiApplication::focusWindow() == panel.panel().windowHandle());

        coordinator.prepareForUpdaterPresentation();
        QTRY_VERIFY(!panel.panel().isVisible());
        QCOMPARE(panel.panel().level(), 0);
        coordinator.finishUpdaterPresentation();
        QCOMPARE(panel.panel().level(), 25);
        // Gives a late re-show time to happen. A polled check would pass at once, because the
        // panel is already hidden at this point.
        QTest::qWait(100);
        QVERIFY(!panel.panel().isVisible());
    }
};

QTEST_MAIN(TestSoftwareUpdateWindowsX11)
#include "TestSoftwareUpdateWindowsX11.moc"
