/*
 * Moves eligible payloads out of their rows into sealed files, one batch per call. A batch reads
 * its resume point and its rows together, then takes the rows one at a time: decrypt, ask the
 * policy, stage a new file, and commit file and row update in one transaction through the ledger.
 * Progress is written after each row in a write of its own, so an interrupted batch resumes after
 * the last recorded key. The ledger must exist before the first row is worked, since it undoes
 * file commits whose row update does not hold.
 */
#include "storage/files/SQLitePayloadExternalizationService.h"

#include "foundation/PrivacySafeError.h"
#include "storage/files/PayloadFileLedger.h"
#include "storage/sqlite/SQLiteDatabase.h"

#include <QFile>

namespace tovarine {

namespace {

const QString statusRunning = QStringLiteral("running");
const QString statusComplete = QStringLiteral("complete");

const QString selectState =
    QStringLiteral("SELECT status, last_clip_id FROM payload_externalization_state WHERE id = 'current'");

// Keyset on clip_id: the first argument pair is the last row worked, NULL to start from the first row.
const QString selectEligible = QStringLiteral("SELECT *\n"
                                              "FROM clip_payloads\n"
                                              "WHERE payload_storage_kind = ?\n"
                                              "  AND (? IS NULL OR clip_id > ?)\n"
                                              "  AND (\n"
                                              "    kind = ?\n"
                                              "    OR (kind = ? AND length(encrypted_data) >= ?)\n"
                                              "  )\n"
                                              "ORDER BY clip_id\n"
                                              "LIMIT ?");

// The row must still hold the sealed bytes the batch read: a put since then is newer
// than the file, which must not replace it.
const QString moveToFile = QStringLiteral("UPDATE clip_payloads\n"
                                          "SET payload_storage_kind = ?,\n"
                                          "    payload_relative_path = ?,\n"
                                          "    payload_byte_size = ?,\n"
                                          "    externalized_at = ?\n"
                                          "WHERE clip_id = ?\n"
                                          "  AND payload_storage_kind = ?\n"
                                          "  AND encrypted_data = ?");

// OR IGNORE leaves an existing row and its tallies untouched.
const QString ensureState = QStringLiteral("INSERT OR IGNORE INTO payload_externalization_state (\n"
                                           "    id, status, processed_count, failed_count, updated_at\n"
                                           ") VALUES ('current', 'not_started', 0, 0, 0)");

// Counts are added to the stored ones, so they run on across batches and passes. COALESCE keeps
// the last key when a null one is bound.
const QString updateState = QStringLiteral("UPDATE payload_externalization_state\n"
                                           "SET status = ?,\n"
                                           "    last_clip_id = COALESCE(?, last_clip_id),\n"
                                           "    processed_count = processed_count + ?,\n"
                                           "    failed_count = failed_count + ?,\n"
                                           "    updated_at = ?\n"
                                           "WHERE id = 'current'");

} // namespace

// The ledger is built from the members, not the parameters, because the store parameter has been
// moved from by then; `m_ledger` is declared last, so both members are ready.
SQLitePayloadExternalizationService::SQLitePayloadExternalizationService(
    SQLiteDatabase& database, std::shared_ptr<const PayloadEncrypting> encryptor,
    std::shared_ptr<const ExternalPayloadStoring> externalPayloadStore,
    ExternalPayloadStoragePolicy externalStoragePolicy)
    : m_database(database)
    , m_encryptor(std::move(encryptor))
    , m_externalPayloadStore(std::move(externalPayloadStore))
    , m_externalStoragePolicy(externalStoragePolicy)
    , m_ledger(std::make_unique<PayloadFileLedger>(m_database, m_externalPayloadStore))
{
}

// Defined here because the header only forward-declares `PayloadFileLedger`, and `unique_ptr`
// needs the complete type to delete it.
SQLitePayloadExternalizationService::~SQLitePayloadExternalizationService() = default;

PayloadExternalizationBatchResult SQLitePayloadExternalizationService::externalizeEligiblePayloads(int limit, Date now)
{
    // SQLite reads a negative LIMIT as no limit, and 0 would select nothing and look like the end
    // of the pass; both become 1.
    const int effectiveLimit = limit < 1 ? 1 : limit;
    const QList<SQLiteRow> rows = m_database.read([&](SQLiteConnection& connection) {
        // Stays null unless a pass is running. The last key survives completion, so it is the
        // status check that makes a new pass start from the first row.
        SQLiteValue after;
        if (const auto state = connection.fetchOne(selectState);
            state && state->value(QStringLiteral("status")) == SQLiteValue(statusRunning))
            after = state->value(QStringLiteral("last_clip_id"));
        return connection.fetchAll(selectEligible,
                                   {rawValue(ClipPayloadStorageKind::DatabaseBlob), after, after,
                                    rawValue(ClipKind::Image), rawValue(ClipKind::File),
                                    m_externalStoragePolicy.largeBinaryPayloadByteThreshold, effectiveLimit});
    });

    if (rows.isEmpty()) {
        // The null key and zero counts change nothing but the status and the time.
        recordProgress(statusComplete, SQLiteValue(), 0, 0, now);
        return {};
    }

    PayloadExternalizationBatchResult result;
    result.processedCount = rows.size();
    // With a limit of 50 and exactly 50 rows left this is true, and the next call finds none and
    // records "complete". With 20 left it is false, and the status stays "running" until another
    // call.
    result.hasMore = rows.size() == effectiveLimit;
    for (const SQLiteRow& row : rows) {
        const SQLiteValue& clipID = row.value(QStringLiteral("clip_id"));
        try {
            externalize(row, now);
            ++result.externalizedCount;
            recordProgress(statusRunning, clipID, 1, 0, now);
        } catch (...) {
            // The row's own failure is dropped; a failure to record it ends the batch.
            ++result.failedCount;
            // A failed row adds one to both tallies, and its key is recorded like that of a moved
            // row, so the next batch starts beyond it.
            recordProgress(statusRunning, clipID, 1, 1, now);
        }
    }
    return result;
}

void SQLitePayloadExternalizationService::externalize(const SQLiteRow& row, Date now)
{
    // The key text as stored is kept for the UPDATE, so the match does not depend on how `ClipID`
    // would write it.
    const QString clipText = row.text(QStringLiteral("clip_id"));
    const auto clipID = ClipID::fromText(clipText);
    const auto kind = clipKindFromRawValue(row.text(QStringLiteral("kind")));
    if (!clipID || !kind)
        throw PrivacySafeError::invalidState(QStringLiteral("externalize-payload-invalid-record"));

    // The preview is decrypted just to complete the payload shown to the policy; its column is not
    // changed. A preview that fails to decrypt still fails the row.
    std::optional<QByteArray> preview;
    if (const auto sealedPreview = row.optionalBlob(QStringLiteral("encrypted_preview_data")))
        preview = m_encryptor->decrypt(*sealedPreview);
    const QByteArray sealed = row.blob(QStringLiteral("encrypted_data"));
    const ClipPayload payload{*clipID, *kind, m_encryptor->decrypt(sealed),
                              row.optionalText(QStringLiteral("plain_text")), preview};
    // The query goes by kind and sealed length and does not look at `externalizesImages`, so the
    // policy decides here, on the decrypted payload.
    if (!m_externalStoragePolicy.shouldExternalize(payload))
        return;

    // Sealing and writing the file come before the transaction, so the database is not held for
    // them.
    const ExternalPayloadStagedWrite staged =
        m_externalPayloadStore->stageWrite(payload.data, payload.clipID, ExternalPayloadComponent::Payload);
    try {
        // The file is committed inside the transaction, so no other write (nor a sweep)
        // runs between the file and the row that names it.
        m_database.transaction([&] {
            // Taken before the commit: if the ledger holds 0 files here, the commit makes it 1,
            // and reverting to 0 removes just this row's file.
            const std::size_t mark = m_ledger->mark();
            try {
                const ExternalPayloadReference reference = m_ledger->commit(staged);
                const bool moved = m_database.write([&](SQLiteConnection& connection) {
                    connection.execute(moveToFile, {rawValue(ClipPayloadStorageKind::ExternalFile),
                                                    reference.relativePath, reference.byteSize, now, clipText,
                                                    rawValue(ClipPayloadStorageKind::DatabaseBlob), sealed});
                    // An UPDATE that matches no row is not an error, so the change count has to
                    // tell whether the row took the file.
                    return connection.changes() > 0;
                });
                // A row that left the database or its row storage, or was put again, meanwhile
                // keeps what it holds now.
                if (!moved)
                    m_ledger->revertTo(mark);
            } catch (...) {
                // If the commit itself threw, the ledger noted nothing and this does nothing.
                // Otherwise the file goes now, and a rollback later finds it already off the list.
                m_ledger->revertTo(mark);
                throw;
            }
        });
    } catch (...) {
        // Covers a failure before the ledger took the staged file, such as a transaction that
        // cannot start. Once the file has been moved, this finds nothing and its result is
        // ignored.
        QFile::remove(staged.temporaryURL);
        throw;
    }
}

void SQLitePayloadExternalizationService::recordProgress(const QString& status, const SQLiteValue& clipID,
                                                         qint64 processed, qint64 failed, Date now)
{
    // Both statements share one write: without the insert first, the UPDATE would match no row on
    // the very first batch and the progress would be lost silently.
    m_database.write([&](SQLiteConnection& connection) {
        connection.execute(ensureState);
        connection.execute(updateState, {status, clipID, processed, failed, now});
    });
}

} // namespace tovarine
