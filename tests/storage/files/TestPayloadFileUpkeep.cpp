/*
 * Checks payload files on disk against the rows that name them when clips are deleted, when a
 * sweep looks for files without a row, and when a process dies in the middle of a replacement.
 * init() builds a fixture store and two repositories that share its database, encryptor and file
 * store, so a put creates row and file together. The tests then compare payloadFiles() with the
 * paths kept in the rows. The rule behind them is that a file may go only once the loss of its row
 * has committed, while a file left over can wait for a sweep.
 */
#include "support/PayloadFixture.h"

#include "storage/files/ExternalPayloadSweeper.h"
#include "storage/repositories/SQLiteGroupedClipRepository.h"
#include "storage/repositories/SQLitePayloadRepository.h"
#include "support/ErrorTesting.h"

#include <QTest>

#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

using namespace tovarine;

// Files of deleted rows, and files nothing names any more.
class TestPayloadFileUpkeep final : public QObject {
    Q_OBJECT

private:
    // Declared before the repositories because members are destroyed in reverse order, and both
    // repositories are built on this store's database.
    std::unique_ptr<test::PayloadStoreFixture> m_store;
    std::unique_ptr<SQLitePayloadRepository> m_payloads;
    std::unique_ptr<SQLiteGroupedClipRepository> m_groups;

    /// An image clip whose content is in a file; answers that file's relative path.
    QString imageClip(ClipID* clipID = nullptr)
    {
        // The payload row depends on its clip by a cascading key, so the clip goes in first.
        const ClipID id = m_store->addClip(ClipKind::Image);
        // Putting the id into the content gives each clip different bytes.
        m_payloads->put(ClipPayload{id, ClipKind::Image, "pixels of " + id.text().toUtf8()});
        if (clipID)
            *clipID = id;
        // The path comes from the row instead of being worked out here, so the tests follow
        // whatever name the repository chose.
        return m_store->row(QStringLiteral("clip_payloads"), QStringLiteral("clip_id"), id.text())
            .text(QStringLiteral("payload_relative_path"));
    }

