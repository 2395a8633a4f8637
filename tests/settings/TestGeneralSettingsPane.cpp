/*
 * Drives the General settings pane through its real widgets and compares what they show with the
 * state of fakes held in a settings fixture. A helper builds the pane over those fakes, finds
 * widgets by object name and records the URLs the pane asks to open. The table tests set a state
 * on the fakes, show the window and then read text, colour, visibility and enabled state. The
 * others click buttons and check both sides: the call that reached the fake and what the widget
 * shows afterwards. Changes made by the update manager are waited for with polling checks, while
 * the login item state is read again when the pane is shown.
 */
#include "PaneRendering.h"
#include "presentation/DisabledSoftwareUpdateController.h"
#include "presentation/SoftwareUpdateSettingsPresentation.h"
#include "settings/GeneralSettingsPane.h"
#include "settings/SettingsPaneStyle.h"
#include "style/Palette.h"
#include "support/SettingsViewModelFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace tovarine;
using Availability = SoftwareUpdateAvailability;
using LoginStatus = StartAtLoginStatus;

// QTest::addColumn and QFETCH carry values in a QVariant, so these types must be known to the
// meta-type system. The macro has to stand at global scope with the full type name, ahead of the
// first use as a column.
Q_DECLARE_METATYPE(tovarine::SoftwareUpdateAvailability)
Q_DECLARE_METATYPE(tovarine::StartAtLoginStatus)
Q_DECLARE_METATYPE(tovarine::PaletteColor)

namespace {

// Handed to failed() and expected back word for word in the status label, so the pane must not
// shorten or reword a failure.
const QString kFailure = QStringLiteral("Unable to check for updates. Download the latest build manually.");

/// The General pane over the settings fixture and the given update manager.
struct Pane {
    // Members are destroyed in reverse order: the widget goes first, while the fixture it was
    // built on and the list its callback writes to still exist. Keep pane last.
    test::SettingsViewModelFixture fixture;
    QList<QUrl> opened;
    std::unique_ptr<GeneralSettingsPane> pane;

    // A null manager means the fixture's own updates fake. A manager passed in stays the caller's
    // and has to outlive this object.
    explicit Pane(SoftwareUpdateManaging* manager = nullptr)
    {
        // The callback captures this, so a Pane must stay at its address while the widget lives.
        // Clicks on link buttons only append to opened, which lets a test compare the addresses
        // and their order.
        pane = std::make_unique<GeneralSettingsPane>([this](const QUrl& url) { opened << url; }, fixture.startAtLogin,
                                                     fixture.appearance, manager ? *manager : fixture.updates,
                                                     *fixture.model);
    }

    // Searches the whole widget tree below the pane and returns null unless both the object name
    // and the type T match. The names used in the tests must therefore follow those the pane gives
    // its widgets.
    template <class T> T* child(const char* name) const { return pane->findChild<T*>(QLatin1String(name)); }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    QLabel* label(const char* name) const { return child<QLabel>(name); }
    QColor colorOf(const char* name) const { return label(name)->palette().color(QPalette::WindowText); }
    // Resolved against the pane's own palette, so the expected value starts from the same colours
    // the widget was given.
    QColor color(PaletteColor color) const { return paletteColor(color, pane->palette()); }
};

} // namespace

