/*
 * Checks the batch service that moves payload content out of database rows into files. Rows are
 * seeded through a repository that has no file store, which keeps their content in the row. A
 * batch then runs with a given limit and time, and the tests compare the returned counts, the
 * storage columns of each row and the saved progress. The walk goes by clip_id and continues after
 * the last id it worked, so the tests use ids of a known order. Rows that are declined, cannot be
 * opened, change during the batch or refuse the update must neither stop the walk nor lose
 * content.
 */
#include "support/PayloadFixture.h"

#include "storage/files/SQLitePayloadExternalizationService.h"
#include "storage/repositories/SQLitePayloadRepository.h"
#include "support/ErrorTesting.h"

#include <QTest>

#include <functional>
#include <utility>

using namespace tovarine;

// Lets the result type travel in a QVariant, which is how data columns reach QFETCH. The macro has
// to stand outside any namespace, hence the full name.
Q_DECLARE_METATYPE(tovarine::PayloadExternalizationBatchResult)

namespace {

// A fraction of .75 is exact in binary, so the time can be compared exactly after a trip through
// the database and also shows that fractions of a second are kept.
const Date batchTime = Date::fromSecondsSince1970(1718005000.75);

/// Clip identifiers in a known `clip_id` order: the n-th one sorts n-th.
ClipID orderedID(int n)
{
    // The number is padded to twelve digits: 3 ends in 000000000003. For n from 0 up the text is a
    // well-formed UUID, which the dereference depends on.
    return *ClipID::fromText(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// The saved progress of the walk as one value, so that a test compares all columns at once and
// notices an unexpected change in any of them.
struct State {
    QString status;
    // Empty until the first batch has worked a row.
    std::optional<QString> lastClipID;
    qint64 processedCount;
    // Failed rows are part of processedCount too: one row that fails gives 1 and 1.
    qint64 failedCount;
    double updatedAt;

    // Member by member, and exact for updatedAt, without the tolerance QCOMPARE allows for plain
    // doubles.
    friend bool operator==(const State&, const State&) = default;
};

} // namespace

class TestSQLitePayloadExternalization final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::PayloadStoreFixture> m_store;
    // Has no file store, so what it puts stays in the row whatever the policy says.
    std::unique_ptr<SQLitePayloadRepository> m_rowsOnly;

    std::unique_ptr<SQLitePayloadExternalizationService>
    service(ExternalPayloadStoragePolicy policy = ExternalPayloadStoragePolicy())
    {
        return std::make_unique<SQLitePayloadExternalizationService>(*m_store->database, m_store->encryptor,
                                                                     m_store->files, policy);
    }

    /// A payload stored in its row, as before payload files existed.
    ClipPayload storedInRow(int n, ClipKind kind, const QByteArray& data)
    {
        ClipMetadata clip = test::makeClip(1718000000 + n, kind);
        // Set before the insert, so that the clip row and the payload share the ordered id.
        clip.id = orderedID(n);
        m_store->clips.insert(clip);
        ClipPayload payload{clip.id, kind, data};
        // Filling the preview or the plain text lets comparisons of whole payloads notice when a
        // move loses one of these fields.
        if (kind == ClipKind::Image)
            payload.previewData = QByteArray("small ") + data.left(4);
        else
            payload.plainText = QStringLiteral("file list %1").arg(n);
        m_rowsOnly->put(payload);
        return payload;
    }

    QString storageOf(int n)
    {
        return m_store->row(QStringLiteral("clip_payloads"), QStringLiteral("clip_id"), orderedID(n).text())
            .text(QStringLiteral("payload_storage_kind"));
    }

    State state()
    {
        // The progress is a single row under the key "current".
        const SQLiteRow row = m_store->row(QStringLiteral("payload_externalization_state"), QStringLiteral("id"),
                                           QStringLiteral("current"));
        // The values follow the member order of State; the two counts have the same type, so
        // swapping them would still compile.
        return {row.text(QStringLiteral("status")), row.optionalText(QStringLiteral("last_clip_id")),
                row.integer(QStringLiteral("processed_count")), row.integer(QStringLiteral("failed_count")),
                row.real(QStringLiteral("updated_at"))};
    }

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<test::PayloadStoreFixture>();
        // The nullptr stands where the file store would go.
        m_rowsOnly = std::make_unique<SQLitePayloadRepository>(*m_store->database, m_store->encryptor, nullptr,
                                                               ExternalPayloadStoragePolicy());
    }

