/*
 * Runs SQLiteMigrationRunner against a real SQLite file in a temporary folder and checks the
 * schema, the stored rows and the audit it logs. An upgrade is played out by applying only the
 * first steps of the migration list, writing rows as a store of that stage would hold them, then
 * applying the whole list to the same file. The checks then read back through the shared database
 * helpers, and many end by comparing the search mirror with the clips it is built from. Database,
 * folder and log are fixture members renewed around each test, so no test depends on another's
 * rows.
 */
#include "foundation/PrivacySafeError.h"
#include "storage/sqlite/SQLiteDatabase.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"
#include "support/SearchMirror.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tovarine;

namespace {

// Stands for a store that stopped at an earlier stage: a count of 12 gives the steps at indexes 0
// to 11. The count must not exceed the list's size. The tests rely on the list's order, so a step
// put in between others would change what each count stands for.
QList<SQLiteMigration> firstMigrations(qsizetype count)
{
    return SQLiteMigrationRunner::initialMigrations().first(count);
}

// Keeps the order of the list, so that the joined result can be compared with the id lists in the
// audit, where order matters too.
QStringList ids(const QList<SQLiteMigration>& migrations)
{
    QStringList result;
    for (const auto& migration : migrations)
        result.append(migration.id);
    return result;
}

// Names only columns that the first migration already creates, so the same insert works on a store
// of any stage. The four placeholders are id, kind, title and summary, in that order.
const QString clipColumns001 = QStringLiteral("(id, kind, title, summary, created_at, updated_at, deletion_state, "
                                              "content_fingerprint) VALUES (?, ?, ?, ?, 1, 1, 'active', 'f')");

// Works on the caller's connection, so several clips can go into one write. Each clip gets
// created_at 1: on a store with the list order in place, clips added one after another therefore
// don't go back in time, and the tests that add several there do so in rising id order.
void insertClip(SQLiteConnection& connection, const QString& id, const QString& kind = QStringLiteral("text"),
                const QString& title = QStringLiteral("Title"))
{
    connection.execute(QStringLiteral("INSERT INTO clips ") + clipColumns001,
                       {id, kind, title, QStringLiteral("Summary")});
}

} // namespace

// Qt Test calls each private slot as a test, and runs a slot once for each row when a slot of the
// same name ending in _data supplies rows. The private helpers above the slots are not run by
// themselves.
class TestSQLiteMigrations final : public QObject {
    Q_OBJECT

private:
    // The order of the members matters: they are destroyed from the last to the first, so the
    // database goes before the log it writes to and the folder that holds its file.
    std::unique_ptr<QTemporaryDir> m_folder;
    test::RecordingLog m_log;
    std::unique_ptr<SQLiteDatabase> m_database;

    // Builds a new runner on each call, as a new start of the app would. What counts as already
    // applied can then come only from the database, not from an earlier runner object.
    void migrate(const QList<SQLiteMigration>& migrations)
    {
        SQLiteMigrationRunner(*m_database, migrations, m_log.logger()).migrate();
    }

    // Looks at the newest audit only and gives empty metadata when none was logged. A test that
    // runs the migrations twice reads the second run's audit here, provided that run logged one.
    LogMetadata lastAudit() const
    {
        const auto events = m_log.events(QStringLiteral("startup-migration-audit"));
        return events.isEmpty() ? LogMetadata() : events.last().metadata();
    }

    // Returns the first column of each row. NULL becomes the word NULL, so a cleared reference can
    // be told from an empty text. Numeric values are cast to TEXT or joined with || in the queries
    // passed in, because the values are read as text.
    QStringList column(const QString& sql, const SQLiteArguments& arguments = {})
    {
        return m_database->read([&](SQLiteConnection& connection) {
            QStringList values;
            for (const auto& row : connection.fetchAll(sql, arguments))
                values.append(row.at(0).isNull() ? QStringLiteral("NULL") : row.at(0).toText());
            return values;
        });
    }

    // An empty condition counts the whole table. It also works on sqlite_master and the full-text
    // tables, as the tests use it to ask whether a schema object or a match exists.
    qint64 count(const QString& table, const QString& condition = {}, const SQLiteArguments& arguments = {})
    {
        return m_database->read(
            [&](SQLiteConnection& connection) { return connection.count(table, condition, arguments); });
    }

    // Each call is a write of its own, so a refused statement takes no earlier call's work with
    // it. The PrivacySafeError passes through to the test, which several tests wait for.
    void execute(const QString& sql, const SQLiteArguments& arguments = {})
    {
        m_database->write([&](SQLiteConnection& connection) { connection.execute(sql, arguments); });
    }

