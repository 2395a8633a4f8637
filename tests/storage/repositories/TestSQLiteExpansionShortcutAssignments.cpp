/*
 * Exercises SQLiteExpansionShortcutAssignmentRepository against a real database held by a payload
 * fixture that is rebuilt for each test. Clips come from the fixture, assignments go in through
 * upsert, and the results are read back through the repository's lookups or counted straight in
 * the table. Where a test needs a row the repository would not write itself, setColumn changes it
 * with plain SQL behind the repository's back. Failures are checked at two levels: the general
 * error the caller receives, and the specific cause found in the fixture's log.
 */
#include "support/PayloadFixture.h"

#include "storage/repositories/ExpansionShortcutAssignmentRepository.h"
#include "support/ErrorTesting.h"

#include <QTest>

using namespace tovarine;

namespace {

const QString assignmentsTable = QStringLiteral("expansion_shortcut_assignments");

Date at(double seconds)
{
    return Date::fromSecondsSince1970(seconds);
}

// Builds an assignment with a fresh identifier and fixed times. The times carry fractions of a
// second (.125 and .5) that a double holds exactly, so comparing a read-back assignment with the
// original also shows that the fractions survive storage. The folded shortcut is not passed in:
// tests that store "Sig" and look up "sig" rely on it being derived.
ExpansionShortcutAssignment assignmentFor(const ClipID& clipID, const QString& shortcut, bool enabled = true,
                                          std::optional<Date> lastExpandedAt = std::nullopt)
{
    return ExpansionShortcutAssignment(ExpansionShortcutAssignmentID::random(), clipID, shortcut, std::nullopt, enabled,
                                       at(1718000000.125), at(1718000100.5), lastExpandedAt);
}

} // namespace

class TestSQLiteExpansionShortcutAssignments final : public QObject {
    Q_OBJECT

private:
    // Declared before the repository, so that the fixture is also the later of the two to be
    // destroyed when the members go in reverse order.
    std::unique_ptr<test::PayloadStoreFixture> m_store;
    std::unique_ptr<SQLiteExpansionShortcutAssignmentRepository> m_assignments;

    // Writes one column directly, past the checks that upsert makes. The column name is spliced
    // into the statement because SQL cannot bind identifiers, while the value is bound. After a
    // change to "id", assignment.id no longer matches the row, so a second call for the same
    // assignment would update nothing.
    void setColumn(const ExpansionShortcutAssignment& assignment, const QString& column, const QString& value)
    {
        m_store->execute(QStringLiteral("UPDATE expansion_shortcut_assignments SET %1 = ? WHERE id = ?").arg(column),
                         {value, assignment.id.text()});
    }

private Q_SLOTS:
    // QTest calls this before each test function and again before each data row, so rows and log
    // entries of one case never reach the next.
    void init()
    {
        m_store = std::make_unique<test::PayloadStoreFixture>();
        m_assignments = std::make_unique<SQLiteExpansionShortcutAssignmentRepository>(*m_store->database);
    }

    // The repository was built on the fixture's database, so it has to go first.
    void cleanup()
    {
        m_assignments.reset();
        m_store.reset();
    }

    // Uses one enabled and one disabled assignment, so that each lookup shows whether it looks at
    // the enabled flag or not.
    void lookups()
    {
        const ClipID first = m_store->addClip();
        const ClipID second = m_store->addClip();
        const ExpansionShortcutAssignment enabled = assignmentFor(first, QStringLiteral("Sig"));
        const ExpansionShortcutAssignment disabled =
            assignmentFor(second, QStringLiteral("Café"), false, at(1718000200));
        m_assignments->upsert(enabled);
        m_assignments->upsert(disabled);

        QCOMPARE(m_assignments->assignment(enabled.id), enabled);
        QCOMPARE(m_assignments->assignment(ExpansionShortcutAssignmentID::random()), std::nullopt);
        // Lookup by clip ignores the enabled flag: the disabled assignment is found as well.
        QCOMPARE(m_assignments->assignment(second), disabled);
        QCOMPARE(m_assignments->assignment(m_store->addClip()), std::nullopt);
        // Three clips are asked for and two come back. The random one has no entry in the hash at
        // all, so callers must test for presence rather than expect a placeholder.
        const auto byClip = m_assignments->assignments({first, ClipID::random(), second});
        QCOMPARE(byClip.size(), 2);
        QVERIFY(byClip.contains(first) && byClip.contains(second));
        QCOMPARE(*byClip.constFind(first), enabled);
        QCOMPARE(*byClip.constFind(second), disabled);

        QCOMPARE(m_assignments->enabledAssignments(), QList<ExpansionShortcutAssignment>{enabled});
        QCOMPARE(m_assignments->enabledAssignment(QStringLiteral("sig")), enabled);
        // The argument is compared as given: the caller folds it.
        QCOMPARE(m_assignments->enabledAssignment(QStringLiteral("Sig")), std::nullopt);
        // "Café" folds to "cafe", so the text does match a row, but that row is disabled and this
        // lookup passes over it. The next check finds the same row through the lookup that ignores
        // the flag.
        QCOMPARE(m_assignments->enabledAssignment(QStringLiteral("cafe")), std::nullopt);
        // Over every row, enabled or not.
        QCOMPARE(m_assignments->assignmentWithNormalizedShortcut(QStringLiteral("cafe")), disabled);
        QCOMPARE(m_assignments->assignmentWithNormalizedShortcut(QStringLiteral("sig")), enabled);
        QCOMPARE(m_assignments->assignmentWithNormalizedShortcut(QStringLiteral("Sig")), std::nullopt);

        // An upsert by identifier replaces every column.
        ExpansionShortcutAssignment changed(enabled.id, first, QStringLiteral("Regards"), std::nullopt, false,
                                            at(1718000300), at(1718000400.75), at(1718000500.25));
        // The identifier is kept while shortcut, flag and all three times differ, so a column left
        // out of the update would show in the comparison. The count of 2 shows that the row was
        // changed in place, not added.
        m_assignments->upsert(changed);
        QCOMPARE(m_assignments->assignment(enabled.id), changed);
        QCOMPARE(m_store->count(assignmentsTable), 2);
    }

