#include "support/ServiceFixture.h"

#include "services/LocalClipCombineService.h"
#include "services/PreferenceStores.h"
#include "storage/repositories/SQLiteGroupedClipRepository.h"
#include "support/ErrorTesting.h"
#include "support/RecordingPasteDispatcher.h"
#include "support/RecordingPasteboardWriter.h"

#include <QCryptographicHash>
#include <QTest>

#include <chrono>
#include <limits>
#include <tuple>

using namespace tovarine;
using test::makeClip;

namespace {

using Clock = std::chrono::steady_clock;

enum class Operation { Paste, Group };

/// How a selected clip is made to fail resolution.
enum class Fault { None, Missing, Trashed, FileClip, GroupClip, NoPayload, OtherPayloadKind, EmptyText, EmptyImage };

// The first three describe the stored group or the id asked for. NoRepository instead leaves the
// group intact and builds the service with a null group repository.
enum class GroupState { Active, Trashed, Missing, NoRepository };

/// How the application pasted into reads the clipboard.
enum class Receiver { ReadsEach, ReadsTheFirstThenNever, Never };

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

// QFETCH and addColumn pass values through QVariant, which needs these types known to Qt's
// meta-type system. The macro has to be used at global scope, which is why the declarations follow
// the closed namespace and spell out `tovarine::`.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(GroupState)
Q_DECLARE_METATYPE(Receiver)
Q_DECLARE_METATYPE(tovarine::ClipKind)
Q_DECLARE_METATYPE(tovarine::StorageAutoCleanQuantity)
Q_DECLARE_METATYPE(tovarine::StorageAutoClearTime)

class TestLocalClipCombineService final : public QObject {
    Q_OBJECT

private:
    // Declared before m_groups, which is built on this fixture's database, encryptor and files.
    // Members are destroyed in reverse order, so the repository goes before what it was built on.
    std::unique_ptr<test::ServiceStoreFixture> m_store;
    std::unique_ptr<SQLiteGroupedClipRepository> m_groups;
    std::unique_ptr<SettingsStoragePreferenceStore> m_preferences;
    std::unique_ptr<test::RecordingPasteboardWriter> m_writer;
    std::unique_ptr<test::RecordingPasteDispatcher> m_dispatcher;
    // Not reset by init(), and Qt Test uses one object for the whole run, so clip times keep
    // rising from test to test. Tests may rely on the order of the times but not on their exact
    // values.
    int m_clipCount = 0;

    // Builds a new service over the current fixtures, so preferences saved beforehand are in place
    // when it is made. Both delays default to zero to keep tests that do not measure time fast.
    // The group repository is passed as a raw pointer that the service does not own, and is null
    // when `withGroups` is false.
    std::unique_ptr<LocalClipCombineService> service(double prePasteDelay = 0, double sequencePasteDelay = 0,
                                                     bool withGroups = true)
    {
        return std::make_unique<LocalClipCombineService>(
            m_store->clips, m_store->payloads, withGroups ? m_groups.get() : nullptr, m_store->search,
            m_store->assignments, m_store->transactions, *m_writer, *m_dispatcher, m_store->publisher,
            RetentionPolicy{500, true}, m_preferences.get(), prePasteDelay, sequencePasteDelay);
    }

    /// A stored clip with its payload and search text, one second newer than the one before.
    ClipMetadata addClip(ClipKind kind, const QByteArray& data, const QString& title = QStringLiteral("Title"))
    {
        // The counter is raised before use, so the first clip is made at 1718000001 and no two
        // clips of a run share a time. Retention tests depend on this to know which clip is the
        // oldest.
        ClipMetadata clip = makeClip(1718000000 + ++m_clipCount, kind, title);
        m_store->clips.insert(clip);
        ClipPayload payload{clip.id, kind, data};
        // An image has no readable text, so its plain text stays unset, and the search index is
        // given that unset value too.
        if (kind != ClipKind::Image)
            payload.plainText = QString::fromUtf8(data);
        m_store->payloads.put(payload);
        m_store->search.index(clip, payload.plainText);
        return clip;
    }

    ClipID addText(const QString& text) { return addClip(ClipKind::Text, text.toUtf8()).id; }

