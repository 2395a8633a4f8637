/*
 * Checks how SQLiteGroupedClipRepository stores the items of a group clip, with rows in the
 * database and image content in files next to it. A put hands over the complete list for one
 * group, so items missing from the list are dropped along with their files. The tests therefore
 * compare three things after each change: the items read back, the payload files on disk and the
 * staged files left over. Database and files must agree after success, after a failed put and
 * after a rollback by the caller alike. Each test starts from a new fixture with one empty group.
 */
#include "support/PayloadFixture.h"

#include "storage/repositories/SQLiteGroupedClipRepository.h"
#include "support/ErrorTesting.h"

#include <QTest>

#include <stdexcept>

using namespace tovarine;

namespace {

const QString groupItems = QStringLiteral("grouped_clip_items");

// The ways in which a put can come to nothing. The first four make the put itself fail,
// CallerRollsBack abandons a put that succeeded, and CallerCommitsAfterFailure swallows the put's
// error and commits the surrounding transaction.
enum class Change {
    ParentMismatch,
    DuplicatePosition,
    DuplicateID,
    RowRefused,
    CallerRollsBack,
    CallerCommitsAfterFailure
};

} // namespace

// Lets QTest carry the enum in a data column. The macro has to stand at global scope, hence its
// place after the unnamed namespace.
Q_DECLARE_METATYPE(Change)

