/*
 * Runs LocalTextExpansionAssignmentService against a freshly built store for each test and checks
 * both its answers and the rows it leaves behind. The service reaches assignments through a
 * counting wrapper around the SQLite repository, while clips are handed to it directly, so the
 * tests can tell whether a call looked at assignments at all. Where a test needs history that the
 * calls used here do not create, it writes to the repository beneath the wrapper. Times are small
 * fixed numbers, which lets stored dates be compared exactly.
 */
#include "support/PayloadFixture.h"

#include "services/LocalTextExpansionAssignmentService.h"
#include "storage/repositories/ExpansionShortcutAssignmentRepository.h"
#include "support/ErrorTesting.h"

#include <QTest>

using namespace tovarine;

namespace {

Date at(double seconds)
{
    return Date::fromSecondsSince1970(seconds);
}

/// The store's repository, with every read of an assignment counted.
class CountingAssignments final : public ExpansionShortcutAssignmentRepository {
public:
    // Keeps a reference and no ownership, so the wrapped repository has to outlive this object.
    explicit CountingAssignments(ExpansionShortcutAssignmentRepository& store)
        : m_store(store)
    {
    }

    // Raised by each of the lookup overrides, and by none of the writes. A batch lookup counts as
    // one read however many clips it names.
    int reads = 0;
    // A part of `reads`: raised by the lookup of one enabled assignment by its folded code, not by
    // the listing of enabled assignments.
    int enabledLookups = 0;

    void upsert(const ExpansionShortcutAssignment& assignment) override { m_store.upsert(assignment); }
    std::optional<ExpansionShortcutAssignment> assignment(const ExpansionShortcutAssignmentID& id) override
    {
        ++reads;
        return m_store.assignment(id);
    }
    std::optional<ExpansionShortcutAssignment> assignment(const ClipID& clipID) override
    {
        ++reads;
        return m_store.assignment(clipID);
    }
    QHash<ClipID, ExpansionShortcutAssignment> assignments(const QList<ClipID>& clipIDs) override
    {
        ++reads;
        return m_store.assignments(clipIDs);
    }
    QList<ExpansionShortcutAssignment> enabledAssignments() override
    {
        ++reads;
        return m_store.enabledAssignments();
    }
    std::optional<ExpansionShortcutAssignment> enabledAssignment(const QString& normalizedShortcut) override
    {
        ++reads;
        ++enabledLookups;
        return m_store.enabledAssignment(normalizedShortcut);
    }
    std::optional<ExpansionShortcutAssignment>
    assignmentWithNormalizedShortcut(const QString& normalizedShortcut) override
    {
        ++reads;
        return m_store.assignmentWithNormalizedShortcut(normalizedShortcut);
    }
    void removeAssignment(const ExpansionShortcutAssignmentID& id) override { m_store.removeAssignment(id); }
    void removeAssignment(const ClipID& clipID) override { m_store.removeAssignment(clipID); }
    void removeAssignments(const QList<ClipID>& clipIDs) override { m_store.removeAssignments(clipIDs); }
    void removeAssignmentsForDeletedClips() override { m_store.removeAssignmentsForDeletedClips(); }
    void touchLastExpanded(const ExpansionShortcutAssignmentID& id, Date when) override
    {
        m_store.touchLastExpanded(id, when);
    }

private:
    ExpansionShortcutAssignmentRepository& m_store;
};

} // namespace

