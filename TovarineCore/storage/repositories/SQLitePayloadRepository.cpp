/*
 * Stores the content of single clips, sealed in the row or in an external file, and answers
 * questions about it at different costs. `put` picks the place by policy; the file path stages the
 * bytes first, then commits the file and writes the row inside one transaction, undoing the file
 * if the row fails. `payload` opens everything, while `storageDescriptor` and `plainTextPrefix`
 * read columns without decrypting. Removal works by clip, or in bulk from a queue of trashed clips
 * kept in the database.
 */
#include "storage/repositories/SQLitePayloadRepository.h"

#include "foundation/PrivacySafeError.h"
#include "storage/files/PayloadFileLedger.h"
#include "storage/repositories/ClipRows.h"
#include "storage/repositories/PayloadRows.h"
#include "storage/sqlite/SQLiteDatabase.h"

#include <QFile>

namespace tovarine {

namespace {

using namespace payload_rows;

/// Where one component of a row lives, as its columns say.
struct StoredComponent {
    // Kept as the raw column text, so that an unknown kind is reported by whoever interprets it
    // and not while the row is being split up.
    QString storageKind;
    std::optional<QString> relativePath;
    std::optional<qint64> byteSize;
};

StoredComponent storedPayload(const SQLiteRow& row)
{
    return {row.text(QStringLiteral("payload_storage_kind")), row.optionalText(QStringLiteral("payload_relative_path")),
            row.optionalInteger(QStringLiteral("payload_byte_size"))};
}

StoredComponent storedPreview(const SQLiteRow& row)
{
    return {row.text(QStringLiteral("preview_storage_kind")), row.optionalText(QStringLiteral("preview_relative_path")),
            row.optionalInteger(QStringLiteral("preview_byte_size"))};
}

// Either sealed bytes or a path counts as a preview. Callers ask this first, because for a row
// without a preview the preview's storage kind must not be interpreted: an unknown one would
// throw.
bool hasStoredPreview(const SQLiteRow& row)
{
    return !row.value(QStringLiteral("encrypted_preview_data")).isNull() ||
           !row.value(QStringLiteral("preview_relative_path")).isNull();
}

/// The component's storage, read without opening anything.
ClipPayloadStorage storage(const StoredComponent& component)
{
    // The size is treated differently by kind: a NULL size stays unknown for content in the row
    // but becomes 0 for a file, whose reference needs a number.
    const auto storageKind = clipPayloadStorageKindFromRawValue(component.storageKind);
    if (storageKind == ClipPayloadStorageKind::DatabaseBlob)
        return ClipPayloadStorage::databaseBlob(component.byteSize);
    if (storageKind == ClipPayloadStorageKind::ExternalFile) {
        if (!component.relativePath)
            throw PrivacySafeError::invalidState(QStringLiteral("payload-storage-missing-reference"));
        return ClipPayloadStorage::externalFile({*component.relativePath, component.byteSize.value_or(0)});
    }
    throw PrivacySafeError::invalidState(QStringLiteral("payload-storage-unknown-kind"));
}

} // namespace

SQLitePayloadRepository::SQLitePayloadRepository(SQLiteDatabase& database,
                                                 std::shared_ptr<const PayloadEncrypting> encryptor,
                                                 std::shared_ptr<const ExternalPayloadStoring> externalPayloadStore,
                                                 ExternalPayloadStoragePolicy externalStoragePolicy)
    : m_database(database)
    , m_encryptor(std::move(encryptor))
    , m_externalPayloadStore(std::move(externalPayloadStore))
    , m_externalStoragePolicy(externalStoragePolicy)
{
    // Tests the member, since the parameter was moved from. `putInFile` uses the ledger without a
    // check and relies on `put` having seen a store.
    if (m_externalPayloadStore)
        m_ledger = std::make_unique<PayloadFileLedger>(m_database, m_externalPayloadStore);
}

// Has to stand where `PayloadFileLedger` is complete, because destroying the `unique_ptr` deletes
// it.
SQLitePayloadRepository::~SQLitePayloadRepository() = default;

void SQLitePayloadRepository::put(const ClipPayload& payload)
{
    if (m_externalPayloadStore && m_externalStoragePolicy.shouldExternalize(payload))
        putInFile(payload);
    else
        putInRow(payload);
}

// A file the row named before is let go of by the save and deleted after the commit.
void SQLitePayloadRepository::putInRow(const ClipPayload& payload)
{
    // Sealing happens before the write begins, so an encryption failure leaves the database
    // untouched and the write itself is just the upsert.
    const QByteArray encryptedData = m_encryptor->encrypt(payload.data);
    std::optional<QByteArray> encryptedPreview;
    if (payload.previewData)
        encryptedPreview = m_encryptor->encrypt(*payload.previewData);
    const SQLiteRecord row = record(payload, encryptedData, encryptedPreview, std::nullopt, std::nullopt);
    m_database.write([&](SQLiteConnection& connection) { connection.upsert(row); });
}

// The order matters: stage the bytes, open the transaction, mark the ledger, commit the file, then
// save the row that names it. Each step has its own way back if a later one fails.
void SQLitePayloadRepository::putInFile(const ClipPayload& payload)
{
    // Staged before the transaction, so the content is written out without holding it open. A
    // failure here leaves through neither handler below, as no staged write has been returned yet.
    const ExternalPayloadStagedWrite staged =
        m_externalPayloadStore->stageWrite(payload.data, payload.clipID, ExternalPayloadComponent::Payload);
    // Must be taken before the transaction starts, since afterwards the answer would no longer
    // tell whether a caller had one open already.
    const bool outermost = !m_database.isCurrentOnThisThread();
    try {
        m_database.transaction([&] {
            // Work that a caller's transaction did earlier lies before this mark and is not undone
            // by `revertTo`.
            const std::size_t mark = m_ledger->mark();
            try {
                // The file is committed first because the row needs the resulting reference for
                // its path and size.
                const ExternalPayloadReference reference = m_ledger->commit(staged);
                // Content in the row is replaced by sealed empty bytes, which satisfies the NOT
                // NULL column and still gives `sealedSamples` something to return.
                const QByteArray encryptedEmpty = m_encryptor->encrypt({});
                std::optional<QByteArray> encryptedPreview;
                if (payload.previewData)
                    encryptedPreview = m_encryptor->encrypt(*payload.previewData);
                const SQLiteRecord row = record(payload, encryptedEmpty, encryptedPreview, reference, Date::now());
                // This write runs inside the transaction opened above, so the row and the ledger's
                // bookkeeping succeed or fail together.
                m_database.write([&](SQLiteConnection& connection) { connection.upsert(row); });
            } catch (...) {
                // Inside a caller's transaction that may still commit, no row will name the
                // new file: it goes before the failure leaves this body.
                m_ledger->revertTo(mark);
                throw;
            }
        });
    } catch (const PrivacySafeError&) {
        // `QFile::remove` merely returns false when the staged file is no longer there, so this
        // holds whether the failure came before or after the commit of the file.
        QFile::remove(staged.temporaryURL);
        throw;
    } catch (...) {
        QFile::remove(staged.temporaryURL);
        // The transaction has logged the database's own error; like a row-storage put, the
        // caller of an outermost put receives only the code.
        if (outermost)
            throw PrivacySafeError::persistenceFailed(QStringLiteral("database-write"));
        // Within a caller's transaction the original exception goes on unchanged, so the code that
        // owns the transaction sees the real cause.
        throw;
    }
}

// An absent row and an unreadable clip kind both give an empty result, while a broken storage
// description throws. Callers can thus tell "nothing to show" from "content cannot be reached".
std::optional<ClipPayload> SQLitePayloadRepository::payload(const ClipID& clipID)
{
    return m_database.read([&](SQLiteConnection& connection) -> std::optional<ClipPayload> {
        const auto row = connection.fetchOne(selectByClipID, {clipID.text()});
        if (!row)
            return std::nullopt;
        const auto kind = clipKindFromRawValue(row->text(QStringLiteral("kind")));
        if (!kind)
            return std::nullopt;

        // Content and preview go through the same steps and differ only in the columns used, so
        // each may live in a different place.
        const auto open = [&](const StoredComponent& component,
                              const QString& encryptedColumn) -> std::optional<QByteArray> {
            const auto storageKind = clipPayloadStorageKindFromRawValue(component.storageKind);
            if (storageKind == ClipPayloadStorageKind::DatabaseBlob) {
                const auto sealed = row->optionalBlob(encryptedColumn);
                if (!sealed)
                    return std::nullopt;
                return m_encryptor->decrypt(*sealed);
            }
            if (storageKind == ClipPayloadStorageKind::ExternalFile) {
                if (!m_externalPayloadStore)
                    throw PrivacySafeError::invalidState(QStringLiteral("external-payload-store-unavailable"));
                if (!component.relativePath)
                    throw PrivacySafeError::invalidState(QStringLiteral("payload-storage-missing-reference"));
                // Reading depends on the kind stored with the row, not on today's policy, so
                // content put in a file stays readable after the policy changes.
                return m_externalPayloadStore->read({*component.relativePath, component.byteSize.value_or(0)});
            }
            throw PrivacySafeError::invalidState(QStringLiteral("payload-storage-unknown-kind"));
        };

        // The content column is NOT NULL, so a row stored in the row always opens to bytes.
        const QByteArray data = open(storedPayload(*row), QStringLiteral("encrypted_data")).value_or(QByteArray());
        std::optional<QByteArray> preview;
        // Without this check, a row that has no preview would be judged by its preview storage
        // kind and could fail for it.
        if (hasStoredPreview(*row))
            preview = open(storedPreview(*row), QStringLiteral("encrypted_preview_data"));
        return ClipPayload{clipID, *kind, data, row->optionalText(QStringLiteral("plain_text")), preview};
    });
}

// Tells where content and preview live without decrypting or reading a file, so it works without
// an external store. The id is parsed from the row, and an unreadable one gives an empty result,
// as does an unknown clip kind.
std::optional<ClipPayloadStorageDescriptor> SQLitePayloadRepository::storageDescriptor(const ClipID& clipID)
{
    return m_database.read([&](SQLiteConnection& connection) -> std::optional<ClipPayloadStorageDescriptor> {
        const auto row = connection.fetchOne(selectByClipID, {clipID.text()});
        if (!row)
            return std::nullopt;
        const auto kind = clipKindFromRawValue(row->text(QStringLiteral("kind")));
        const auto storedID = ClipID::fromText(row->text(keyColumn));
        if (!kind || !storedID)
            return std::nullopt;
        std::optional<ClipPayloadStorage> preview;
        const ClipPayloadStorage content = storage(storedPayload(*row));
        if (hasStoredPreview(*row))
            preview = storage(storedPreview(*row));
        return ClipPayloadStorageDescriptor{*storedID, *kind, content, preview,
                                            !row->value(QStringLiteral("plain_text")).isNull()};
    });
}

std::optional<PlainTextPrefix> SQLitePayloadRepository::plainTextPrefix(const ClipID& clipID, qsizetype characters)
{
    // Only the prefix leaves the database, and nothing is decrypted.
    static const QString selectPrefix =
        QStringLiteral("SELECT kind, substr(plain_text, 1, ?) AS head FROM clip_payloads WHERE clip_id = ?");
    return m_database.read([&](SQLiteConnection& connection) -> std::optional<PlainTextPrefix> {
        // SQLite's `substr` counts from 1 and in characters: 3 on "hello" gives "hel", and a
        // shorter text comes back whole. An emoji outside the basic plane counts as one here but
        // as two in a `QString`.
        const auto row = connection.fetchOne(selectPrefix, {qint64(characters), clipID.text()});
        if (!row || !clipKindFromRawValue(row->text(QStringLiteral("kind"))))
            return std::nullopt;
        // A clip without plain text gives a prefix holding no text, which is not the same as the
        // empty result for a missing clip.
        return PlainTextPrefix{row->optionalText(QStringLiteral("head"))};
    });
}

// Static, so it needs a database but neither an encryptor nor a store; the samples come back still
// sealed. At most `count` rows are taken, in no set order.
QList<QByteArray> SQLitePayloadRepository::sealedSamples(SQLiteDatabase& database, int count)
{
    // A row whose content lives in a file still holds the sealed empty content.
    static const QString selectSealed = QStringLiteral("SELECT encrypted_data FROM clip_payloads LIMIT ?");
    return database.read([&](SQLiteConnection& connection) {
        QList<QByteArray> samples;
        for (const SQLiteRow& row : connection.fetchAll(selectSealed, {qint64(count)}))
            samples.append(row.blob(QStringLiteral("encrypted_data")));
        return samples;
    });
}

void SQLitePayloadRepository::removePayload(const ClipID& clipID)
{
    m_database.write([&](SQLiteConnection& connection) {
        // The row and its queue entry go in one write, so the queue is not left naming a clip
        // whose payload is already gone.
        connection.deleteByKey(table, keyColumn, clipID.text());
        // The queue holds only what a removal has yet to reach, so it stays short.
        connection.deleteAll(QStringLiteral("trashed_payload_queue"), QStringLiteral("clip_id = ?"), {clipID.text()});
    });
}

void SQLitePayloadRepository::removePayloadsForDeletedClips()
{
    m_database.write([](SQLiteConnection& connection) {
        // Every trashed clip that may still have a row is queued by the store's triggers, so
        // the trash is not read whole. The few queued rows are deleted by key: one statement
        // over a list of them costs a scratch table and a statement journal on every capture
        // that trashes a clip.
        static const QString queuedTrash =
            QStringLiteral("SELECT q.clip_id FROM trashed_payload_queue q JOIN clips c ON c.id = q.clip_id WHERE ") +
            clip_rows::deletionStateIs(ClipDeletionState::Deleted, QStringLiteral("c."));
        // The ids are gathered first, so that no payload is deleted while the query is still
        // stepping through its rows.
        QStringList trashed;
        connection.forEachRow(queuedTrash, {}, [&](const SQLiteStatement& statement) {
            trashed.append(statement.column(0).toText());
            return true;
        });
        for (const QString& clipID : trashed)
            connection.execute(QStringLiteral("DELETE FROM clip_payloads WHERE clip_id = ?"), {clipID});
        // Clears the whole queue, including clips the join passed over. With A in the trash and B
        // queued but no longer deleted, A's payload is removed, B's stays, and both entries go.
        connection.deleteAll(QStringLiteral("trashed_payload_queue"));
    });
}

} // namespace tovarine
