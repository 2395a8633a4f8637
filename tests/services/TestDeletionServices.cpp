/*
 * Runs the deletion and pin services against an SQLite store and checks what each operation leaves
 * behind. Before each test, init builds a fresh fixture and puts the deletion service on top of
 * the fixture's repositories, transactions and publisher. Helpers then seed clips with payload,
 * search and shortcut rows, the test calls one operation, and the results are read back as clip
 * states, row counts, payload files and published events. The event list lives in the fixture and
 * keeps growing, so tests with several phases clear it in between. Failures are provoked by making
 * the database refuse a write, after which everything must be as it was.
 */
#include "support/ServiceFixture.h"

#include "services/DeletionServices.h"
#include "storage/repositories/SQLiteGroupedClipRepository.h"
#include "support/ErrorTesting.h"

#include <QSet>
#include <QTest>

using namespace tovarine;
using test::makeClip;

namespace {

// Names the service call that a row of the failure test runs, since a data table cannot hold the
// call itself as easily.
enum class Operation { DeleteClip, DeleteClips, ClearHistory, EmptyTrash };

using Events = QList<ClipboardHistoryMutation>;

} // namespace

// Needed for the enum to be used as a test data column.
Q_DECLARE_METATYPE(Operation)

class TestDeletionServices final : public QObject {
    Q_OBJECT

private:
    // The other two objects are built from parts of this fixture, so it is created first and
    // released last.
    std::unique_ptr<test::ServiceStoreFixture> m_store;
    std::unique_ptr<SQLiteGroupedClipRepository> m_groups;
    std::unique_ptr<LocalDeletionService> m_deletion;
    // Gives each clip from addClip its own creation time and shortcut: the first gets 1718000001
    // and "sc1", the second 1718000002 and "sc2".
    int m_clipCount = 0;

    /// A clip with everything a live clip has: a sealed payload (an image's in a file),
    /// search text and an expansion shortcut.
    ClipID addClip(ClipKind kind, const QString& text, bool pinned = false)
    {
        // The counter is raised before use, and the shortcut below reads the same raised value.
        ClipMetadata clip = makeClip(1718000000 + ++m_clipCount, kind);
        if (pinned)
            clip.pinnedAt = clip.createdAt;
        // The clip row is stored first, because the payload, search and shortcut entries that
        // follow refer to it by its ID.
        m_store->clips.insert(clip);
        ClipPayload payload{clip.id, kind, text.toUtf8()};
        // An image carries its bytes only, with no plain text. The search entry is still made from
        // the text, so an image can be found by word too.
        if (kind != ClipKind::Image)
            payload.plainText = text;
        m_store->payloads.put(payload);
        m_store->search.index(clip, text);
        m_store->assignments.upsert(ExpansionShortcutAssignment(ExpansionShortcutAssignmentID::random(), clip.id,
                                                                QStringLiteral("sc%1").arg(m_clipCount), std::nullopt,
                                                                true, clip.createdAt, clip.createdAt));
        return clip.id;
    }

    /// A group in the trash whose items (an image's content in a file) stay with it.
    ClipID addTrashedGroup()
    {
        // This is the fixture's own addClip, which takes no text, so the group does not move
        // m_clipCount.
        const ClipID group = m_store->addClip(ClipKind::Group);
        const auto item = [&](qint64 position, ClipKind kind) {
            ClipPayload payload{ClipID::random(), kind, "item content"};
            if (kind != ClipKind::Image)
                payload.plainText = QStringLiteral("item content");
            return GroupedClipItem{
                GroupedClipItemID::random(), group, std::nullopt, position, payload, std::nullopt, Date::now()};
        };
        // One image and one text item, so a trashed group accounts for two item rows and one
        // payload file.
        m_groups->putItems({item(0, ClipKind::Image), item(1, ClipKind::Text)}, group);
        // The group is trashed through the service, which publishes a deletion. The events are
        // cleared afterwards so that a test starts with an empty list.
        m_deletion->deleteClip(group);
        m_store->events.clear();
        return group;
    }

    // The clip's row must exist, as the lookup result is dereferenced unchecked. Clips in the
    // trash still have one; clips removed by emptyTrash do not.
    ClipDeletionState state(const ClipID& id) { return m_store->clips.find(id)->deletionState; }

    // Group items refer to their clip through group_clip_id, the other tables through clip_id. The
    // table and column names become part of the SQL text, so pass only fixed names; the ID is
    // bound as a parameter.
    qint64 rowsOf(const char* table, const ClipID& id)
    {
        const QString column = QLatin1String(table) == QLatin1String("grouped_clip_items")
                                   ? QStringLiteral("group_clip_id")
                                   : QStringLiteral("clip_id");
        return m_store->count(QString::fromLatin1(table), column + QStringLiteral(" = ?"), {id.text()});
    }

