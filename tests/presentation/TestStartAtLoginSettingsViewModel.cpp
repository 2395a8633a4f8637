/*
 * Checks a settings model that turns the state of a start-at-login manager into a status and a
 * sentence for the user. Data tables pair a starting state with the status, message, manager calls
 * or log line expected afterwards, and the test bodies replay a row on a fresh fake manager and
 * model. The fake has to be set up before the model is built, because the model reads it in its
 * constructor. Later changes to the same fake reach the model through refresh() or setEnabled().
 */
#include "presentation/StartAtLoginSettingsViewModel.h"
#include "support/FakeStartAtLoginManager.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace tovarine;
using Status = StartAtLoginStatus;

namespace {

// Expected for two causes: the manager is not supported at all, or it is supported but reports
// Unavailable.
const QString kUnavailable =
    QStringLiteral("Start at Login is unavailable on this system. Open Tovarine manually after you log in.");
const QString kEnabled = QStringLiteral("Tovarine is set to start automatically when you log in.");
const QString kDisabled = QStringLiteral("Tovarine will only run after you open it.");
const QString kApproval =
    QStringLiteral("Approve Tovarine in your desktop's startup settings to finish enabling Start at Login.");
const QString kMissing =
    QStringLiteral("Turn on Start at Login to add Tovarine to your session's autostart applications.");
// The two texts that follow a change that went through. A state that was merely read gives
// kEnabled or kDisabled, so the wording tells the two cases apart.
const QString kNowEnabled = QStringLiteral("Tovarine will start automatically when you log in.");
const QString kNowDisabled = QStringLiteral("Tovarine will not start automatically at login.");
const QString kCouldNotUpdate = QStringLiteral("Could not update Start at Login.");

// Renders one string per event, so a single list comparison checks both the number of events and
// their full text.
QStringList lines(const QList<AppLogEvent>& events)
{
    QStringList result;
    for (const AppLogEvent& event : events)
        result.append(event.formattedMessage());
    return result;
}

} // namespace

// QTest keeps table cells as QVariant, which needs these types known to Qt's meta-type system. The
// macro has to stand outside any namespace, hence the qualified names.
Q_DECLARE_METATYPE(tovarine::StartAtLoginStatus)
Q_DECLARE_METATYPE(std::optional<tovarine::StartAtLoginStatus>)