    void cleanup()
    {
        m_rowsOnly.reset();
        m_store.reset();
    }

    void limitAndHasMore_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("rows");
        QTest::addColumn<PayloadExternalizationBatchResult>("expected");
        // The numbers are rows worked, rows worked without failure and rows failed. The flag tells
        // that the batch was full, not that rows remain: limit 0 is raised to 1, the single row
        // fills it, and the answer is true with nothing left.
        QTest::newRow("limit 0 works one row") << 0 << 1 << PayloadExternalizationBatchResult{1, 1, 0, true};
        QTest::newRow("negative limit works one row") << -3 << 2 << PayloadExternalizationBatchResult{1, 1, 0, true};
        QTest::newRow("limit below the rows") << 2 << 3 << PayloadExternalizationBatchResult{2, 2, 0, true};
        // Three rows do not fill a batch of five, so the flag is false.
        QTest::newRow("limit above the rows") << 5 << 3 << PayloadExternalizationBatchResult{3, 3, 0, false};
    }

    void limitAndHasMore()
    {
        QFETCH(int, limit);
        QFETCH(int, rows);
        QFETCH(PayloadExternalizationBatchResult, expected);
        // Inserted from the highest id down, so that order of insertion cannot pass for order of
        // clip_id. With limit 2 and three rows, rows 1 and 2 must move although they went in last.
        for (int n = rows; n >= 1; --n)
            storedInRow(n, ClipKind::Image, "pixels");

        QCOMPARE(service()->externalizeEligiblePayloads(limit, batchTime), expected);
        // The rows with the smallest clip_id go first.
        for (int n = 1; n <= rows; ++n)
            QCOMPARE(storageOf(n),
                     n <= expected.processedCount ? QStringLiteral("external_file") : QStringLiteral("database_blob"));
    }

    void progressRunsToComplete()
    {
        for (int n = 1; n <= 3; ++n)
            storedInRow(n, ClipKind::Image, "pixels");
        // Text is not selected at all: the processed count below ends at 3, not 4.
        storedInRow(4, ClipKind::Text, "text stays in its row");
        const auto batches = service();
        QCOMPARE(state(), (State{QStringLiteral("not_started"), std::nullopt, 0, 0, 0}));

        QCOMPARE(batches->externalizeEligiblePayloads(2, batchTime),
                 (PayloadExternalizationBatchResult{2, 2, 0, true}));
        QCOMPARE(state(), (State{QStringLiteral("running"), orderedID(2).text(), 2, 0, batchTime.secondsSince1970()}));

        // A batch that comes up short answers false but leaves the status at running; it takes an
        // empty batch to set complete.
        QCOMPARE(batches->externalizeEligiblePayloads(2, batchTime),
                 (PayloadExternalizationBatchResult{1, 1, 0, false}));
        QCOMPARE(state(), (State{QStringLiteral("running"), orderedID(3).text(), 3, 0, batchTime.secondsSince1970()}));

        // A different time shows that the empty batch also writes the progress row, while the last
        // id and the counts stay as they were.
        const Date later = batchTime.addingSeconds(60);
        QCOMPARE(batches->externalizeEligiblePayloads(2, later), PayloadExternalizationBatchResult{});
        QCOMPARE(state(), (State{QStringLiteral("complete"), orderedID(3).text(), 3, 0, later.secondsSince1970()}));
        QCOMPARE(storageOf(4), QStringLiteral("database_blob"));

        // After a complete pass the next batch starts from the first row again.
        storedInRow(0, ClipKind::Image, "new pixels");
        QCOMPARE(batches->externalizeEligiblePayloads(2, later), (PayloadExternalizationBatchResult{1, 1, 0, false}));
        // The count runs on across passes, from 3 to 4, while the last id goes back to that of row
        // 0.
        QCOMPARE(state(), (State{QStringLiteral("running"), orderedID(0).text(), 4, 0, later.secondsSince1970()}));
    }

    void movedPayloadReadsBack()
    {
        const ClipPayload image = storedInRow(1, ClipKind::Image, crypto::randomBytes(4096));
        const ClipPayload fileList = storedInRow(2, ClipKind::File, crypto::randomBytes(262144));
        QCOMPARE(service()->externalizeEligiblePayloads(10, batchTime),
                 (PayloadExternalizationBatchResult{2, 2, 0, false}));

        // Reading content back from a file takes a repository with a file store, which m_rowsOnly
        // lacks.
        SQLitePayloadRepository payloads(*m_store->database, m_store->encryptor, m_store->files,
                                         ExternalPayloadStoragePolicy());
        for (const ClipPayload& payload : {image, fileList}) {
            const SQLiteRow row =
                m_store->row(QStringLiteral("clip_payloads"), QStringLiteral("clip_id"), payload.clipID.text());
            const QString path = row.text(QStringLiteral("payload_relative_path"));
            QCOMPARE(row.text(QStringLiteral("payload_storage_kind")), QStringLiteral("external_file"));
            QVERIFY(path.startsWith(m_store->clipFolder(payload.clipID)));
            // The size in the row is that of the plain content: 4096 for the image, whose file is
            // 4124 bytes long.
            QCOMPARE(row.integer(QStringLiteral("payload_byte_size")), payload.data.size());
            QCOMPARE(row.date(QStringLiteral("externalized_at")), batchTime);
            // The row keeps its sealed content; only the storage columns change.
            QCOMPARE(m_store->encryptor->decrypt(row.blob(QStringLiteral("encrypted_data"))), payload.data);
            QCOMPARE(QFileInfo(m_store->absolutePath(path)).size(), payload.data.size() + 28);
            // Compares the whole payload, including the preview of the image and the plain text of
            // the file list.
            QCOMPARE(payloads.payload(payload.clipID), payload);
        }
        QVERIFY(m_store->stagedFiles().isEmpty());
    }

    void rowsLeftBehindDoNotStopTheWalk_data()
    {
        // The head column holds the expected result of the first batch, which consists of the two
        // rows that stay behind.
        QTest::addColumn<bool>("declinedImages");
        QTest::addColumn<PayloadExternalizationBatchResult>("head");
        QTest::newRow("declined file lists") << false << PayloadExternalizationBatchResult{2, 2, 0, true};
        QTest::newRow("declined images") << true << PayloadExternalizationBatchResult{2, 2, 0, true};
        QTest::newRow("failing rows") << false << PayloadExternalizationBatchResult{2, 0, 2, true};
    }

    // Declined and failed rows stay in the database and would be selected again. If the walk did
    // not go past them by id, rows 1 and 2 would fill each batch of two and row 3 would never be
    // reached.
    void rowsLeftBehindDoNotStopTheWalk()
    {
        QFETCH(bool, declinedImages);
        QFETCH(PayloadExternalizationBatchResult, head);
        // The first value is the size threshold, the second whether images are moved. Images are
        // not held to the threshold: row 3 moves with 10 bytes when it is an image.
        ExternalPayloadStoragePolicy policy{100, !declinedImages};
        // Taken from the expected result, as only the failing case has failures there.
        const bool failing = head.failedCount > 0;
        for (int n = 1; n <= 2; ++n) {
            // Sealed, the 80-byte lists reach the threshold of 100 and are selected; the policy
            // then looks at the 80 bytes and declines them.
            storedInRow(n, declinedImages ? ClipKind::Image : ClipKind::File, crypto::randomBytes(80));
            // Random bytes cannot be opened as sealed content, and 120 of them still reach the
            // threshold of 100, so the row is selected and then fails.
            if (failing)
                m_store->execute(QStringLiteral("UPDATE clip_payloads SET encrypted_data = ? WHERE clip_id = ?"),
                                 {crypto::randomBytes(120), orderedID(n).text()});
        }
        // The one row the policy accepts: a file list of 150 bytes when images are declined,
        // otherwise an image.
        const ClipPayload later = storedInRow(3, declinedImages ? ClipKind::File : ClipKind::Image,
                                              crypto::randomBytes(declinedImages ? 150 : 10));
        const auto batches = service(policy);

        QList<PayloadExternalizationBatchResult> results;
        do {
            // The limit of ten rounds makes a walk that gets stuck fail in the comparison below
            // instead of running forever.
            results.append(batches->externalizeEligiblePayloads(2, batchTime));
        } while (results.last().hasMore && results.size() < 10);

        QCOMPARE(results, (QList<PayloadExternalizationBatchResult>{head, {1, 1, 0, false}}));
        QCOMPARE(storageOf(1), QStringLiteral("database_blob"));
        QCOMPARE(storageOf(2), QStringLiteral("database_blob"));
        QCOMPARE(storageOf(3), QStringLiteral("external_file"));
        // Declined rows count as worked without failure, so only the failing case leaves 2 here.
        QCOMPARE(state().failedCount, head.failedCount);
        QCOMPARE(m_store->payloadFiles().size(), 1);
    }

    void aPutDuringTheBatchSurvivesIt()
    {
        // The batch opens each row it selected after letting go of the database; the put lands there.
        struct PutOnFirstOpen final : PayloadEncrypting {
            std::shared_ptr<const PayloadEncrypting> sealer;
            // Mutable because decrypt() is const in the interface but has to use up the hook.
            mutable std::function<void()> put;
            QByteArray encrypt(const QByteArray& plaintext) const override { return sealer->encrypt(plaintext); }
            QByteArray decrypt(const QByteArray& sealed) const override
            {
                // The hook is emptied before it is called, so it fires once, even if the put
                // itself should lead back into decrypt().
                if (put)
                    std::exchange(put, {})();
                return sealer->decrypt(sealed);
            }
        };
        const ClipPayload selected = storedInRow(1, ClipKind::Image, "pixels the batch selected");
        const ClipPayload newer{selected.clipID, ClipKind::Image, "pixels put meanwhile"};
        const auto encryptor = std::make_shared<PutOnFirstOpen>();
        encryptor->sealer = m_store->encryptor;
        // Goes through m_rowsOnly and the fixture's own encryptor, so the newer content lands in
        // the same row the batch has just read.
        encryptor->put = [&] { m_rowsOnly->put(newer); };

        SQLitePayloadExternalizationService batches(*m_store->database, encryptor, m_store->files,
                                                    ExternalPayloadStoragePolicy());
        // A row that changed meanwhile counts as worked, not as failed, and it fills the batch of
        // one.
        QCOMPARE(batches.externalizeEligiblePayloads(1, batchTime), (PayloadExternalizationBatchResult{1, 1, 0, true}));
        // An empty hook proves that the batch opened the row and the put really fell in between.
        QVERIFY(!encryptor->put);
        QCOMPARE(m_rowsOnly->payload(selected.clipID), newer);
        QCOMPARE(storageOf(1), QStringLiteral("database_blob"));
        // A file made from the outdated content must not stay behind, since the row does not name
        // it.
        QVERIFY(m_store->payloadFiles().isEmpty());
        QVERIFY(m_store->stagedFiles().isEmpty());
    }

    void aRowThatCannotBeUpdatedKeepsNoFile()
    {
        const ClipPayload image = storedInRow(1, ClipKind::Image, "pixels");
        // Comes after the seeding, which needs to write to the same table. The progress table is
        // still written, as the last check shows.
        m_store->refuseWrites(QStringLiteral("clip_payloads"));
        QCOMPARE(service()->externalizeEligiblePayloads(1, batchTime),
                 (PayloadExternalizationBatchResult{1, 0, 1, true}));
        QCOMPARE(storageOf(1), QStringLiteral("database_blob"));
        // The content is still complete in the row, so the failed move has lost nothing.
        QCOMPARE(m_rowsOnly->payload(image.clipID), image);
        QVERIFY(m_store->payloadFiles().isEmpty());
        QVERIFY(m_store->stagedFiles().isEmpty());
        // The failed row counts as processed and as failed, and the saved id has moved on to it,
        // so the next batch goes past it.
        QCOMPARE(state(), (State{QStringLiteral("running"), orderedID(1).text(), 1, 1, batchTime.secondsSince1970()}));
    }
};

// The macro supplies main(), so an executable can hold just one test class set up this way.
QTEST_GUILESS_MAIN(TestSQLitePayloadExternalization)
#include "TestSQLitePayloadExternalization.moc"
