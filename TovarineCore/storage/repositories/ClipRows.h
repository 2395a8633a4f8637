#pragma once

#include "model/ClipMetadata.h"
#include "model/ClipFilter.h"
#include "storage/sqlite/SQLiteConnection.h"

#include <QString>

#include <array>

// How clips are stored in the "clips" table, shared by the clip and search repositories.
namespace tovarine::clip_rows {

inline const QString table = QStringLiteral("clips");
inline const QString idColumn = QStringLiteral("id");

/// The stored category text: prompts are stored as text clips marked by is_prompt.
QString storedCategory(ClipCategory category);

/// The whole row of a clip.
SQLiteRecord record(const ClipMetadata& clip);

/// The clip of a row of all columns. Throws `PrivacySafeError` persistenceFailed
/// "map-clip-record" when a value cannot be read.
ClipMetadata metadata(const SQLiteRow& row);
QList<ClipMetadata> metadata(const QList<SQLiteRow>& rows);

struct KnownRawValues;

/// Reads clips from the rows of one statement in place, each column found by name once.
class ClipReader final {
public:
    explicit ClipReader(const SQLiteStatement& statement);
    /// The clip of the statement's current row; fails like `metadata`.
    ClipMetadata read(const SQLiteStatement& statement) const;
    /// The row's id as stored, for comparing as SQLite does.
    QByteArray idText(const SQLiteStatement& statement) const;

private:
    std::array<int, 21> m_indexes{};
    // The last text read from each column, reused while rows repeat it (source applications).
    mutable std::array<std::pair<QByteArray, QString>, 21> m_lastTexts;
    KnownRawValues* m_known = nullptr;
};

/// The condition that a clip is in `state`, with the state written into the statement rather
/// than bound: only then can SQLite use the indexes that hold active clips alone, and a bound
/// value weighed against such an index's condition has the statement prepared again at every
/// run. `prefix` qualifies the column ("c.").
QString deletionStateIs(ClipDeletionState state, const QString& prefix = {});

/// A filter's condition on clips, with its arguments; `prefix` qualifies every column ("c.").
struct Condition {
    QString sql;
    SQLiteArguments arguments;
};
Condition filterCondition(const ClipFilter& filter, const QString& prefix = {});

} // namespace tovarine::clip_rows
