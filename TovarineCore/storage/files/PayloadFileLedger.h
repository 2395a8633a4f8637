#pragma once

#include "storage/files/ExternalPayloadFiles.h"

#include <QSet>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace tovarine {

class SQLiteConnection;
class SQLiteDatabase;

/// Keeps payload files in step with the rows that name them, so that a rolled-back
/// transaction never leaves a row pointing at lost or foreign content and deleted rows
/// do not leave their files behind:
/// - a file that `commit` replaces is set aside first, put back when the transaction
///   rolls back and deleted once it has committed;
/// - a file whose row is deleted (a cascade included) or stops naming it is deleted once
///   the deleting transaction has committed, unless a row names it again by then.
/// All its work runs on the database's queue: in write and transaction bodies, and in
/// the transaction observer it adds to the database.
class PayloadFileLedger final {
public:
    /// Installs, on the database's connection and on each one it reopens, temporary
    /// triggers that note the files rows let go of. Throws `PrivacySafeError` "database-write" when that fails.
    PayloadFileLedger(SQLiteDatabase& database, std::shared_ptr<const ExternalPayloadStoring> store);
    ~PayloadFileLedger();
    PayloadFileLedger(const PayloadFileLedger&) = delete;
    PayloadFileLedger& operator=(const PayloadFileLedger&) = delete;

    /// The point that `revertTo` goes back to.
    std::size_t mark() const { return m_replacements.size(); }

    /// Inside a write or transaction body: moves `staged` into place, first setting aside
    /// a file already there. On failure nothing has changed at the final path, `staged`
    /// is removed, and the store's error is thrown.
    ExternalPayloadReference commit(const ExternalPayloadStagedWrite& staged);

    /// Undoes, newest first, the commits made since `mark`: what they replaced is put
    /// back, what they wrote without replacing anything is removed. For a body that fails
    /// after its file step, since a caller's transaction around it may still commit.
    void revertTo(std::size_t mark);

    /// Every relative path a payload or group-item row names.
    static QSet<QString> referencedPaths(SQLiteConnection& connection);

private:
    struct Replacement {
        ExternalPayloadReference reference;
        std::optional<ExternalPayloadStagedWrite> setAside;
    };

    void transactionEnded(bool committed);
    void undo(const Replacement& replacement) const;
    void deleteReleasedFiles();

    SQLiteDatabase& m_database;
    std::shared_ptr<const ExternalPayloadStoring> m_store;
    std::vector<Replacement> m_replacements;
    quint64 m_observerID = 0;
    quint64 m_setupID = 0;
};

} // namespace tovarine