    /// A group clip with one image item in a file; answers that file's relative path.
    QString imageGroup(ClipID* clipID = nullptr)
    {
        const ClipID group = m_store->addClip(ClipKind::Group);
        // The group's id appears twice, as the owner of the item and inside its payload. The
        // item's own random id is the key its row is looked up by below.
        const GroupedClipItem item{GroupedClipItemID::random(),
                                   group,
                                   std::nullopt,
                                   0,
                                   ClipPayload{group, ClipKind::Image, "item pixels"},
                                   std::nullopt,
                                   Date::now()};
        m_groups->putItems({item}, group);
        if (clipID)
            *clipID = group;
        return m_store->row(QStringLiteral("grouped_clip_items"), QStringLiteral("id"), item.id.text())
            .text(QStringLiteral("payload_relative_path"));
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and also before each data row, so the four kill
    // cases each start with a store of their own.
    void init()
    {
        m_store = std::make_unique<test::PayloadStoreFixture>();
        m_payloads = std::make_unique<SQLitePayloadRepository>(*m_store->database, m_store->encryptor, m_store->files,
                                                               ExternalPayloadStoragePolicy());
        m_groups = std::make_unique<SQLiteGroupedClipRepository>(*m_store->database, m_store->encryptor, m_store->files,
                                                                 ExternalPayloadStoragePolicy());
    }

    void cleanup()
    {
        // Released in the reverse order of init(): the repositories go before the store whose
        // database they use.
        m_groups.reset();
        m_payloads.reset();
        m_store.reset();
    }

    void emptyingTheTrashDeletesItsFiles()
    {
        // These random ids are placeholders; the helpers overwrite them with the ids of the clips
        // they add.
        ClipID trashedImage = ClipID::random();
        ClipID trashedGroup = ClipID::random();
        const QString trashedImageFile = imageClip(&trashedImage);
        const QString trashedGroupFile = imageGroup(&trashedGroup);
        const QString activeImageFile = imageClip();
        const QString activeGroupFile = imageGroup();
        m_store->clips.markDeleted(trashedImage, Date::now());
        m_store->clips.markDeleted(trashedGroup, Date::now());

        // A deletion that rolls back keeps every file.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_store->database->transaction([&] {
            // Two clips are counted, the image and the group; the group's item is not counted
            // separately. A failed QCOMPARE would return from the lambda without throwing, and the
            // outer macro would then report the missing exception as well.
            QCOMPARE(m_store->clips.permanentlyDeleteTrashed(), 2);
            throw std::runtime_error("abandoned");
        }));
        // Two images and two group items, one file each. The deletion above had already removed
        // its rows inside the transaction, so files deleted at that point would be missing here.
        QCOMPARE(m_store->payloadFiles().size(), 4);

        // The rows go by cascade from their clips; their files go once that has committed.
        QCOMPARE(m_store->clips.permanentlyDeleteTrashed(), 2);
        QStringList expected{activeImageFile, activeGroupFile};
        // The ids are random, so which of the two paths sorts first differs between runs.
        expected.sort();
        QCOMPARE(m_store->payloadFiles(), expected);
        QVERIFY(!m_store->payloadFiles().contains(trashedImageFile));
        QVERIFY(!m_store->payloadFiles().contains(trashedGroupFile));
    }

    void sweepRemovesWhatNoRowNames()
    {
        const QString imageFile = imageClip();
        const QString groupFile = imageGroup();
        // Files nothing names: one at a payload path, as a crash could leave it, and a stray one.
        const QString orphan =
            m_store->files->write("orphaned", ClipID::random(), ExternalPayloadComponent::Payload).relativePath;
        // Opening for writing creates the file but not its folder, so this depends on the earlier
        // writes having made Payloads.
        QFile stray(m_store->absolutePath(QStringLiteral("Payloads/stray.txt")));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.close();
        // Staged and left uncommitted, this content shows up in stagedFiles() and is not part of
        // the count of four below.
        m_store->files->stageWrite("never committed", ClipID::random(), ExternalPayloadComponent::Payload);
        QCOMPARE(m_store->payloadFiles().size(), 4);

        ExternalPayloadSweeper sweeper(*m_store->database, m_store->files);
        // The first number counts removed payload files, here the orphan and the stray one; the
        // second counts removed staged files. Payload files get no grace period: the orphan is
        // only moments old.
        QCOMPARE(sweeper.sweep(Date::now()), (ExternalPayloadSweepResult{2, 0}));
        QStringList expected{imageFile, groupFile};
        expected.sort();
        QVERIFY(!m_store->payloadFiles().contains(orphan));
        QCOMPARE(m_store->stagedFiles().size(), 1);

        // A staged file is only abandoned once it is an hour old.
        const Date later = Date::now().addingSeconds(ExternalPayloadSweeper::staleStagedFileAge - 60);
        QCOMPARE(sweeper.sweep(later), (ExternalPayloadSweepResult{0, 0}));
        const Date muchLater = Date::now().addingSeconds(ExternalPayloadSweeper::staleStagedFileAge + 60);
        QCOMPARE(sweeper.sweep(muchLater), (ExternalPayloadSweepResult{0, 1}));
        QVERIFY(m_store->stagedFiles().isEmpty());
        // Both named files have outlasted three sweeps.
        QCOMPARE(m_store->payloadFiles(), expected);
    }

    void aKillDuringReplacementKeepsTheCommittedContent_data()
    {
        // The first switch picks the repository under test, the second the kind of file name the
        // committed content has before the kill.
        QTest::addColumn<bool>("groupItem");
        QTest::addColumn<bool>("unversionedName");
        QTest::newRow("payload") << false << false;
        QTest::newRow("payload in a file of the unversioned name") << false << true;
        QTest::newRow("group item") << true << false;
        QTest::newRow("group item in a file of the unversioned name") << true << true;
    }

    // A child process replaces the content inside a transaction and exits before it commits. The
    // parent then opens the database anew, expects the old content, sweeps away the child's file
    // and finally makes a replacement that does commit.
    void aKillDuringReplacementKeepsTheCommittedContent()
    {
        QFETCH(bool, groupItem);
        QFETCH(bool, unversionedName);
        const ClipID clipID = m_store->addClip(groupItem ? ClipKind::Group : ClipKind::Image);
        // Chosen once, so that each put in either process replaces the same item instead of adding
        // another.
        const GroupedClipItemID itemID = GroupedClipItemID::random();
        // The repositories are parameters because the same put runs on three sets: the fixture's,
        // the child's and the reopened ones.
        const auto put = [&](SQLitePayloadRepository& payloads, SQLiteGroupedClipRepository& groups,
                             const QByteArray& data) {
            const ClipPayload payload{clipID, ClipKind::Image, data};
            if (groupItem)
                groups.putItems({GroupedClipItem{itemID, clipID, std::nullopt, 0, payload, std::nullopt,
                                                 Date::fromSecondsSince1970(1718000000)}},
                                clipID);
            else
                payloads.put(payload);
        };
        // A missing row reads as an empty array, which cannot be mistaken for the 5000 or 7000
        // bytes expected.
        const auto read = [&](SQLitePayloadRepository& payloads, SQLiteGroupedClipRepository& groups) {
            if (groupItem) {
                const QList<GroupedClipItem> items = groups.items(clipID);
                return items.size() == 1 ? items[0].payload.data : QByteArray();
            }
            const auto payload = payloads.payload(clipID);
            return payload ? payload->data : QByteArray();
        };
        const QByteArray committed = crypto::randomBytes(5000);
        put(*m_payloads, *m_groups, committed);
        if (unversionedName) {
            // As stores written before versioned names hold it.
            const QString table = groupItem ? QStringLiteral("grouped_clip_items") : QStringLiteral("clip_payloads");
            const QString key = groupItem ? QStringLiteral("id") : QStringLiteral("clip_id");
            const QString keyValue = groupItem ? itemID.text() : clipID.text();
            // The last argument, 0, asks for the unversioned name. A group item's file goes by the
            // item's own id, recast as a ClipID, and not by the id of its group.
            const QString unversioned =
                m_store->files
                    ->reference(groupItem ? ClipID(itemID.rawValue()) : clipID, ExternalPayloadComponent::Payload, 0)
                    .relativePath;
            // The old path is read from the row, so the file must be renamed before the UPDATE
            // below overwrites that path.
            QVERIFY(QFile::rename(
                m_store->absolutePath(m_store->row(table, key, keyValue).text(QStringLiteral("payload_relative_path"))),
                m_store->absolutePath(unversioned)));
            // SQL cannot bind table or column names, so these are put into the text, while the
            // path and the key are bound.
            m_store->execute(QStringLiteral("UPDATE %1 SET payload_relative_path = ? WHERE %2 = ?").arg(table, key),
                             {unversioned, keyValue});
        }

        const QString path = m_store->database->path();
        const pid_t child = ::fork();
        // The child holds a copy of the whole test process. It must leave through _exit(), with
        // exceptions caught, or it would go on to run the remaining tests and the destructors of
        // the inherited fixture.
        if (child == 0) {
            try {
                // A connection must not cross a fork: the child opens its own.
                SQLiteDatabase database(path, PrivacyLogger::noop());
                SQLitePayloadRepository payloads(database, m_store->encryptor, m_store->files,
                                                 ExternalPayloadStoragePolicy());
                SQLiteGroupedClipRepository groups(database, m_store->encryptor, m_store->files,
                                                   ExternalPayloadStoragePolicy());
                // The put's row change waits for this outer COMMIT, which _exit() prevents; the
                // operating system then closes the child's connection with the transaction still
                // open.
                database.transaction([&] {
                    put(payloads, groups, crypto::randomBytes(7000));
                    // Killed after the file step, before COMMIT.
                    ::_exit(0);
                });
            } catch (...) {
            }
            ::_exit(1);
        }
        QVERIFY(child > 0);
        int status = 0;
        // The files may be looked at only after the child has ended.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        // Status 0 can come only from the exit inside the transaction. A child that threw, or
        // whose transaction returned, ends with 1.
        QCOMPARE(WEXITSTATUS(status), 0);
        // The new version's file is there; no committed row names it.
        QCOMPARE(m_store->payloadFiles().size(), m_store->namedFiles().size() + 1);

        // A new connection stands for the restart after the kill and sees only what was committed.
        SQLiteDatabase reopened(path, PrivacyLogger::noop());
        SQLitePayloadRepository payloads(reopened, m_store->encryptor, m_store->files, ExternalPayloadStoragePolicy());
        SQLiteGroupedClipRepository groups(reopened, m_store->encryptor, m_store->files,
                                           ExternalPayloadStoragePolicy());
        // This holds only if the replacement went to a file of its own; written over the old one,
        // the 5000 bytes would be gone although the row still named them.
        QCOMPARE(read(payloads, groups), committed);

        QCOMPARE(ExternalPayloadSweeper(reopened, m_store->files).sweep(Date::now()),
                 (ExternalPayloadSweepResult{1, 0}));
        QCOMPARE(m_store->payloadFiles(), m_store->namedFiles());
        QCOMPARE(m_store->payloadFiles().size(), 1);
        QVERIFY(m_store->stagedFiles().isEmpty());
        // Read again after the sweep, to show that of the two files the right one was removed.
        QCOMPARE(read(payloads, groups), committed);

        // A replacement that commits lets go of the earlier file.
        const QByteArray replacement = crypto::randomBytes(7000);
        // Outside any transaction of the test the put commits by itself, and the earlier file goes
        // without another sweep.
        put(payloads, groups, replacement);
        QCOMPARE(read(payloads, groups), replacement);
        QCOMPARE(m_store->payloadFiles(), m_store->namedFiles());
        QCOMPARE(m_store->payloadFiles().size(), 1);
    }

    void sweepInsideAWriteIsRefused()
    {
        ClipID clipID = ClipID::random();
        const QString file = imageClip(&clipID);
        ExternalPayloadSweeper sweeper(*m_store->database, m_store->files);

        // The row is gone only inside the transaction; its file must survive the rollback.
        QString failure;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_store->database->transaction([&] {
            m_payloads->removePayload(clipID);
            // The refusal is turned into text inside the lambda, so the transaction is ended by
            // the runtime_error the macro waits for and not by the sweep.
            failure = test::failureOf([&] { sweeper.sweep(Date::now()); });
            throw std::runtime_error("abandoned");
        }));
        QCOMPARE(failure, test::invalidState("external-payload-sweep-in-transaction"));
        QCOMPARE(m_store->payloadFiles(), QStringList{file});
        // The rollback brought the row back, and its content can still be read from the file.
        QVERIFY(m_payloads->payload(clipID));
    }

    void sweepLeavesSymbolicLinksAlone()
    {
        // The target lies beside Payloads, not in it, so the sweep could reach it only through the
        // link.
        const QString outside = m_store->absolutePath(QStringLiteral("outside.bin"));
        QFile target(outside);
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.close();
        // Nothing has been put into this store yet, so the folders have to be made here.
        QVERIFY(QDir().mkpath(m_store->absolutePath(QStringLiteral("Payloads/ab"))));
        QVERIFY(QFile::link(outside, m_store->absolutePath(QStringLiteral("Payloads/ab/link.bin"))));

        // No row names the link; an ordinary file in its place would be removed, as stray.txt is
        // in sweepRemovesWhatNoRowNames().
        QCOMPARE(ExternalPayloadSweeper(*m_store->database, m_store->files).sweep(Date::now()),
                 ExternalPayloadSweepResult{});
        QVERIFY(QFileInfo::exists(outside));
        // isSymLink() looks at the link itself, so this fails if the link was removed even though
        // its target survived.
        QVERIFY(QFileInfo(m_store->absolutePath(QStringLiteral("Payloads/ab/link.bin"))).isSymLink());
    }
};

// The macro defines main() with a QCoreApplication and no GUI. The .moc include below is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestPayloadFileUpkeep)
#include "TestPayloadFileUpkeep.moc"