// Each test function builds a Pane of its own, so call counts, stored states and opened addresses
// start afresh for each data row.
class TestGeneralSettingsPane final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Seven situations, each with automatic checks on and off, give fourteen rows, tagged for
    // example "idle, automatic" and "idle, manual". The idle message is the same in both modes;
    // there only the title tells them apart.
    void updateGroupPerAvailability_data()
    {
        QTest::addColumn<Availability>("status");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("hasPages");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("failure");
        QTest::addColumn<bool>("checkNow");
        QTest::addColumn<bool>("download");

        const QString on = QStringLiteral("Automatic checks on");
        const QString off = QStringLiteral("Automatic checks off");
        const QString idle = QStringLiteral("Automatic update checks are enabled.");
        const QString checking = QStringLiteral("Checking for updates...");
        const QString upToDate = QStringLiteral("Tovarine is up to date.");
        const QString packaged = QStringLiteral("Updates are delivered by your system's package manager.");
        for (const bool automatic : {true, false}) {
            const QString title = automatic ? on : off;
            // The values must be streamed in the order of the columns above. The lambda puts
            // automatic in second place itself, so a row names only the other seven.
            const auto row = [&](const char* tag, const Availability& status, bool pages, const QString& shownTitle,
                                 const QString& message, bool failure, bool checkNow, bool download) {
                QTest::addRow("%s, %s", tag, automatic ? "automatic" : "manual")
                    << status << automatic << pages << shownTitle << message << failure << checkNow << download;
            };
            row("idle", Availability::idle(), true, title, idle, false, true, false);
            row("checking", Availability::checking(), true, title, checking, false, false, false);
            row("no update", Availability::noUpdateFound(), true, title, upToDate, false, true, false);
            row("failed", Availability::failed(kFailure), true, title, kFailure, true, true, true);
            // A failure alone does not bring up the manual download: without pages the button
            // stays hidden, though checking again remains possible.
            row("failed without pages", Availability::failed(kFailure), false, title, kFailure, true, true, false);
            row("idle without pages", Availability::idle(), false, title, idle, false, true, false);
            // The one case whose title ignores the automatic setting. Check now is shown but
            // disabled, and the release notes stay visible because the manager has pages.
            row("package manager", Availability::managedByAppStore(), true, QStringLiteral("Package manager updates"),
                packaged, false, false, false);
        }
    }

    void updateGroupPerAvailability()
    {
        QFETCH(Availability, status);
        QFETCH(bool, automatic);
        QFETCH(bool, hasPages);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(bool, failure);
        QFETCH(bool, checkNow);
        QFETCH(bool, download);

        // A build without pages is the disabled manager with empty addresses.
        DisabledSoftwareUpdateController withoutPages(status, {}, {});
        withoutPages.setAutomaticallyChecksForUpdates(automatic);
        // Declared after withoutPages, so the pane is destroyed before the manager it may refer
        // to.
        std::unique_ptr<Pane> pane;
        if (hasPages) {
            pane = std::make_unique<Pane>();
            pane->fixture.updates.setAutomaticallyChecksForUpdates(automatic);
            pane->fixture.updates.setStatus(status);
            // Polls because the redraw after a manager change may come through the event loop. The
            // other branch needs no wait, as its manager already has the row's state when the pane
            // is built.
            QTRY_COMPARE(pane->label("updateStatus")->text(), message);
        } else {
            pane = std::make_unique<Pane>(&withoutPages);
        }
        pane->pane->resize(test::kPaneSize);
        pane->pane->show();
        // isVisible() is true only when the parents are shown too, so the window has to be up
        // before the visibility checks below.
        QVERIFY(QTest::qWaitForWindowExposed(pane->pane.get()));

        QCOMPARE(pane->label("updateTitle")->text(), title);
        QCOMPARE(pane->label("updateStatus")->text(), message);
        QCOMPARE(pane->colorOf("updateStatus"), pane->color(failure ? PaletteColor::Red : PaletteColor::Secondary));
        QPushButton* checkNowButton = pane->button("checkNow");
        QPushButton* notes = pane->button("releaseNotes");
        QPushButton* downloadButton = pane->button("downloadManually");
        QVERIFY(checkNowButton->isVisible());
        QCOMPARE(checkNowButton->isEnabled(), checkNow);
        QCOMPARE(notes->isVisible(), hasPages);
        QVERIFY(notes->isEnabled());
        QCOMPARE(downloadButton->isVisible(), download);
        // x() is relative to the parent, so this reads as left-to-right order while the three
        // buttons share one. In the table download implies hasPages, hence the notes button is
        // visible here as well.
        if (download) {
            QVERIFY(downloadButton->x() > notes->x());
            QVERIFY(notes->x() > checkNowButton->x());
        }
    }

    void startAtLoginSwitch_data()
    {
        QTest::addColumn<LoginStatus>("status");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<PaletteColor>("messageColor");

        QTest::newRow("enabled") << LoginStatus::Enabled << true << true << true << PaletteColor::Secondary;
        QTest::newRow("disabled") << LoginStatus::Disabled << true << false << true << PaletteColor::Secondary;
        // Waiting for approval counts as switched on, and the switch stays usable.
        QTest::newRow("requires approval")
            << LoginStatus::RequiresApproval << true << true << true << PaletteColor::Secondary;
        QTest::newRow("missing entry") << LoginStatus::MissingLoginItem << true << false << true
                                       << PaletteColor::Secondary;
        QTest::newRow("unavailable") << LoginStatus::Unavailable << true << false << false << PaletteColor::Red;
        // Support and state are separate: the switch still shows the stored Enabled, but it is
        // disabled and the message turns red.
        QTest::newRow("unsupported") << LoginStatus::Enabled << false << true << false << PaletteColor::Red;
    }

    void startAtLoginSwitch()
    {
        QFETCH(LoginStatus, status);
        QFETCH(bool, supported);
        QFETCH(bool, on);
        QFETCH(bool, enabled);
        QFETCH(PaletteColor, messageColor);

        Pane pane;
        // Set after the pane is built but before it is shown. That is early enough, because
        // showing the pane reads the status again.
        pane.fixture.loginItems.current = status;
        pane.fixture.loginItems.supported = supported;
        pane.pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.pane.get()));

        auto* toggle = pane.child<QCheckBox>("startAtLogin");
        QCOMPARE(toggle->isChecked(), on);
        QCOMPARE(toggle->isEnabled(), enabled);
        QLabel* message = pane.label("startAtLoginMessage");
        QVERIFY(message->isVisible());
        // The expected text comes from the model, so this checks that the pane passes the message
        // on, not its wording.
        QCOMPARE(message->text(), *pane.fixture.startAtLogin.message());
        QCOMPARE(pane.colorOf("startAtLoginMessage"), pane.color(messageColor));
    }

    void switchingCallsTheModelAndShowsTheStoredState()
    {
        Pane pane;
        pane.pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.pane.get()));
        auto* toggle = pane.child<QCheckBox>("startAtLogin");

        toggle->click();
        QCOMPARE(pane.fixture.loginItems.calls, QStringList{QStringLiteral("setEnabled(true)")});
        QVERIFY(toggle->isChecked());

        // A click flips the check box by itself before the pane hears of it. With the change
        // refused, the pane has to put the check mark back.
        pane.fixture.loginItems.failsChange = true;
        toggle->click();
        QVERIFY(toggle->isChecked());
        QCOMPARE(pane.label("startAtLoginMessage")->text(), QStringLiteral("Could not update Start at Login."));
        // Refused again: the model publishes nothing new, yet the switch shows the stored state.
        toggle->click();
        QVERIFY(toggle->isChecked());
        QCOMPARE(pane.fixture.startAtLogin.status(), LoginStatus::Enabled);
    }

    void noMessageNoRow()
    {
        Pane pane;
        // isHidden() reports the label's own flag and works before the window is shown, when
        // isVisible() would be false in either case.
        QCOMPARE(pane.label("startAtLoginMessage")->isHidden(), !pane.fixture.startAtLogin.message().has_value());
        pane.pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.pane.get()));
        QVERIFY(pane.fixture.startAtLogin.message().has_value());
        QVERIFY(pane.label("startAtLoginMessage")->isVisible());
    }

    void eachShowRefreshesOnce()
    {
        Pane pane;
        pane.fixture.loginItems.current = LoginStatus::Enabled;
        // Taken after construction, so reads made while building the pane do not count. The two
        // shows must then give before + 1 and before + 2.
        const int before = pane.fixture.loginItems.statusReads;
        pane.pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.pane.get()));
        QCOMPARE(pane.fixture.loginItems.statusReads, before + 1);
        QVERIFY(pane.child<QCheckBox>("startAtLogin")->isChecked());

        pane.pane->hide();
        pane.fixture.loginItems.current = LoginStatus::Disabled;
        pane.pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.pane.get()));
        QCOMPARE(pane.fixture.loginItems.statusReads, before + 2);
        QVERIFY(!pane.child<QCheckBox>("startAtLogin")->isChecked());
    }

    void buttonsCallTheirOperations()
    {
        Pane pane;
        // The failed state is what makes the manual download button appear, so that it can be
        // clicked below.
        pane.fixture.updates.setStatus(Availability::failed(kFailure));
        pane.pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.pane.get()));
        QTRY_VERIFY(pane.button("downloadManually")->isVisible());

        pane.button("checkNow")->click();
        QCOMPARE(pane.fixture.updates.checks(), 1);
        pane.button("releaseNotes")->click();
        pane.button("downloadManually")->click();
        QCOMPARE(pane.opened,
                 (QList<QUrl>{pane.fixture.updates.releaseNotesURL(), pane.fixture.updates.manualDownloadURL()}));
    }

    void appearanceSegments_data()
    {
        QTest::addColumn<bool>("savesFail");
        QTest::addColumn<AppearanceMode>("stored");
        QTest::newRow("saved") << false << AppearanceMode::Dark;
        QTest::newRow("refused snaps back") << true << AppearanceMode::System;
    }

    // The picker starts at index 1, System, and the click asks for index 2, Dark. When the save is
    // refused, saves still becomes 1 for the attempt, the stored mode stays System and the picker
    // must return to 1.
    void appearanceSegments()
    {
        QFETCH(bool, savesFail);
        QFETCH(AppearanceMode, stored);

        Pane pane;
        pane.fixture.preferences.failsSaves = savesFail;
        auto* picker = pane.child<settingsstyle::SegmentedPicker>("appearance");
        QCOMPARE(picker->selectedIndex(), 1);
        picker->segment(2)->click();
        QCOMPARE(pane.fixture.preferences.saves, 1);
        QCOMPARE(pane.fixture.preferences.appearance, stored);
        QCOMPARE(pane.fixture.appearance.mode(), stored);
        QCOMPARE(picker->selectedIndex(), static_cast<int>(allAppearanceModes().indexOf(stored)));
        QCOMPARE(picker->segment(0)->text(), QStringLiteral("Light"));
        QCOMPARE(picker->segment(1)->text(), QStringLiteral("System"));
        QCOMPARE(picker->segment(2)->text(), QStringLiteral("Dark"));
    }

    void managerChangesRedrawTheUpdateGroup()
    {
        Pane pane;
        QCOMPARE(pane.label("lastChecked")->text(), QStringLiteral("Last checked: Not yet"));
        pane.fixture.updates.setStatus(Availability::checking());
        QTRY_COMPARE(pane.label("updateStatus")->text(), QStringLiteral("Checking for updates..."));
        QVERIFY(!pane.button("checkNow")->isEnabled());
        pane.fixture.updates.setLastUpdateCheckDate(Date::fromSecondsSince1970(1700000000));
        // Only the change away from "Not yet" is checked, not how the date is written.
        QTRY_VERIFY(pane.label("lastChecked")->text() != QStringLiteral("Last checked: Not yet"));
    }

    void renders_data()
    {
        QTest::addColumn<Availability>("status");
        QTest::newRow("idle") << Availability::idle();
        QTest::newRow("failed") << Availability::failed(kFailure);
    }

    void renders()
    {
        QFETCH(Availability, status);
        Pane pane;
        pane.fixture.updates.setStatus(status);
        QTRY_COMPARE(pane.label("updateStatus")->text(),
                     SoftwareUpdateSettingsPresentation::of(pane.fixture.updates).statusMessage);
        // The row tag becomes part of the name, for example "general-pane-failed", so renaming a
        // row renames its rendering.
        test::renderPane(*pane.pane, QStringLiteral("general-pane-") + QString::fromLatin1(QTest::currentDataTag()));
    }
};

QTEST_MAIN(TestGeneralSettingsPane)
#include "TestGeneralSettingsPane.moc"
