#pragma once

#include <QByteArray>
#include <QString>

#include <compare>
#include <optional>

namespace tovarine {

class SQLiteConnection;

// The rowid of a clip follows the list's order: ascending rowids are ascending
// (created_at, id), so "newest first" is "rowid descending", which an index on any
// filter's columns serves (the rowid ends every index entry), and the clip's full-text
// rows share its rowid. Rowids are spread 2^20 apart so that a clip fits between two
// others without moving anything, except rarely.
namespace clip_order {

/// A clip's place in the order: its creation time, then its id as SQLite compares text.
struct Key {
    double createdAt = 0;
    QByteArray id;

    Key(double createdAt, const QString& id)
        : createdAt(createdAt)
        , id(id.toUtf8())
    {
    }

    friend std::partial_ordering operator<=>(const Key& a, const Key& b)
    {
        if (const auto order = a.createdAt <=> b.createdAt; order != 0)
            return order;
        return a.id.compare(b.id) <=> 0;
    }
    friend bool operator==(const Key& a, const Key& b) { return (a <=> b) == 0; }
};

/// The rowid at which a row with `key` keeps the order: `current` (the row's own rowid, when
/// it exists) when it already does, else a free rowid between its neighbours, moving some
/// neighbours apart when they sit too close. Runs inside a write.
qint64 placeFor(SQLiteConnection& connection, const Key& key, std::optional<qint64> current);

/// The smallest rowid whose row orders at or after `key`; no value when every row orders before it.
std::optional<qint64> firstAtOrAfter(SQLiteConnection& connection, const Key& key);

} // namespace clip_order

} // namespace tovarine
