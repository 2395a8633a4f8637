/*
 * Checks how a list of permission states is turned into readiness for each workflow, status
 * messages and one summary sentence. The main test passes lists that differ in order, length and
 * repeats through one snapshot and holds its answers against two expected statuses, one for each
 * permission kind. The other tests pin down the raw texts, equality and the wording of the
 * recovery guidance. They work on plain values and ask the system for no permission.
 */
#include "platform/MacPermissions.h"

#include <QTest>

using namespace tovarine;

namespace {

using Kind = MacPermissionKind;
using Status = MacPermissionGrantStatus;

// Expected in two places: as the summary whenever input monitoring is not enabled, and as the
// queue's own status message.
const QString kInputMonitoringNeeded =
    QStringLiteral("Input Monitoring needs permission for paste shortcuts, Text Expansion, and Paste Queue.");
// Becomes the summary only when input monitoring is enabled and accessibility is not.
const QString kPasteNeeded = QStringLiteral("Paste into other apps needs paste permission.");
const QString kReady = QStringLiteral("Tovarine permissions are ready.");

} // namespace

class TestMacPermissions final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readinessReadsEveryList_data()
    {
        QTest::addColumn<QList<MacPermissionState>>("permissions");
        QTest::addColumn<Status>("inputMonitoring");
        QTest::addColumn<Status>("accessibility");
        QTest::addColumn<QString>("summary");

        // A kind that is not in the list reads as Unknown. Both are lacking here, and the summary
        // names input monitoring, which it looks at first.
        QTest::newRow("empty") << QList<MacPermissionState>{} << Status::Unknown << Status::Unknown
                               << kInputMonitoringNeeded;
        QTest::newRow("both enabled, accessibility first")
            << QList<MacPermissionState>{{Kind::Accessibility, Status::Enabled},
                                         {Kind::InputMonitoring, Status::Enabled}}
            << Status::Enabled << Status::Enabled << kReady;
        // The same states as the row before in the other order; the answers must not depend on it.
        QTest::newRow("both enabled, input monitoring first")
            << QList<MacPermissionState>{{Kind::InputMonitoring, Status::Enabled},
                                         {Kind::Accessibility, Status::Enabled}}
            << Status::Enabled << Status::Enabled << kReady;
        // Unknown is treated like a refusal: with input monitoring enabled, the summary moves on
        // to the paste message.
        QTest::newRow("input monitoring enabled, accessibility unknown")
            << QList<MacPermissionState>{{Kind::InputMonitoring, Status::Enabled},
                                         {Kind::Accessibility, Status::Unknown}}
            << Status::Enabled << Status::Unknown << kPasteNeeded;
        QTest::newRow("input monitoring not enabled, accessibility enabled")
            << QList<MacPermissionState>{{Kind::InputMonitoring, Status::NotEnabled},
                                         {Kind::Accessibility, Status::Enabled}}
            << Status::NotEnabled << Status::Enabled << kInputMonitoringNeeded;
        // The first entry for a kind counts. Were the last one used, both kinds would be
        // NotEnabled and the summary would ask for input monitoring.
        QTest::newRow("each kind twice, enabled first")
            << QList<MacPermissionState>{{Kind::Accessibility, Status::Enabled},
                                         {Kind::InputMonitoring, Status::Enabled},
                                         {Kind::Accessibility, Status::NotEnabled},
                                         {Kind::InputMonitoring, Status::NotEnabled}}
            << Status::Enabled << Status::Enabled << kReady;
    }

    void readinessReadsEveryList()
    {
        QFETCH(QList<MacPermissionState>, permissions);
        QFETCH(Status, inputMonitoring);
        QFETCH(Status, accessibility);
        QFETCH(QString, summary);

        // Built with no check time and an empty last member, so the answers below come from the
        // list alone.
        const MacPermissionReadinessSnapshot snapshot{{permissions}, std::nullopt, {}};
        // There are two rows, input monitoring first, whatever the list holds: the empty list
        // gives two Unknown rows, and the list of four still gives two.
        const QList<MacPermissionState> rows{{Kind::InputMonitoring, inputMonitoring},
                                             {Kind::Accessibility, accessibility}};
        QCOMPARE(snapshot.rows(), rows);
        QCOMPARE(snapshot.summary(), summary);

        // Paste depends on accessibility alone. In the row with input monitoring NotEnabled and
        // accessibility Enabled it is ready, although the summary still asks for input monitoring.
        const MacPermissionWorkflowReadiness paste = snapshot.pasteReadiness();
        QCOMPARE(paste.workflow, MacPermissionWorkflow::PasteIntoApps);
        QCOMPARE(paste.permission, (MacPermissionState{Kind::Accessibility, accessibility}));
        QCOMPARE(paste.isReady(), accessibility == Status::Enabled);
        QCOMPARE(paste.statusMessage(),
                 paste.isReady() ? QStringLiteral("Paste into other apps is ready.") : kPasteNeeded);

        // The queue is the mirror image and depends on input monitoring alone, so it is ready in
        // the row where accessibility is Unknown.
        const MacPermissionWorkflowReadiness queue = snapshot.pasteQueueReadiness();
        QCOMPARE(queue.permission, (MacPermissionState{Kind::InputMonitoring, inputMonitoring}));
        QCOMPARE(queue.statusMessage(),
                 queue.isReady() ? QStringLiteral("Paste Queue keyboard listening is ready.") : kInputMonitoringNeeded);
        // The general lookup by workflow must agree with the method made for the queue.
        QCOMPARE(snapshot.readiness(MacPermissionWorkflow::PasteQueue), queue);

        // Worked out from the expected columns, not from the snapshot, so it is an independent
        // check of both methods below. A single Unknown is enough to make it false.
        const bool allReady = inputMonitoring == Status::Enabled && accessibility == Status::Enabled;
        QCOMPARE(snapshot.allStartupPermissionsReady(), allReady);
        QCOMPARE(snapshot.permissions.allRequiredPermissionsEnabled(), allReady);
    }

    void rawValuesAreExact()
    {
        // The order counts here, and it is the order in which rows() lists the kinds.
        QCOMPARE(allMacPermissionKinds(), (QList<Kind>{Kind::InputMonitoring, Kind::Accessibility}));
        for (const Kind kind : allMacPermissionKinds())
            QCOMPARE(macPermissionKindFromRawValue(rawValue(kind)), kind);
        QCOMPARE(rawValue(Kind::Accessibility), QStringLiteral("accessibility"));
        QCOMPARE(rawValue(Kind::InputMonitoring), QStringLiteral("inputMonitoring"));
        // Raw values are matched with their exact capitals; a near match gives no value and not a
        // default.
        QCOMPARE(macPermissionKindFromRawValue(u"Accessibility"), std::nullopt);

        QCOMPARE(rawValue(Status::NotEnabled), QStringLiteral("notEnabled"));
        QCOMPARE(macPermissionGrantStatusFromRawValue(u"notEnabled"), Status::NotEnabled);
        QCOMPARE(macPermissionGrantStatusFromRawValue(u"Enabled"), std::nullopt);
        // Only a known grant counts as enabled, so code that asks isEnabled need not handle
        // Unknown by itself.
        QVERIFY(!isEnabled(Status::Unknown));

        QCOMPARE(allMacPermissionWorkflows(), (QList<MacPermissionWorkflow>{MacPermissionWorkflow::PasteIntoApps,
                                                                            MacPermissionWorkflow::PasteQueue}));
        QCOMPARE(macPermissionWorkflowFromRawValue(u"pasteQueue"), MacPermissionWorkflow::PasteQueue);
        // The same pairing that the readiness test finds in the queue's permission.
        QCOMPARE(requiredPermission(MacPermissionWorkflow::PasteQueue), Kind::InputMonitoring);
    }

    void snapshotsCompareEveryField()
    {
        const MacPermissionReadinessSnapshot unknown = MacPermissionReadinessSnapshot::unknown();
        QCOMPARE(unknown.permissions, MacPermissionsSnapshot::unknown());
        // The unknown snapshot has entries in its list, as first() needs one, and input monitoring
        // leads there too.
        QCOMPARE(unknown.permissions.permissions.first().kind, Kind::InputMonitoring);
        QVERIFY(!unknown.checkedAt);
        QVERIFY(!unknown.hasRevocations());

        MacPermissionReadinessSnapshot first = unknown;
        first.checkedAt = Date::fromSecondsSince1970(100);
        // A copy that then changes in one field, so the inequality below can come from the check
        // time alone.
        MacPermissionReadinessSnapshot second = first;
        QCOMPARE(first, second);
        // Half a second apart, 100 against 100.5, so times must not be rounded to whole seconds
        // when compared.
        second.checkedAt = Date::fromSecondsSince1970(100.5);
        QVERIFY(first != second);
        // A snapshot with a check time differs from one without, though their permissions are the
        // same.
        QVERIFY(first != unknown);

        const MacPermissionsSnapshot ordered{
            {{Kind::Accessibility, Status::Enabled}, {Kind::InputMonitoring, Status::Enabled}}};
        const MacPermissionsSnapshot reversed{
            {{Kind::InputMonitoring, Status::Enabled}, {Kind::Accessibility, Status::Enabled}}};
        // Equality looks at list order, unlike readiness, which gives the same rows for these two
        // lists.
        QVERIFY(ordered != reversed);
    }

    void guidanceSaysWhatIsTrueHere()
    {
        const MacPermissionRecoveryGuidance older = MacPermissionRecoveryGuidance::guidance(12);
        const MacPermissionRecoveryGuidance newer = MacPermissionRecoveryGuidance::guidance(13);
        // The argument makes no difference between 12 and 13, so the checks below look at one of
        // the two results and hold for both.
        QCOMPARE(older, newer);
        // Words from another desktop's settings must not turn up in any of the four texts.
        for (const QString& text :
             {newer.settingsAppName, newer.accessibilityPath, newer.inputMonitoringPath, newer.privacyPath}) {
            QVERIFY2(!text.contains(QLatin1String("System")) && !text.contains(QLatin1String("Privacy &")),
                     qPrintable(text));
        }
        // XTEST is the X11 extension for sending made-up input and RECORD the one for watching
        // input, which is what pasting and keyboard listening need.
        QVERIFY(newer.accessibilityPath.contains(QLatin1String("XTEST")));
        QVERIFY(newer.inputMonitoringPath.contains(QLatin1String("RECORD")));
        QVERIFY(newer.privacyPath.contains(QLatin1String("Wayland")));
    }

    void inputMonitoringPathDefaultsToPrivacyPath()
    {
        // The third argument is missing, so the fourth, "P", is used for input monitoring; "A"
        // must not be taken instead.
        const auto guidance = MacPermissionRecoveryGuidance::make(QStringLiteral("Settings"), QStringLiteral("A"),
                                                                  std::nullopt, QStringLiteral("P"));
        QCOMPARE(guidance.inputMonitoringPath, QStringLiteral("P"));
        // A path that is given wins over the fallback, so "I" stays.
        QCOMPARE(MacPermissionRecoveryGuidance::make(QStringLiteral("Settings"), QStringLiteral("A"),
                                                     QStringLiteral("I"), QStringLiteral("P"))
                     .inputMonitoringPath,
                 QStringLiteral("I"));
    }
};

QTEST_GUILESS_MAIN(TestMacPermissions)
#include "TestMacPermissions.moc"