    // With the table dropped, a statement on it would fail and leave a trace. An empty hash, a
    // removal that does not throw and an empty log together show that both calls return before
    // they touch the table.
    void emptyListsNeverReachTheDatabase()
    {
        m_store->execute(QStringLiteral("DROP TABLE expansion_shortcut_assignments"));
        QCOMPARE(m_assignments->assignments({}), (QHash<ClipID, ExpansionShortcutAssignment>()));
        m_assignments->removeAssignments({});
        QVERIFY(m_store->log.events().isEmpty());
    }

    // Each row breaks one rule only. The last one shows that a disabled assignment still holds on
    // to its shortcut, although enabledAssignment would not find it.
    void uniquenessIsEnforced_data()
    {
        QTest::addColumn<bool>("sameClip");
        QTest::addColumn<bool>("firstEnabled");
        QTest::newRow("second assignment for a clip") << true << true;
        QTest::newRow("folded shortcut taken") << false << true;
        QTest::newRow("folded shortcut taken by a disabled assignment") << false << false;
    }

    void uniquenessIsEnforced()
    {
        QFETCH(bool, sameClip);
        QFETCH(bool, firstEnabled);
        const ClipID clipID = m_store->addClip();
        const ExpansionShortcutAssignment first = assignmentFor(clipID, QStringLiteral("sig"), firstEnabled);
        m_assignments->upsert(first);

        // For the same clip the shortcut is a different one, so only the clip can collide. For
        // another clip "SIG" folds to the "sig" already stored, so only the shortcut can collide.
        // Both second assignments have new identifiers, which keeps them from counting as an
        // update of the first.
        const ExpansionShortcutAssignment second = sameClip ? assignmentFor(clipID, QStringLiteral("other"))
                                                            : assignmentFor(m_store->addClip(), QStringLiteral("SIG"));
        QCOMPARE(test::failureOf([&] { m_assignments->upsert(second); }), test::persistenceFailed("database-write"));
        // The first assignment must survive untouched. An upsert that settled these conflicts by
        // replacing the other row would also leave a count of 1, and only this comparison would
        // tell the difference.
        QCOMPARE(m_assignments->assignment(clipID), first);
        QCOMPARE(m_store->count(assignmentsTable), 1);
    }

