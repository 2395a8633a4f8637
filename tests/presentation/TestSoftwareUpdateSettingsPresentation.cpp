#include "presentation/DisabledSoftwareUpdateController.h"
#include "presentation/SoftwareUpdateSettingsPresentation.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <ctime>

using namespace tovarine;
using Availability = SoftwareUpdateAvailability;
using Presentation = SoftwareUpdateSettingsPresentation;

// These let the types be columns of the data tables, the optional date included.
Q_DECLARE_METATYPE(tovarine::SoftwareUpdateAvailability)
Q_DECLARE_METATYPE(tovarine::SoftwareUpdateSettingsPresentation)
Q_DECLARE_METATYPE(std::optional<tovarine::Date>)

namespace {

// 2023-11-14 22:13:20 UTC.
const Date kChecked = Date::fromSecondsSince1970(1700000000);
const QString kFailure = QStringLiteral("Unable to check for updates. Download the latest build manually.");

// Builds an expected value field by field. `failure` sets two fields, so every row assumes that
// the manual download is offered exactly when the status is a failure.
Presentation presentation(const char* title, const char* cadence, const QString& lastChecked, const QString& message,
                          bool checkNow, bool failure)
{
    Presentation value;
    value.automaticStatusTitle = QString::fromUtf8(title);
    value.automaticCadenceText = QString::fromUtf8(cadence);
    value.lastCheckedText = lastChecked;
    value.statusMessage = message;
    value.isCheckNowEnabled = checkNow;
    value.showsManualDownload = failure;
    value.isFailure = failure;
    return value;
}

} // namespace