    // Stores a clip with the given defect and returns its id, so that a caller can put it in a
    // selection like any other. Fault::None falls out of the switch and yields a healthy text
    // clip.
    ClipID addFaulty(Fault fault)
    {
        switch (fault) {
        case Fault::None:
            break;
        case Fault::Missing:
            // A random id that was not stored stands for a clip that is gone.
            return ClipID::random();
        case Fault::Trashed: {
            const ClipID id = addText(QStringLiteral("trashed"));
            m_store->clips.markDeleted(id, Date::now());
            return id;
        }
        case Fault::FileClip:
            return addClip(ClipKind::File, "file list").id;
        case Fault::GroupClip:
            return addClip(ClipKind::Group, "1 text item").id;
        case Fault::NoPayload:
            // The fixture's own addClip is used here instead of the helper above, because that
            // helper would store a payload as well.
            return m_store->addClip(ClipKind::Text);
        case Fault::OtherPayloadKind: {
            const ClipID id = addClip(ClipKind::Text, "text").id;
            // Written after the clip and under the same id, so the clip still says Text while its
            // payload says Image. The clip's kind passes the first check, and the mismatch shows
            // once the payload is loaded.
            m_store->payloads.put(ClipPayload{id, ClipKind::Image, "image bytes"});
            return id;
        }
        case Fault::EmptyText:
            // Code rather than Text, so the row also shows that the empty-text rule covers the
            // other textual kinds.
            return addClip(ClipKind::Code, QByteArray()).id;
        case Fault::EmptyImage:
            return addClip(ClipKind::Image, QByteArray()).id;
        }
        return addText(QStringLiteral("fine"));
    }

    // Saves a whole new set of preferences in which this one value is changed. Anything saved
    // earlier in the same test goes back to its default.
    void setCountLimit(StorageAutoCleanQuantity quantity)
    {
        StoragePreferences preferences;
        preferences.autoCleanQuantity = quantity;
        m_preferences->saveStoragePreferences(preferences);
    }

    /// Clips, active clips, payloads, group items and search rows, then the payload files.
    QStringList storeState()
    {
        // Two healthy text clips give 2, 2, 2, 0, 2 and then the file list. Total and active clips
        // are counted separately because trashing a clip keeps its row: the first number would
        // stay the same while the second drops. The values are counts, so a change that swaps one
        // row for another does not show here.
        QStringList state;
        for (const auto& [table, condition] :
             QList<std::pair<const char*, const char*>>{{"clips", ""},
                                                        {"clips", "deletion_state = 'active'"},
                                                        {"clip_payloads", ""},
                                                        {"grouped_clip_items", ""},
                                                        {"search_index", ""}})
            state.append(QString::number(m_store->count(QString::fromLatin1(table), QString::fromLatin1(condition))));
        return state + m_store->payloadFiles();
    }

    // A write without a paste counts too, since it would already have replaced what the user had
    // on the clipboard.
    bool nothingPasted() const { return m_writer->calls().isEmpty() && m_dispatcher->calls().isEmpty(); }

private Q_SLOTS:
    // Qt Test calls this before every test function and again for every data row, so rows cannot
    // influence each other through the database, the preferences or the recorders. The store has
    // to come first because the repository and the preference file's path are taken from it.
    void init()
    {
        m_store = std::make_unique<test::ServiceStoreFixture>();
        m_groups = std::make_unique<SQLiteGroupedClipRepository>(*m_store->database, m_store->encryptor, m_store->files,
                                                                 ExternalPayloadStoragePolicy());
        // The preference file lies in the fixture's folder, so a saved limit does not reach the
        // settings of an installed application or of the next row.
        m_preferences = std::make_unique<SettingsStoragePreferenceStore>(
            UserDefaults(m_store->folder.filePath(QStringLiteral("Tovarine.conf"))), preferenceKeys::storage);
        m_writer = std::make_unique<test::RecordingPasteboardWriter>();
        m_dispatcher = std::make_unique<test::RecordingPasteDispatcher>();
    }

    // The repository is released before the store whose database it was built on. Swapping the two
    // lines would leave it referring to destroyed objects. The remaining members are replaced by
    // the next init().
    void cleanup()
    {
        m_groups.reset();
        m_store.reset();
    }

