/*
 * Tests how two permissions are worked out, compared and stored. ScriptedQueries feeds a
 * SystemPermissionChecker scripted answers and logs each call, so the tests pin the order of the
 * queries as well as their result. ScriptedChecker replaces the whole checker under a
 * PermissionReadinessService, which compares successive snapshots and reports what was lost. Slots
 * ending in _data fill a table, and Qt Test runs the slot of the same name once per row.
 */
#include "platform/PermissionChecker.h"

#include <QTest>

using namespace tovarine;

namespace {

using Kind = PermissionKind;
using Status = PermissionGrantStatus;
using States = QList<PermissionState>;

/// Four query answers; every call is written down in order.
struct ScriptedQueries {
    // Keep the order of these fields: accessibilityAsksInOrder() fills them by position.
    Status pasteAutomation = Status::Enabled;
    bool trusted = false;
    Status fallback = Status::Unknown;
    Status inputMonitoring = Status::Enabled;
    QStringList calls;

    // The functions capture this, so the struct must outlive the checker and stay in place. They
    // read the fields when called, so a field changed later changes the next answer.
    SystemPermissionChecker checker()
    {
        return SystemPermissionChecker(
            [this](bool prompt) {
                // Logged under its own name, so a status query that raised a prompt would fail
                // against the expected "trust".
                calls << (prompt ? QStringLiteral("trust(prompt)") : QStringLiteral("trust"));
                return trusted;
            },
            [this] {
                calls << QStringLiteral("fallback");
                return fallback;
            },
            [this] {
                calls << QStringLiteral("paste");
                return pasteAutomation;
            },
            [this] {
                calls << QStringLiteral("input");
                return inputMonitoring;
            });
    }
};

/// Hands out the given snapshots one per check.
class ScriptedChecker final : public PermissionChecking {
public:
    // Needs at least one entry; with none the index below would be -1.
    QList<PermissionsSnapshot> answers;
    // Mutable because the const queries count themselves here.
    mutable int checks = 0;

    PermissionsSnapshot currentPermissions() const override
    {
        // The last snapshot repeats once the list runs out: with two answers, three checks read
        // indexes 0, 1 and 1.
        return answers.at(std::min<qsizetype>(checks++, answers.size() - 1));
    }
    // Uses up an answer too, as it takes a full snapshot to read one kind.
    PermissionGrantStatus status(PermissionKind kind) const override { return currentPermissions().state(kind).status; }
};

// Both kinds are always present here; tests for an omitted kind build their snapshot by hand.
PermissionsSnapshot both(Status accessibility, Status inputMonitoring)
{
    return {{{Kind::Accessibility, accessibility}, {Kind::InputMonitoring, inputMonitoring}}};
}

} // namespace

