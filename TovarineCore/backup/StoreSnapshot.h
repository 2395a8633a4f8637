#pragma once

#include <QString>

namespace tovarine {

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

} // namespace storeSnapshot

} // namespace tovarine