    void canCombine_data()
    {
        QTest::addColumn<QList<ClipKind>>("kinds");
        QTest::addColumn<bool>("trashSecond");
        QTest::addColumn<bool>("expected");

        QTest::newRow("one clip") << QList<ClipKind>{ClipKind::Text} << false << false;
        QTest::newRow("a trashed clip") << QList<ClipKind>{ClipKind::Text, ClipKind::Text} << true << false;
        QTest::newRow("a file clip") << QList<ClipKind>{ClipKind::Text, ClipKind::File} << false << false;
        QTest::newRow("a group clip") << QList<ClipKind>{ClipKind::Group, ClipKind::Image} << false << false;
        QTest::newRow("two images") << QList<ClipKind>{ClipKind::Image, ClipKind::Image} << false << true;
        QTest::newRow("text, link and code")
            << QList<ClipKind>{ClipKind::Text, ClipKind::Link, ClipKind::Code} << false << true;
    }

    void canCombine()
    {
        QFETCH(QList<ClipKind>, kinds);
        QFETCH(bool, trashSecond);
        QFETCH(bool, expected);

        // These clips are built in memory and not stored, so the answer has to come from the
        // metadata alone: the number of clips, their kinds and their deletion states.
        QList<ClipMetadata> clips;
        for (ClipKind kind : kinds)
            clips.append(makeClip(1718000000, kind));
        if (trashSecond)
            clips[1].deletionState = ClipDeletionState::Deleted;
        QCOMPARE(service()->canCombine(clips), expected);
    }

    void aSelectionThatDoesNotResolveChangesNothing_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("count");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("code");

        // With no id or one id the count is refused before any clip is looked up, so the fault has
        // no role in the first two rows. The loop below runs each case for pasting and for
        // grouping, giving 10 * 2 = 20 rows, since both operations must refuse a selection with
        // the same code.
        const QList<std::tuple<const char*, int, Fault, const char*>> cases{
            {"no ids", 0, Fault::None, "sequence-empty-selection"},
            {"one id", 1, Fault::None, "sequence-single-selection"},
            {"an unknown id", 2, Fault::Missing, "sequence-missing-clip"},
            {"a trashed clip", 2, Fault::Trashed, "sequence-unsupported-kind"},
            {"a file clip", 2, Fault::FileClip, "sequence-unsupported-kind"},
            {"a group clip", 2, Fault::GroupClip, "sequence-unsupported-kind"},
            {"a clip without payload", 2, Fault::NoPayload, "sequence-missing-payload"},
            {"a payload of another kind", 2, Fault::OtherPayloadKind, "sequence-unsupported-payload"},
            {"an empty text", 2, Fault::EmptyText, "sequence-empty-text"},
            {"an empty image", 2, Fault::EmptyImage, "sequence-empty-image"},
        };
        for (const auto& [name, count, fault, code] : cases) {
            for (Operation operation : {Operation::Paste, Operation::Group})
                QTest::addRow("%s: %s", operation == Operation::Paste ? "paste" : "group", name)
                    << operation << count << fault << QString::fromLatin1(code);
        }
    }

    void aSelectionThatDoesNotResolveChangesNothing()
    {
        QFETCH(Operation, operation);
        QFETCH(int, count);
        QFETCH(Fault, fault);
        QFETCH(QString, code);

        // A good clip first, so that a fault found late still writes nothing.
        QList<ClipID> ids;
        if (count >= 1)
            ids.append(addText(QStringLiteral("first")));
        if (count >= 2)
            ids.append(addFaulty(fault));
        // Taken after the faulty clip is stored, so the comparison sees what the operation did and
        // not the setup. A trashed clip, for example, already lowers the active count here.
        const QStringList before = storeState();

        const auto combine = service();
        const QString failure = test::failureOf([&] {
            if (operation == Operation::Paste)
                combine->pasteCombinedText(ids);
            else
                combine->createCombinedTextClip(ids);
        });

        // Comparing the whole description pins the exact error code. It also fails when no error
        // is thrown, since failureOf then returns "no error".
        QCOMPARE(failure, PrivacySafeError::invalidState(code).description());
        QCOMPARE(storeState(), before);
        QVERIFY(nothingPasted());
        QVERIFY(m_store->events.isEmpty());
    }

