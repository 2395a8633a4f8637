/*
 * Tests how the modal presentation coordinator moves the studio panel out of the way of updater
 * windows, and how such a window is found. Prepare hides the panel and drops it to level 0, and
 * finish puts the level back without showing the panel again; both leave a log event that the
 * tests read back. The lookup tests show real widgets in several mixes and compare the window that
 * updaterModalWindow picks, while the last test checks isSoftwareUpdateWindow by itself.
 */
#include "support/StudioPanelFixture.h"
#include "support/TestSupport.h"

#include "shell/SoftwareUpdateDialogs.h"
#include "shell/SoftwareUpdateModalPresentationCoordinator.h"

#include <QMessageBox>
#include <QTest>

using namespace tovarine;
using namespace tovarine::test;

namespace {

// Builds the smallest update the two dialogs are made from: a build number, a version to display
// and an archive size.
hostkit::UpdateItem item()
{
    hostkit::UpdateItem update;
    update.version = QStringLiteral("57");
    update.displayVersion = QStringLiteral("0.3.0");
    update.archiveLength = 1000;
    return update;
}

} // namespace

class TestSoftwareUpdateModalPresentation final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void prepareHidesThePanelAtLevelZero()
    {
        StudioPanelFixture panel;
        RecordingLog log;
        SoftwareUpdateModalPresentationCoordinator coordinator(log.logger());
        coordinator.setOverlayController(panel.controller);
        // The panel has to be visible first, or the check that prepare hides it would pass without
        // prepare doing anything.
        panel.controller->showClipboardStudioOverlay();
        QVERIFY(panel.panel().isVisible());

        coordinator.prepareForUpdaterPresentation();
        QVERIFY(!panel.panel().isVisible());
        QCOMPARE(panel.panel().level(), 0);
        QVERIFY(panel.controller->isPresentingUpdaterModal());
        const QList<AppLogEvent> begun = log.events(QStringLiteral("updater-modal-begin"));
        QCOMPARE(begun.size(), 1);
        QCOMPARE(begun[0].level(), AppLogLevel::Debug);
        QCOMPARE(begun[0].category(), AppLogCategory::Updates);
        QCOMPARE(begun[0].message(), QStringLiteral("Updater modal coordinator handled presentation"));
        // The whole map is compared, so an added or dropped key fails as well as a wrong value.
        // The two window flags are false because this test opens no updater window.
        QCOMPARE(begun[0].metadata(), (LogMetadata{{QStringLiteral("overlayReady"), QStringLiteral("true")},
                                                   {QStringLiteral("modalWindowPresent"), QStringLiteral("false")},
                                                   {QStringLiteral("alertWindowPresent"), QStringLiteral("false")}}));
    }

    void finishRestoresTheLevel_data()
    {
        QTest::addColumn<bool>("settingsShown");
        QTest::addColumn<int>("level");
        // Level 25 is what the panel returns to by itself. With the settings presentation also
        // prepared, finishing the updater's part must leave it at 0.
        QTest::newRow("without the settings window") << false << 25;
        QTest::newRow("with the settings window") << true << 0;
    }

    void finishRestoresTheLevel()
    {
        QFETCH(bool, settingsShown);
        QFETCH(int, level);
        StudioPanelFixture panel;
        RecordingLog log;
        SoftwareUpdateModalPresentationCoordinator coordinator(log.logger());
        coordinator.setOverlayController(panel.controller);
        // Settings are prepared before the updater, so the two overlap and finishing the updater
        // must not undo what settings asked for.
        if (settingsShown)
            panel.controller->prepareForSettingsPresentation();
        coordinator.prepareForUpdaterPresentation();
        coordinator.finishUpdaterPresentation();
        QCOMPARE(panel.panel().level(), level);
        QVERIFY(!panel.controller->isPresentingUpdaterModal());
        // The panel is not shown again.
        QVERIFY(!panel.panel().isVisible());
        QCOMPARE(log.events(QStringLiteral("updater-modal-end")).size(), 1);
    }

    void withoutThePanelOnlyLogs()
    {
        // No overlay controller is set here, so the three calls must get by without one and still
        // log their events in call order.
        RecordingLog log;
        SoftwareUpdateModalPresentationCoordinator coordinator(log.logger());
        coordinator.prepareForUpdaterPresentation();
        coordinator.bringUpdaterWindowToFront();
        coordinator.finishUpdaterPresentation();
        QStringList operations;
        for (const AppLogEvent& event : log.events())
            operations << event.operation();
        QCOMPARE(operations, (QStringList{QStringLiteral("updater-modal-begin"), QStringLiteral("updater-modal-focus"),
                                          QStringLiteral("updater-modal-end")}));
        QCOMPARE(log.events().first().metadata().at(QStringLiteral("overlayReady")), QStringLiteral("false"));

        // A panel controller that is gone counts as none.
        {
            // The fixture ends with this block while the coordinator still holds what it was
            // given. The next prepare must report overlayReady as false instead of using the
            // destroyed controller.
            StudioPanelFixture panel;
            coordinator.setOverlayController(panel.controller);
        }
        // Without clearing, first() below would return the event from the opening calls, which
        // says false too, and the check would prove nothing.
        log.clear();
        coordinator.prepareForUpdaterPresentation();
        QCOMPARE(log.events().first().metadata().at(QStringLiteral("overlayReady")), QStringLiteral("false"));
    }

    void updaterWindowLookup_data()
    {
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("found");
        // The rows walk down the order of preference: modal window, message box, update window,
        // none. In this first row all kinds are open and the modal one is expected, although the
        // plain window is shown last.
        QTest::newRow("a modal window first") << QStringList{"update", "alert", "modal", "plain"} << "modal";
        QTest::newRow("then a message box") << QStringList{"plain", "update", "alert"} << "alert";
        QTest::newRow("then an update window") << QStringList{"plain", "progress"} << "progress";
        // Here the dialog has the right class but is not shown, so the lookup must pass it over.
        QTest::newRow("a hidden update window is none") << QStringList{"plain", "hiddenUpdate"} << QString();
        QTest::newRow("none") << QStringList{"plain"} << QString();
    }

    void updaterWindowLookup()
    {
        QFETCH(QStringList, shown);
        QFETCH(QString, found);
        // Owns the row's windows up to the end of the test, so they stay open during the lookup
        // and are gone before the next row runs.
        std::vector<std::unique_ptr<QWidget>> windows;
        QHash<QString, QWidget*> byName;
        for (const QString& name : shown) {
            std::unique_ptr<QWidget> window;
            if (name == QLatin1String("modal")) {
                auto dialog = std::make_unique<QDialog>();
                // Modality is set before show() because Qt does not apply a change to a window
                // that is already visible.
                dialog->setWindowModality(Qt::ApplicationModal);
                window = std::move(dialog);
            } else if (name == QLatin1String("alert")) {
                window = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("Software Update"),
                                                       QStringLiteral("Alert"));
            } else if (name == QLatin1String("update") || name == QLatin1String("hiddenUpdate")) {
                window = std::make_unique<UpdaterUpdateFoundDialog>(item(), QStringLiteral("0.2.0"));
            } else if (name == QLatin1String("progress")) {
                window = std::make_unique<UpdaterProgressDialog>(item());
            } else {
                window = std::make_unique<QWidget>();
            }
            if (name != QLatin1String("hiddenUpdate"))
                window->show();
            // The raw pointer is taken before the move below, which leaves the unique_ptr empty.
            byName.insert(name, window.get());
            windows.push_back(std::move(window));
        }
        QCOMPARE(updaterModalWindow(), found.isEmpty() ? nullptr : byName.value(found));
    }

    void softwareUpdateWindowsByClassName()
    {
        // These dialogs are not shown, so the check goes by class alone. Visibility matters to
        // updaterModalWindow, as its hidden row shows.
        QVERIFY(isSoftwareUpdateWindow(UpdaterUpdateFoundDialog(item(), QStringLiteral("0.2.0"))));
        QVERIFY(isSoftwareUpdateWindow(UpdaterProgressDialog(item())));
        QVERIFY(!isSoftwareUpdateWindow(QDialog()));
        QVERIFY(!isSoftwareUpdateWindow(QMessageBox()));
        StudioPanelFixture panel;
        // The application's own panel must not count as an updater window.
        QVERIFY(!isSoftwareUpdateWindow(panel.panel()));
    }
};

QTEST_MAIN(TestSoftwareUpdateModalPresentation)
#include "TestSoftwareUpdateModalPresentation.moc"