class TestPermissionChecker final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The first query decides unless it says Unknown, then trust can only settle on Enabled, and
    // the fallback has the last word. The calls column proves that later queries are not made once
    // an answer stands.
    void accessibilityAsksInOrder_data()
    {
        QTest::addColumn<Status>("pasteAutomation");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<Status>("fallback");
        QTest::addColumn<Status>("expected");
        QTest::addColumn<QStringList>("calls");

        QTest::newRow("preflight enabled decides")
            << Status::Enabled << false << Status::NotEnabled << Status::Enabled << QStringList{"paste"};
        // Trust and fallback both contradict the expected result, so an answer taken from the
        // wrong query shows up.
        QTest::newRow("preflight not enabled decides")
            << Status::NotEnabled << true << Status::Enabled << Status::NotEnabled << QStringList{"paste"};
        QTest::newRow("unknown, trusted: no fallback")
            << Status::Unknown << true << Status::NotEnabled << Status::Enabled << QStringList{"paste", "trust"};
        // Being distrusted does not yet mean NotEnabled; the status comes from the fallback, which
        // may leave it Unknown as in the next row.
        QTest::newRow("unknown, distrusted: the fallback's answer")
            << Status::Unknown << false << Status::NotEnabled << Status::NotEnabled
            << QStringList{"paste", "trust", "fallback"};
        QTest::newRow("unknown all the way") << Status::Unknown << false << Status::Unknown << Status::Unknown
                                             << QStringList{"paste", "trust", "fallback"};
    }

    void accessibilityAsksInOrder()
    {
        QFETCH(Status, pasteAutomation);
        QFETCH(bool, trusted);
        QFETCH(Status, fallback);
        QFETCH(Status, expected);
        QFETCH(QStringList, calls);

        ScriptedQueries queries{pasteAutomation, trusted, fallback, Status::NotEnabled, {}};
        const SystemPermissionChecker checker = queries.checker();
        QCOMPARE(checker.status(Kind::Accessibility), expected);
        QCOMPARE(queries.calls, calls);

        // The same checker is asked again to show that nothing is cached: the accessibility
        // queries run once more, followed by a single input query. For the "unknown, trusted" row
        // the log is paste, trust, input.
        queries.calls.clear();
        QCOMPARE(checker.currentPermissions(), both(expected, Status::NotEnabled));
        QCOMPARE(queries.calls, calls + QStringList{"input"});
    }

    // Unknown is final for input monitoring: unlike accessibility, it has no second source to ask.
    void inputMonitoringAsksOnce()
    {
        ScriptedQueries queries;
        queries.inputMonitoring = Status::Unknown;
        QCOMPARE(queries.checker().status(Kind::InputMonitoring), Status::Unknown);
        QCOMPARE(queries.calls, QStringList{"input"});
    }

    // The conversions already run while the rows are built, so statusTables() has only finished
    // values to compare.
    void statusTables_data()
    {
        QTest::addColumn<Status>("status");
        QTest::addColumn<Status>("expected");

        // Casting from a plain number allows codes that the enumeration does not name.
        const auto ax = [](int code) { return SystemPermissionChecker::status(static_cast<AXError>(code)); };
        QTest::newRow("AXError 0") << ax(0) << Status::Enabled;
        QTest::newRow("AXError -25212 no value") << ax(-25212) << Status::Enabled;
        QTest::newRow("AXError -25211 API disabled") << ax(-25211) << Status::NotEnabled;
        QTest::newRow("AXError -25208 not implemented") << ax(-25208) << Status::NotEnabled;
        QTest::newRow("AXError -25207 notification unsupported") << ax(-25207) << Status::NotEnabled;
        QTest::newRow("AXError -25204 cannot complete") << ax(-25204) << Status::Unknown;
        QTest::newRow("AXError -25210") << ax(-25210) << Status::Unknown;
        QTest::newRow("AXError -25200") << ax(-25200) << Status::Unknown;
        // One step past -25212, which maps to Enabled, so a range check that reaches too far is
        // caught.
        QTest::newRow("AXError -25213 outside the range") << ax(-25213) << Status::Unknown;
        QTest::newRow("AXError 1") << ax(1) << Status::Unknown;

        const auto hid = [](quint32 type) {
            return SystemPermissionChecker::status(static_cast<IOHIDAccessType>(type));
        };
        QTest::newRow("IOHIDAccessType 0 granted") << hid(0) << Status::Enabled;
        QTest::newRow("IOHIDAccessType 1 denied") << hid(1) << Status::NotEnabled;
        // Just 0 and 1 carry a definite answer; 2 and a larger value both give Unknown.
        QTest::newRow("IOHIDAccessType 2") << hid(2) << Status::Unknown;
        QTest::newRow("IOHIDAccessType 7") << hid(7) << Status::Unknown;

        QTest::newRow("true") << SystemPermissionChecker::status(true) << Status::Enabled;
        QTest::newRow("false") << SystemPermissionChecker::status(false) << Status::NotEnabled;
    }

    void statusTables()
    {
        QFETCH(Status, status);
        QFETCH(Status, expected);
        QCOMPARE(status, expected);
    }

    void requestWithAFunctionCallsItOnce()
    {
        int calls = 0;
        // Returns true on the first call only, so the result of a repeated call would be false.
        QVERIFY(SystemPermissionChecker::requestInputMonitoringAccess([&] { return ++calls == 1; }));
        QCOMPARE(calls, 1);
    }

    // A revocation is a kind that was Enabled before and is anything else now, Unknown included.
    void revocations_data()
    {
        QTest::addColumn<PermissionsSnapshot>("previous");
        QTest::addColumn<PermissionsSnapshot>("current");
        QTest::addColumn<QList<PermissionRevocation>>("expected");

        QTest::newRow("accessibility taken away")
            << both(Status::Enabled, Status::Enabled) << both(Status::NotEnabled, Status::Enabled)
            << QList<PermissionRevocation>{{Kind::Accessibility, Status::Enabled, Status::NotEnabled}};
        // The expected order is the reverse of the one in both(), and QList comparison depends on
        // order.
        QTest::newRow("both at once, input monitoring first")
            << both(Status::Enabled, Status::Enabled) << both(Status::Unknown, Status::NotEnabled)
            << QList<PermissionRevocation>{{Kind::InputMonitoring, Status::Enabled, Status::NotEnabled},
                                           {Kind::Accessibility, Status::Enabled, Status::Unknown}};
        QTest::newRow("from unknown to enabled")
            << PermissionsSnapshot::unknown() << both(Status::Enabled, Status::Enabled)
            << QList<PermissionRevocation>{};
        QTest::newRow("not enabled stays")
            << both(Status::NotEnabled, Status::NotEnabled) << both(Status::NotEnabled, Status::Unknown)
            << QList<PermissionRevocation>{};
        // A kind missing from the current snapshot counts as Unknown, so losing sight of it is
        // reported as a revocation.
        QTest::newRow("an enabled kind left out")
            << both(Status::Enabled, Status::Enabled) << PermissionsSnapshot{{{Kind::Accessibility, Status::Enabled}}}
            << QList<PermissionRevocation>{{Kind::InputMonitoring, Status::Enabled, Status::Unknown}};
    }

    void revocations()
    {
        QFETCH(PermissionsSnapshot, previous);
        QFETCH(PermissionsSnapshot, current);
        QFETCH(QList<PermissionRevocation>, expected);
        QCOMPARE(PermissionReadinessService::revocations(previous, current), expected);
    }

    // Neither construction nor currentReadiness() may query the checker; the service hands back
    // its initial snapshot until a refresh.
    void freshServiceChecksNothing()
    {
        ScriptedChecker checker;
        checker.answers = {both(Status::Enabled, Status::Enabled)};
        const PermissionReadinessService service(checker, PermissionReadinessSnapshot::unknown(),
                                                 [] { return Date::now(); });
        QCOMPARE(service.currentReadiness(), PermissionReadinessSnapshot::unknown());
        QCOMPARE(checker.checks, 0);
    }

    void refreshReportsATakenPermissionOnce()
    {
        ScriptedChecker checker;
        checker.answers = {both(Status::Enabled, Status::Enabled), both(Status::NotEnabled, Status::Enabled)};
        double clock = 1000;
        // The clock moves one second per reading, so the refreshes are stamped 1001, 1002 and
        // 1003. A second reading within one refresh would shift these times.
        PermissionReadinessService service(checker, PermissionReadinessSnapshot::unknown(),
                                           [&] { return Date::fromSecondsSince1970(clock += 1); });

        // The first refresh goes from unknown to enabled, which is no loss.
        QVERIFY(!service.refreshReadiness().hasRevocations());
        const PermissionReadinessSnapshot taken = service.refreshReadiness();
        QCOMPARE(taken.revocations,
                 (QList<PermissionRevocation>{{Kind::Accessibility, Status::Enabled, Status::NotEnabled}}));
        QVERIFY(taken.hasRevocations());
        QCOMPARE(taken.checkedAt, Date::fromSecondsSince1970(1002));

        // Refreshing one kind still does a full check and stores it. The scripted checker repeats
        // its last snapshot, accessibility was already NotEnabled before, and so the earlier
        // revocation disappears from the stored state.
        QCOMPARE(service.refreshStatus(Kind::Accessibility), Status::NotEnabled);
        const PermissionReadinessSnapshot stored = service.currentReadiness();
        QVERIFY(!stored.hasRevocations());
        QCOMPARE(stored.checkedAt, Date::fromSecondsSince1970(1003));
        QCOMPARE(stored.permissions, both(Status::NotEnabled, Status::Enabled));
        QCOMPARE(checker.checks, 3);
    }

    void omittedKindReadsUnknown()
    {
        ScriptedChecker checker;
        checker.answers = {PermissionsSnapshot{{{Kind::Accessibility, Status::Enabled}}}};
        // The service starts from both kinds enabled, with no check time and no revocations, so
        // the first refresh already has something to lose.
        PermissionReadinessService service(checker, {both(Status::Enabled, Status::Enabled), std::nullopt, {}},
                                           [] { return Date::fromSecondsSince1970(5); });
        QCOMPARE(service.refreshStatus(Kind::InputMonitoring), Status::Unknown);
        QCOMPARE(service.currentReadiness().revocations,
                 (QList<PermissionRevocation>{{Kind::InputMonitoring, Status::Enabled, Status::Unknown}}));
        QCOMPARE(service.currentReadiness().checkedAt, Date::fromSecondsSince1970(5));
    }
};

// A core application is enough, as no window is opened. The moc include has to follow the class
// because Q_OBJECT is used in a source file.
QTEST_GUILESS_MAIN(TestPermissionChecker)
#include "TestPermissionChecker.moc"