    void aGroupOfATextAndAnImage()
    {
        // The length is passed explicitly because the data contains a zero byte, at which a plain
        // conversion from the literal would stop. Bytes beyond it must survive storage and enter
        // the fingerprint.
        const QByteArray image("\x89PNG image bytes\x00\x01", 19);
        const ClipMetadata text = addClip(ClipKind::Text, "Hello\nworld");
        const ClipMetadata picture = addClip(ClipKind::Image, image, QStringLiteral("Screenshot"));

        const ClipMetadata group = service()->createCombinedTextClip({text.id, picture.id});

        QCOMPARE(group.kind, ClipKind::Group);
        // The text's part comes from its content, with the line break turned into a space, and not
        // from the clip's own title, which is "Title" here. An image has no text to show, so its
        // clip title is used.
        QCOMPARE(group.title, QStringLiteral("Hello world + Screenshot"));
        // The summary names images before text although the text was selected first, so its order
        // does not follow the selection.
        QCOMPARE(group.summary, QStringLiteral("1 image, 1 text item"));
        QCOMPARE(group.category, ClipCategory::Text);
        QCOMPARE(group.deletionState, ClipDeletionState::Active);
        QCOMPARE(group.pinnedAt, std::nullopt);
        QCOMPARE(group.createdAt, group.updatedAt);
        // The hash covers a version tag and then each item's kind and raw bytes in selection
        // order, all separated by zero bytes. The line break stays as it is here, unlike in the
        // title. The separators are added as single characters because a zero byte inside a
        // literal would end it.
        const QByteArray input =
            QByteArray("grouped-clip-v1") + '\0' + "text" + '\0' + "Hello\nworld" + '\0' + "image" + '\0' + image;
        QCOMPARE(group.contentFingerprint,
                 QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex()));

        std::optional<ClipMetadata> stored = m_store->clips.find(group.id);
        QVERIFY(stored);
        // The store reads an absent source application back as one without name or identifier.
        QCOMPARE(stored->sourceApplication, std::optional(SourceApplication{}));
        stored->sourceApplication.reset();
        QCOMPARE(*stored, group);
        QCOMPARE(m_store->payloads.payload(group.id),
                 std::optional(ClipPayload{group.id, ClipKind::Group, "1 image, 1 text item",
                                           QStringLiteral("1 image, 1 text item")}));
        QCOMPARE(m_store->count(QStringLiteral("search_index"), QStringLiteral("clip_id = ?"), {group.id.text()}), 1);
        QCOMPARE(m_store->events, QList<ClipboardHistoryMutation>{ClipboardHistoryMutation::inserted(group)});