class TestStartAtLoginSettingsViewModel final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void statusReadAtConstruction_data()
    {
        QTest::addColumn<Status>("status");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<QString>("message");

        QTest::newRow("enabled") << Status::Enabled << true << kEnabled;
        QTest::newRow("disabled") << Status::Disabled << true << kDisabled;
        QTest::newRow("requires approval") << Status::RequiresApproval << true << kApproval;
        QTest::newRow("unavailable") << Status::Unavailable << true << kUnavailable;
        QTest::newRow("missing login item") << Status::MissingLoginItem << true << kMissing;
        // Missing support decides the message only: the status is still expected to read Enabled.
        QTest::newRow("unsupported, whatever the status") << Status::Enabled << false << kUnavailable;
    }

    void statusReadAtConstruction()
    {
        QFETCH(Status, status);
        QFETCH(bool, supported);
        QFETCH(QString, message);
        test::FakeStartAtLoginManager manager;
        manager.current = status;
        manager.supported = supported;

        StartAtLoginSettingsViewModel model(manager, PrivacyLogger::noop());
        QCOMPARE(model.status(), status);
        QCOMPARE(model.message(), std::optional(message));
        // The static function must give the same text as the constructor for the same pair of
        // status and support.
        QCOMPARE(StartAtLoginSettingsViewModel::statusMessage(status, supported), message);

        // A change made elsewhere shows after a refresh.
        manager.current = Status::Disabled;
        model.refresh();
        QCOMPARE(model.status(), Status::Disabled);
        // On an unsupported system the text stays the same although the status has moved to
        // Disabled.
        QCOMPARE(model.message(), std::optional(supported ? kDisabled : kUnavailable));
        // Covers construction and refresh together: reading the state must not ask the manager to
        // change it.
        QVERIFY(manager.calls.isEmpty());
    }

    void switching_data()
    {
        QTest::addColumn<Status>("before");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<std::optional<Status>>("statusAfterChange");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<Status>("after");
        QTest::addColumn<QString>("message");

        const QStringList on{QStringLiteral("setEnabled(true)")};
        const QStringList off{QStringLiteral("setEnabled(false)")};
        // Left empty, the fake ends in the state that was asked for, so setEnabled(true) gives
        // Enabled. A value here makes it report something else after the change.
        const std::optional<Status> asAsked;

        // The status moves from Disabled to Unavailable although the manager is not asked to
        // change anything.
        QTest::newRow("unsupported: nothing asked")
            << Status::Disabled << false << true << asAsked << QStringList() << Status::Unavailable << kUnavailable;
        QTest::newRow("unavailable: nothing asked")
            << Status::Unavailable << true << true << asAsked << QStringList() << Status::Unavailable << kUnavailable;
        QTest::newRow("off while disabled: text only")
            << Status::Disabled << true << false << asAsked << QStringList() << Status::Disabled << kDisabled;
        // A broken entry of ours is removed, or the session tries it at every login.
        QTest::newRow("off while the entry is broken removes it")
            << Status::MissingLoginItem << true << false << asAsked << off << Status::Disabled << kNowDisabled;
        QTest::newRow("off while awaiting approval")
            << Status::RequiresApproval << true << false << asAsked << off << Status::Disabled << kNowDisabled;
        // Asking for the state already in force is not skipped here, unlike switching off while
        // disabled.
        QTest::newRow("on while enabled registers again")
            << Status::Enabled << true << true << asAsked << on << Status::Enabled << kNowEnabled;
        // The message follows the status reported after the change, not the request, so this row
        // expects the approval text and not kNowEnabled.
        QTest::newRow("on, then awaiting approval")
            << Status::Disabled << true << true << std::optional(Status::RequiresApproval) << on
            << Status::RequiresApproval << kApproval;
        QTest::newRow("on while the entry is broken")
            << Status::MissingLoginItem << true << true << asAsked << on << Status::Enabled << kNowEnabled;
        QTest::newRow("on, yet still broken")
            << Status::MissingLoginItem << true << true << std::optional(Status::MissingLoginItem) << on
            << Status::MissingLoginItem << kMissing;
    }

    void switching()
    {
        QFETCH(Status, before);
        QFETCH(bool, supported);
        QFETCH(bool, wanted);
        QFETCH(std::optional<Status>, statusAfterChange);
        QFETCH(QStringList, calls);
        QFETCH(Status, after);
        QFETCH(QString, message);
        test::FakeStartAtLoginManager manager;
        manager.current = before;
        manager.supported = supported;
        manager.statusAfterChange = statusAfterChange;
        test::RecordingLog log;
        StartAtLoginSettingsViewModel model(manager, log.logger());

        QStringList order;
        // Connected after construction, so the list holds just the signals that setEnabled()
        // causes.
        connect(&model, &StartAtLoginSettingsViewModel::statusChanged, [&] { order << QStringLiteral("status"); });
        connect(&model, &StartAtLoginSettingsViewModel::messageChanged, [&] { order << QStringLiteral("message"); });
        model.setEnabled(wanted);

        QCOMPARE(manager.calls, calls);
        QCOMPARE(model.status(), after);
        QCOMPARE(model.message(), std::optional(message));
        QVERIFY(log.events().isEmpty());
        // A row can leave one value as it was: "on while enabled registers again" keeps Enabled
        // and changes the text alone. The order is therefore compared only when two signals came,
        // and then the status has to come first.
        if (order.size() == 2)
            QCOMPARE(order, (QStringList{QStringLiteral("status"), QStringLiteral("message")}));
    }

    void aFailedChangeLogsOneLineWithoutTheError_data()
    {
        QTest::addColumn<Status>("before");
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<QString>("requestedState");

        QTest::newRow("on") << Status::Disabled << true << QStringLiteral("enabled");
        QTest::newRow("off") << Status::Enabled << false << QStringLiteral("disabled");
    }

    void aFailedChangeLogsOneLineWithoutTheError()
    {
        QFETCH(Status, before);
        QFETCH(bool, wanted);
        QFETCH(QString, requestedState);
        test::FakeStartAtLoginManager manager;
        manager.current = before;
        // The fake still records the call, but the change fails.
        manager.failsChange = true;
        test::RecordingLog log;
        StartAtLoginSettingsViewModel model(manager, log.logger());

        model.setEnabled(wanted);

        // One call means that a failed change is not tried again.
        QCOMPARE(manager.calls.size(), 1);
        // The whole line is compared, so any error detail added to it would fail the test. For the
        // "on" row it ends in requestedState=enabled.
        QCOMPARE(lines(log.events()),
                 QStringList{QStringLiteral("level=error category=startup operation=update-start-at-login "
                                            "message=\"Updating Start at Login failed\" requestedState=") +
                             requestedState});
        // The status is what the system reports afterwards.
        QCOMPARE(model.status(), before);
        // Status and message part here: the status is back to what it was, while the text tells of
        // the failure.
        QCOMPARE(model.message(), std::optional(kCouldNotUpdate));
    }
};

// The model needs no widgets, so the test runs without a GUI application object.
QTEST_GUILESS_MAIN(TestStartAtLoginSettingsViewModel)
#include "TestStartAtLoginSettingsViewModel.moc"