    // A null failure marks the one row that still reads; the others name a text expected in the
    // log. Two blanks are reported as empty, whereas a blank between letters is reported as
    // whitespace, so the two cases need separate rows.
    void storedRowsAreValidatedAndFoldedAgain_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("failure");
        QTest::newRow("capitals in the folded form") << "normalized_shortcut"
                                                     << "CAFÉ" << QString();
        QTest::newRow("blank in the shortcut") << "shortcut"
                                               << "a b"
                                               << "containsWhitespace";
        QTest::newRow("blank in the folded form") << "normalized_shortcut"
                                                  << "a b"
                                                  << "containsWhitespace";
        QTest::newRow("empty shortcut") << "shortcut"
                                        << "  "
                                        << "empty";
        QTest::newRow("unreadable identifier") << "id"
                                               << "not-a-uuid"
                                               << "map-expansion-shortcut-assignment";
    }

    void storedRowsAreValidatedAndFoldedAgain()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, failure);
        const ExpansionShortcutAssignment assignment = assignmentFor(m_store->addClip(), QStringLiteral("cafe"));
        m_assignments->upsert(assignment);
        // A second, intact assignment, so that the list read below has a good row it could have
        // returned, had it skipped the damaged one.
        m_assignments->upsert(assignmentFor(m_store->addClip(), QStringLiteral("sig")));
        setColumn(assignment, column, value);
        // Drops earlier entries, so that the log checked below can only speak of the read under
        // test.
        m_store->log.clear();

        if (failure.isNull()) {
            // The column now holds "CAFÉ", yet the assignment read back says "cafe": the folded
            // form is folded again on reading rather than taken over from the row.
            QCOMPARE(m_assignments->assignment(assignment.id)->normalizedShortcut, QStringLiteral("cafe"));
            // The search itself compares with the column as stored, so "CAFÉ" finds the row. The
            // result still equals the original assignment, because folding happens after the
            // match.
            QCOMPARE(m_assignments->enabledAssignment(value), assignment);
            return;
        }
        // Lists fail as a whole at the first row that fails.
        QCOMPARE(test::failureOf([&] { m_assignments->enabledAssignments(); }),
                 test::persistenceFailed("database-read"));
        // The exception carries only the general "database-read" code. Which check refused the row
        // can be told from the log alone.
        QVERIFY2(m_store->loggedReadFailure().contains(failure), qPrintable(m_store->loggedReadFailure()));
    }

    // Takes seven assignments and removes six of them, each along a different path, so that
    // exactly the last remains. Positions in the list follow the order of the loop: all[0] belongs
    // to byID, all[3] to unreadable, all[6] to kept.
    void removals()
    {
        const ClipID byID = m_store->addClip();
        const ClipID byClip = m_store->addClip();
        const ClipID listed = m_store->addClip();
        const ClipID unreadable = m_store->addClip();
        const ClipID trashed = m_store->addClip();
        const ClipID deletedClip = m_store->addClip();
        const ClipID kept = m_store->addClip();
        QList<ExpansionShortcutAssignment> all;
        for (const ClipID& clipID : {byID, byClip, listed, unreadable, trashed, deletedClip, kept}) {
            // The list's size before the append numbers the shortcuts s0 to s6. They have to
            // differ, since a repeated shortcut would be refused by upsert.
            all.append(assignmentFor(clipID, QStringLiteral("s%1").arg(all.size())));
            m_assignments->upsert(all.last());
        }
        // From here on this row cannot be turned into an assignment, nor be found by all[3].id.
        // Its clip is the only handle left.
        setColumn(all[3], QStringLiteral("id"), QStringLiteral("not-a-uuid"));

        m_assignments->removeAssignment(all[0].id);
        // Removing something that does not exist is not an error, neither by identifier nor, two
        // lines on, for a clip without an assignment.
        m_assignments->removeAssignment(ExpansionShortcutAssignmentID::random());
        m_assignments->removeAssignment(byClip);
        m_assignments->removeAssignment(m_store->addClip());
        // A row is removed by its clip even when it could not be read back.
        m_assignments->removeAssignments({listed, unreadable, ClipID::random()});
        m_store->clips.markDeleted(trashed, Date::now());
        m_assignments->removeAssignmentsForDeletedClips();
        // No repository call follows this one, so the assignment has to disappear together with
        // its clip's row in the database.
        m_store->execute(QStringLiteral("DELETE FROM clips WHERE id = ?"), {deletedClip.text()});

        // Reading the list would throw if the unreadable row were still there. The count then
        // covers what the list leaves out, namely disabled rows.
        QCOMPARE(m_assignments->enabledAssignments(), QList<ExpansionShortcutAssignment>{all[6]});
        QCOMPARE(m_store->count(assignmentsTable), 1);
    }

    // The assignment is disabled on purpose: touching it works regardless of the flag and does not
    // enable it.
    void touchLastExpanded()
    {
        const ExpansionShortcutAssignment assignment = assignmentFor(m_store->addClip(), QStringLiteral("sig"), false);
        m_assignments->upsert(assignment);

        // An unknown identifier is accepted without an error and must not change the existing row,
        // whose times are compared next.
        m_assignments->touchLastExpanded(ExpansionShortcutAssignmentID::random(), at(1718009999));
        QCOMPARE(m_assignments->assignment(assignment.id), assignment);

        m_assignments->touchLastExpanded(assignment.id, at(1718001234.5));
        // Starts from a copy of the original, so that the comparison also covers what must stay as
        // it was. One touch sets both the update time and the expansion time to the same moment.
        ExpansionShortcutAssignment expected = assignment;
        expected.updatedAt = at(1718001234.5);
        expected.lastExpandedAt = at(1718001234.5);
        QCOMPARE(m_assignments->assignment(assignment.id), expected);
    }
};

QTEST_GUILESS_MAIN(TestSQLiteExpansionShortcutAssignments)
#include "TestSQLiteExpansionShortcutAssignments.moc"
