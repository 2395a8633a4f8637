/*
 * Exercises clip storage through the repository: round trips, ordering, limits, trash, categories,
 * pins and the handling of failures. Each case writes clips, changes them through one repository
 * call and rereads them, sometimes running SQL directly to prepare or inspect rows the repository
 * does not expose. Several cases also compare tables derived from the clips, namely the active
 * count and the full-text side, with the clips themselves. The repository is built on the
 * fixture's database, so it is created after the store and released before it.
 */
#include "support/SearchMirror.h"
#include "support/StoreFixture.h"

#include "foundation/PrivacySafeError.h"
#include "storage/repositories/SQLiteClipRepository.h"
#include "storage/repositories/SQLiteSearchRepository.h"
#include "support/ErrorTesting.h"

#include <QTest>

using namespace tovarine;
using tovarine::test::makeClip;

// Lets QTest carry a ClipMetadata as a column of a data table. The macro has to stand outside any
// namespace, hence the qualified name.
Q_DECLARE_METATYPE(tovarine::ClipMetadata)

namespace {

Date at(double seconds)
{
    return Date::fromSecondsSince1970(seconds);
}

/// A clip's search text: a word all share, one of its own ("tag" and its number) and thirty
/// from a few hundred, enough for a full-text index of forty clips to span several pages.
QString manyWords(int clip)
{
    QStringList words{QStringLiteral("shared"), QStringLiteral("tag") + QString::number(clip)};
    // 17 and 400 share no factor, so the thirty words of one clip are distinct. Clip 1 gets
    // word31, word48, word65 and so on, wrapping past 399 to end at word124. Different clips
    // overlap in part, which gives many words several clips each.
    for (int k = 0; k < 30; ++k)
        words.append(QStringLiteral("word") + QString::number((clip * 31 + k * 17) % 400));
    return words.join(QLatin1Char(' '));
}

/// A clip as it reads back: the source application is always present.
ClipMetadata asRead(ClipMetadata clip)
{
    clip.sourceApplication = clip.sourceApplication.value_or(SourceApplication{});
    return clip;
}

} // namespace

