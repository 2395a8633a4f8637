/*
 * Stores the ordered items of a grouped clip, replacing the whole group at once and reading it
 * back by position. Each item's content is sealed into its row or handed to the external store
 * through the ledger, while the row records which of the two was chosen. Reading follows that
 * recorded kind and not the current policy, so items stored under an earlier policy still open. A
 * replacement has to keep rows and files in step, so a savepoint guards the rows and a ledger mark
 * guards the files, and a failure undoes both.
 */
#include "storage/repositories/SQLiteGroupedClipRepository.h"

#include "foundation/PrivacySafeError.h"
#include "storage/files/PayloadFileLedger.h"
#include "storage/sqlite/SQLiteDatabase.h"

#include <algorithm>

namespace tovarine {

namespace {

const QString table = QStringLiteral("grouped_clip_items");
const QString idColumn = QStringLiteral("id");

} // namespace

SQLiteGroupedClipRepository::SQLiteGroupedClipRepository(
    SQLiteDatabase& database, std::shared_ptr<const PayloadEncrypting> encryptor,
    std::shared_ptr<const ExternalPayloadStoring> externalPayloadStore,
    ExternalPayloadStoragePolicy externalStoragePolicy)
    : m_database(database)
    , m_encryptor(std::move(encryptor))
    , m_externalPayloadStore(std::move(externalPayloadStore))
    , m_externalStoragePolicy(externalStoragePolicy)
{
    // The constructor parameter has been moved from by now, so the member is what must be tested
    // and shared. A ledger therefore exists exactly when a store does, and `putItems` tests only
    // the ledger.
    if (m_externalPayloadStore)
        m_ledger = std::make_unique<PayloadFileLedger>(m_database, m_externalPayloadStore);
}

// Defined here, where `PayloadFileLedger` is a complete type; the header only declares it, and
// `unique_ptr` cannot delete an incomplete type.
SQLiteGroupedClipRepository::~SQLiteGroupedClipRepository() = default;

// Replaces the group as a whole: items not in the list are gone afterwards, and an empty list
// simply empties the group.
void SQLiteGroupedClipRepository::putItems(const QList<GroupedClipItem>& items, const ClipID& groupClipID)
{
    QList<GroupedClipItem> sorted = items;
    // Rows are inserted in position order, and the stable sort keeps the caller's order among
    // equals: positions 2, 0, 2 become 0, first 2, second 2. Positions are stored as given, not
    // renumbered.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GroupedClipItem& a, const GroupedClipItem& b) { return a.position < b.position; });

    m_database.write([&](SQLiteConnection& connection) {
        // Remembers how far the ledger had got, so that a failure undoes only the files of this
        // call and not those of earlier work in the same transaction. The 0 is never used, since
        // without a ledger nothing is reverted.
        const std::size_t mark = m_ledger ? m_ledger->mark() : 0;
        // Inside a caller's transaction that goes on after the failure, the rows must come back
        // with the files: no item row may name a file that was just put back or removed.
        connection.execute(QStringLiteral("SAVEPOINT put_group_items"));
        try {
            // The files of the deleted rows go after the commit, unless a new item names them again.
            connection.deleteAll(table, QStringLiteral("group_clip_id = ?"), {groupClipID.text()});
            for (const GroupedClipItem& item : sorted) {
                // By this point the old rows are already deleted. The throw is caught below, where
                // the savepoint brings them back, so one foreign item rejects the whole list and
                // leaves the group as it was.
                if (item.groupClipID != groupClipID)
                    throw PrivacySafeError::invalidState(QStringLiteral("group-item-parent-mismatch"));

                const ClipPayload& payload = item.payload;
                std::optional<ExternalPayloadReference> reference;
                QByteArray encryptedData;
                if (m_ledger && m_externalStoragePolicy.shouldExternalize(payload)) {
                    // The file is named after the item, not the group.
                    reference = m_ledger->commit(m_externalPayloadStore->stageWrite(
                        payload.data, ClipID(item.id.rawValue()), ExternalPayloadComponent::Payload));
                    // The row keeps sealed empty content in place of the real bytes, so
                    // `encrypted_data` is filled for both storage kinds.
                    encryptedData = m_encryptor->encrypt({});
                } else {
                    encryptedData = m_encryptor->encrypt(payload.data);
                }
                // The preview is sealed into the row even when the content goes to a file. No
                // preview is stored as NULL, which is different from an empty one.
                std::optional<QByteArray> encryptedPreview;
                if (payload.previewData)
                    encryptedPreview = m_encryptor->encrypt(*payload.previewData);

                // The kind follows from whether a file was really committed, so the kind and the
                // path column cannot disagree.
                const auto storageKind =
                    reference ? ClipPayloadStorageKind::ExternalFile : ClipPayloadStorageKind::DatabaseBlob;
                // For content kept in the row, `payload_byte_size` is the length before
                // encryption: 5 bytes of content record 5, however long the sealed form is.
                connection.insert(
                    SQLiteRecord(table, idColumn)
                        .set(idColumn, item.id.text())
                        .set(QStringLiteral("group_clip_id"), groupClipID.text())
                        .set(QStringLiteral("source_clip_id"),
                             item.sourceClipID ? SQLiteValue(item.sourceClipID->text()) : SQLiteValue(nullptr))
                        .set(QStringLiteral("position"), item.position)
                        .set(QStringLiteral("kind"), rawValue(payload.kind))
                        .set(QStringLiteral("encrypted_data"), encryptedData)
                        .set(QStringLiteral("encrypted_preview_data"), encryptedPreview)
                        .set(QStringLiteral("plain_text"), payload.plainText)
                        .set(QStringLiteral("display_title"), item.displayTitle)
                        .set(QStringLiteral("created_at"), item.createdAt)
                        .set(QStringLiteral("payload_storage_kind"), rawValue(storageKind))
                        .set(QStringLiteral("payload_relative_path"),
                             reference ? SQLiteValue(reference->relativePath) : SQLiteValue(nullptr))
                        .set(QStringLiteral("payload_byte_size"),
                             reference ? reference->byteSize : qint64(payload.data.size())));
            }
            // Releasing folds the changes into the enclosing transaction; if a caller opened that
            // one, it still decides whether they are committed.
            connection.execute(QStringLiteral("RELEASE put_group_items"));
        } catch (...) {
            // Inside a caller's transaction that may still commit, the earlier rows must be
            // back and the new files gone before the failure leaves this body.
            try {
                // ROLLBACK TO undoes the changes but leaves the savepoint open, so the RELEASE
                // after it is needed to close it.
                connection.execute(QStringLiteral("ROLLBACK TO put_group_items"));
                connection.execute(QStringLiteral("RELEASE put_group_items"));
            } catch (...) {
                // SQLite may have ended the whole transaction already; the failure below is the one to report.
            }
            // This runs even when the rollback above failed, so the files of this call are taken
            // back in either case.
            if (m_ledger)
                m_ledger->revertTo(mark);
            // The inner handler has finished by now, so this rethrows the failure that started the
            // cleanup and not one met while rolling back.
            throw;
        }
    });
}

QList<GroupedClipItem> SQLiteGroupedClipRepository::items(const ClipID& groupClipID)
{
    return m_database.read([&](SQLiteConnection& connection) {
        const QList<SQLiteRow> rows = connection.fetchAll(
            QStringLiteral("SELECT * FROM grouped_clip_items WHERE group_clip_id = ? ORDER BY position ASC"),
            {groupClipID.text()});
        QList<GroupedClipItem> items;
        items.reserve(rows.size());
        for (const SQLiteRow& row : rows) {
            const auto id = GroupedClipItemID::fromText(row.text(idColumn));
            const auto storedGroupID = ClipID::fromText(row.text(QStringLiteral("group_clip_id")));
            const auto kind = clipKindFromRawValue(row.text(QStringLiteral("kind")));
            if (!id || !storedGroupID || !kind)
                throw PrivacySafeError::persistenceFailed(QStringLiteral("map-grouped-clip-item-record"));

            // The source is optional: a NULL column and a text that does not parse both leave it
            // empty, whereas a bad id, group id or kind fails the read.
            std::optional<ClipID> source;
            if (const auto sourceText = row.optionalText(QStringLiteral("source_clip_id")))
                source = ClipID::fromText(*sourceText);

            QByteArray data;
            // An unrecognized text yields no kind, matches neither branch and ends in the storage
            // error, so such an item is not passed off as empty.
            const auto storageKind =
                clipPayloadStorageKindFromRawValue(row.text(QStringLiteral("payload_storage_kind")));
            if (storageKind == ClipPayloadStorageKind::DatabaseBlob) {
                data = m_encryptor->decrypt(row.blob(QStringLiteral("encrypted_data")));
            } else if (storageKind == ClipPayloadStorageKind::ExternalFile) {
                const auto path = row.optionalText(QStringLiteral("payload_relative_path"));
                if (!m_externalPayloadStore || !path)
                    throw PrivacySafeError::invalidState(QStringLiteral("grouped-payload-storage-missing-reference"));
                // A missing byte size is handed to the store as 0.
                data = m_externalPayloadStore->read(
                    {*path, row.optionalInteger(QStringLiteral("payload_byte_size")).value_or(0)});
            } else {
                throw PrivacySafeError::persistenceFailed(QStringLiteral("map-grouped-clip-item-storage"));
            }
            std::optional<QByteArray> preview;
            if (const auto sealed = row.optionalBlob(QStringLiteral("encrypted_preview_data")))
                preview = m_encryptor->decrypt(*sealed);

            // The payload carries the group's id as its clip id, not the id of the item or of its
            // source clip.
            items.append(GroupedClipItem{
                *id, *storedGroupID, source, row.integer(QStringLiteral("position")),
                ClipPayload{groupClipID, *kind, data, row.optionalText(QStringLiteral("plain_text")), preview},
                row.optionalText(QStringLiteral("display_title")), row.date(QStringLiteral("created_at"))});
        }
        return items;
    });
}

// Only rows are deleted here; the files they named are dealt with after the commit.
void SQLiteGroupedClipRepository::removeItems(const ClipID& groupClipID)
{
    m_database.write([&](SQLiteConnection& connection) {
        connection.deleteAll(table, QStringLiteral("group_clip_id = ?"), {groupClipID.text()});
    });
}

} // namespace tovarine
