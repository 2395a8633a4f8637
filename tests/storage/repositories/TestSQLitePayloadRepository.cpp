/*
 * Tests SQLitePayloadRepository, which keeps a clip's content either sealed in its row or sealed
 * in a file that the row names. Most tests put a payload, then compare the payload read back, the
 * raw row and the files on disk, because an error in one of them need not show in the others. The
 * failure tests put a second payload that is refused or rolled back and expect the first to be
 * fully intact. Further tests damage rows with plain SQL to separate two reads: payload, which
 * opens the content, and storageDescriptor, which reports only what the row records. A fresh
 * fixture for each case keeps the file lists exact.
 */
#include "support/PayloadFixture.h"

#include "storage/repositories/SQLitePayloadRepository.h"
#include "support/ErrorTesting.h"

#include <QTest>

#include <stdexcept>

using namespace tovarine;

// Needed for the data columns that hold a clip kind. The name is qualified because the macro opens
// its own namespace scope at global level.
Q_DECLARE_METATYPE(tovarine::ClipKind)

namespace {

const QString payloads = QStringLiteral("clip_payloads");
const QString clipIDColumn = QStringLiteral("clip_id");

// Derives the optional parts from the content: for the image "pixels" the preview is "preview of
// pixels", 17 bytes. Other kinds get the first 32 bytes as text. With random content those bytes
// are rarely valid UTF-8; fromUtf8 then puts replacement characters in their place, which still
// gives a text that can be stored and compared.
ClipPayload payloadOf(const ClipID& clipID, ClipKind kind, const QByteArray& data)
{
    ClipPayload payload{clipID, kind, data};
    if (kind == ClipKind::Image)
        payload.previewData = QByteArray("preview of ") + data.left(8);
    else
        payload.plainText = QString::fromUtf8(data.left(32));
    return payload;
}

// How the second put is thwarted: the database refuses its row, the caller throws after it
// succeeded, or the caller ignores its error and commits all the same.
enum class Failure { RowRefused, CallerRollsBack, CallerCommitsAfterRefusal };

} // namespace

Q_DECLARE_METATYPE(Failure)

