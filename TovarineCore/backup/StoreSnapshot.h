#pragma once

#include <QSet>
#include <QString>

#include <memory>

namespace tovarine {

class PayloadEncrypting;
class SQLiteConnection;

// SQLite's side of backups: whole-database copies that never include a write-ahead
// log, and the check a database must pass before it may replace the live one.
namespace storeSnapshot {

/// Writes every committed page that `live` sees into a new 0600 file at `destination`,
/// in one step of SQLite's online backup. Throws `PlatformError`; a partial file may remain.
void writeDatabaseCopy(SQLiteConnection& live, const QString& destination);

/// Opens the database at `path` (which must exist), folds any write-ahead log into the
/// main file and runs `PRAGMA quick_check`. Answers false when it does not open or the
/// check finds a fault.
bool isSoundDatabase(const QString& path);

/// Whether the sound database at `path` is a store this build runs and this installation
/// can read: it has the store's tables, every migration it records is in `knownMigrationIDs`,
/// and its smallest sealed payload row, and its smallest payload file found under
/// `payloadBase` (the folder that holds "Payloads/"), open with `encryptor`. A store
/// without payload rows or files has nothing to open. Never throws.
bool belongsToThisStore(const QString& path, const QString& payloadBase,
                        const std::shared_ptr<const PayloadEncrypting>& encryptor,
                        const QSet<QString>& knownMigrationIDs);

} // namespace storeSnapshot

} // namespace tovarine