        // The items are copies: they outlive their sources.
        for (const ClipID& source : {text.id, picture.id})
            m_store->clips.markDeleted(source, Date::now());
        // Trashing alone keeps the rows of the sources. Removing them for good is what shows that
        // the items do not read through to them.
        m_store->clips.permanentlyDeleteTrashed();
        const QList<GroupedClipItem> items = m_groups->items(group.id);
        QCOMPARE(items.size(), 2);
        const QList<std::tuple<qint64, ClipKind, QByteArray, QString>> expected{
            {0, ClipKind::Text, "Hello\nworld", QStringLiteral("Hello world")},
            {1, ClipKind::Image, image, QStringLiteral("Screenshot")}};
        for (qsizetype index = 0; index < 2; ++index) {
            const auto& [position, kind, data, title] = expected[index];
            QCOMPARE(items[index].position, position);
            QCOMPARE(items[index].groupClipID, group.id);
            // The link to the source is emptied once that clip is permanently deleted, while the
            // item itself stays. With living sources it holds their ids, as the next test shows.
            QCOMPARE(items[index].sourceClipID, std::nullopt);
            // The copied payload belongs to the group, not to the clip it was taken from.
            QCOMPARE(items[index].payload.clipID, group.id);
            QCOMPARE(items[index].payload.kind, kind);
            QCOMPARE(items[index].payload.data, data);
            QCOMPARE(items[index].displayTitle, std::optional(title));
            QCOMPARE(items[index].createdAt, group.createdAt);
        }
    }

    // A selection is an ordered list and not a set: a repeated id is neither merged nor refused.
    // Both items name the same source, so their own ids have to differ.
    void theSameClipTwiceGivesTwoItems()
    {
        const ClipID text = addText(QStringLiteral("again"));
        const ClipMetadata group = service()->createCombinedTextClip({text, text});
        const QList<GroupedClipItem> items = m_groups->items(group.id);
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].sourceClipID, std::optional(text));
        QCOMPARE(items[1].sourceClipID, std::optional(text));
        QVERIFY(items[0].id != items[1].id);
        QCOMPARE(group.title, QStringLiteral("again + again"));
        QCOMPARE(group.summary, QStringLiteral("2 text items"));
    }

    void retentionRunsInTheGroupsTransaction_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("oldestPinned");
        QTest::addColumn<StorageAutoCleanQuantity>("quantity");
        QTest::addColumn<StorageAutoClearTime>("age");
        QTest::addColumn<QList<int>>("trashed");

        // The new group counts towards the limit: 10 clips and the group make 11, one too many. In
        // the next row the pinned clip is left out of the count, so 9 clips and the group fit
        // exactly.
        QTest::newRow("the oldest of ten is trashed")
            << 10 << false << StorageAutoCleanQuantity::Ten << StorageAutoClearTime::Never << QList<int>{0};
        QTest::newRow("a pinned oldest clip stays")
            << 10 << true << StorageAutoCleanQuantity::Ten << StorageAutoClearTime::Never << QList<int>{};
        // 13 clips and the group make 14, so four have to go. They are listed from the newest to
        // the oldest, and the events are expected in that same order.
        QTest::newRow("a longer history shrinks to the limit at once")
            << 13 << false << StorageAutoCleanQuantity::Ten << StorageAutoClearTime::Never << QList<int>{3, 2, 1, 0};
        // The clips were made in 2024, the group now.
        QTest::newRow("every expired clip is trashed")
            << 3 << true << StorageAutoCleanQuantity::Unlimited << StorageAutoClearTime::Year << QList<int>{2, 1};
    }

    void retentionRunsInTheGroupsTransaction()
    {
        QFETCH(int, count);
        QFETCH(bool, oldestPinned);
        QFETCH(StorageAutoCleanQuantity, quantity);
        QFETCH(StorageAutoClearTime, age);
        QFETCH(QList<int>, trashed);

        StoragePreferences preferences;
        preferences.autoCleanQuantity = quantity;
        preferences.autoClearTime = age;
        m_preferences->saveStoragePreferences(preferences);
        QList<ClipID> ids;
        for (int index = 0; index < count; ++index)
            ids.append(addText(QStringLiteral("clip %1").arg(index)));
        // Pinned directly in the database after all clips exist, so the clip keeps its place as
        // the oldest and no pin event is published.
        if (oldestPinned)
            m_store->execute(QStringLiteral("UPDATE clips SET pinned_at = created_at WHERE id = ?"), {ids[0].text()});

        // The group is made of the two newest clips, so in the rows with a count limit the trashed
        // clips are not its sources. Each row needs at least two clips for these indexes.
        const ClipMetadata group = service()->createCombinedTextClip({ids[count - 2], ids[count - 1]});

        // Subscribers must hear of the new group first and of the removed clips afterwards. The
        // list is compared as a whole, so an extra or missing event fails too.
        QList<ClipboardHistoryMutation> expected{ClipboardHistoryMutation::inserted(group)};
        for (int index : trashed)
            expected.append(ClipboardHistoryMutation::deleted(ids[index]));
        QCOMPARE(m_store->events, expected);
        for (int index = 0; index < count; ++index) {
            const bool gone = trashed.contains(index);
            const ClipID& id = ids[index];
            // A clip trashed by retention keeps its row, marked as deleted, but its payload and
            // its search entry are removed at once.
            QCOMPARE(m_store->clips.find(id)->deletionState,
                     gone ? ClipDeletionState::Deleted : ClipDeletionState::Active);
            QCOMPARE(m_store->count(QStringLiteral("clip_payloads"), QStringLiteral("clip_id = ?"), {id.text()}),
                     gone ? 0 : 1);
            QCOMPARE(m_store->count(QStringLiteral("search_index"), QStringLiteral("clip_id = ?"), {id.text()}),
                     gone ? 0 : 1);
        }
    }

    void aFailedGroupLeavesNoTrace_data()
    {
        QTest::addColumn<QString>("trigger");
        // The two triggers break the work at different depths: the first while the group's items
        // are stored, the second when retention deletes the payload of a clip it has just pushed
        // out.
        QTest::newRow("storing the items fails")
            << QStringLiteral("BEFORE INSERT ON grouped_clip_items BEGIN SELECT RAISE(ABORT, 'refused'); END");
        QTest::newRow("retention's cleanup fails")
            << QStringLiteral("BEFORE DELETE ON clip_payloads BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }

    void aFailedGroupLeavesNoTrace()
    {
        QFETCH(QString, trigger);

        // Ten clips are stored below, so the group is the eleventh and retention must remove one.
        // Without that removal no payload would be deleted and the second trigger would not fire.
        setCountLimit(StorageAutoCleanQuantity::Ten);
        QList<ClipID> ids;
        for (int index = 0; index < 9; ++index)
            ids.append(addText(QStringLiteral("clip %1").arg(index)));
        // An image large enough for a payload file, so a rolled-back file would show.
        ids.append(addClip(ClipKind::Image, QByteArray(300000, 'i')).id);
        // Created after the clips are stored, so the trigger meets the service's statements and
        // not the setup's.
        m_store->execute(QStringLiteral("CREATE TRIGGER refuse ") + trigger);
        const QStringList before = storeState();

        QVERIFY(test::failureOf([&] {
                    service()->createCombinedTextClip({ids[8], ids[9]});
                }) != QStringLiteral("no error"));

        // Rows and payload files must both be as before, and the oldest clip must be active again.
        // No event may have gone out either, because subscribers would learn of a group that does
        // not exist.
        QCOMPARE(storeState(), before);
        QCOMPARE(m_store->clips.find(ids[0])->deletionState, ClipDeletionState::Active);
        QVERIFY(m_store->events.isEmpty());
    }

    void aSequenceAlternatesWritesAndPastesWithItsWaits()
    {
        const QList<ClipID> ids{addClip(ClipKind::Image, "first image").id, addText(QStringLiteral("text")),
                                addClip(ClipKind::Image, "second image").id};
        const auto combine =
            service(LocalClipCombineService::defaultPrePasteDelay, LocalClipCombineService::defaultSequencePasteDelay);

        combine->pasteCombinedText(ids);
        const Clock::time_point returned = Clock::now();

        const QList<test::PasteboardWriteCall>& writes = m_writer->calls();
        const QList<test::PasteDispatchCall>& dispatches = m_dispatcher->calls();
        QCOMPARE(writes.size(), 3);
        QCOMPARE(dispatches.size(), 3);
        const QList<QByteArray> data{"first image", "text", "second image"};
        // An image gets a full second before the next write and a text 0.35 seconds. There is no
        // third value because nothing follows the last item.
        const QList<double> pauses{1.0, 0.35};
        for (qsizetype index = 0; index < 3; ++index) {
            QCOMPARE(writes[index].operation, test::PasteboardWriteCall::Operation::WriteTransient);
            QCOMPARE(writes[index].payload->data, data[index]);
            QCOMPARE(dispatches[index].operation, test::PasteDispatchCall::Operation::DispatchImmediately);
            // The waits are checked from below, since a busy machine may lengthen them but must
            // not shorten them. This one gives the clipboard time to settle between the write and
            // the paste.
            QVERIFY(secondsBetween(writes[index].calledAt, dispatches[index].calledAt) >= 0.3);
            if (index < 2)
                QVERIFY(secondsBetween(dispatches[index].calledAt, writes[index + 1].calledAt) >= pauses[index]);
        }
        QVERIFY(m_writer->waitedForEachReadBeforeTheNextWrite());
        // No pause after the last item, although it is an image.
        QVERIFY(secondsBetween(dispatches[2].calledAt, returned) < 0.9);
        QVERIFY(m_store->events.isEmpty());
    }

    void eachItemWaitsForItsReceiverUntilOneGoesUnread_data()
    {
        QTest::addColumn<Receiver>("receiver");
        QTest::addColumn<QStringList>("waits");
        // Each wait as "item <n> <timeout in ms>"; the writer's bound is 2000 ms an item.
        QTest::newRow("reads each item") << Receiver::ReadsEach
                                         << QStringList{"item 1 2000", "item 2 2000", "item 3 2000"};
        // Later items wait their pauses only, however many there are.
        QTest::newRow("never reads") << Receiver::Never << QStringList{"item 1 2000"};
        QTest::newRow("reads the first item, then never")
            << Receiver::ReadsTheFirstThenNever << QStringList{"item 1 2000", "item 2 2000"};
    }

    // Four texts are pasted, yet at most three waits are expected: the last item has no following
    // write that could replace it too early. After the first item that goes unread the service
    // stops waiting for reads, so a receiver that ignores the clipboard does not delay every item.
    void eachItemWaitsForItsReceiverUntilOneGoesUnread()
    {
        QFETCH(Receiver, receiver);
        QFETCH(QStringList, waits);
        const quintptr window = 0x2a00007;
        m_dispatcher->setTarget(std::make_shared<test::WindowPasteTarget>(window));
        // The writer keeps this callback beyond the test function, so `receiver` is captured by
        // value. Marks start at 1, so mark 1 belongs to the first item.
        m_writer->setReads([receiver](const test::PasteboardReadWait& wait) {
            switch (receiver) {
            case Receiver::ReadsEach:
                return PasteboardReader::Receiver;
            case Receiver::ReadsTheFirstThenNever:
                return wait.mark == 1 ? PasteboardReader::Receiver : PasteboardReader::None;
            case Receiver::Never:
                break;
            }
            return PasteboardReader::None;
        });
        QList<ClipID> ids;
        for (const char* text : {"one", "two", "three", "four"})
            ids.append(addText(QString::fromLatin1(text)));
        service(0, 0)->pasteCombinedText(ids);

        QCOMPARE(m_dispatcher->calls().size(), 4);
        QStringList made;
        std::chrono::milliseconds total{0};
        for (const test::PasteboardReadWait& wait : m_writer->readWaits()) {
            // Each wait must name the window of the dispatcher's target, so that a read by some
            // other program does not count as the receiver's.
            QCOMPARE(wait.receiverWindow, window);
            // Taken after the item's write and before the next one.
            QVERIFY(wait.calledAt < m_writer->calls().at(qsizetype(wait.mark)).calledAt);
            made.append(QStringLiteral("item %1 %2").arg(wait.mark).arg(wait.timeout.count()));
            total += wait.waited;
        }
        QCOMPARE(made, waits);
        // A receiver that reads nothing costs the bound once.
        QVERIFY(total <= std::chrono::milliseconds(2000));
    }

    // The one-second pause after an image is a minimum, not a replacement for the configured
    // delay. With 1.2 seconds configured the longer value applies; with 0.35 it would be 1.0.
    void aLongSequenceDelayIsKeptAfterImages()
    {
        const QList<ClipID> ids{addClip(ClipKind::Image, "image").id, addText(QStringLiteral("text"))};
        service(0, 1.2)->pasteCombinedText(ids);
        QCOMPARE(m_dispatcher->calls().size(), 2);
        QVERIFY(secondsBetween(m_dispatcher->calls()[0].calledAt, m_writer->calls()[1].calledAt) >= 1.2);
    }

    void aMissingPermissionEndsTheSequence()
    {
        const QList<ClipID> ids{addText(QStringLiteral("one")), addText(QStringLiteral("two")),
                                addText(QStringLiteral("three"))};
        // The call is already recorded when this runs, so a size of 2 means the second paste is in
        // progress, and that same paste then fails. The third text must not reach the clipboard,
        // which is why two writes are expected below.
        m_dispatcher->onDispatch = [this] {
            if (m_dispatcher->calls().size() == 2)
                m_dispatcher->setDispatchFailure(std::make_exception_ptr(
                    PrivacySafeError::platformFailed(QStringLiteral("paste-automation-permission"))));
        };

        QCOMPARE(test::failureOf([&] { service()->pasteCombinedText(ids); }),
                 test::platformFailed("paste-automation-permission"));
        QCOMPARE(m_writer->calls().size(), 2);
        QCOMPARE(m_dispatcher->calls().size(), 2);
    }

    void pasteGroupedClipChecksEverythingFirst_data()
    {
        QTest::addColumn<QList<ClipKind>>("items");
        QTest::addColumn<bool>("emptySecond");
        QTest::addColumn<GroupState>("state");
        QTest::addColumn<QString>("code");

        // The image stands second on purpose: with `emptySecond` it is the image that loses its
        // data, which gives the code for an empty image. The sound text before it would be pasted
        // if items were checked one at a time.
        const QList<ClipKind> good{ClipKind::Text, ClipKind::Image, ClipKind::Link};
        QTest::newRow("without the group repository")
            << good << false << GroupState::NoRepository << test::invalidState("grouped-clips-unavailable");
        QTest::newRow("a group without items")
            << QList<ClipKind>{} << false << GroupState::Active << test::invalidState("group-empty");
        QTest::newRow("a file item") << QList<ClipKind>{ClipKind::Text, ClipKind::File} << false << GroupState::Active
                                     << test::invalidState("group-unsupported-kind");
        QTest::newRow("an empty item in the middle")
            << good << true << GroupState::Active << test::invalidState("sequence-empty-image");
        QTest::newRow("a missing group") << good << false << GroupState::Missing
                                         << test::invalidState("sequence-missing-clip");
        QTest::newRow("a trashed group") << good << false << GroupState::Trashed
                                         << test::invalidState("sequence-unsupported-kind");
        QTest::newRow("a good group") << good << false << GroupState::Active << QStringLiteral("no error");
    }

    void pasteGroupedClipChecksEverythingFirst()
    {
        QFETCH(QList<ClipKind>, items);
        QFETCH(bool, emptySecond);
        QFETCH(GroupState, state);
        QFETCH(QString, code);

        const ClipMetadata group = addClip(ClipKind::Group, "3 items");
        QList<GroupedClipItem> stored;
        for (qsizetype index = 0; index < items.size(); ++index) {
            // The items hold "item a", "item b" and "item c", so a wrong order would show in the
            // comparison of payloads at the end.
            const QByteArray data = emptySecond && index == 1 ? QByteArray() : QByteArray("item ") + char('a' + index);
            ClipPayload payload{group.id, items[index], data};
            if (items[index] != ClipKind::Image)
                payload.plainText = QString::fromUtf8(data);
            stored.append(GroupedClipItem{GroupedClipItemID::random(), group.id, std::nullopt, index, payload,
                                          std::nullopt, Date::now()});
        }
        m_groups->putItems(stored, group.id);
        // Trashed after its items are stored, so the refusal comes from the group's state and not
        // from a lack of items.
        if (state == GroupState::Trashed)
            m_store->clips.markDeleted(group.id, Date::now());

        const auto combine = service(0, 0, state != GroupState::NoRepository);
        QCOMPARE(test::failureOf(
                     [&] { combine->pasteGroupedClip(state == GroupState::Missing ? ClipID::random() : group.id); }),
                 code);

        // For every refusal the error code is not enough: nothing may have been written or pasted
        // either. The checks after this block apply to the good group, whose payloads must arrive
        // unchanged and in order.
        if (code != QStringLiteral("no error")) {
            QVERIFY(nothingPasted());
            return;
        }
        QCOMPARE(m_writer->calls().size(), 3);
        for (qsizetype index = 0; index < 3; ++index)
            QCOMPARE(m_writer->calls()[index].payload, std::optional(stored[index].payload));
        QCOMPARE(m_dispatcher->operations(),
                 QList<test::PasteDispatchCall::Operation>(3, test::PasteDispatchCall::Operation::DispatchImmediately));
    }

    // NaN needs its own case because every ordering comparison with it is false: a plain test for
    // `delay < 0` catches -1 but lets NaN through. Both must end up as 0.0.
    void delaysAreNeverNegative()
    {
        const auto combine = service(-1, std::numeric_limits<double>::quiet_NaN());
        QCOMPARE(combine->prePasteDelay(), 0.0);
        QCOMPARE(combine->sequencePasteDelay(), 0.0);
    }
};

// Supplies a main() with a QCoreApplication and no GUI, so the tests run without a display. The
// moc output has to be included below because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_GUILESS_MAIN(TestLocalClipCombineService)
#include "TestLocalClipCombineService.moc"