class TestSQLiteGroupedClipRepository final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::PayloadStoreFixture> m_store;
    std::unique_ptr<SQLiteGroupedClipRepository> m_groups;
    // Replaced in init by a group that exists in the store. The item helpers read it, so items
    // must be built after init has run.
    ClipID m_group = ClipID::random();

    // Builds an item of the current group whose title and time follow from its position: position
    // 7 gives "Item 7" and a time of 1718000007.25. Passing an identifier makes a new version of
    // an existing item, which is how the replacement tests reuse one.
    GroupedClipItem item(qint64 position, ClipKind kind, const QByteArray& data,
                         GroupedClipItemID id = GroupedClipItemID::random()) const
    {
        // The payload deliberately carries an unrelated clip identifier. It does not come back
        // from the store, which is why expected values go through asRead.
        ClipPayload payload{ClipID::random(), kind, data};
        // Images get a preview and no text, the other kinds a text and no preview, so both
        // optional parts are covered across the tests.
        if (kind == ClipKind::Image)
            payload.previewData = "thumbnail " + data;
        else
            payload.plainText = QString::fromUtf8(data);
        return GroupedClipItem{id,
                               m_group,
                               std::nullopt,
                               position,
                               payload,
                               QStringLiteral("Item %1").arg(position),
                               Date::fromSecondsSince1970(1718000000.25 + double(position))};
    }

    /// The item as it reads back: its payload carries the group's identifier.
    GroupedClipItem asRead(GroupedClipItem item) const
    {
        item.payload.clipID = m_group;
        return item;
    }

    QList<GroupedClipItem> asRead(const QList<GroupedClipItem>& items) const
    {
        QList<GroupedClipItem> read;
        for (const GroupedClipItem& item : items)
            read.append(asRead(item));
        return read;
    }

    /// The folder of the item's files: named after the item, not the group.
    QString folderOf(const GroupedClipItem& item) const { return m_store->clipFolder(ClipID(item.id.rawValue())); }

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<test::PayloadStoreFixture>();
        m_groups = std::make_unique<SQLiteGroupedClipRepository>(*m_store->database, m_store->encryptor, m_store->files,
                                                                 ExternalPayloadStoragePolicy());
        // The group needs a clip of its own in the store before items can be put into it; the
        // tests rely on this one.
        m_group = m_store->addClip(ClipKind::Group);
    }

    // The repository uses the fixture's database, encryptor and files, so it is released before
    // them.
    void cleanup()
    {
        m_groups.reset();
        m_store.reset();
    }

    // Puts positions 7, 12 and 2 in that order and expects 2, 7, 12, so neither the order of
    // insertion nor a sort by text would pass.
    void itemsReadBackInPositionOrder()
    {
        GroupedClipItem second = item(7, ClipKind::Image, "pixels");
        const ClipID source = m_store->addClip(ClipKind::Image);
        second.sourceClipID = source;
        const GroupedClipItem third = item(12, ClipKind::Code, "int main();");
        const GroupedClipItem first = item(2, ClipKind::Text, "hello");
        m_groups->putItems({second, third, first}, m_group);

        // Positions are stored as given, not renumbered.
        QCOMPARE(m_groups->items(m_group), asRead(QList<GroupedClipItem>{first, second, third}));
        // A group without items reads as an empty list, not as an error.
        QCOMPARE(m_groups->items(m_store->addClip(ClipKind::Group)), QList<GroupedClipItem>());

        // Each item is sealed on its own: the image in a file named after the item, the text in its row.
        const SQLiteRow image = m_store->row(groupItems, QStringLiteral("id"), second.id.text());
        QCOMPARE(image.text(QStringLiteral("payload_storage_kind")), QStringLiteral("external_file"));
        QVERIFY(image.text(QStringLiteral("payload_relative_path")).startsWith(folderOf(second)));
        // The recorded size is that of the plain content, the six bytes of "pixels", not that of
        // the sealed file.
        QCOMPARE(image.integer(QStringLiteral("payload_byte_size")), qint64(6));
        // Sealing adds 28 bytes to the content, so a column of 28 bytes holds a seal around
        // nothing: the image is in its file and not in the row as well.
        QCOMPARE(image.blob(QStringLiteral("encrypted_data")).size(), 28);
        const SQLiteRow text = m_store->row(groupItems, QStringLiteral("id"), first.id.text());
        QCOMPARE(text.text(QStringLiteral("payload_storage_kind")), QStringLiteral("database_blob"));
        QVERIFY(text.value(QStringLiteral("payload_relative_path")).isNull());
        QCOMPARE(text.integer(QStringLiteral("payload_byte_size")), qint64(5));
        // The text stays in the row, but not in readable form.
        QVERIFY(!text.blob(QStringLiteral("encrypted_data")).contains("hello"));
        // One file for three items: only the image was moved out, and nothing else is left in the
        // store.
        QCOMPARE(m_store->payloadFiles(), QStringList{image.text(QStringLiteral("payload_relative_path"))});

        // Deleting the source clip only clears the reference.
        m_store->execute(QStringLiteral("DELETE FROM clips WHERE id = ?"), {source.text()});
        // Index 1 is the image, since items come back sorted by position (2, 7, 12). It is still
        // there, without its source.
        QCOMPARE(m_groups->items(m_group).at(1).sourceClipID, std::nullopt);
    }

    // Walks one group through replacement, emptying, refilling and removal, looking at rows and
    // files after each step.
    void replacingAndRemovingItems()
    {
        const GroupedClipItem kept = item(0, ClipKind::Image, "kept pixels");
        const GroupedClipItem dropped = item(1, ClipKind::Image, "dropped pixels");
        m_groups->putItems({kept, dropped}, m_group);

        // Same identifier and position, new content. The old row and file of this item must give
        // way, and the dropped item is simply absent from the new list.
        GroupedClipItem changed = item(0, ClipKind::Image, "new pixels", kept.id);
        m_groups->putItems({changed}, m_group);
        QCOMPARE(m_groups->items(m_group), asRead(QList<GroupedClipItem>{changed}));
        // The files on disk are exactly those that rows name. With the count of 1 this rules out
        // both leftovers: the old version of the kept image and the file of the dropped one.
        QCOMPARE(m_store->payloadFiles(), m_store->namedFiles());
        QCOMPARE(m_store->payloadFiles().size(), 1);
        QVERIFY(m_store->stagedFiles().isEmpty());

        // An empty list is a valid put and clears the group, files included.
        m_groups->putItems({}, m_group);
        QCOMPARE(m_groups->items(m_group), QList<GroupedClipItem>());
        QVERIFY(m_store->payloadFiles().isEmpty());

        // An identifier can be used again after its item has been removed.
        m_groups->putItems({kept}, m_group);
        m_groups->removeItems(m_group);
        // The second call finds nothing to remove and must pass quietly.
        m_groups->removeItems(m_group);
        QCOMPARE(m_store->count(groupItems), 0);
        QVERIFY(m_store->payloadFiles().isEmpty());
    }

    // The failure column holds what the outermost call reports. For the last row that is "no
    // error", because the caller catches the put's failure and its own transaction commits.
    void failedPutLeavesTheGroupUnchanged_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("failure");
        const QString write = test::persistenceFailed("database-write");
        QTest::newRow("item of another group") << Change::ParentMismatch << write;
        QTest::newRow("duplicate position") << Change::DuplicatePosition << write;
        QTest::newRow("duplicate identifier") << Change::DuplicateID << write;
        QTest::newRow("row refused") << Change::RowRefused << write;
        QTest::newRow("caller rolls back") << Change::CallerRollsBack << QStringLiteral("other error: abandoned");
        QTest::newRow("caller commits after a failure")
            << Change::CallerCommitsAfterFailure << QStringLiteral("no error");
    }

    void failedPutLeavesTheGroupUnchanged()
    {
        QFETCH(Change, change);
        QFETCH(QString, failure);
        const GroupedClipItem image = item(0, ClipKind::Image, "first pixels");
        const GroupedClipItem text = item(1, ClipKind::Text, "first words");
        m_groups->putItems({image, text}, m_group);
        const QList<GroupedClipItem> before = m_groups->items(m_group);
        const QStringList filesBefore = m_store->payloadFiles();

        // The new items write the image's new file first; the failure comes after that.
        QList<GroupedClipItem> next{item(0, ClipKind::Image, "second pixels", image.id),
                                    item(1, ClipKind::Image, "other pixels")};
        if (change == Change::ParentMismatch) {
            GroupedClipItem stray = item(2, ClipKind::Text, "stray");
            // The list is put into m_group, but this item claims another group. The mismatch must
            // be refused rather than corrected.
            stray.groupClipID = ClipID::random();
            next.append(stray);
        }
        // Position 1 is already taken by "other pixels" in the same list, so the collision lies
        // within the new items, not with the stored ones.
        if (change == Change::DuplicatePosition || change == Change::CallerCommitsAfterFailure)
            next.append(item(1, ClipKind::Text, "same place"));
        // Takes the identifier of "other pixels" but a free position, 2, so that only the
        // identifier collides.
        if (change == Change::DuplicateID)
            next.append(item(2, ClipKind::Image, "same item", next.last().id));
        // Stays in force to the end of the test, which only reads afterwards.
        if (change == Change::RowRefused)
            m_store->refuseWrites(groupItems);

        if (change == Change::CallerRollsBack) {
            QCOMPARE(test::failureOf([&] {
                         // The put runs inside the caller's transaction and succeeds. Its file
                         // changes must therefore not become final before the outer transaction
                         // does, or the old image would be lost when the exception undoes the
                         // rows.
                         m_store->database->transaction([&] {
                             m_groups->putItems(next, m_group);
                             throw std::runtime_error("abandoned");
                         });
                     }),
                     failure);
        } else if (change == Change::CallerCommitsAfterFailure) {
            QCOMPARE(test::failureOf([&] {
                         m_store->database->transaction(
                             [&] { QVERIFY(test::failureOf([&] { m_groups->putItems(next, m_group); }) != failure); });
                     }),
                     failure);
        } else {
            QCOMPARE(test::failureOf([&] { m_groups->putItems(next, m_group); }), failure);
        }

        // Reading the items opens the image's file, so this also proves that its old content is
        // intact. The file list then shows that no new version stayed behind.
        QCOMPARE(m_groups->items(m_group), before);
        QCOMPARE(m_store->payloadFiles(), filesBefore);
        // Guards the test itself: without a file from the first put, the comparison of file lists
        // would prove nothing.
        QCOMPARE(filesBefore.size(), 1);
        QVERIFY(m_store->stagedFiles().isEmpty());
    }

    // Each row damages one column of an otherwise good item and names the code expected in the
    // log. A null value stands for SQL NULL, and the size "7" is wrong by one for the six bytes of
    // "pixels".
    void unreadableRowsFailTheWholeGroup_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("code");
        QTest::newRow("identifier") << "id"
                                    << "not-a-uuid"
                                    << "map-grouped-clip-item-record";
        QTest::newRow("kind") << "kind"
                              << "sticker"
                              << "map-grouped-clip-item-record";
        QTest::newRow("storage kind") << "payload_storage_kind"
                                      << "cloud"
                                      << "map-grouped-clip-item-storage";
        QTest::newRow("file without a path")
            << "payload_relative_path" << QString() << "grouped-payload-storage-missing-reference";
        QTest::newRow("recorded size differs") << "payload_byte_size"
                                               << "7"
                                               << "external-payload-size-mismatch";
    }

    void unreadableRowsFailTheWholeGroup()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, code);
        const GroupedClipItem image = item(0, ClipKind::Image, "pixels");
        // Only the image will be damaged. The text item stays readable, yet the read must not
        // return it alone, since a shortened group would look complete to the caller.
        m_groups->putItems({image, item(1, ClipKind::Text, "words")}, m_group);
        m_store->execute(QStringLiteral("UPDATE grouped_clip_items SET %1 = ? WHERE id = ?").arg(column),
                         {value.isNull() ? SQLiteValue() : SQLiteValue(value), image.id.text()});
        m_store->log.clear();

        QCOMPARE(test::failureOf([&] { m_groups->items(m_group); }), test::persistenceFailed("database-read"));
        QVERIFY2(m_store->loggedReadFailure().contains(code), qPrintable(m_store->loggedReadFailure()));
    }

    // An image would normally go to a file. Without a file store it has to fit into the row and
    // still read back complete.
    void withoutAStoreEverythingStaysInTheRow()
    {
        // A second repository on the fixture's database and encryptor; only the file store is
        // withheld.
        SQLiteGroupedClipRepository repository(*m_store->database, m_store->encryptor, nullptr,
                                               ExternalPayloadStoragePolicy());
        const GroupedClipItem image = item(0, ClipKind::Image, "pixels");
        repository.putItems({image}, m_group);
        QCOMPARE(repository.items(m_group), asRead(QList<GroupedClipItem>{image}));
        QVERIFY(m_store->payloadFiles().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSQLiteGroupedClipRepository)
#include "TestSQLiteGroupedClipRepository.moc"