class TestSoftwareUpdateSettingsPresentation final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before the tables are filled. tzset() makes the C library take up the new TZ value, so
    // that kChecked reads as 22:13 on any machine, and the locale fixes the wording of the date.
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void textsPerStatusFlagAndDate_data()
    {
        QTest::addColumn<Availability>("status");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<std::optional<Date>>("lastCheck");
        QTest::addColumn<Presentation>("expected");

        const QString notYet = QStringLiteral("Last checked: Not yet");
        // The date is spelled out, but the time is formatted by QLocale, because details such as
        // the space before PM come from its locale data and may vary.
        const QString checked =
            QStringLiteral("Last checked: Nov 14, 2023, ") + QLocale().toString(QTime(22, 13), QLocale::ShortFormat);
        const char* on = "Automatic checks on";
        const char* off = "Automatic checks off";
        const char* every6h = "Automatic checks run every 6 hours.";
        const char* offText = "Automatic checks are off.";
        const QString idle = QStringLiteral("Automatic update checks are enabled.");
        const std::optional<Date> none;

        QTest::newRow("idle, on, never") << Availability::idle() << true << none
                                         << presentation(on, every6h, notYet, idle, true, false);
        QTest::newRow("idle, off, checked") << Availability::idle() << false << std::optional(kChecked)
                                            << presentation(off, offText, checked, idle, true, false);
        // While a check is running, the button for another one is disabled.
        QTest::newRow("checking, on, checked")
            << Availability::checking() << true << std::optional(kChecked)
            << presentation(on, every6h, checked, QStringLiteral("Checking for updates..."), false, false);
        QTest::newRow("no update, off, never")
            << Availability::noUpdateFound() << false << none
            << presentation(off, offText, notYet, QStringLiteral("Tovarine is up to date."), true, false);
        // The text carried by the failure is shown unchanged. The button stays enabled, so the
        // user can try again.
        QTest::newRow("failed, on, checked") << Availability::failed(kFailure) << true << std::optional(kChecked)
                                             << presentation(on, every6h, checked, kFailure, true, true);
        QTest::newRow("failed, off, never") << Availability::failed(kFailure) << false << none
                                            << presentation(off, offText, notYet, kFailure, true, true);
        // One expected value serves both rows below: under a package manager neither the flag nor
        // the date has any effect, the date text is empty and the button is disabled.
        const Presentation packaged =
            presentation("Package manager updates", "Install updates with your system's package manager.", QString(),
                         QStringLiteral("Updates are delivered by your system's package manager."), false, false);
        QTest::newRow("package manager, on, checked")
            << Availability::managedByAppStore() << true << std::optional(kChecked) << packaged;
        QTest::newRow("package manager, off, never") << Availability::managedByAppStore() << false << none << packaged;
    }

    void textsPerStatusFlagAndDate()
    {
        QFETCH(Availability, status);
        QFETCH(bool, automatic);
        QFETCH(std::optional<Date>, lastCheck);
        QFETCH(Presentation, expected);

        // The constructor takes the date before the flag, the reverse of the table's column order.
        const Presentation actual(status, lastCheck, automatic);
        // Comparing the fields one by one makes a failed row name the field that differs.
        QCOMPARE(actual.automaticStatusTitle, expected.automaticStatusTitle);
        QCOMPARE(actual.automaticCadenceText, expected.automaticCadenceText);
        QCOMPARE(actual.lastCheckedText, expected.lastCheckedText);
        QCOMPARE(actual.statusMessage, expected.statusMessage);
        QCOMPARE(actual.isCheckNowEnabled, expected.isCheckNowEnabled);
        QCOMPARE(actual.showsManualDownload, expected.showsManualDownload);
        QCOMPARE(actual.isFailure, expected.isFailure);
    }

    void lastCheckedFollowsTheLocale()
    {
        // A default-constructed QLocale is the current default, here the one set in initTestCase,
        // and is put back at the end for the tests that follow.
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // German puts the day before the month and uses the 24-hour clock, so both the order and
        // the time format have to come from the locale.
        QCOMPARE(Presentation::lastCheckedTextFor(kChecked), QStringLiteral("Last checked: 14. Nov. 2023, 22:13"));
        QLocale::setDefault(saved);
    }

    // The controller hands back the status and addresses it was built with, an empty download
    // address included. It reports automatic checks as off and has no last check date, and the
    // presentation read from it shows that.
    void disabledControllerShowsWhatItWasGiven()
    {
        const QUrl notes(QStringLiteral("https://example.com/notes"));
        DisabledSoftwareUpdateController controller(
            Availability::failed(DisabledSoftwareUpdateController::unavailableUntilServicesStartText()), notes, QUrl());
        QCOMPARE(controller.status(), Availability::failed(QStringLiteral(
                                          "Updates are unavailable until local services start successfully.")));
        QVERIFY(!controller.automaticallyChecksForUpdates());
        QCOMPARE(controller.lastUpdateCheckDate(), std::nullopt);
        QCOMPARE(controller.releaseNotesURL(), notes);
        QVERIFY(controller.manualDownloadURL().isEmpty());
        const Presentation shown = Presentation::of(controller);
        QCOMPARE(shown.automaticStatusTitle, QStringLiteral("Automatic checks off"));
        QVERIFY(shown.isFailure);
    }

    // A check moves an idle or otherwise failed controller to the "unavailable" failure and
    // signals once. If it is already there, nothing changes and no signal is sent; a running check
    // and package manager updates are left as they are.
    void disabledControllerCheck_data()
    {
        QTest::addColumn<Availability>("initial");
        QTest::addColumn<Availability>("after");
        QTest::addColumn<int>("changes");

        const Availability unavailable = Availability::failed(
            QStringLiteral("Updates are unavailable in this launch context. Download the latest build manually."));
        QTest::newRow("idle") << Availability::idle() << unavailable << 1;
        QTest::newRow("another failure") << Availability::failed(
                                                DisabledSoftwareUpdateController::unavailableUntilServicesStartText())
                                         << unavailable << 1;
        QTest::newRow("already unavailable") << unavailable << unavailable << 0;
        QTest::newRow("checking") << Availability::checking() << Availability::checking() << 0;
        QTest::newRow("package manager") << Availability::managedByAppStore() << Availability::managedByAppStore() << 0;
    }

    void disabledControllerCheck()
    {
        QFETCH(Availability, initial);
        QFETCH(Availability, after);
        QFETCH(int, changes);

        DisabledSoftwareUpdateController controller(initial, {}, {});
        // The spy is connected after construction, so it counts just the changes made by the
        // checks.
        QSignalSpy changed(&controller, &SoftwareUpdateManaging::changed);
        controller.checkForUpdates();
        QCOMPARE(controller.status(), after);
        QCOMPARE(changed.size(), changes);
        // A second check finds the status already settled, so the count stays put: the idle row
        // remains at 1 and does not reach 2.
        controller.checkForUpdates();
        QCOMPARE(changed.size(), changes);
    }
};

QTEST_GUILESS_MAIN(TestSoftwareUpdateSettingsPresentation)
#include "TestSoftwareUpdateSettingsPresentation.moc"
