#include "support/PayloadFixture.h"

#include "storage/files/ExternalPayloadSweeper.h"
#include "storage/repositories/SQLiteGroupedClipRepository.h"
#include "storage/repositories/SQLitePayloadRepository.h"
#include "support/ErrorTesting.h"

#include <QTest>

#include <stdexcept>

using namespace tovarine;

// Files of deleted rows, and files nothing names any more.
class TestPayloadFileUpkeep final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::PayloadStoreFixture> m_store;
    std::unique_ptr<SQLitePayloadRepository> m_payloads;
    std::unique_ptr<SQLiteGroupedClipRepository> m_groups;

    /// An image clip whose content is in a file; answers that file's relative path.
    QString imageClip(ClipID* clipID = nullptr)
    {
        const ClipID id = m_store->addClip(ClipKind::Image);
        m_payloads->put(ClipPayload{id, ClipKind::Image, "pixels of " + id.text().toUtf8()});
        if (clipID)
            *clipID = id;
        return m_store->files->reference(id, ExternalPayloadComponent::Payload, 0).relativePath;
    }

    /// A group clip with one image item in a file; answers that file's relative path.
    QString imageGroup(ClipID* clipID = nullptr)
    {
        const ClipID group = m_store->addClip(ClipKind::Group);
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
        return m_store->files->reference(ClipID(item.id.rawValue()), ExternalPayloadComponent::Payload, 0).relativePath;
    }

private Q_SLOTS:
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
        m_groups.reset();
        m_payloads.reset();
        m_store.reset();
    }

    void emptyingTheTrashDeletesItsFiles()
    {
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
            QCOMPARE(m_store->clips.permanentlyDeleteTrashed(), 2);
            throw std::runtime_error("abandoned");
        }));
        QCOMPARE(m_store->payloadFiles().size(), 4);

        // The rows go by cascade from their clips; their files go once that has committed.
        QCOMPARE(m_store->clips.permanentlyDeleteTrashed(), 2);
        QStringList expected{activeImageFile, activeGroupFile};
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
        QFile stray(m_store->absolutePath(QStringLiteral("Payloads/stray.txt")));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.close();
        m_store->files->stageWrite("never committed", ClipID::random(), ExternalPayloadComponent::Payload);
        QCOMPARE(m_store->payloadFiles().size(), 4);

        ExternalPayloadSweeper sweeper(*m_store->database, m_store->files);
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
        QCOMPARE(m_store->payloadFiles(), expected);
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
            failure = test::failureOf([&] { sweeper.sweep(Date::now()); });
            throw std::runtime_error("abandoned");
        }));
        QCOMPARE(failure, test::invalidState("external-payload-sweep-in-transaction"));
        QCOMPARE(m_store->payloadFiles(), QStringList{file});
        QVERIFY(m_payloads->payload(clipID));
    }

    void sweepLeavesSymbolicLinksAlone()
    {
        const QString outside = m_store->absolutePath(QStringLiteral("outside.bin"));
        QFile target(outside);
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.close();
        QVERIFY(QDir().mkpath(m_store->absolutePath(QStringLiteral("Payloads/ab"))));
        QVERIFY(QFile::link(outside, m_store->absolutePath(QStringLiteral("Payloads/ab/link.bin"))));

        QCOMPARE(ExternalPayloadSweeper(*m_store->database, m_store->files).sweep(Date::now()),
                 ExternalPayloadSweepResult{});
        QVERIFY(QFileInfo::exists(outside));
        QVERIFY(QFileInfo(m_store->absolutePath(QStringLiteral("Payloads/ab/link.bin"))).isSymLink());
    }
};

QTEST_GUILESS_MAIN(TestPayloadFileUpkeep)
#include "TestPayloadFileUpkeep.moc"
