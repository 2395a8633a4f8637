#pragma once

#include "storage/files/ExternalPayloadFiles.h"

#include <QSet>
#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

namespace tovarine {

class SQLiteConnection;
class SQLiteDatabase;

/// Keeps payload files in step with the rows that name them. Every stored version has a
/// file name of its own, so a committed file is never moved or overwritten:
/// - a file committed inside a transaction is removed again when that transaction rolls back;
/// - a file whose row is deleted (a cascade included) or stops naming it is deleted once
///   the deleting transaction has committed, unless a row names it again by then.
/// A process killed in between leaves only files no row names, which the sweep removes.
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
    std::size_t mark() const { return m_written.size(); }

    /// Inside a write or transaction body: moves `staged` to its version's path. On failure
    /// `staged` is removed and the store's error is thrown.
    ExternalPayloadReference commit(const ExternalPayloadStagedWrite& staged);

    /// Removes, newest first, the files committed since `mark`. For a body that fails after
    /// its file step, since a caller's transaction around it may still commit.
    void revertTo(std::size_t mark);

    /// Every relative path a payload or group-item row names.
    static QSet<QString> referencedPaths(SQLiteConnection& connection);

private:
    void transactionEnded(bool committed);
    void deleteReleasedFiles();

    SQLiteDatabase& m_database;
    std::shared_ptr<const ExternalPayloadStoring> m_store;
    /// Files committed in the transaction in progress, oldest first.
    std::vector<ExternalPayloadReference> m_written;
    quint64 m_observerID = 0;
    quint64 m_setupID = 0;
};

} // namespace tovarine
