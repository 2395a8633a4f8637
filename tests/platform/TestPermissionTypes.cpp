/*
 * Checks the permission types that tell whether pasting and keyboard listening may be used. A list
 * of kind and status pairs goes into a snapshot, and the tests read the same answer back through
 * its rows, its summary, the readiness of a workflow and the yes-or-no totals, so these views
 * cannot drift apart. Further tests pin the raw strings, equality and the recovery texts. The
 * tests share no state: each builds its own values, so they can run in any order.
 */
#include "platform/PermissionTypes.h"

#include <QTest>

using namespace tovarine;

namespace {

using Kind = PermissionKind;
using Status = PermissionGrantStatus;

const QString kInputMonitoringNeeded =
    QStringLiteral("Input Monitoring needs permission for paste shortcuts, Text Expansion, and Paste Queue.");
const QString kPasteNeeded = QStringLiteral("Paste into other apps needs paste permission.");
const QString kReady = QStringLiteral("Tovarine permissions are ready.");

} // namespace

class TestPermissionTypes final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Values must be streamed in the order of the columns. Both status columns have the same type,
    // so Qt Test cannot notice the two swapped: input monitoring goes first, even in a row whose
    // list names accessibility first.
    void readinessReadsEveryList_data()
    {
        QTest::addColumn<QList<PermissionState>>("permissions");
        QTest::addColumn<Status>("inputMonitoring");
        QTest::addColumn<Status>("accessibility");
        QTest::addColumn<QString>("summary");

        // Kinds missing from the list read as Unknown, not as an error. With both missing, the
        // summary speaks of Input Monitoring alone.
        QTest::newRow("empty") << QList<PermissionState>{} << Status::Unknown << Status::Unknown
                               << kInputMonitoringNeeded;
        QTest::newRow("both enabled, accessibility first")
            << QList<PermissionState>{{Kind::Accessibility, Status::Enabled}, {Kind::InputMonitoring, Status::Enabled}}
            << Status::Enabled << Status::Enabled << kReady;
        QTest::newRow("both enabled, input monitoring first")
            << QList<PermissionState>{{Kind::InputMonitoring, Status::Enabled}, {Kind::Accessibility, Status::Enabled}}
            << Status::Enabled << Status::Enabled << kReady;
        // Input Monitoring is enabled here, so the summary moves on to the paste permission, and
        // Unknown is enough to ask for it.
        QTest::newRow("input monitoring enabled, accessibility unknown")
            << QList<PermissionState>{{Kind::InputMonitoring, Status::Enabled}, {Kind::Accessibility, Status::Unknown}}
            << Status::Enabled << Status::Unknown << kPasteNeeded;
        QTest::newRow("input monitoring not enabled, accessibility enabled")
            << QList<PermissionState>{{Kind::InputMonitoring, Status::NotEnabled},
                                      {Kind::Accessibility, Status::Enabled}}
            << Status::NotEnabled << Status::Enabled << kInputMonitoringNeeded;
        // The first entry of a kind wins. The later NotEnabled entries change neither the rows nor
        // the totals.
        QTest::newRow("each kind twice, enabled first")
            << QList<PermissionState>{{Kind::Accessibility, Status::Enabled},
                                      {Kind::InputMonitoring, Status::Enabled},
                                      {Kind::Accessibility, Status::NotEnabled},
                                      {Kind::InputMonitoring, Status::NotEnabled}}
            << Status::Enabled << Status::Enabled << kReady;
    }

    void readinessReadsEveryList()
    {
        QFETCH(QList<PermissionState>, permissions);
        QFETCH(Status, inputMonitoring);
        QFETCH(Status, accessibility);
        QFETCH(QString, summary);

        const PermissionReadinessSnapshot snapshot{{permissions}, std::nullopt, {}};
        // Rows are expected in this fixed order and once per kind, whatever the order or number of
        // entries in the list.
        const QList<PermissionState> rows{{Kind::InputMonitoring, inputMonitoring},
                                          {Kind::Accessibility, accessibility}};
        QCOMPARE(snapshot.rows(), rows);
        QCOMPARE(snapshot.summary(), summary);

        const PermissionWorkflowReadiness paste = snapshot.pasteReadiness();
        QCOMPARE(paste.workflow, PermissionWorkflow::PasteIntoApps);
        QCOMPARE(paste.permission, (PermissionState{Kind::Accessibility, accessibility}));
        // Unknown counts as not ready, just as NotEnabled does.
        QCOMPARE(paste.isReady(), accessibility == Status::Enabled);
        QCOMPARE(paste.statusMessage(),
                 paste.isReady() ? QStringLiteral("Paste into other apps is ready.") : kPasteNeeded);

        const PermissionWorkflowReadiness queue = snapshot.pasteQueueReadiness();
        QCOMPARE(queue.permission, (PermissionState{Kind::InputMonitoring, inputMonitoring}));
        QCOMPARE(queue.statusMessage(),
                 queue.isReady() ? QStringLiteral("Paste Queue keyboard listening is ready.") : kInputMonitoringNeeded);
        // The named getter and the lookup by workflow must give equal values, so callers may use
        // either.
        QCOMPARE(snapshot.readiness(PermissionWorkflow::PasteQueue), queue);

        const bool allReady = inputMonitoring == Status::Enabled && accessibility == Status::Enabled;
        // The total is asked of the readiness snapshot and of the permissions inside it; both must
        // ignore duplicates and missing kinds in the same way.
        QCOMPARE(snapshot.allStartupPermissionsReady(), allReady);
        QCOMPARE(snapshot.permissions.allRequiredPermissionsEnabled(), allReady);
    }

    void rawValuesAreExact()
    {
        QCOMPARE(allMacPermissionKinds(), (QList<Kind>{Kind::InputMonitoring, Kind::Accessibility}));
        // Each kind must survive the trip to its string and back.
        for (const Kind kind : allMacPermissionKinds())
            QCOMPARE(permissionKindFromRawValue(rawValue(kind)), kind);
        // The literals pin the spelling itself. The round trip above would still pass if both
        // directions changed together.
        QCOMPARE(rawValue(Kind::Accessibility), QStringLiteral("accessibility"));
        QCOMPARE(rawValue(Kind::InputMonitoring), QStringLiteral("inputMonitoring"));
        // Matching is case-sensitive: a capital A gives no kind instead of a near match.
        QCOMPARE(permissionKindFromRawValue(u"Accessibility"), std::nullopt);

        QCOMPARE(rawValue(Status::NotEnabled), QStringLiteral("notEnabled"));
        QCOMPARE(permissionGrantStatusFromRawValue(u"notEnabled"), Status::NotEnabled);
        QCOMPARE(permissionGrantStatusFromRawValue(u"Enabled"), std::nullopt);
        QVERIFY(!isEnabled(Status::Unknown));

        QCOMPARE(allMacPermissionWorkflows(),
                 (QList<PermissionWorkflow>{PermissionWorkflow::PasteIntoApps, PermissionWorkflow::PasteQueue}));
        QCOMPARE(permissionWorkflowFromRawValue(u"pasteQueue"), PermissionWorkflow::PasteQueue);
        QCOMPARE(requiredPermission(PermissionWorkflow::PasteQueue), Kind::InputMonitoring);
    }

    void snapshotsCompareEveryField()
    {
        const PermissionReadinessSnapshot unknown = PermissionReadinessSnapshot::unknown();
        QCOMPARE(unknown.permissions, PermissionsSnapshot::unknown());
        QCOMPARE(unknown.permissions.permissions.first().kind, Kind::InputMonitoring);
        QVERIFY(!unknown.checkedAt);
        QVERIFY(!unknown.hasRevocations());

        PermissionReadinessSnapshot first = unknown;
        first.checkedAt = Date::fromSecondsSince1970(100);
        PermissionReadinessSnapshot second = first;
        QCOMPARE(first, second);
        // Half a second, 100 against 100.5, must make two snapshots differ, so a comparison in
        // whole seconds would fail here.
        second.checkedAt = Date::fromSecondsSince1970(100.5);
        QVERIFY(first != second);
        QVERIFY(first != unknown);

        // Equality is stricter than readiness: these two lists give the same rows in the first
        // test, yet their different order makes them unequal.
        const PermissionsSnapshot ordered{
            {{Kind::Accessibility, Status::Enabled}, {Kind::InputMonitoring, Status::Enabled}}};
        const PermissionsSnapshot reversed{
            {{Kind::InputMonitoring, Status::Enabled}, {Kind::Accessibility, Status::Enabled}}};
        QVERIFY(ordered != reversed);
    }

    void guidanceSaysWhatIsTrueHere()
    {
        // Both arguments give equal guidance, so what is checked on the newer one below holds for
        // the older too.
        const PermissionRecoveryGuidance older = PermissionRecoveryGuidance::guidance(12);
        const PermissionRecoveryGuidance newer = PermissionRecoveryGuidance::guidance(13);
        QCOMPARE(older, newer);
        // None of the four texts may hold these words, and the search is case-sensitive. A failure
        // prints the offending text.
        for (const QString& text :
             {newer.settingsAppName, newer.accessibilityPath, newer.inputMonitoringPath, newer.privacyPath}) {
            QVERIFY2(!text.contains(QLatin1String("System")) && !text.contains(QLatin1String("Privacy &")),
                     qPrintable(text));
        }
        QVERIFY(newer.accessibilityPath.contains(QLatin1String("XTEST")));
        QVERIFY(newer.inputMonitoringPath.contains(QLatin1String("RECORD")));
        QVERIFY(newer.privacyPath.contains(QLatin1String("Wayland")));
    }

    void inputMonitoringPathDefaultsToPrivacyPath()
    {
        // Without a third argument the input monitoring path takes the privacy path, here P; a
        // given one is kept, here I.
        const auto guidance = PermissionRecoveryGuidance::make(QStringLiteral("Settings"), QStringLiteral("A"),
                                                               std::nullopt, QStringLiteral("P"));
        QCOMPARE(guidance.inputMonitoringPath, QStringLiteral("P"));
        QCOMPARE(PermissionRecoveryGuidance::make(QStringLiteral("Settings"), QStringLiteral("A"), QStringLiteral("I"),
                                                  QStringLiteral("P"))
                     .inputMonitoringPath,
                 QStringLiteral("I"));
    }
};

// Runs without a GUI application, so no display is needed. The moc output is included below
// because the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(TestPermissionTypes)
#include "TestPermissionTypes.moc"