class TestTextExpansionAssignmentService final : public QObject {
    Q_OBJECT

private:
    // Declared in order of dependence: the repository uses the store's database, the wrapper the
    // repository, and the service the wrapper.
    std::unique_ptr<test::PayloadStoreFixture> m_store;
    std::unique_ptr<SQLiteExpansionShortcutAssignmentRepository> m_repository;
    std::unique_ptr<CountingAssignments> m_assignments;
    std::unique_ptr<LocalTextExpansionAssignmentService> m_service;

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<test::PayloadStoreFixture>();
        m_repository = std::make_unique<SQLiteExpansionShortcutAssignmentRepository>(*m_store->database);
        m_assignments = std::make_unique<CountingAssignments>(*m_repository);
        // The service gets the wrapper and not `m_repository`; otherwise the counters would stay
        // at 0 and the checks on them would prove nothing.
        m_service = std::make_unique<LocalTextExpansionAssignmentService>(m_store->clips, *m_assignments);
    }

    void cleanup()
    {
        // Taken down in the reverse of the order in init(), so nothing is destroyed while a later
        // object still refers to it.
        m_service.reset();
        m_assignments.reset();
        m_repository.reset();
        m_store.reset();
    }

    void assigningStoresTheDisplayAndFoldedForms()
    {
        const ClipID clip = m_store->addClip();
        // The surrounding spaces are trimmed for both forms, and only the second is folded: "  Sig
        // " is shown as "Sig" and matched as "sig".
        const ExpansionShortcutAssignment stored = m_service->assignShortcut(QStringLiteral("  Sig  "), clip, at(10));

        QCOMPARE(stored.shortcut, QStringLiteral("Sig"));
        QCOMPARE(stored.normalizedShortcut, QStringLiteral("sig"));
        QVERIFY(stored.isEnabled);
        QCOMPARE(stored.createdAt, at(10));
        QCOMPARE(stored.updatedAt, at(10));
        QCOMPARE(stored.lastExpandedAt, std::nullopt);
        // A separate read shows that the returned value is what was stored, not just what was
        // computed.
        QCOMPARE(m_service->assignment(clip), stored);
    }

    void anotherClipsHolderIsADuplicate_data()
    {
        // A disabled holder still reserves its code. The second column covers the two ways the
        // refused call could have written: a new assignment for the second clip, or a change to
        // the one it has.
        QTest::addColumn<bool>("holderEnabled");
        QTest::addColumn<bool>("secondHasAssignment");
        QTest::newRow("enabled holder") << true << false;
        QTest::newRow("disabled holder") << false << false;
        QTest::newRow("disabled holder, second assigned") << false << true;
        QTest::newRow("enabled holder, second assigned") << true << true;
    }

    void anotherClipsHolderIsADuplicate()
    {
        QFETCH(bool, holderEnabled);
        QFETCH(bool, secondHasAssignment);
        const ClipID first = m_store->addClip();
        const ClipID second = m_store->addClip();
        m_service->assignShortcut(QStringLiteral("SIG"), first, at(10));
        if (!holderEnabled)
            m_service->setAssignmentEnabled(first, false, at(11));
        if (secondHasAssignment)
            m_service->assignShortcut(QStringLiteral("own"), second, at(12));
        // Snapshot of both clips, compared after the refusal. It holds one entry when the second
        // clip has no code of its own, two otherwise.
        const auto before = m_service->assignments({first, second});
        // Drops what the setup may have logged, so the check below covers the refused call alone.
        m_store->log.clear();

        // The holder was stored as "SIG" and this asks for "sig": they collide by their folded
        // form, not by the text shown.
        QCOMPARE(test::failureOf([&] { m_service->assignShortcut(QStringLiteral("sig"), second, at(20)); }),
                 test::invalidState("expansion-shortcut-duplicate"));
        QCOMPARE(m_service->assignments({first, second}), before);
        QCOMPARE(m_store->log.events(), QList<AppLogEvent>());
    }

    void reassigningKeepsIdentityAndHistory()
    {
        const ClipID clip = m_store->addClip();
        const ExpansionShortcutAssignment first = m_service->assignShortcut(QStringLiteral("old"), clip, at(10));
        // Gives the assignment an expansion date, so that a reassignment which replaced the row
        // instead of updating it would be noticed by the lost date.
        m_repository->touchLastExpanded(first.id, at(15));
        // Disabled on purpose: the reassignment at 20 must switch it on again without being asked.
        m_service->setAssignmentEnabled(clip, false, at(16));

        const ExpansionShortcutAssignment second = m_service->assignShortcut(QStringLiteral("New"), clip, at(20));

        // The id, the creation at 10 and the expansion at 15 survive; the update date moves from
        // 16 to 20.
        QCOMPARE(second.id, first.id);
        QCOMPARE(second.createdAt, at(10));
        QCOMPARE(second.lastExpandedAt, at(15));
        QCOMPARE(second.updatedAt, at(20));
        QVERIFY(second.isEnabled);
        QCOMPARE(second.shortcut, QStringLiteral("New"));
        QCOMPARE(m_service->assignment(clip), second);
        // Its own code again is no duplicate.
        QCOMPARE(m_service->assignShortcut(QStringLiteral("NEW"), clip, at(21)).shortcut, QStringLiteral("NEW"));
    }

    void rejectedBeforeAnyAssignmentIsRead_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("error");
        const QString ok = QStringLiteral("sig");
        QTest::newRow("file clip") << "file" << ok << test::invalidState("expansion-target-unavailable");
        QTest::newRow("trashed clip") << "trashed" << ok << test::invalidState("expansion-target-unavailable");
        QTest::newRow("missing clip") << "missing" << ok << test::invalidState("expansion-target-unavailable");
        // Both the clip and the code are bad here. The error names the target, which fixes the
        // order of the checks: clip first, then code.
        QTest::newRow("missing clip, bad code")
            << "missing" << QStringLiteral("a b") << test::invalidState("expansion-target-unavailable");
        QTest::newRow("33 characters") << "text" << QString(33, QLatin1Char('x')) << test::invalidState("tooLong");
        QTest::newRow("inner space") << "text" << QStringLiteral("a b") << test::invalidState("containsWhitespace");
        // Three spaces are reported as empty and not as containing whitespace, unlike "a b" above.
        QTest::newRow("blank") << "text" << QStringLiteral("   ") << test::invalidState("empty");
    }

    void rejectedBeforeAnyAssignmentIsRead()
    {
        QFETCH(QString, target);
        QFETCH(QString, shortcut);
        QFETCH(QString, error);
        // Stays as it is for "missing": a random id that was not added to the store.
        ClipID clip = ClipID::random();
        if (target == QLatin1String("file"))
            clip = m_store->addClip(ClipKind::File);
        else if (target != QLatin1String("missing"))
            clip = m_store->addClip();
        // A trashed clip was added as an ordinary one by the branch above and is marked deleted
        // only here.
        if (target == QLatin1String("trashed"))
            m_store->clips.markDeleted(clip, at(5));

        QCOMPARE(test::failureOf([&] { m_service->assignShortcut(shortcut, clip, at(10)); }), error);
        // The clip and the code are judged first, so a refusal costs no assignment lookup. The
        // counter started at 0 in init().
        QCOMPARE(m_assignments->reads, 0);
        QCOMPARE(m_store->count(QStringLiteral("expansion_shortcut_assignments")), 0);
    }

    void enablingAndDisabling()
    {
        const ClipID clip = m_store->addClip();
        const ExpansionShortcutAssignment assigned = m_service->assignShortcut(QStringLiteral("Sig"), clip, at(10));

        const ExpansionShortcutAssignment disabled = m_service->setAssignmentEnabled(clip, false, at(20));
        // Disabling cannot create a clash, so it needs no search for another enabled holder. The
        // count runs from init() and so covers the assignment above too.
        QCOMPARE(m_assignments->enabledLookups, 0);
        // Starting from the assigned value and changing two fields makes the comparison fail if
        // any other field moves.
        ExpansionShortcutAssignment expected = assigned;
        expected.isEnabled = false;
        expected.updatedAt = at(20);
        QCOMPARE(disabled, expected);

        const ExpansionShortcutAssignment enabled = m_service->setAssignmentEnabled(clip, true, at(30));
        expected.isEnabled = true;
        expected.updatedAt = at(30);
        QCOMPARE(enabled, expected);
        QCOMPARE(m_service->assignment(clip), expected);

        const ClipID bare = m_store->addClip();
        // Both directions are refused for a clip without a code; disabling what is not there is no
        // silent success.
        for (bool isEnabled : {true, false})
            QCOMPARE(test::failureOf([&] { m_service->setAssignmentEnabled(bare, isEnabled, at(40)); }),
                     test::invalidState("expansion-assignment-missing"));
    }

    void readingAndRemoving()
    {
        const ClipID with = m_store->addClip();
        const ClipID without = m_store->addClip();
        // Clips without an assignment, and ids the store does not know, are left out of the result
        // rather than reported as errors.
        QVERIFY(m_service->assignments({without, ClipID::random()}).isEmpty());
        const ExpansionShortcutAssignment stored = m_service->assignShortcut(QStringLiteral("sig"), with, at(10));
        QCOMPARE(m_service->assignments({with, without}), (QHash<ClipID, ExpansionShortcutAssignment>{{with, stored}}));

        m_service->removeAssignment(with);
        // Removing from a clip that has no assignment must pass quietly.
        m_service->removeAssignment(without);
        QCOMPARE(m_service->assignment(with), std::nullopt);
        // The code is free again for another clip.
        QCOMPARE(m_service->assignShortcut(QStringLiteral("SIG"), without, at(20)).normalizedShortcut,
                 QStringLiteral("sig"));
    }
};

QTEST_GUILESS_MAIN(TestTextExpansionAssignmentService)
#include "TestTextExpansionAssignmentService.moc"