    /// Payload, search and shortcut rows of the clip, in that order.
    QList<qint64> dependents(const ClipID& id)
    {
        // A clip fresh from addClip gives {1, 1, 1} and a properly deleted one gives {0, 0, 0}, so
        // one comparison covers all three tables.
        return {rowsOf("clip_payloads", id), rowsOf("search_index", id), rowsOf("expansion_shortcut_assignments", id)};
    }

    /// The clips found by `word` under any list filter.
    QSet<ClipID> foundByWord(const QString& word)
    {
        // A set, because the same clip can match under several filters. The limit of 50 per search
        // is far above the few clips a test seeds.
        QSet<ClipID> found;
        for (const ClipFilter& filter : ClipFilter::systemCases())
            for (const ClipMetadata& clip : m_store->search.search(SearchQuery{word, filter, 50}))
                found.insert(clip.id);
        return found;
    }

    // Makes deletes on the table fail with an SQL error. SQLite triggers fire per row, so a delete
    // that matches no row still succeeds; the test must seed a row that the operation will delete.
    void refuseDeletesFrom(const QString& table)
    {
        m_store->execute(
            QStringLiteral(
                "CREATE TRIGGER refuse_deletes BEFORE DELETE ON %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(table));
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and before each row of a data-driven one, so
    // rows do not see each other's clips.
    void init()
    {
        m_store = std::make_unique<test::ServiceStoreFixture>();
        m_groups = std::make_unique<SQLiteGroupedClipRepository>(*m_store->database, m_store->encryptor, m_store->files,
                                                                 ExternalPayloadStoragePolicy());
        m_deletion =
            std::make_unique<LocalDeletionService>(m_store->clips, m_store->payloads, m_store->search,
                                                   &m_store->assignments, m_store->transactions, m_store->publisher);
        m_clipCount = 0;
    }

    // Releases in the reverse order of init, so the service and the group repository go before the
    // store they were built on.
    void cleanup()
    {
        m_deletion.reset();
        m_groups.reset();
        m_store.reset();
    }

    // The clip row stays, marked as deleted, while its payload, search entry, shortcut and file
    // go. Only the image has a file, so the file count drops from 1 to 0 while the text clip keeps
    // all its rows.
    void deletingAClipKeepsOnlyItsListedAttributes()
    {
        const ClipID image = addClip(ClipKind::Image, QStringLiteral("zebra crossing"));
        const ClipID kept = addClip(ClipKind::Text, QStringLiteral("zebra kept"));
        QCOMPARE(m_store->payloadFiles().size(), 1);

        m_deletion->deleteClip(image);
        QCOMPARE(state(image), ClipDeletionState::Deleted);
        QCOMPARE(dependents(image), (QList<qint64>{0, 0, 0}));
        QCOMPARE(m_store->payloadFiles(), QStringList());
        QCOMPARE(foundByWord(QStringLiteral("crossing")), QSet<ClipID>());
        QCOMPARE(dependents(kept), (QList<qint64>{1, 1, 1}));

        // A clip already in the trash, or none at all, goes through the same step.
        const ClipID missing = ClipID::random();
        // A single delete publishes its event whether or not it changed anything, so three calls
        // give three events. The unknown ID must not gain a row from this.
        m_deletion->deleteClip(image);
        m_deletion->deleteClip(missing);
        QCOMPARE(m_store->events,
                 (Events{ClipboardHistoryMutation::deleted(image), ClipboardHistoryMutation::deleted(image),
                         ClipboardHistoryMutation::deleted(missing)}));
        QCOMPARE(m_store->clips.find(missing), std::nullopt);
    }

    // Unlike the single delete, the list form skips clips that are not active and publishes
    // nothing for them.
    void deletingSeveralTrashesEachActiveClipOnce()
    {
        const ClipID a = addClip(ClipKind::Text, QStringLiteral("a"));
        const ClipID b = addClip(ClipKind::Image, QStringLiteral("b"));
        const ClipID trashed = addClip(ClipKind::Text, QStringLiteral("c"));
        // Changes the clip row directly in the repository, so its payload, search and shortcut
        // rows remain. That makes it visible below whether the service touched this clip.
        m_store->clips.markDeleted(trashed, Date::now());
        const ClipID missing = ClipID::random();

        // From b, a, b, missing, trashed only b and a are left: the repeat counts once, and the
        // events follow the order in which the IDs first appear.
        m_deletion->deleteClips({b, a, b, missing, trashed});
        QCOMPARE(m_store->events, (Events{ClipboardHistoryMutation::deleted(b), ClipboardHistoryMutation::deleted(a)}));
        QCOMPARE(state(a), ClipDeletionState::Deleted);
        QCOMPARE(dependents(a), (QList<qint64>{0, 0, 0}));
        QCOMPARE(dependents(b), (QList<qint64>{0, 0, 0}));
        QCOMPARE(m_store->payloadFiles(), QStringList());
        // Skipped: the clip trashed before keeps what it had.
        QCOMPARE(dependents(trashed), (QList<qint64>{1, 1, 1}));

        m_store->events.clear();
        int transactions = 0;
        // Counts transactions however they end, since the flag is ignored. An empty list must not
        // open one at all, while a list with nothing to delete opens one and publishes nothing.
        const quint64 observer = m_store->database->addTransactionObserver([&](bool) { ++transactions; });
        m_deletion->deleteClips({});
        QCOMPARE(transactions, 0);
        m_deletion->deleteClips({missing, trashed});
        QCOMPARE(transactions, 1);
        // The observer writes to a local variable, so it is removed before that variable goes out
        // of scope.
        m_store->database->removeTransactionObserver(observer);
        QVERIFY(m_store->events.isEmpty());
    }

    void clearingTheHistory_data()
    {
        QTest::addColumn<bool>("keepPinned");
        QTest::newRow("keeping pinned clips") << true;
        QTest::newRow("pinned clips too") << false;
    }

    // Clearing publishes one event for the whole operation, not one per clip. With keepPinned true
    // the cleared set is text and code; with false it also holds the pinned image.
    void clearingTheHistory()
    {
        QFETCH(bool, keepPinned);
        const ClipID pinned = addClip(ClipKind::Image, QStringLiteral("zebra pinned"), true);
        const ClipID text = addClip(ClipKind::Text, QStringLiteral("zebra stripes"));
        const ClipID code = addClip(ClipKind::Code, QStringLiteral("zebra code"));
        // Holds one file, that of the pinned image. It must still be listed when pinned clips are
        // kept and be gone when they are not.
        const QStringList files = m_store->payloadFiles();

        m_deletion->clearHistory(keepPinned);
        QCOMPARE(m_store->events, Events{ClipboardHistoryMutation::cleared(keepPinned)});
        const QSet<ClipID> cleared = keepPinned ? QSet<ClipID>{text, code} : QSet<ClipID>{pinned, text, code};
        for (const ClipID& id : cleared) {
            QCOMPARE(state(id), ClipDeletionState::Deleted);
            QCOMPARE(dependents(id), (QList<qint64>{0, 0, 0}));
        }
        // No cleared clip is found by its text, whatever the filter, the trash included.
        for (const QString& word : {QStringLiteral("zebra"), QStringLiteral("stripes"), QStringLiteral("pinned")})
            QVERIFY(!foundByWord(word).intersects(cleared));
        if (keepPinned) {
            QCOMPARE(state(pinned), ClipDeletionState::Active);
            QCOMPARE(dependents(pinned), (QList<qint64>{1, 1, 1}));
            QCOMPARE(m_store->payloadFiles(), files);
            // Reads the content back, because row and file counts alone would not show that the
            // payload can still be opened.
            QCOMPARE(m_store->payloads.payload(pinned)->data, QByteArray("zebra pinned"));
            QCOMPARE(foundByWord(QStringLiteral("zebra")), QSet<ClipID>{pinned});
        } else {
            QCOMPARE(m_store->payloadFiles(), QStringList());
        }
    }

    // Emptying removes the clip rows themselves. Of the three files, one each for the group's
    // image item, live and stale, only that of live remains, and the event counts the two removed
    // clips.
    void emptyingTheTrash()
    {
        const ClipID group = addTrashedGroup();
        const ClipID live = addClip(ClipKind::Image, QStringLiteral("live"));
        // A clip trashed by a bare row update still has its payload and shortcut.
        const ClipID stale = addClip(ClipKind::Image, QStringLiteral("stale"));
        m_store->clips.markDeleted(stale, Date::now());
        QCOMPARE(m_store->payloadFiles().size(), 3);
        QCOMPARE(rowsOf("grouped_clip_items", group), 2);

        m_deletion->emptyTrash();
        QCOMPARE(m_store->events, Events{ClipboardHistoryMutation::emptiedTrash(2)});
        QCOMPARE(m_store->clips.find(group), std::nullopt);
        QCOMPARE(m_store->clips.find(stale), std::nullopt);
        QCOMPARE(rowsOf("grouped_clip_items", group), 0);
        QCOMPARE(dependents(stale), (QList<qint64>{0, 0, 0}));
        QCOMPARE(m_store->payloadFiles().size(), 1);
        QCOMPARE(m_store->payloads.payload(live)->data, QByteArray("live"));

        m_store->events.clear();
        // Emptying an empty trash still publishes, with a count of 0.
        m_deletion->emptyTrash();
        QCOMPARE(m_store->events, Events{ClipboardHistoryMutation::emptiedTrash(0)});
    }

    void aFailureUndoesTheWholeDeletion_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("refusingTable");
        // The refused step is the operation's last, so everything before it must be undone.
        QTest::newRow("one clip") << Operation::DeleteClip << QStringLiteral("expansion_shortcut_assignments");
        QTest::newRow("several clips") << Operation::DeleteClips << QStringLiteral("expansion_shortcut_assignments");
        QTest::newRow("clear the history")
            << Operation::ClearHistory << QStringLiteral("expansion_shortcut_assignments");
        QTest::newRow("empty the trash") << Operation::EmptyTrash << QStringLiteral("grouped_clip_items");
    }

    // Runs one operation against a table that refuses deletes and expects an exception, no event,
    // and the same clips, rows and files as before.
    void aFailureUndoesTheWholeDeletion()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, refusingTable);
        const ClipID group = addTrashedGroup();
        // Added after the group was trashed, as deleting a clip takes its shortcut away. Emptying
        // the trash then has a shortcut row of the group whose removal must be undone too.
        m_store->assignments.upsert(ExpansionShortcutAssignment(ExpansionShortcutAssignmentID::random(), group,
                                                                QStringLiteral("grp"), std::nullopt, true, Date::now(),
                                                                Date::now()));
        const ClipID first = addClip(ClipKind::Image, QStringLiteral("first"));
        const ClipID second = addClip(ClipKind::Text, QStringLiteral("second"));
        // These snapshots come after all the seeding and before the operation, so any difference
        // found later was caused by the operation.
        const auto clipsBefore = m_store->clips.recent(10, true);
        const QStringList filesBefore = m_store->payloadFiles();
        const QList<qint64> groupBefore{rowsOf("grouped_clip_items", group),
                                        rowsOf("expansion_shortcut_assignments", group)};
        refuseDeletesFrom(refusingTable);

        // Wraps the choice in one callable, so that the exception check has a single expression to
        // run.
        const auto run = [&] {
            switch (operation) {
            case Operation::DeleteClip:
                m_deletion->deleteClip(first);
                break;
            case Operation::DeleteClips:
                m_deletion->deleteClips({first, second});
                break;
            case Operation::ClearHistory:
                m_deletion->clearHistory(false);
                break;
            case Operation::EmptyTrash:
                m_deletion->emptyTrash();
                break;
            }
        };
        QVERIFY_THROWS_EXCEPTION(std::exception, run());
        QVERIFY(m_store->events.isEmpty());
        QCOMPARE(m_store->clips.recent(10, true), clipsBefore);
        QCOMPARE(dependents(first), (QList<qint64>{1, 1, 1}));
        QCOMPARE(dependents(second), (QList<qint64>{1, 1, 1}));
        QCOMPARE((QList<qint64>{rowsOf("grouped_clip_items", group), rowsOf("expansion_shortcut_assignments", group)}),
                 groupBefore);
        // A rollback restores rows but not files on disk, so files must not be lost when the
        // transaction fails. The names are compared first, then the image's content is read back.
        QCOMPARE(m_store->payloadFiles(), filesBefore);
        QCOMPARE(m_store->payloads.payload(first)->data, QByteArray("first"));
    }