class TestSQLitePayloadRepository final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::PayloadStoreFixture> m_store;
    std::unique_ptr<SQLitePayloadRepository> m_payloads;

    // Makes a repository on the fixture's database. Without files it gets a null store, which
    // changes where new content goes and whether file rows can be opened.
    std::unique_ptr<SQLitePayloadRepository> repository(bool withFiles)
    {
        return std::make_unique<SQLitePayloadRepository>(*m_store->database, m_store->encryptor,
                                                         withFiles ? m_store->files
                                                                   : std::shared_ptr<const ExternalPayloadStoring>(),
                                                         ExternalPayloadStoragePolicy());
    }

    SQLiteRow stored(const ClipID& clipID) { return m_store->row(payloads, clipIDColumn, clipID.text()); }

    /// The content file the clip's row names, or an empty text.
    QString pathOf(const ClipID& clipID)
    {
        return stored(clipID).optionalText(QStringLiteral("payload_relative_path")).value_or(QString());
    }

    /// Overwrites one column of the clip's row.
    void setColumn(const ClipID& clipID, const QString& column, const SQLiteValue& value)
    {
        m_store->execute(QStringLiteral("UPDATE clip_payloads SET %1 = ? WHERE clip_id = ?").arg(column),
                         {value, clipID.text()});
    }

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<test::PayloadStoreFixture>();
        // File-backed by default; a test that needs the other kind builds its own or replaces this
        // one.
        m_payloads = repository(true);
    }

    void cleanup()
    {
        // Released ahead of the fixture, whose database and files it works with.
        m_payloads.reset();
        m_store.reset();
    }

    // Images go to a file even at 10 bytes, provided there is a store. For file lists the size
    // decides, and the limit is inclusive: 262143 bytes stay in the row, 262144 (256 * 1024) go to
    // a file. Text stays in the row even at 300000 bytes, beyond that limit.
    void storageFollowsThePolicy_data()
    {
        QTest::addColumn<ClipKind>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("withFiles");
        QTest::addColumn<bool>("inFile");
        QTest::newRow("image") << ClipKind::Image << 10 << true << true;
        QTest::newRow("image without a store") << ClipKind::Image << 10 << false << false;
        QTest::newRow("file list below the threshold") << ClipKind::File << 262143 << true << false;
        QTest::newRow("file list at the threshold") << ClipKind::File << 262144 << true << true;
        QTest::newRow("large text") << ClipKind::Text << 300000 << true << false;
        QTest::newRow("link") << ClipKind::Link << 20 << true << false;
        QTest::newRow("code") << ClipKind::Code << 20 << true << false;
        QTest::newRow("group") << ClipKind::Group << 20 << true << false;
    }

    void storageFollowsThePolicy()
    {
        QFETCH(ClipKind, kind);
        QFETCH(int, size);
        QFETCH(bool, withFiles);
        QFETCH(bool, inFile);
        m_payloads = repository(withFiles);
        const ClipID clipID = m_store->addClip(kind);
        const ClipPayload payload = payloadOf(clipID, kind, crypto::randomBytes(size));

        // Taken before the put, as the lower bound for the externalized_at time that the put
        // writes.
        const Date before = Date::now();
        m_payloads->put(payload);

        QCOMPARE(m_payloads->payload(clipID), payload);
        const SQLiteRow row = stored(clipID);
        // The size of the plain content, wherever that content ended up.
        QCOMPARE(row.integer(QStringLiteral("payload_byte_size")), qint64(size));
        // Previews stay in the row even when the content goes to a file. The column says so for
        // payloads without a preview too; there the missing size and data show that none exists.
        QCOMPARE(row.text(QStringLiteral("preview_storage_kind")), QStringLiteral("database_blob"));
        QVERIFY(row.value(QStringLiteral("preview_relative_path")).isNull());
        QCOMPARE(row.optionalInteger(QStringLiteral("preview_byte_size")),
                 payload.previewData ? std::optional<qint64>(payload.previewData->size()) : std::nullopt);
        QCOMPARE(row.optionalBlob(QStringLiteral("encrypted_preview_data")).has_value(),
                 payload.previewData.has_value());

        const auto descriptor = m_payloads->storageDescriptor(clipID);
        QVERIFY(descriptor);
        // The descriptor does distinguish the two cases: no preview gives no storage entry,
        // although the column reads database_blob.
        QCOMPARE(descriptor->preview, payload.previewData
                                          ? std::optional(ClipPayloadStorage::databaseBlob(payload.previewData->size()))
                                          : std::nullopt);
        QCOMPARE(descriptor->hasPlainText, payload.plainText.has_value());
        if (inFile) {
            QCOMPARE(row.text(QStringLiteral("payload_storage_kind")), QStringLiteral("external_file"));
            // A version of its own in the clip's folder.
            QVERIFY(pathOf(clipID).startsWith(m_store->clipFolder(clipID) + QStringLiteral("payload-")));
            // Sealing adds 28 bytes, so 28 bytes in the row are a seal around nothing. The 10-byte
            // image shows the split: 28 bytes in the row, 38 in the file, and 10 reported by the
            // descriptor.
            QCOMPARE(row.blob(QStringLiteral("encrypted_data")).size(), 28);
            QVERIFY(row.date(QStringLiteral("externalized_at")) >= before);
            QCOMPARE(m_store->payloadFiles(), QStringList{pathOf(clipID)});
            QCOMPARE(QFileInfo(m_store->absolutePath(pathOf(clipID))).size(), qint64(size + 28));
            QCOMPARE(descriptor->payload, ClipPayloadStorage::externalFile({pathOf(clipID), size}));
        } else {
            QCOMPARE(row.text(QStringLiteral("payload_storage_kind")), QStringLiteral("database_blob"));
            QVERIFY(row.value(QStringLiteral("payload_relative_path")).isNull());
            // The whole content sits in the row: a 20-byte link takes 48 bytes sealed.
            QCOMPARE(row.blob(QStringLiteral("encrypted_data")).size(), size + 28);
            QVERIFY(row.value(QStringLiteral("externalized_at")).isNull());
            QVERIFY(m_store->payloadFiles().isEmpty());
            QCOMPARE(descriptor->payload, ClipPayloadStorage::databaseBlob(size));
        }
        // A put must not leave its intermediate files behind, whichever way the content went.
        QVERIFY(m_store->stagedFiles().isEmpty());
    }

    // Covers the moves between row and file as well as one file replacing another. In the last two
    // cases an old file has to disappear.
    void putReplacesTheWholeRow_data()
    {
        QTest::addColumn<ClipKind>("firstKind");
        QTest::addColumn<ClipKind>("secondKind");
        QTest::newRow("row, then file") << ClipKind::Text << ClipKind::Image;
        QTest::newRow("file, then file") << ClipKind::Image << ClipKind::Image;
        QTest::newRow("file, then row") << ClipKind::Image << ClipKind::Text;
    }

    void putReplacesTheWholeRow()
    {
        QFETCH(ClipKind, firstKind);
        QFETCH(ClipKind, secondKind);
        const ClipID clipID = m_store->addClip();
        m_payloads->put(payloadOf(clipID, firstKind, "first content"));
        // Built without preview or text, unlike the first payload. Either one showing up in the
        // row afterwards would be a remnant of the first put.
        ClipPayload second{clipID, secondKind, "second content"};
        m_payloads->put(second);

        QCOMPARE(m_payloads->payload(clipID), second);
        QCOMPARE(m_store->count(payloads), 1);
        const SQLiteRow row = stored(clipID);
        QVERIFY(row.value(QStringLiteral("encrypted_preview_data")).isNull());
        QVERIFY(row.value(QStringLiteral("plain_text")).isNull());
        // A file the row no longer names is gone once the put has committed.
        QCOMPARE(m_store->payloadFiles(), m_store->namedFiles());
        // The second kind alone decides the number of files: one for an image, none for text,
        // whatever the first put had created.
        QCOMPARE(m_store->payloadFiles().size(), secondKind == ClipKind::Image ? 1 : 0);
        QVERIFY(m_store->stagedFiles().isEmpty());
    }

    // Crosses the three failures with four transitions, twelve rows in all. An empty previousKind
    // means that the clip has no payload yet, so after the failure it must still have none.
    void failedPutKeepsThePreviousContent_data()
    {
        QTest::addColumn<std::optional<ClipKind>>("previousKind");
        QTest::addColumn<ClipKind>("nextKind");
        QTest::addColumn<Failure>("failure");
        const std::pair<Failure, const char*> failures[] = {
            {Failure::RowRefused, "row refused"},
            {Failure::CallerRollsBack, "caller rolls back"},
            {Failure::CallerCommitsAfterRefusal, "caller commits after a refusal"},
        };
        for (const auto& [failure, name] : failures) {
            QTest::addRow("no row, file: %s", name) << std::optional<ClipKind>() << ClipKind::Image << failure;
            QTest::addRow("row, file: %s", name) << std::optional(ClipKind::Text) << ClipKind::Image << failure;
            QTest::addRow("file, file: %s", name) << std::optional(ClipKind::Image) << ClipKind::Image << failure;
            QTest::addRow("file, row: %s", name) << std::optional(ClipKind::Image) << ClipKind::Text << failure;
        }
    }

    void failedPutKeepsThePreviousContent()
    {
        QFETCH(std::optional<ClipKind>, previousKind);
        QFETCH(ClipKind, nextKind);
        QFETCH(Failure, failure);
        const ClipID clipID = m_store->addClip();
        std::optional<ClipPayload> previous;
        if (previousKind) {
            previous = payloadOf(clipID, *previousKind, "previous content");
            m_payloads->put(*previous);
        }
        const QStringList filesBefore = m_store->payloadFiles();
        const QString pathBefore = previous ? pathOf(clipID) : QString();
        // Remembers the bytes of the old file. The result is empty when there is no previous
        // payload or when it lives in the row, and that emptiness later switches off the
        // comparison of contents.
        const QByteArray fileBefore = [&] {
            QFile file(m_store->absolutePath(pathBefore));
            return !pathBefore.isEmpty() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();

        const ClipPayload next = payloadOf(clipID, nextKind, "next content");
        if (failure == Failure::RowRefused) {
            m_store->refuseWrites(payloads);
            QCOMPARE(test::failureOf([&] { m_payloads->put(next); }), test::persistenceFailed("database-write"));
            // Lifts the refusal, so that what follows runs against a store in its normal state.
            m_store->allowWrites(payloads);
        } else if (failure == Failure::CallerRollsBack) {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_store->database->transaction([&] {
                m_payloads->put(next);
                // Within the transaction the new content can already be read. This proves that the
                // put had worked and that it is the exception which undoes it.
                QCOMPARE(m_payloads->payload(clipID), next);
                throw std::runtime_error("abandoned");
            }));
        } else {
            m_store->refuseWrites(payloads);
            m_store->database->transaction(
                [&] { QVERIFY(test::failureOf([&] { m_payloads->put(next); }) != QLatin1String("no error")); });
            m_store->allowWrites(payloads);
        }

        // With no earlier payload, previous is empty and the clip must again have none.
        QCOMPARE(m_payloads->payload(clipID), previous);
        QCOMPARE(m_store->payloadFiles(), filesBefore);
        // Equal file names would not reveal a file overwritten in place, so the bytes are compared
        // as well.
        if (!fileBefore.isEmpty()) {
            QFile file(m_store->absolutePath(pathBefore));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), fileBefore);
        }
        QVERIFY(m_store->stagedFiles().isEmpty());
    }

    // Each row changes one column of a stored image and says what both reads make of it. The last
    // two differ between the reads: a missing file or a wrong size is noticed only when the
    // content is opened. An unknown storage kind or a missing path already stops the descriptor,
    // even where only the preview is affected.
    void unresolvableRows_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("payloadFailure");
        QTest::addColumn<QString>("descriptorFailure");
        const QString none = QStringLiteral("no error");
        QTest::newRow("unknown clip kind") << "kind"
                                           << "sticker" << none << none;
        QTest::newRow("unknown payload storage") << "payload_storage_kind"
                                                 << "cloud"
                                                 << "payload-storage-unknown-kind"
                                                 << "payload-storage-unknown-kind";
        QTest::newRow("unknown preview storage") << "preview_storage_kind"
                                                 << "cloud"
                                                 << "payload-storage-unknown-kind"
                                                 << "payload-storage-unknown-kind";
        QTest::newRow("file without a path")
            << "payload_relative_path" << QString() << "payload-storage-missing-reference"
            << "payload-storage-missing-reference";
        // Only the storage kind is changed. The put left the preview's path NULL, so the row now
        // promises a file without naming one.
        QTest::newRow("preview file without a path") << "preview_storage_kind"
                                                     << "external_file"
                                                     << "payload-storage-missing-reference"
                                                     << "payload-storage-missing-reference";
        QTest::newRow("missing file") << "payload_relative_path"
                                      << "Payloads/00/gone/payload.bin"
                                      << "external-payload-missing-file" << none;
        QTest::newRow("recorded size differs") << "payload_byte_size"
                                               << "7"
                                               << "external-payload-size-mismatch" << none;
    }

    void unresolvableRows()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, payloadFailure);
        QFETCH(QString, descriptorFailure);
        const ClipID clipID = m_store->addClip(ClipKind::Image);
        m_payloads->put(payloadOf(clipID, ClipKind::Image, "pixels"));
        // A null string turns into SQL NULL; the row for a file without a path depends on that.
        setColumn(clipID, column, value.isNull() ? SQLiteValue() : SQLiteValue(value));
        m_store->log.clear();

        // Checks the general error first and then the cause in the log. The log is emptied after
        // each failure, so the second call cannot pass on the strength of the first one's entry.
        const auto expectFailure = [&](const QString& code, auto&& call) {
            if (code == QLatin1String("no error")) {
                QCOMPARE(test::failureOf(call), code);
                return;
            }
            QCOMPARE(test::failureOf(call), test::persistenceFailed("database-read"));
            QVERIFY2(m_store->loggedReadFailure().contains(code), qPrintable(m_store->loggedReadFailure()));
            m_store->log.clear();
        };
        expectFailure(payloadFailure, [&] { m_payloads->payload(clipID); });
        expectFailure(descriptorFailure, [&] { m_payloads->storageDescriptor(clipID); });
        // An unknown clip kind is no error: both reads answer as if the clip had no payload.
        if (column == QLatin1String("kind")) {
            QCOMPARE(m_payloads->payload(clipID), std::nullopt);
            QCOMPARE(m_payloads->storageDescriptor(clipID), std::nullopt);
        }
    }

    // The same row is read by two repositories, one with files and one without. A file row without
    // a store has to fail with an error of its own rather than pass as missing content.
    void fileRowsNeedAStore()
    {
        const ClipID clipID = m_store->addClip(ClipKind::Image);
        m_payloads->put(payloadOf(clipID, ClipKind::Image, "pixels"));
        const auto withoutFiles = repository(false);
        QCOMPARE(test::failureOf([&] { withoutFiles->payload(clipID); }), test::persistenceFailed("database-read"));
        QVERIFY(m_store->loggedReadFailure().contains(QLatin1String("external-payload-store-unavailable")));
        // The descriptor opens nothing, so it needs no store.
        QCOMPARE(withoutFiles->storageDescriptor(clipID)->payload.kind(), ClipPayloadStorageKind::ExternalFile);
    }

    void descriptorsOpenNothing()
    {
        const ClipID clipID = m_store->addClip(ClipKind::Image);
        const ClipPayload payload = payloadOf(clipID, ClipKind::Image, "pixels");
        m_payloads->put(payload);
        // Sealed bytes that no key opens: reading the payload fails, describing it does not.
        setColumn(clipID, QStringLiteral("encrypted_preview_data"), crypto::randomBytes(40));
        QCOMPARE(test::failureOf([&] { m_payloads->payload(clipID); }), test::persistenceFailed("database-read"));
        // The damaged preview is 40 bytes long, yet the descriptor still reports 17, the length of
        // "preview of pixels". It takes the size from its own column and does not work it out from
        // the data.
        QCOMPARE(m_payloads->storageDescriptor(clipID),
                 (ClipPayloadStorageDescriptor{clipID, ClipKind::Image,
                                               ClipPayloadStorage::externalFile({pathOf(clipID), 6}),
                                               ClipPayloadStorage::databaseBlob(payload.previewData->size()), false}));
    }

    void descriptorsOfRowsWithoutSizes()
    {
        const ClipID clipID = m_store->addClip();
        m_payloads->put(ClipPayload{clipID, ClipKind::Text, "text", QString()});
        // Clears the recorded size. The descriptor then gives the storage kind without a size
        // instead of failing or measuring the content.
        setColumn(clipID, QStringLiteral("payload_byte_size"), SQLiteValue());
        const auto descriptor = m_payloads->storageDescriptor(clipID);
        QCOMPARE(descriptor, (ClipPayloadStorageDescriptor{clipID, ClipKind::Text, ClipPayloadStorage::databaseBlob(),
                                                           std::nullopt, true}));
        // A clip without a row gives no descriptor, and no error either.
        QCOMPARE(m_payloads->storageDescriptor(ClipID::random()), std::nullopt);
    }

    // Covers removal of a single payload and the sweep over deleted clips. The sweep must go by
    // the clip's present state, not by when it was deleted or whether it once was.
    void removals()
    {
        const ClipID kept = m_store->addClip(ClipKind::Image);
        const ClipID removed = m_store->addClip(ClipKind::Image);
        const ClipID trashedLongAgo = m_store->addClip(ClipKind::Image);
        const ClipID trashedNow = m_store->addClip();
        for (const ClipID& id : {kept, removed, trashedLongAgo})
            m_payloads->put(payloadOf(id, ClipKind::Image, "pixels"));
        m_payloads->put(payloadOf(trashedNow, ClipKind::Text, "words"));

        const QString removedFile = pathOf(removed);
        // A clip without a payload is accepted and changes nothing.
        m_payloads->removePayload(ClipID::random());
        m_payloads->removePayload(removed);
        QCOMPARE(m_payloads->payload(removed), std::nullopt);
        QVERIFY(!m_store->payloadFiles().contains(removedFile));

        // One deletion lies decades back, the other is fresh. Both payloads go, so the sweep does
        // not wait for a certain age.
        m_store->clips.markDeleted(trashedLongAgo, Date::fromSecondsSince1970(1000));
        m_store->clips.markDeleted(trashedNow, Date::now());
        // Trashed without a payload, given one later; trashed and back in the history.
        const ClipID trashedFirst = m_store->addClip();
        m_store->clips.markDeleted(trashedFirst, Date::now());
        m_payloads->put(payloadOf(trashedFirst, ClipKind::Text, "words"));
        const ClipID restored = m_store->addClip();
        m_payloads->put(payloadOf(restored, ClipKind::Text, "words"));
        // The metadata is copied before the deletion, so inserting it again brings the clip back
        // as not deleted.
        ClipMetadata clip = *m_store->clips.find(restored);
        m_store->clips.markDeleted(restored, Date::now());
        m_store->clips.insert(clip);

        m_payloads->removePayloadsForDeletedClips();
        // What remains is kept and restored. The payloads of trashedLongAgo, trashedNow and
        // trashedFirst went with the sweep, the one of removed before it.
        QCOMPARE(m_store->count(payloads), 2);
        QVERIFY(m_payloads->payload(kept));
        QVERIFY(m_payloads->payload(restored));
        // Restored holds text and so has no file; the single file left belongs to kept.
        QCOMPARE(m_store->payloadFiles(), QStringList{pathOf(kept)});

        // What the store queues for these removals does not outlive them.
        m_store->clips.markDeleted(restored, Date::now());
        m_payloads->removePayload(restored);
        QCOMPARE(m_store->count(QStringLiteral("trashed_payload_queue")), 0);
    }

    // The counterpart to the failed puts: a file may only be deleted once the removal of its row
    // is final.
    void removalThatRollsBackKeepsTheFile()
    {
        const ClipID clipID = m_store->addClip(ClipKind::Image);
        const ClipPayload payload = payloadOf(clipID, ClipKind::Image, "pixels");
        m_payloads->put(payload);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_store->database->transaction([&] {
            m_payloads->removePayload(clipID);
            throw std::runtime_error("abandoned");
        }));
        // Reading the payload needs both the row and its file, so this one comparison shows that
        // both are still there.
        QCOMPARE(m_payloads->payload(clipID), payload);
    }
};

QTEST_GUILESS_MAIN(TestSQLitePayloadRepository)
#include "TestSQLitePayloadRepository.moc"