    // Asks for exactly one match, not at least one: a clip mirrored twice would count 2 and fail a
    // check that it is found. The match text is FTS5 query syntax, so a trailing * searches by
    // prefix.
    bool searchFinds(const QString& clipID, const QString& match)
    {
        return count(QStringLiteral("clip_search_fts"), QStringLiteral("clip_id = ? AND clip_search_fts MATCH ?"),
                     {clipID, match}) == 1;
    }

private Q_SLOTS:
    // Runs before each test and before each row of a data-driven one. The log is a plain member
    // that lives as long as the test object, so it has to be emptied here, while folder and
    // database are made anew.
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_log.clear();
        m_database =
            std::make_unique<SQLiteDatabase>(m_folder->filePath(QStringLiteral("Tovarine.sqlite")), m_log.logger());
    }

    // The database closes its file before the folder is removed. In the other order the folder
    // would be deleted around an open file, which some platforms refuse.
    void cleanup()
    {
        m_database.reset();
        m_folder.reset();
    }

    void aFreshDatabaseGetsEveryMigrationOnce()
    {
        const auto& all = SQLiteMigrationRunner::initialMigrations();
        migrate(all);
        const QString listed = ids(all).join(QLatin1Char(','));
        // One event for the whole run, not one for each migration.
        QCOMPARE(m_log.events().size(), 1);
        const LogMetadata audit = lastAudit();
        QCOMPARE(audit.at(QStringLiteral("previousMigrationCount")), QStringLiteral("0"));
        QCOMPARE(audit.at(QStringLiteral("previousMigrationIDs")), QString());
        QCOMPARE(audit.at(QStringLiteral("appliedMigrationCount")), QString::number(all.size()));
        QCOMPARE(audit.at(QStringLiteral("appliedMigrationIDs")), listed);
        QCOMPARE(audit.at(QStringLiteral("finalMigrationIDs")), listed);
        QCOMPARE(count(QStringLiteral("schema_migrations")), all.size());
        // These two checks tie ids to positions: the eleventh step sits at index 10. The tests
        // that cut the list by count depend on such positions staying put.
        QCOMPARE(all.first().id, QStringLiteral("001_initial_clipboard_store"));
        QCOMPARE(all[10].id, QStringLiteral("011_external_grouped_clip_payloads"));

        // With the log emptied, the checks below can only read the second run's audit; otherwise a
        // second run that logged nothing would show the first one's.
        m_log.clear();
        migrate(all);
        QCOMPARE(lastAudit().at(QStringLiteral("appliedMigrationCount")), QStringLiteral("0"));
        QCOMPARE(lastAudit().at(QStringLiteral("previousMigrationIDs")), listed);
        QCOMPARE(lastAudit().at(QStringLiteral("finalMigrationIDs")), listed);
    }

    // The store has recorded some steps of the list but not one in between, and also holds ids the
    // list doesn't know. The missing step must be applied, and the unknown records must be kept.
    void gapsAndForeignRecordsAreHandled()
    {
        const QList<SQLiteMigration> list{
            {QStringLiteral("a"), {QStringLiteral("CREATE TABLE ta (x)")}},
            {QStringLiteral("b"), {QStringLiteral("CREATE TABLE tb (x)")}},
            {QStringLiteral("c"), {QStringLiteral("CREATE TABLE tc (x)")}},
        };
        // An empty list applies no step, so the records made by hand below are the only ones in
        // the store.
        migrate({});
        SQLiteMigrationRepository repository(*m_database);
        // Recorded in a mixed order on purpose, and without running any statement: tables ta and
        // tc are never made. That is how the next check can tell a skipped step from one that ran.
        for (const char* id : {"c", "zz-other-build", "a", "0-older"})
            repository.recordAppliedMigration(QString::fromLatin1(id), Date::fromSecondsSince1970(5));

        migrate(list);
        // In LIKE the underscore stands for exactly one character, so ta, tb and tc would all
        // match. Only tb is there, because a and c counted as applied.
        QCOMPARE(column(QStringLiteral("SELECT name FROM sqlite_master WHERE name LIKE 't_' ORDER BY name")),
                 QStringList{QStringLiteral("tb")});
        // Ids known to the list come first, in the list's order, then the unknown ones sorted by
        // id. Recorded as c, zz-other-build, a, 0-older, they are reported as a, c, 0-older,
        // zz-other-build.
        QCOMPARE(lastAudit().at(QStringLiteral("previousMigrationIDs")), QStringLiteral("a,c,0-older,zz-other-build"));
        QCOMPARE(lastAudit().at(QStringLiteral("appliedMigrationIDs")), QStringLiteral("b"));
        QCOMPARE(lastAudit().at(QStringLiteral("finalMigrationIDs")), QStringLiteral("a,b,c,0-older,zz-other-build"));
        // Three ids from the list and two unknown ones.
        QCOMPARE(lastAudit().at(QStringLiteral("finalMigrationCount")), QStringLiteral("5"));
    }

    void aFailingMigrationLeavesNothingOfItself()
    {
        // The second step makes two tables before its third statement fails on a table that
        // doesn't exist, so there is work to undo. The third step shows whether the run goes on
        // after a failure.
        QList<SQLiteMigration> list{
            {QStringLiteral("first"), {QStringLiteral("CREATE TABLE kept (x)")}},
            {QStringLiteral("second"),
             {QStringLiteral("CREATE TABLE one (x)"), QStringLiteral("CREATE TABLE two (x)"),
              QStringLiteral("INSERT INTO nowhere VALUES (1)")}},
            {QStringLiteral("third"), {QStringLiteral("CREATE TABLE later (x)")}},
        };
        // Caught by hand so that the error itself can be compared: it has to name the failing
        // step.
        try {
            migrate(list);
            QFAIL("the failing migration passed");
        } catch (const PrivacySafeError& error) {
            QCOMPARE(error, PrivacySafeError::persistenceFailed(QStringLiteral("run-migration-second")));
        }
        // Each migration stands or falls alone. The first stays committed, the second takes its
        // tables one and two back with it, and the third is never begun.
        QCOMPARE(column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")),
                 (QStringList{QStringLiteral("kept"), QStringLiteral("schema_migrations")}));
        QCOMPARE(column(QStringLiteral("SELECT id FROM schema_migrations")), QStringList{QStringLiteral("first")});

        const auto events = m_log.events();
        // The failed transaction is logged first, then the run that it ended. The run's event
        // lists only the first step as applied, in agreement with the table.
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[0].operation(), QStringLiteral("database-transaction-operation"));
        QCOMPARE(events[1].operation(), QStringLiteral("run-migration"));
        QCOMPARE(events[1].metadata().at(QStringLiteral("failedMigrationID")), QStringLiteral("second"));
        QCOMPARE(events[1].metadata().at(QStringLiteral("migrationID")), QStringLiteral("second"));
        QCOMPARE(events[1].metadata().at(QStringLiteral("appliedMigrationIDs")), QStringLiteral("first"));
        QCOMPARE(events[1].metadata().at(QStringLiteral("finalMigrationIDs")), QStringLiteral("first"));

        // The next start-up runs it again from its first statement.
        list[1].statements[2] = QStringLiteral("CREATE TABLE three (x)");
        m_log.clear();
        migrate(list);
        QCOMPARE(lastAudit().at(QStringLiteral("appliedMigrationIDs")), QStringLiteral("second,third"));
        // Had one or two been left behind, running their CREATE TABLE again would have failed. All
        // four tables exist, three from the second step and one from the third.
        QCOMPARE(count(QStringLiteral("sqlite_master"), QStringLiteral("name IN ('one', 'two', 'three', 'later')")), 4);
    }

    // Rows are written at one stage and checked after later steps have added columns to their
    // tables, to see what the old rows are given.
    void backfillsMoveExistingRows()
    {
        migrate(firstMigrations(1));
        m_database->write([](SQLiteConnection& connection) {
            insertClip(connection, QStringLiteral("IMG"), QStringLiteral("image"));
            // A kind with no category of its own, to reach the fallback.
            insertClip(connection, QStringLiteral("ODD"), QStringLiteral("sticker"));
            insertClip(connection, QStringLiteral("LNK"), QStringLiteral("link"));
            connection.execute(QStringLiteral("INSERT INTO clip_payloads (clip_id, kind, encrypted_data) "
                                              "VALUES ('IMG', 'image', x'00')"));
        });
        migrate(firstMigrations(2));
        // Sorted by id the clips are IMG, LNK, ODD, hence images, links, text. The unknown kind
        // sticker falls back to text.
        QCOMPARE(column(QStringLiteral("SELECT category FROM clips ORDER BY id")),
                 (QStringList{QStringLiteral("images"), QStringLiteral("links"), QStringLiteral("text")}));

        // Possible only after the second step, which adds the category. The remaining steps must
        // turn a clip filed under prompts into something else.
        execute(QStringLiteral("UPDATE clips SET category = 'prompts', category_order = 3 WHERE id = 'ODD'"));
        migrate(SQLiteMigrationRunner::initialMigrations());
        // The old category becomes a flag: prompts at place 3 turns into category text, is_prompt
        // 1, assigned automatically, with no place. COALESCE is needed because joining NULL with
        // || would make the whole text NULL.
        QCOMPARE(column(QStringLiteral("SELECT category || '/' || is_prompt || '/' || category_assignment_source || "
                                       "'/' || COALESCE(category_order, 'none') FROM clips WHERE id = 'ODD'")),
                 QStringList{QStringLiteral("text/1/automatic/none")});
        // The payload was stored before these columns existed, so its data lies in the row itself,
        // and both columns must say so.
        QCOMPARE(
            column(QStringLiteral("SELECT payload_storage_kind || '/' || preview_storage_kind FROM clip_payloads")),
            QStringList{QStringLiteral("database_blob/database_blob")});
        QCOMPARE(column(QStringLiteral("SELECT status FROM payload_externalization_state")),
                 QStringList{QStringLiteral("not_started")});
        // The state table holds one row, and a row under another id is refused.
        QVERIFY_THROWS_EXCEPTION(PrivacySafeError,
                                 execute(QStringLiteral("INSERT INTO payload_externalization_state (id, status, "
                                                        "updated_at) VALUES ('other', 'x', 0)")));
    }

    void theFullTextMirrorFollowsClipsAndSearchText_data()
    {
        QTest::addColumn<qsizetype>("builtBy");
        // With the whole list applied first, the second migrate has nothing to do, so the rows are
        // mirrored as they are written. In the other two cases the upgrade has to deal with rows
        // that are already there.
        QTest::newRow("new store") << SQLiteMigrationRunner::initialMigrations().size();
        // The type is spelled out because Qt Test demands exactly the column's type; a plain 11 is
        // an int and would be rejected.
        QTest::newRow("store of the first eleven, upgraded") << qsizetype(11);
        QTest::newRow("store of the first twelve, upgraded") << qsizetype(12);
    }

    void theFullTextMirrorFollowsClipsAndSearchText()
    {
        QFETCH(qsizetype, builtBy);
        migrate(firstMigrations(builtBy));
        // Only B gets a search text. A and C have none, and must still be mirrored for their
        // titles.
        m_database->write([](SQLiteConnection& connection) {
            for (const char* id : {"A", "B", "C"})
                insertClip(connection, QString::fromLatin1(id), QStringLiteral("text"), QStringLiteral("Grocery list"));
            connection.execute(QStringLiteral("INSERT INTO search_index VALUES ('B', 'Crème brûlée')"));
        });
        migrate(SQLiteMigrationRunner::initialMigrations());

        // One mirror row for each clip, with or without a search text.
        QCOMPARE(count(QStringLiteral("clip_search_fts")), 3);
        QCOMPARE(count(QStringLiteral("clip_search_fts"), QStringLiteral("clip_id = 'A'")), 1);
        // The stored text is Crème, so this passes only if accents are folded; the prefix search
        // is tried along with it.
        QVERIFY(searchFinds(QStringLiteral("B"), QStringLiteral("creme*")));

        // A's search text is inserted, changed and deleted in turn. After each write the mirror
        // must find the new words and no longer the old ones, while A's title stays searchable.
        execute(QStringLiteral("INSERT INTO search_index VALUES ('A', 'quarterly report')"));
        QVERIFY(searchFinds(QStringLiteral("A"), QStringLiteral("quart*")));
        execute(QStringLiteral("UPDATE search_index SET normalized_text = 'annual' WHERE clip_id = 'A'"));
        QVERIFY(!searchFinds(QStringLiteral("A"), QStringLiteral("quart*")));
        QVERIFY(searchFinds(QStringLiteral("A"), QStringLiteral("annual")));
        execute(QStringLiteral("DELETE FROM search_index WHERE clip_id = 'A'"));
        QVERIFY(!searchFinds(QStringLiteral("A"), QStringLiteral("annual")));
        QVERIFY(searchFinds(QStringLiteral("A"), QStringLiteral("grocer*"))); // still found by its title

        execute(QStringLiteral("UPDATE clips SET friendly_title = 'Weekend shopping' WHERE id = 'C'"));
        QVERIFY(searchFinds(QStringLiteral("C"), QStringLiteral("weekend")));

        // Deleting the clip must clear its mirror row and its search text. A's search text is gone
        // already, so search_index ends up empty.
        execute(QStringLiteral("DELETE FROM clips WHERE id = 'B'"));
        QCOMPARE(count(QStringLiteral("clip_search_fts"), QStringLiteral("clip_id = 'B'")), 0);
        QCOMPARE(count(QStringLiteral("clip_search_fts")), 2);
        QCOMPARE(count(QStringLiteral("search_index")), 0);

        // An empty text means that the mirror and its sources agree, which covers more than the
        // single searches above.
        QCOMPARE(test::searchMirrorDifference(*m_database), QString());
    }

    void upgradingPutsClipsInListOrderWithTheirMirrors_data()
    {
        QTest::addColumn<bool>("laterStepsFirst");
        QTest::newRow("store of the first twelve") << false;
        // A store that took the steps made beside the list order's (up to 016) before it: it comes in last.
        QTest::newRow("store of every step to 016 but the list order's") << true;
    }

    void upgradingPutsClipsInListOrderWithTheirMirrors()
    {
        QFETCH(bool, laterStepsFirst);
        const QString listOrder = QStringLiteral("014_list_ordered_clip_search");
        QList<SQLiteMigration> before = firstMigrations(12);
        if (laterStepsFirst) {
            // The step is taken out of the first sixteen, so fifteen are applied and the whole
            // list later finds a gap to fill.
            before = firstMigrations(16);
            before.removeIf([&](const SQLiteMigration& migration) { return migration.id == listOrder; });
        }
        migrate(before);
        // Rowids in an order other than the list's, equal creation times, pins and hand-placed clips.
        m_database->write([](SQLiteConnection& connection) {
            // Each row holds id, creation time and title. The rows go in out of time order, and Z
            // and A share the time 20 with Z first, so neither insertion order nor time alone
            // gives the expected result.
            const char* rows[][3] = {{"M", "30", "Monday notes"}, {"B", "10", "Budget"},   {"Z", "20", "Zebra facts"},
                                     {"A", "20", "Apple pie"},    {"Q", "5", "Quarterly"}, {"T", "40", "Trash me"}};
            for (const auto& row : rows)
                connection.execute(
                    QStringLiteral("INSERT INTO clips (id, kind, title, summary, created_at, "
                                   "updated_at, deletion_state, content_fingerprint) "
                                   "VALUES (?, 'text', ?, 'Summary', ?, 1, 'active', 'f')"),
                    {QString::fromLatin1(row[0]), QString::fromLatin1(row[2]), QString::fromLatin1(row[1]).toDouble()});
            connection.execute(QStringLiteral("UPDATE clips SET pinned_at = 7 WHERE id = 'Z'"));
            connection.execute(QStringLiteral("UPDATE clips SET category_order = 2 WHERE id = 'Q'"));
            connection.execute(QStringLiteral("UPDATE clips SET deletion_state = 'deleted' WHERE id = 'T'"));
            // M has a row with no text, which the rebuilt mirror must cope with as well as with
            // clips that have no row.
            connection.execute(QStringLiteral("INSERT INTO search_index VALUES ('Z', 'striped horse'), ('M', NULL)"));
        });
        migrate(SQLiteMigrationRunner::initialMigrations());
        // Makes sure that the step really ran in this upgrade, in both cases; otherwise the checks
        // below would say nothing about it.
        QVERIFY(lastAudit().at(QStringLiteral("appliedMigrationIDs")).split(QLatin1Char(',')).contains(listOrder));
        QCOMPARE(test::searchMirrorDifference(*m_database), QString());
        // Renumbering the clips leaves the retention upkeep's count as it was.
        QCOMPARE(column(QStringLiteral("SELECT CAST(clip_count AS TEXT) FROM active_clip_count")), QStringList{"5"});
        // Rowids now follow the creation times 5, 10, 20, 20, 30, 40. The tie at 20 puts A before
        // Z, though Z was inserted first. The deleted clip T is numbered like the others, but it
        // isn't among the five active clips counted above.
        QCOMPARE(column(QStringLiteral("SELECT id FROM clips ORDER BY rowid")),
                 (QStringList{QStringLiteral("Q"), QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("Z"),
                              QStringLiteral("M"), QStringLiteral("T")}));
        QVERIFY(searchFinds(QStringLiteral("Z"), QStringLiteral("horse")));
        // The two placed clips are Z, which is pinned, and Q, which was given a place by hand.
        QCOMPARE(count(QStringLiteral("clip_search_fts_placed")), 2);
        // Neither of these two names may be left in the schema after the upgrade.
        QCOMPARE(column(QStringLiteral("SELECT name FROM sqlite_master "
                                       "WHERE name IN ('clip_search_fts_keys', 'idx_search_index_text')")),
                 QStringList());

        // A write that would break the order is refused.
        QVERIFY_THROWS_EXCEPTION(PrivacySafeError, execute(QStringLiteral("UPDATE clips SET created_at = 99 "
                                                                          "WHERE id = 'B'")));
        // No rowid is given, so SQLite would put the row after T, the last one, although its
        // creation time 1 is earlier than that of any other clip.
        QVERIFY_THROWS_EXCEPTION(
            PrivacySafeError,
            execute(QStringLiteral("INSERT INTO clips (id, kind, title, summary, created_at, updated_at, "
                                   "deletion_state, content_fingerprint) "
                                   "VALUES ('C', 'text', 'Late', 'S', 1, 1, 'active', 'f')")));
        // The refused writes must not have left half of their work in the mirror.
        QCOMPARE(test::searchMirrorDifference(*m_database), QString());
    }

    // The upkeep's count and queue must be filled from rows that were there before the step came,
    // not only from later changes.
    void retentionUpkeepStartsFromTheStoredHistory()
    {
        const auto& all = SQLiteMigrationRunner::initialMigrations();
        qsizetype before = 0;
        // Found by the end of its id, so the test doesn't depend on the step's number. The list
        // must contain such an id, since nothing else ends the loop. The steps applied are those
        // in front of it, without the step itself.
        while (!all[before].id.endsWith(QLatin1String("_clip_retention_upkeep")))
            ++before;
        migrate(firstMigrations(before));
        m_database->write([](SQLiteConnection& connection) {
            // Three cases: A is active with a payload, B is deleted with a payload, and C is
            // deleted without one.
            for (const char* id : {"A", "B", "C"})
                insertClip(connection, QString::fromLatin1(id));
            connection.execute(QStringLiteral("UPDATE clips SET deletion_state = 'deleted' WHERE id IN ('B', 'C')"));
            for (const char* id : {"A", "B"})
                connection.execute(QStringLiteral("INSERT INTO clip_payloads (clip_id, kind, encrypted_data) "
                                                  "VALUES (?, 'text', x'00')"),
                                   {QString::fromLatin1(id)});
        });
        migrate(all);

        // Only A is active, so the count is 1. Only B is queued: A is not deleted, and C has no
        // payload to clear away.
        QCOMPARE(column(QStringLiteral("SELECT CAST(clip_count AS TEXT) FROM active_clip_count")), QStringList{"1"});
        QCOMPARE(column(QStringLiteral("SELECT clip_id FROM trashed_payload_queue")), QStringList{"B"});
    }

    void groupItemsAreFoundByTheirSource_data()
    {
        QTest::addColumn<qsizetype>("builtBy");
        // Zero stands for a store with no step applied, which the test takes as its sign to write
        // no rows beforehand.
        QTest::newRow("new store") << qsizetype(0);
        QTest::newRow("store of the first twelve, upgraded") << qsizetype(12);
    }

    void groupItemsAreFoundByTheirSource()
    {
        QFETCH(qsizetype, builtBy);
        const QString migration = QStringLiteral("013_grouped_clip_item_source_index");
        const QString index = QStringLiteral("idx_grouped_clip_items_source");
        if (builtBy > 0) {
            migrate(firstMigrations(builtBy));
            // The index must be missing first, or finding it later would not show that the upgrade
            // made it.
            QCOMPARE(count(QStringLiteral("sqlite_master"), QStringLiteral("name = ?"), {index}), 0);
            m_database->write([](SQLiteConnection& connection) {
                insertClip(connection, QStringLiteral("G"), QStringLiteral("group"));
                insertClip(connection, QStringLiteral("S"));
                connection.execute(QStringLiteral("INSERT INTO grouped_clip_items (id, group_clip_id, source_clip_id, "
                                                  "position, kind, encrypted_data, created_at) "
                                                  "VALUES ('I', 'G', 'S', 0, 'text', x'01', 1)"));
            });
        }
        // Puts a whole item into one text, rowid included, so that an item which was renumbered or
        // lost its data on the way shows up. The item above begins 1IGS001: rowid 1, I, G, S,
        // position 0, data 01, followed by its storage kind.
        const QString item = QStringLiteral("SELECT rowid || id || group_clip_id || COALESCE(source_clip_id, '-') || "
                                            "position || hex(encrypted_data) || payload_storage_kind "
                                            "FROM grouped_clip_items");
        // A new store has no such table yet, so the query can't be run there and an empty list
        // stands in.
        const QStringList itemsBefore = builtBy > 0 ? column(item) : QStringList();
        migrate(SQLiteMigrationRunner::initialMigrations());
        // Upgrading keeps the items as they were, and deleting their source clears it.
        QCOMPARE(column(item), itemsBefore);
        // Changes nothing on the new store, which has no clips; on the upgraded one the item must
        // stay, with its source cleared.
        execute(QStringLiteral("DELETE FROM clips WHERE id = 'S'"));
        QCOMPARE(column(QStringLiteral("SELECT COALESCE(source_clip_id, '-') FROM grouped_clip_items")),
                 builtBy > 0 ? QStringList{QStringLiteral("-")} : QStringList());
        // Still reads the upgrade's audit, as no migration has run since. The run after it must
        // apply nothing and leave a single record of the step.
        QVERIFY(lastAudit().at(QStringLiteral("appliedMigrationIDs")).split(QLatin1Char(',')).contains(migration));
        migrate(SQLiteMigrationRunner::initialMigrations());
        QCOMPARE(lastAudit().at(QStringLiteral("appliedMigrationCount")), QStringLiteral("0"));
        QCOMPARE(count(QStringLiteral("schema_migrations"), QStringLiteral("id = ?"), {migration}), 1);

        // The lookup a clip deletion makes to clear the items' source goes through the index.
        const QStringList plan = m_database->read([](SQLiteConnection& connection) {
            QStringList details;
            for (const auto& row :
                 connection.fetchAll(QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM grouped_clip_items "
                                                    "WHERE source_clip_id = ?"),
                                     {QStringLiteral("S")}))
                details.append(row.text(QStringLiteral("detail")));
            return details;
        });
        // The plan is given as the message, so a failure shows what SQLite chose instead.
        QVERIFY2(plan.join(QLatin1Char(';')).contains(index), qPrintable(plan.join(QLatin1Char(';'))));
    }

    // Up to 016 every change of a pinned clip ran FTS5's 'optimize' on the pinned clips'
    // index, each run leaving its segment tree deeper, until SQLite refused the table and
    // with it every clip write.
    void aStoreWhosePinnedIndexWentTooDeepOpensAfterTheUpgrade()
    {
        const auto& all = SQLiteMigrationRunner::initialMigrations();
        qsizetype before = 0;
        while (!all[before].id.endsWith(QLatin1String("_bounded_placed_clip_search")))
            ++before;
        // Stops just before the repairing step, so that the store still has the behaviour
        // described above and can be driven into the failure.
        migrate(firstMigrations(before));
        constexpr int clipCount = 40;
        // Two digits with a leading zero, so 3 gives C03 and the ids sort in the order of their
        // numbers.
        const auto idOf = [](int clip) { return QStringLiteral("C%1").arg(clip, 2, 10, QLatin1Char('0')); };
        m_database->write([&](SQLiteConnection& connection) {
            for (int i = 0; i < clipCount; ++i) {
                const QString id = idOf(i);
                insertClip(connection, id);
                // Each clip gets the word shared and 30 different words out of 400, so the clips
                // overlap only in part and the index has real terms to merge. For clip 1 and k = 2
                // the word is word65, from 31 + 34.
                QStringList words{QStringLiteral("shared")};
                for (int k = 0; k < 30; ++k)
                    words.append(QStringLiteral("word") + QString::number((i * 31 + k * 17) % 400));
                connection.execute(QStringLiteral("INSERT INTO search_index VALUES (?, ?)"),
                                   {id, words.join(QLatin1Char(' '))});
            }
        });
        // One change a statement, as the app makes them, until the store refuses one; by then the
        // deeper index is committed, and SQLite refuses the table wherever it opens it anew.
        // (Unsynced, to spare the test a thousand waits for the disk.)
        m_database->runHolding(
            [](SQLiteConnection& connection) { connection.execute(QStringLiteral("PRAGMA synchronous = OFF")); });
        // The same statement pins and unpins, so each change alters the set of pinned clips.
        const QString togglePin = QStringLiteral(
            "UPDATE clips SET pinned_at = CASE WHEN pinned_at IS NULL THEN 1 ELSE NULL END WHERE id = ?");
        bool refused = false;
        // The changes go round the forty clips, up to a hundred times each. The limit only keeps
        // the loop finite; the check after it fails the test if the store never refused, as there
        // would be nothing to repair.
        for (int change = 0; change < 4000 && !refused; ++change) {
            try {
                execute(togglePin, {idOf(change % clipCount)});
            } catch (const PrivacySafeError&) {
                refused = true;
            }
        }
        QVERIFY(refused);
        const auto reopen = [&] {
            m_database.reset();
            m_database =
                std::make_unique<SQLiteDatabase>(m_folder->filePath(QStringLiteral("Tovarine.sqlite")), m_log.logger());
        };
        // Opened again, the store takes no clip at all.
        reopen();
        // The new clip isn't even pinned: any insert is refused here. The refused D leaves no row,
        // so the same id can be used after the upgrade.
        QVERIFY_THROWS_EXCEPTION(PrivacySafeError, m_database->write([](SQLiteConnection& connection) {
            insertClip(connection, QStringLiteral("D"));
        }));

        // Opened anew once more, so the upgrade starts as it would on a user's store, with the
        // index already refused.
        reopen();
        migrate(all);
        QCOMPARE(test::searchMirrorDifference(*m_database), QString());
        // Counted, because how many clips are pinned depends on where the loop was stopped. Each
        // clip's text contains shared, so the repaired index must find as many rows as there are
        // pinned clips.
        const qint64 pinned = count(QStringLiteral("clips"), QStringLiteral("pinned_at IS NOT NULL"));
        QCOMPARE(
            count(QStringLiteral("clip_search_fts_placed"), QStringLiteral("clip_search_fts_placed MATCH 'shared'")),
            pinned);
        // The blank index lent its records for the repair and is gone.
        QCOMPARE(column(QStringLiteral("SELECT name FROM sqlite_master WHERE name LIKE '%blank%'")), QStringList());

        // The insert that was refused before must now work, and so must a pin on the new clip.
        m_database->write([](SQLiteConnection& connection) {
            insertClip(connection, QStringLiteral("D"));
            connection.execute(QStringLiteral("INSERT INTO search_index VALUES ('D', 'shared fresh')"));
            connection.execute(QStringLiteral("UPDATE clips SET pinned_at = 2 WHERE id = 'D'"));
        });
        // Every clip's pin changed twice, back to what it was.
        for (int change = 0; change < 2 * clipCount; ++change)
            execute(togglePin, {idOf(change % clipCount)});
        QCOMPARE(test::searchMirrorDifference(*m_database), QString());
        // Only D contains fresh, and it was left pinned while the others were toggled.
        QCOMPARE(
            count(QStringLiteral("clip_search_fts_placed"), QStringLiteral("clip_search_fts_placed MATCH 'fresh'")), 1);
    }

    void onlyChangesOfSearchedColumnsRewriteTheMirror()
    {
        migrate(SQLiteMigrationRunner::initialMigrations());
        // Measures how many rows one statement changes, with those changed by triggers counted
        // too. This is how work on the mirror can be seen from outside.
        const auto changesOf = [&](const QString& sql) {
            return m_database->write([&](SQLiteConnection& connection) {
                // There is one clip in the table, so an UPDATE without WHERE changes one clip row
                // and anything above 1 comes from elsewhere.
                insertClip(connection, QStringLiteral("X"));
                const qint64 before = connection.totalChanges();
                connection.execute(sql);
                const qint64 result = connection.totalChanges() - before;
                // Empties the table for the next call, which inserts X again. The difference was
                // taken before, so this deletion isn't counted.
                connection.execute(QStringLiteral("DELETE FROM clips"));
                return result;
            });
        };
        // The same title written again (as every whole-row update does) touches the clip row only.
        QCOMPARE(changesOf(QStringLiteral("UPDATE clips SET title = title, summary = summary, updated_at = 5")), 1);
        // These columns are searched, so the mirror has to be rewritten and the count goes above
        // the clip's own row.
        QVERIFY(changesOf(QStringLiteral("UPDATE clips SET title = 'New'")) > 1);
        QVERIFY(changesOf(QStringLiteral("UPDATE clips SET friendly_title = 'Named'")) > 1);
    }

    // Sets up a clip S that other tables refer to in different ways, then deletes its category,
    // the clip itself and finally the group, to see which rows go and which are only unlinked.
    void deletingRowsCascades()
    {
        migrate(SQLiteMigrationRunner::initialMigrations());
        m_database->write([](SQLiteConnection& connection) {
            connection.execute(
                QStringLiteral("INSERT INTO clip_user_categories VALUES ('U', 'Work', 'work', 0, 1, 1)"));
            insertClip(connection, QStringLiteral("G"), QStringLiteral("group"));
            insertClip(connection, QStringLiteral("S"));
            connection.execute(QStringLiteral("UPDATE clips SET user_category_id = 'U' WHERE id = 'S'"));
            connection.execute(QStringLiteral("INSERT INTO clip_payloads (clip_id, kind, encrypted_data) "
                                              "VALUES ('G', 'group', x'00'), ('S', 'text', x'01')"));
            connection.execute(QStringLiteral("INSERT INTO search_index VALUES ('G', 'g'), ('S', 's')"));
            // S appears in two roles: I1 belongs to G and only came from S, while I2 belongs to S
            // itself.
            connection.execute(QStringLiteral("INSERT INTO grouped_clip_items (id, group_clip_id, source_clip_id, "
                                              "position, kind, encrypted_data, created_at) "
                                              "VALUES ('I1', 'G', 'S', 0, 'text', x'02', 1), "
                                              "('I2', 'S', NULL, 0, 'text', x'03', 1)"));
            connection.execute(QStringLiteral("INSERT INTO expansion_shortcut_assignments VALUES "
                                              "('E', 'S', ';s', ';s', 1, 1, 1, NULL)"));
        });

        // Deleting a category must not delete its clips; S stays, without a category.
        execute(QStringLiteral("DELETE FROM clip_user_categories"));
        QCOMPARE(column(QStringLiteral("SELECT user_category_id FROM clips WHERE id = 'S'")),
                 QStringList{QStringLiteral("NULL")});

        execute(QStringLiteral("DELETE FROM clips WHERE id = 'S'"));
        // What belonged to S is gone and G's rows are untouched. I2 went with its group, while I1
        // stays with its source cleared, so a group keeps its content when the original clip is
        // deleted.
        QCOMPARE(column(QStringLiteral("SELECT clip_id FROM clip_payloads")), QStringList{QStringLiteral("G")});
        QCOMPARE(column(QStringLiteral("SELECT clip_id FROM search_index")), QStringList{QStringLiteral("G")});
        QCOMPARE(column(QStringLiteral("SELECT clip_id FROM clip_search_fts")), QStringList{QStringLiteral("G")});
        QCOMPARE(column(QStringLiteral("SELECT id || ':' || COALESCE(source_clip_id, 'none') FROM grouped_clip_items")),
                 QStringList{QStringLiteral("I1:none")});
        QCOMPARE(count(QStringLiteral("expansion_shortcut_assignments")), 0);

        execute(QStringLiteral("DELETE FROM clips WHERE id = 'G'"));
        for (const char* table : {"clip_payloads", "search_index", "clip_search_fts", "grouped_clip_items"})
            QCOMPARE(count(QString::fromLatin1(table)), 0);
    }

    void tableConstraintsHold_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("second protected-store row")
            << QStringLiteral("INSERT INTO protected_store_metadata (id, store_id, format_version, verification_nonce, "
                              "verification_ciphertext, updated_at) VALUES ('other', 's', 1, x'00', x'00', 0)");
        // Y has no shortcut yet, so only the repeated ;a can be the reason for the refusal.
        QTest::newRow("shortcut used twice") << QStringLiteral(
            "INSERT INTO expansion_shortcut_assignments VALUES ('E2', 'Y', ';a', ';a', 1, 1, 1, NULL)");
        // The other way round: ;b is free, but X already has a shortcut.
        QTest::newRow("second shortcut of a clip") << QStringLiteral(
            "INSERT INTO expansion_shortcut_assignments VALUES ('E2', 'X', ';b', ';b', 1, 1, 1, NULL)");
        QTest::newRow("two items at one position")
            << QStringLiteral("INSERT INTO grouped_clip_items (id, group_clip_id, position, kind, encrypted_data, "
                              "created_at) VALUES ('I2', 'X', 0, 'text', x'00', 1)");
        QTest::newRow("clip row missing") << QStringLiteral(
            "INSERT INTO clip_payloads (clip_id, kind, encrypted_data) VALUES ('missing', 'text', x'00')");
        // Position 1 is free in X, so the missing source is what is refused.
        QTest::newRow("group item from a missing clip")
            << QStringLiteral("INSERT INTO grouped_clip_items (id, group_clip_id, source_clip_id, position, kind, "
                              "encrypted_data, created_at) VALUES ('I2', 'X', 'missing', 1, 'text', x'00', 1)");
        // The same rule has to hold when an existing item is changed, not only when one is
        // inserted.
        QTest::newRow("group item moved to a missing clip")
            << QStringLiteral("UPDATE grouped_clip_items SET source_clip_id = 'missing' WHERE id = 'I'");
    }

    void tableConstraintsHold()
    {
        QFETCH(QString, sql);
        migrate(SQLiteMigrationRunner::initialMigrations());
        // The set-up is written outside the check for an exception, so an error in it fails the
        // test instead of passing for the expected refusal.
        m_database->write([](SQLiteConnection& connection) {
            insertClip(connection, QStringLiteral("X"));
            insertClip(connection, QStringLiteral("Y"));
            connection.execute(QStringLiteral("INSERT INTO expansion_shortcut_assignments VALUES "
                                              "('E', 'X', ';a', ';a', 1, 1, 1, NULL)"));
            connection.execute(QStringLiteral("INSERT INTO grouped_clip_items (id, group_clip_id, position, kind, "
                                              "encrypted_data, created_at) VALUES ('I', 'X', 0, 'text', x'00', 1)"));
        });
        QVERIFY_THROWS_EXCEPTION(PrivacySafeError, execute(sql));
    }
};

// Needs only a core application, so the tests run without a display. The moc file is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSQLiteMigrations)
#include "TestSQLiteMigrations.moc"