    // Unpinning a clip that was never pinned still publishes an update, so three calls give three
    // events.
    void pinning()
    {
        const ClipID id = addClip(ClipKind::Text, QStringLiteral("pin me"));
        const ClipID neverPinned = addClip(ClipKind::Text, QStringLiteral("never"));
        LocalPinService pins(m_store->clips, m_store->publisher);

        pins.setPinned(id, true);
        QVERIFY(m_store->clips.find(id)->pinnedAt);
        pins.setPinned(id, false);
        QCOMPARE(m_store->clips.find(id)->pinnedAt, std::nullopt);
        pins.setPinned(neverPinned, false);
        QCOMPARE(m_store->events, (Events{ClipboardHistoryMutation::updated(id), ClipboardHistoryMutation::updated(id),
                                          ClipboardHistoryMutation::updated(neverPinned)}));

        m_store->events.clear();
        // From here on writes to the clips table fail. The pin must then surface as a persistence
        // failure, publish nothing and leave the clip unpinned.
        m_store->refuseWrites(QStringLiteral("clips"));
        QCOMPARE(test::failureOf([&] { pins.setPinned(id, true); }), test::persistenceFailed("database-write"));
        QVERIFY(m_store->events.isEmpty());
        QCOMPARE(m_store->clips.find(id)->pinnedAt, std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestDeletionServices)
#include "TestDeletionServices.moc"