class TestSQLiteClipRepository final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::StoreFixture> m_store;
    std::unique_ptr<SQLiteClipRepository> m_clips;

    // Returns the clip as it was passed in, not as the database holds it. Compare a reread with
    // asRead() of this value where the source application may be absent.
    ClipMetadata stored(const ClipMetadata& clip)
    {
        m_clips->insert(clip);
        return clip;
    }

    // Throws when the clip has no row, so a case that expects absence has to call find() itself.
    ClipMetadata reread(const ClipMetadata& clip) { return m_clips->find(clip.id).value(); }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each row of its data table, so
    // no clips carry over from one row to the next.
    void init()
    {
        m_store = std::make_unique<test::StoreFixture>();
        m_clips = std::make_unique<SQLiteClipRepository>(*m_store->database);
    }

    void cleanup()
    {
        m_clips.reset();
        m_store.reset();
    }

    void clipsRoundTrip_data()
    {
        QTest::addColumn<ClipMetadata>("clip");
        QTest::addColumn<ClipMetadata>("expected");

        // Doubles near 1.7e9 lie about 2.4e-7 apart, so this literal is already rounded before it
        // reaches the store. What has to survive is that rounded value, with digits well below a
        // millisecond.
        ClipMetadata bare = makeClip(1718000000.123456789);
        QTest::newRow("bare") << bare << asRead(bare);

        ClipMetadata full = makeClip(1718000000.5, ClipKind::Image);
        full.friendlyTitle = QStringLiteral("Holiday");
        full.sourceApplication = SourceApplication{QStringLiteral("org.gimp.GIMP"), QStringLiteral("GIMP")};
        full.pinnedAt = at(1718000100.25);
        full.deletionState = ClipDeletionState::Deleted;
        full.categoryAssignmentSource = ClipCategoryAssignmentSource::Manual;
        full.categoryConfidence = 0.875;
        // One third has no finite binary or decimal form, so shortening it to a few digits on the
        // way to the database would change it.
        full.categoryOrder = 1.0 / 3.0;
        full.userCategoryID = UserClipCategoryID::random();
        // A gap among the image values has to come back as a gap, not as zero and not as missing
        // metadata altogether.
        full.imageMetadata = ClipImageMetadata{800, std::nullopt, 123456};
        QTest::newRow("every field") << full << full;

        // Prompts does not read back as a category of its own: the clip returns as Text with the
        // prompt flag set.
        ClipMetadata prompt = makeClip(1718000000);
        prompt.category = ClipCategory::Prompts;
        ClipMetadata promptRead = asRead(prompt);
        promptRead.category = ClipCategory::Text;
        promptRead.isPrompt = true;
        QTest::newRow("prompts category") << prompt << promptRead;
    }

    void clipsRoundTrip()
    {
        QFETCH(ClipMetadata, clip);
        QFETCH(ClipMetadata, expected);
        if (clip.userCategoryID) // the category must exist for the foreign key
            m_store->execute(QStringLiteral("INSERT INTO clip_user_categories VALUES (?, 'C', 'c', 0, 0, 0)"),
                             {clip.userCategoryID->text()});
        m_clips->insert(clip);
        QCOMPARE(reread(clip), expected);
    }

    void insertingTwiceKeepsOneRowWithTheSecondValue()
    {
        // The second insert carries the same id, which is what makes it replace the row instead of
        // adding one.
        ClipMetadata clip = stored(makeClip(10));
        clip.title = QStringLiteral("Second");
        clip.deletionState = ClipDeletionState::Deleted;
        m_clips->insert(clip);
        QCOMPARE(m_store->count(QStringLiteral("clips")), 1);
        QCOMPARE(reread(clip).title, QStringLiteral("Second"));
        QCOMPARE(reread(clip).deletionState, ClipDeletionState::Deleted);
    }

    void recentOrdersByCreationTime()
    {
        // Insertion order 1, 3, 2 differs from time order, and the newest clip of all is in the
        // trash. With the trash left out, a limit of 2 has to give the clips from 3 and 2;
        // counting the trashed clip toward the limit would lose the second.
        const ClipMetadata a = stored(makeClip(1));
        const ClipMetadata b = stored(makeClip(3));
        const ClipMetadata c = stored(makeClip(2));
        ClipMetadata trashed = makeClip(4);
        trashed.deletionState = ClipDeletionState::Deleted;
        m_clips->insert(trashed);

        const auto activeOnly = m_clips->recent(2, false);
        QCOMPARE(activeOnly.size(), 2);
        QCOMPARE(activeOnly[0].id, b.id);
        QCOMPARE(activeOnly[1].id, c.id);
        const auto all = m_clips->recent(10, true);
        QCOMPARE(all.size(), 4);
        QCOMPARE(all[0].id, trashed.id);
        QCOMPARE(all[3].id, a.id);
    }

    void anUnreadableRowFailsTheWholeRead_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        // None of these values may be accepted by the reader of its column. "Text" is among them,
        // so the stored names are matched with regard to case.
        QTest::newRow("kind") << QStringLiteral("kind") << QStringLiteral("Text");
        QTest::newRow("deletion state") << QStringLiteral("deletion_state") << QStringLiteral("gone");
        QTest::newRow("category") << QStringLiteral("category") << QStringLiteral("misc");
        QTest::newRow("assignment source") << QStringLiteral("category_assignment_source") << QStringLiteral("robot");
        QTest::newRow("identifier") << QStringLiteral("id") << QStringLiteral("not-a-uuid");
    }

    void anUnreadableRowFailsTheWholeRead()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        // A readable clip stands beside the broken one, so a read that skipped bad rows would
        // return one clip and reach QFAIL.
        stored(makeClip(1));
        const ClipMetadata broken = stored(makeClip(2));
        // SQLite cannot bind a column name, so it is put into the text while the values are bound.
        // For the "identifier" row the WHERE clause still finds the clip, as it is evaluated
        // against the old id.
        m_store->execute(QStringLiteral("UPDATE clips SET %1 = ? WHERE id = ?").arg(column), {value, broken.id.text()});

        try {
            m_clips->recent(10, true);
            QFAIL("an unreadable row was skipped");
        } catch (const PrivacySafeError& error) {
            QCOMPARE(error, PrivacySafeError::persistenceFailed(QStringLiteral("database-read")));
        }
        // Counted before the second read below, so the one event belongs to the read made outside
        // a transaction.
        QCOMPARE(m_store->log.events(QStringLiteral("database-read")).size(), 1);

        // Inside the caller's transaction the row's own code arrives.
        try {
            m_store->database->transaction([&] { m_clips->recent(10, true); });
            QFAIL("an unreadable row was skipped");
        } catch (const PrivacySafeError& error) {
            QCOMPARE(error, PrivacySafeError::persistenceFailed(QStringLiteral("map-clip-record")));
        }
    }

    // Unlike the kind or the category, this optional link reads as absent when it cannot be
    // parsed, so a bad reference does not cost the caller the whole clip.
    void anUnreadableUserCategoryIsNoCategory()
    {
        const ClipMetadata clip = stored(makeClip(1));
        // A second connection without foreign keys can store what the store's own never would.
        SQLiteConnection::open(m_store->database->path())
            ->execute(QStringLiteral("UPDATE clips SET user_category_id = 'garbled'"));
        QCOMPARE(reread(clip).userCategoryID, std::nullopt);
    }

    void fingerprintsSeeActiveClipsOnly()
    {
        // With no clips stored the answer is empty, not an error.
        QCOMPARE(m_clips->findMostRecentFingerprint(), std::nullopt);
        ClipMetadata older = makeClip(1);
        older.contentFingerprint = QStringLiteral("aaa");
        ClipMetadata newer = makeClip(2);
        newer.contentFingerprint = QStringLiteral("bbb");
        // The trashed clip is the newest and shares its fingerprint with the oldest. If either
        // query overlooked the deletion state, the most recent fingerprint would be "aaa" and the
        // lookup of "aaa" would return this clip.
        ClipMetadata trashed = makeClip(3);
        trashed.contentFingerprint = QStringLiteral("aaa");
        trashed.deletionState = ClipDeletionState::Deleted;
        for (const auto& clip : {older, newer, trashed})
            m_clips->insert(clip);

        QCOMPARE(m_clips->findMostRecentFingerprint(), QStringLiteral("bbb"));
        QCOMPARE(m_clips->findNewestActiveByFingerprint(QStringLiteral("aaa"))->id, older.id);
        QCOMPARE(m_clips->findNewestActiveByFingerprint(QStringLiteral("ccc")), std::nullopt);
    }

    void promoteMovesActiveClipsOnly()
    {
        ClipMetadata pinned = makeClip(1);
        pinned.pinnedAt = at(5);
        m_clips->insert(pinned);
        ClipMetadata trashed = makeClip(2);
        trashed.deletionState = ClipDeletionState::Deleted;
        m_clips->insert(trashed);

        // Promotion moves both the creation and the update time to the given moment, which puts
        // the clip at the top of the recent list, and leaves the pin as it was. The returned clip
        // must equal what a fresh read gives.
        const auto promoted = m_clips->promote(pinned.id, at(100.125));
        QVERIFY(promoted);
        QCOMPARE(promoted->createdAt, at(100.125));
        QCOMPARE(promoted->updatedAt, at(100.125));
        QCOMPARE(promoted->pinnedAt, at(5));
        QCOMPARE(reread(pinned), *promoted);

        // A trashed clip and an unknown id both yield no value instead of an exception, and the
        // trashed row keeps its old time.
        QCOMPARE(m_clips->promote(trashed.id, at(100)), std::nullopt);
        QCOMPARE(m_clips->promote(ClipID::random(), at(100)), std::nullopt);
        QCOMPARE(reread(trashed).createdAt, at(2));
    }

    void clipsPastLimits_data()
    {
        QTest::addColumn<std::optional<qint64>>("countLimit");
        QTest::addColumn<std::optional<double>>("cutoff");
        QTest::addColumn<bool>("skipPinned");
        QTest::addColumn<QStringList>("expected");

        // Newest first: E (pinned), D and C (created together; C sorts before D), B, A; T is in the trash.
        QTest::newRow("no limits") << std::optional<qint64>() << std::optional<double>() << true << QStringList{};
        // A pinned clip takes up a place even though it is spared: E and D fill the two places,
        // which leaves C, B and A past the limit.
        QTest::newRow("count 2") << std::optional<qint64>(2) << std::optional<double>() << true
                                 << QStringList{"C", "B", "A"};
        // With no places at all, all five active clips are past the limit and only the pin takes E
        // off the list. D comes before C although both were created at 4, so equal times are
        // ordered by descending id.
        QTest::newRow("count 0 keeps the pin")
            << std::optional<qint64>(0) << std::optional<double>() << true << QStringList{"D", "C", "B", "A"};
        QTest::newRow("count 0 without keeping pins")
            << std::optional<qint64>(0) << std::optional<double>() << false << QStringList{"E", "D", "C", "B", "A"};
        // There are exactly five active clips, so nothing is past the limit. Counting T as well
        // would push A out.
        QTest::newRow("count at the size")
            << std::optional<qint64>(5) << std::optional<double>() << true << QStringList{};
        QTest::newRow("created before 3")
            << std::optional<qint64>() << std::optional<double>(3) << true << QStringList{"B", "A"};
        // The count of 4 alone would give only A, while the cutoff gives B and A. A clip is listed
        // when it is past either limit, not only when it is past both.
        QTest::newRow("the wider limit wins")
            << std::optional<qint64>(4) << std::optional<double>(3) << true << QStringList{"B", "A"};
    }

    void clipsPastLimits()
    {
        QFETCH(std::optional<qint64>, countLimit);
        QFETCH(std::optional<double>, cutoff);
        QFETCH(bool, skipPinned);
        QFETCH(QStringList, expected);

        // Clip ids are mostly random, so the result is translated back into letters for comparison
        // with the table.
        QHash<ClipID, QString> names;
        const auto add = [&](const char* name, double createdAt, bool pinned = false, bool trashed = false) {
            ClipMetadata clip = makeClip(createdAt);
            // C and D share a creation time, so their order depends on their ids. Both letters are
            // hexadecimal digits and form the last digit of a fixed id; random ids would make the
            // expected order change from run to run.
            if (name == QLatin1String("C") || name == QLatin1String("D"))
                clip.id =
                    *ClipID::fromText(QStringLiteral("00000000-0000-0000-0000-00000000000") + QLatin1String(name));
            clip.pinnedAt = pinned ? std::optional(at(createdAt)) : std::nullopt;
            clip.deletionState = trashed ? ClipDeletionState::Deleted : ClipDeletionState::Active;
            m_clips->insert(clip);
            names.insert(clip.id, QString::fromLatin1(name));
        };
        add("D", 4);
        add("A", 1);
        add("T", 0.5, false, true);
        add("E", 5, true);
        add("B", 2);
        add("C", 4);

        QStringList found;
        const std::optional<Date> cutoffDate = cutoff ? std::optional(at(*cutoff)) : std::nullopt;
        // The order of the returned ids matters too, since the lists are compared position by
        // position.
        for (const ClipID& id : m_clips->activeClipsPastLimits(countLimit, cutoffDate, skipPinned))
            found.append(names.value(id));
        QCOMPARE(found, expected);
    }

    void theActiveCountFollowsEveryChange()
    {
        // Compares the stored counter with a real count of active rows. Both are taken within one
        // read, so that no change can fall between them.
        const auto inStep = [&] {
            return m_store->database->read([](SQLiteConnection& connection) {
                return connection.fetchValue(QStringLiteral("SELECT clip_count FROM active_clip_count"))->toInt64() ==
                       connection.count(QStringLiteral("clips"), QStringLiteral("deletion_state = 'active'"));
            });
        };
        // The true number of active clips runs 6, then 5 after the first deletion, 6 again when it
        // is restored, 1 once the history is cleared around the pin, and 0 at the end.
        QList<ClipMetadata> clips;
        for (int i = 0; i < 6; ++i)
            clips.append(stored(makeClip(i)));
        // Writing over an active row must not count it a second time.
        clips[5].pinnedAt = at(5);
        m_clips->insert(clips[5]);
        QVERIFY(inStep());
        m_clips->markDeleted(clips[0].id, at(10));
        // The clip is already in the trash, so this repeat must not lower the counter again.
        m_clips->markDeleted(clips[0].id, at(11));
        QVERIFY(inStep());
        m_clips->insert(clips[0]); // back to active
        m_clips->promote(clips[1].id, at(12));
        QVERIFY(inStep());
        m_clips->clearHistory(true, at(13));
        QVERIFY(inStep());
        m_clips->permanentlyDeleteTrashed();
        // This deletion bypasses the repository, so the counter can follow it only if the database
        // itself maintains it. Code that changes clips by direct SQL depends on that.
        m_store->execute(QStringLiteral("DELETE FROM clips WHERE id = ?"), {clips[5].id.text()});
        QVERIFY(inStep());
        // With no active clips left, even a limit of 0 that ignores pins has nothing to list.
        QCOMPARE(m_clips->activeClipsPastLimits(0, std::nullopt, false), QList<ClipID>{});
    }

    void trashingKeepsThePinAndMissingClipsAreNoFailure()
    {
        ClipMetadata clip = makeClip(1);
        clip.pinnedAt = at(3);
        m_clips->insert(clip);
        m_clips->markDeleted(clip.id, at(9));
        QCOMPARE(reread(clip).deletionState, ClipDeletionState::Deleted);
        QCOMPARE(reread(clip).updatedAt, at(9));
        QCOMPARE(reread(clip).pinnedAt, at(3));

        // Each of these five changes names an id that was never stored. They must pass silently,
        // neither creating a row nor logging a failure, unlike assignUserCategory(), which throws
        // for a missing clip.
        const qint64 before = m_store->count(QStringLiteral("clips"));
        m_clips->markDeleted(ClipID::random(), at(9));
        m_clips->setFriendlyTitle(ClipID::random(), QStringLiteral("x"), at(9));
        m_clips->moveToCategory(ClipID::random(), ClipCategory::Code, ClipCategoryAssignmentSource::Manual, at(9));
        m_clips->setPinned(ClipID::random(), at(9));
        m_clips->reorder(ClipID::random(), std::nullopt, std::nullopt, ClipCategory::Text, at(9));
        QCOMPARE(m_store->count(QStringLiteral("clips")), before);
        QVERIFY(m_store->log.events().isEmpty());
    }

    void clearHistory_data()
    {
        QTest::addColumn<bool>("keepPinned");
        QTest::newRow("keeping pinned") << true;
        QTest::newRow("everything") << false;
    }

    void clearHistory()
    {
        QFETCH(bool, keepPinned);
        ClipMetadata pinnedActive = makeClip(1);
        pinnedActive.pinnedAt = at(2);
        ClipMetadata pinnedTrashed = pinnedActive;
        // The copy needs its own id, or inserting it would overwrite the active pinned clip.
        pinnedTrashed.id = ClipID::random();
        pinnedTrashed.deletionState = ClipDeletionState::Deleted;
        const ClipMetadata unpinned = makeClip(1);
        ClipMetadata unpinnedTrashed = makeClip(1);
        unpinnedTrashed.deletionState = ClipDeletionState::Deleted;
        for (const auto& clip : {pinnedActive, pinnedTrashed, unpinned, unpinnedTrashed})
            m_clips->insert(clip);

        m_clips->clearHistory(keepPinned, at(50));

        // Unpinned clips end in the trash either way. The one already there is stamped again too,
        // so its update time becomes 50 as well.
        for (const auto& clip : {unpinned, unpinnedTrashed}) {
            QCOMPARE(reread(clip).deletionState, ClipDeletionState::Deleted);
            QCOMPARE(reread(clip).updatedAt, at(50));
        }
        for (const auto& clip : {pinnedActive, pinnedTrashed}) {
            if (keepPinned) {
                // Keeping pinned clips means leaving their rows wholly untouched: the trashed one
                // stays trashed and neither gets a new update time.
                QCOMPARE(reread(clip), asRead(clip));
            } else {
                QCOMPARE(reread(clip).deletionState, ClipDeletionState::Deleted);
                QCOMPARE(reread(clip).updatedAt, at(50));
            }
            // Even when pinned clips are cleared, the pin time stays on the row.
            QCOMPARE(reread(clip).pinnedAt, at(2));
        }
    }

    void emptyingTheTrashDeletesDependentRows()
    {
        // An empty trash is no failure and reports zero deletions.
        QCOMPARE(m_clips->permanentlyDeleteTrashed(), 0);
        const ClipMetadata kept = stored(makeClip(1));
        QList<ClipMetadata> trashed;
        for (int i = 0; i < 3; ++i) {
            trashed.append(stored(makeClip(2 + i)));
            // Each trashed clip gets a payload and a search text through direct SQL, so that there
            // are dependent rows which must vanish with it.
            m_store->execute(QStringLiteral("INSERT INTO clip_payloads (clip_id, kind, encrypted_data) "
                                            "VALUES (?, 'text', x'00')"),
                             {trashed.last().id.text()});
            m_store->execute(QStringLiteral("INSERT INTO search_index VALUES (?, 'words')"),
                             {trashed.last().id.text()});
            m_clips->markDeleted(trashed.last().id, at(10));
        }
        // Items of the kept clip taken from a trashed clip and from itself, and an item of a trashed clip.
        const QString addItem = QStringLiteral("INSERT INTO grouped_clip_items (id, group_clip_id, source_clip_id, "
                                               "position, kind, encrypted_data, created_at) "
                                               "VALUES (?, ?, ?, ?, 'text', x'00', 1)");
        // I1 must survive with its source set to null, because its group is kept and only its
        // source goes. I2 must stay as it is. I3 belongs to a deleted group and must go with it.
        // That leaves two items, one without a source and one pointing to the kept clip.
        m_store->execute(addItem, {QStringLiteral("I1"), kept.id.text(), trashed[0].id.text(), 0});
        m_store->execute(addItem, {QStringLiteral("I2"), kept.id.text(), kept.id.text(), 1});
        m_store->execute(addItem, {QStringLiteral("I3"), trashed[1].id.text(), SQLiteValue(nullptr), qint64(0)});
        QCOMPARE(m_clips->permanentlyDeleteTrashed(), 3);
        QCOMPARE(m_store->count(QStringLiteral("clips")), 1);
        QVERIFY(m_clips->find(kept.id));
        for (const char* table : {"clip_payloads", "search_index"})
            QCOMPARE(m_store->count(QString::fromLatin1(table)), 0);
        // The kept clip was never given search text, yet it keeps its one full-text row. The rows
        // of the three deleted clips must be gone.
        QCOMPARE(m_store->count(QStringLiteral("clip_search_fts")), 1);
        QCOMPARE(m_store->count(QStringLiteral("grouped_clip_items"), QStringLiteral("source_clip_id IS NULL")), 1);
        QCOMPARE(m_store->count(QStringLiteral("grouped_clip_items"), QStringLiteral("source_clip_id = ?"),
                                {kept.id.text()}),
                 1);
        QCOMPARE(m_store->count(QStringLiteral("grouped_clip_items")), 2);
    }

    void theFullTextSideFollowsEveryChange()
    {
        SQLiteSearchRepository search(*m_store->database, *m_clips);
        QList<ClipMetadata> clips;
        for (int i = 0; i < 12; ++i) {
            // Creation times repeat every five clips, so clips 0, 5 and 10 share 100 and the
            // comparison also has to cope with ties. Clips 0, 4 and 8 start out pinned.
            ClipMetadata clip = makeClip(100 + i % 5, ClipKind::Text, QStringLiteral("Clip ") + QString::number(i));
            if (i % 4 == 0)
                clip.pinnedAt = at(3);
            clips.append(clip);
        }
        const auto category = m_clips->createUserCategory(QStringLiteral("Work"), at(1)).id;
        // The steps run in order on one store and build on each other: the first inserts the clips
        // that later steps change, and the last four empty the store in two passes. A new step
        // belongs before those four if it needs stored clips.
        const std::function<void()> changes[] = {
            [&] {
                for (const auto& clip : clips) {
                    m_clips->insert(clip);
                    search.index(clip, QStringLiteral("words of ") + clip.title);
                }
            },
            // Inserted and indexed in one transaction, as a capture does, and one never indexed.
            [&] {
                m_store->database->transaction([&] {
                    const ClipMetadata fresh = stored(makeClip(90, ClipKind::Link, QStringLiteral("Fresh")));
                    search.index(fresh, QStringLiteral("fresh words"));
                    stored(makeClip(91, ClipKind::Code, QStringLiteral("Unindexed")));
                    m_clips->setFriendlyTitle(fresh.id, QStringLiteral("Renamed before commit"), at(92));
                });
            },
            [&] { m_clips->promote(clips[2].id, at(500)); },
            [&] { m_clips->promote(clips[4].id, at(101)); },
            [&] {
                // Writing over an indexed clip moves it back in time from 100 to 50 and replaces
                // its summary, so its old full-text entry has to be replaced as well.
                ClipMetadata moved = clips[5];
                moved.createdAt = at(50);
                moved.summary = QStringLiteral("Overwritten");
                m_clips->insert(moved);
            },
            [&] { m_clips->setFriendlyTitle(clips[6].id, QStringLiteral("Named"), at(7)); },
            [&] { m_clips->setPinned(clips[7].id, at(8)); },
            [&] { m_clips->setPinned(clips[0].id, std::nullopt); },
            [&] { m_clips->reorder(clips[9].id, std::nullopt, std::nullopt, ClipCategory::Text, at(9)); },
            [&] {
                // Follows the reorder of the same clip in the step above, so the clip has a manual
                // position when it leaves its category.
                m_clips->moveToCategory(clips[9].id, ClipCategory::Code, ClipCategoryAssignmentSource::Manual, at(9));
            },
            [&] { m_clips->assignUserCategory(clips[10].id, category, at(9)); },
            [&] { search.index(clips[11], std::nullopt); },
            [&] { search.removeIndex(clips[1].id); },
            [&] { m_clips->markDeleted(clips[3].id, at(10)); },
            [&] { m_clips->clearHistory(true, at(11)); },
            [&] { m_clips->permanentlyDeleteTrashed(); },
            [&] { m_clips->clearHistory(false, at(12)); },
            [&] { m_clips->permanentlyDeleteTrashed(); },
        };
        int step = 0;
        for (const auto& change : changes) {
            change();
            // An empty string means that the full-text side agrees with the clips. Checking after
            // each step ties a mismatch to the step that caused it, and the message gives its
            // index counted from 0.
            const QString difference = test::searchMirrorDifference(*m_store->database);
            QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("after step %1: ").arg(step) + difference));
            ++step;
        }
        // Pinned clips 4, 7 and 8 outlive the first clearing and go only with the second, so an
        // empty table shows that both passes did their work.
        QCOMPARE(m_store->count(QStringLiteral("clips")), 0);
    }

    // Each change of a pinned clip compacts the pinned clips' full-text index. A compaction
    // that deepened that index with every run made it unreadable after about a thousand
    // changes, and from then on no clip could be stored.
    void manyPinChangesLeaveTheStoreWritable()
    {
        SQLiteSearchRepository search(*m_store->database, *m_clips);
        constexpr int pinnedCount = 40;
        // 10000 changes make 250 rounds over the 40 clips. Even rounds unpin and odd ones pin, so
        // round 249 ends with all pinned. Keep this a multiple of 80, twice the number of clips,
        // or the counts below no longer hold.
        constexpr int changeCount = 10000;
        QList<ClipMetadata> clips;
        m_store->database->transaction([&] {
            for (int i = 0; i < pinnedCount; ++i) {
                ClipMetadata clip = makeClip(100 + i, ClipKind::Text, QStringLiteral("Pinned ") + QString::number(i));
                clip.pinnedAt = at(50);
                clips.append(stored(clip));
                search.index(clip, manyWords(i));
            }
        });
        // Every change unpins or pins again; the last round leaves all pinned. Committed in
        // batches only to keep the run short.
        constexpr int batch = 250;
        // The inner loop does not check against changeCount, so changeCount has to be a multiple
        // of the batch size; otherwise the last batch would run past it.
        for (int start = 0; start < changeCount; start += batch) {
            m_store->database->transaction([&] {
                for (int n = start; n < start + batch; ++n) {
                    // For n from 0 to 39 the quotient is 0 and the clip is unpinned; from 40 to 79
                    // it is 1 and the same clips are pinned again.
                    const bool pin = (n / pinnedCount) % 2 == 1;
                    m_clips->setPinned(clips[n % pinnedCount].id, pin ? std::optional<Date>(at(60 + n)) : std::nullopt);
                }
            });
        }
        QCOMPARE(m_store->count(QStringLiteral("clips"), QStringLiteral("pinned_at IS NOT NULL")), pinnedCount);
        QCOMPARE(test::searchMirrorDifference(*m_store->database), QString());
        const auto pinnedMatches = [&](SQLiteSearchRepository& repository, const QString& text) {
            // The page size of 100 exceeds the 40 clips, so the size of one page is the full
            // number of matches.
            return repository.searchPage(PagedSearchQuery{text, ClipFilter::pinned(), 100}).items.size();
        };
        QCOMPARE(pinnedMatches(search, QStringLiteral("shared")), pinnedCount);
        // tag1 and tag10 to tag19.
        QCOMPARE(pinnedMatches(search, QStringLiteral("tag1")), 11);

        m_clips->clearHistory(false, at(20000));
        QCOMPARE(m_clips->permanentlyDeleteTrashed(), pinnedCount);
        QCOMPARE(test::searchMirrorDifference(*m_store->database), QString());

        // The repository goes before the database it was built on is replaced. From here on only
        // the "reopened" search may be used, since "search" was built on the old pair.
        m_clips.reset();
        // The new database is opened before the assignment destroys the old one, so for a moment
        // both exist.
        m_store->database = std::make_unique<SQLiteDatabase>(
            m_store->folder.filePath(QStringLiteral("Tovarine.sqlite")), m_store->log.logger());
        SQLiteMigrationRunner(*m_store->database, SQLiteMigrationRunner::initialMigrations(), m_store->log.logger())
            .migrate();
        m_clips = std::make_unique<SQLiteClipRepository>(*m_store->database);
        SQLiteSearchRepository reopened(*m_store->database, *m_clips);
        // Storing, indexing and pinning a new clip after reopening shows that the pinned index
        // still accepts writes. Exactly one match also shows that nothing of the forty deleted
        // clips is left in it.
        const ClipMetadata taken = stored(makeClip(30000));
        reopened.index(taken, manyWords(1));
        m_clips->setPinned(taken.id, at(30001));
        QCOMPARE(pinnedMatches(reopened, QStringLiteral("shared")), 1);
        QCOMPARE(test::searchMirrorDifference(*m_store->database), QString());
    }

    void renamingStoresTheTextAsGiven()
    {
        const ClipMetadata clip = stored(makeClip(1));
        // The surrounding spaces have to survive: the repository does not trim, so a caller that
        // wants a tidy title must trim it first.
        m_clips->setFriendlyTitle(clip.id, QStringLiteral("  spaced  "), at(4));
        QCOMPARE(reread(clip).friendlyTitle, QStringLiteral("  spaced  "));
        QCOMPARE(reread(clip).updatedAt, at(4));
        // A missing title removes the stored one, so the clip has no friendly title again.
        m_clips->setFriendlyTitle(clip.id, std::nullopt, at(5));
        QCOMPARE(reread(clip).friendlyTitle, std::nullopt);
    }

    void movingOutOfPromptsClearsTheFlagAndOrder()
    {
        ClipMetadata clip = makeClip(1);
        // Stored as Text with the prompt flag, so leaving Prompts has to clear a flag besides
        // changing the category.
        clip.category = ClipCategory::Prompts;
        clip.categoryConfidence = 0.9;
        clip.categoryOrder = 4;
        m_clips->insert(clip);
        QCOMPARE(reread(clip).category, ClipCategory::Text);
        QVERIFY(reread(clip).isPrompt);

        m_clips->moveToCategory(clip.id, ClipCategory::Images, ClipCategoryAssignmentSource::Manual, at(7));
        const ClipMetadata moved = reread(clip);
        QCOMPARE(moved.category, ClipCategory::Images);
        QVERIFY(!moved.isPrompt);
        // An order and a confidence describe a place in the old category, so neither is carried
        // into the new one.
        QCOMPARE(moved.categoryOrder, std::nullopt);
        QCOMPARE(moved.categoryConfidence, std::nullopt);
        QCOMPARE(moved.categoryAssignmentSource, ClipCategoryAssignmentSource::Manual);
        QCOMPARE(moved.updatedAt, at(7));

        // Moving into Prompts sets the flag and turns the category into Text. The clip's previous
        // category, Images, is not remembered.
        m_clips->moveToCategory(clip.id, ClipCategory::Prompts, ClipCategoryAssignmentSource::Automatic, at(8));
        QCOMPARE(reread(clip).category, ClipCategory::Text);
        QVERIFY(reread(clip).isPrompt);
    }

    void assigningAUserCategory()
    {
        const ClipMetadata clip = stored(makeClip(1));
        const UserClipCategory work = m_clips->createUserCategory(QStringLiteral("Work"), at(1));

        m_clips->assignUserCategory(clip.id, work.id, at(2));
        QCOMPARE(reread(clip).userCategoryID, work.id);
        QCOMPARE(reread(clip).categoryAssignmentSource, ClipCategoryAssignmentSource::Manual);

        const UserClipCategoryID missing = UserClipCategoryID::random();
        // A missing category and a missing clip are told apart by their codes. Both are reported
        // as invalid state and leave no "database-write" event, which is kept for failures of the
        // database.
        QCOMPARE(test::failureOf([&] { m_clips->assignUserCategory(clip.id, missing, at(3)); }),
                 test::invalidState("category-missing"));
        QCOMPARE(test::failureOf([&] { m_clips->assignUserCategory(ClipID::random(), work.id, at(3)); }),
                 test::invalidState("clip-missing"));
        QCOMPARE(m_store->log.events(QStringLiteral("database-write")).size(), 0);
        // The same two failures have to come out of a caller's transaction with their codes
        // unchanged.
        try {
            m_store->database->transaction([&] { m_clips->assignUserCategory(clip.id, missing, at(3)); });
            QFAIL("assigned a missing category");
        } catch (const PrivacySafeError& error) {
            QCOMPARE(error, PrivacySafeError::invalidState(QStringLiteral("category-missing")));
        }
        try {
            m_store->database->transaction([&] { m_clips->assignUserCategory(ClipID::random(), work.id, at(3)); });
            QFAIL("assigned a missing clip");
        } catch (const PrivacySafeError& error) {
            QCOMPARE(error, PrivacySafeError::invalidState(QStringLiteral("clip-missing")));
        }
        // After four failed attempts, the category and the update time are still those of the one
        // successful assignment.
        QCOMPARE(reread(clip).userCategoryID, work.id);
        QCOMPARE(reread(clip).updatedAt, at(2));

        // Sets the assignment source to Automatic first, so that finding Manual afterwards shows
        // that removing the user category sets it too.
        m_clips->moveToCategory(clip.id, ClipCategory::Code, ClipCategoryAssignmentSource::Automatic, at(4));
        m_clips->assignUserCategory(clip.id, std::nullopt, at(5));
        QCOMPARE(reread(clip).userCategoryID, std::nullopt);
        QCOMPARE(reread(clip).categoryAssignmentSource, ClipCategoryAssignmentSource::Manual);
        QCOMPARE(reread(clip).category, ClipCategory::Code); // category stays
    }

    void reorderArithmetic_data()
    {
        QTest::addColumn<QVariant>("afterOrder");
        QTest::addColumn<QVariant>("beforeOrder");
        QTest::addColumn<bool>("neighboursElsewhere");
        QTest::addColumn<double>("expected");
        // An invalid QVariant stands for no neighbour at all. A valid one holding an empty string
        // stands for a neighbour that exists but has no order.
        const QVariant none;
        // Between two neighbours the clip takes their mean, (1 + 2) / 2 = 1.5. With only one
        // neighbour it goes a whole step beyond it: 3 + 1 = 4 after it, 3 - 1 = 2 before it.
        QTest::newRow("between") << QVariant(1.0) << QVariant(2.0) << false << 1.5;
        QTest::newRow("after only") << QVariant(3.0) << none << false << 4.0;
        QTest::newRow("before only") << none << QVariant(3.0) << false << 2.0;
        QTest::newRow("no neighbours") << none << none << false << 0.0;
        QTest::newRow("neighbours without order") << QVariant(QString()) << QVariant(QString()) << false << 0.0;
        // The neighbours are Code clips while the move is within Text, so their orders are ignored
        // and the result is 0, as if there were none.
        QTest::newRow("neighbours in another category") << QVariant(1.0) << QVariant(2.0) << true << 0.0;
        // The neighbours are given in reverse order, and the mean (5 + 1) / 2 = 3 is stored all
        // the same. Passing them the right way round is up to the caller.
        QTest::newRow("no room check") << QVariant(5.0) << QVariant(1.0) << false << 3.0;
    }

    void reorderArithmetic()
    {
        QFETCH(QVariant, afterOrder);
        QFETCH(QVariant, beforeOrder);
        QFETCH(bool, neighboursElsewhere);
        QFETCH(double, expected);
        // Stores a clip with the order from the table and returns its id, or returns nothing when
        // the row asks for no neighbour.
        const auto neighbour = [&](const QVariant& order) -> std::optional<ClipID> {
            if (!order.isValid())
                return std::nullopt;
            ClipMetadata clip = makeClip(1, neighboursElsewhere ? ClipKind::Code : ClipKind::Text);
            if (order.typeId() == QMetaType::Double)
                clip.categoryOrder = order.toDouble();
            return stored(clip).id;
        };
        const auto after = neighbour(afterOrder);
        const auto before = neighbour(beforeOrder);
        const ClipMetadata moved = stored(makeClip(1));

        m_clips->reorder(moved.id, after, before, ClipCategory::Text, at(6));
        QCOMPARE(reread(moved).categoryOrder, expected);
        QCOMPARE(reread(moved).categoryAssignmentSource, ClipCategoryAssignmentSource::Manual);
        QCOMPARE(reread(moved).updatedAt, at(6));
    }

    void reorderLeavesAClipOfAnotherCategoryAlone()
    {
        // The clip is a link, so a reorder within Text does not apply to it. The row must stay
        // equal in full, including its update time.
        const ClipMetadata link = stored(makeClip(1, ClipKind::Link));
        m_clips->reorder(link.id, std::nullopt, std::nullopt, ClipCategory::Text, at(6));
        QCOMPARE(reread(link), asRead(link));
    }

    void pinningStampsTheCurrentTime()
    {
        const ClipMetadata clip = stored(makeClip(1));
        // The given time becomes the pin time, while the update time comes from the clock. It is
        // therefore checked against a range, taken before the first call and after the last,
        // instead of an exact value.
        const Date before = Date::now();
        m_clips->setPinned(clip.id, at(1718000000.75));
        QCOMPARE(reread(clip).pinnedAt, at(1718000000.75));
        m_clips->setPinned(clip.id, std::nullopt);
        const Date after = Date::now();
        QCOMPARE(reread(clip).pinnedAt, std::nullopt);
        QVERIFY(reread(clip).updatedAt >= before && reread(clip).updatedAt <= after);
    }

    void aFailedWriteChangesNothing()
    {
        const ClipMetadata clip = stored(makeClip(1));
        // Both writes succeed by themselves, and it is the later exception that has to undo them
        // together. It must also reach the caller as the std::runtime_error it was, not converted
        // into the store's own error type.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_store->database->transaction([&] {
            m_clips->markDeleted(clip.id, at(2));
            m_clips->setPinned(clip.id, at(3));
            throw std::runtime_error("service failure");
        }));
        QCOMPARE(reread(clip).deletionState, ClipDeletionState::Active);
        QCOMPARE(reread(clip).pinnedAt, std::nullopt);
    }
};

// Runs the cases with a QCoreApplication, so no display is needed. The class uses Q_OBJECT inside
// a source file, which is why the generated moc file is included after it.
QTEST_GUILESS_MAIN(TestSQLiteClipRepository)
#include "TestSQLiteClipRepository.moc"
