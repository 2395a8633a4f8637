#include "storage/repositories/ClipListOrder.h"

#include "foundation/PrivacySafeError.h"
#include "storage/sqlite/SQLiteConnection.h"

#include <limits>
#include <vector>

namespace tovarine::clip_order {

namespace {

// Wide enough that no sum or difference of two rowids overflows.
__extension__ typedef __int128 Wide;

constexpr qint64 spacing = qint64(1) << 20;
constexpr qint64 lowest = std::numeric_limits<qint64>::min();
constexpr qint64 highest = std::numeric_limits<qint64>::max();

struct Placed {
    qint64 rowid;
    Key key;
};

// `excluded` leaves the row being placed out of the search; NULL excludes nothing.
SQLiteValue excludedValue(std::optional<qint64> excluded)
{
    return excluded ? SQLiteValue(*excluded) : SQLiteValue();
}

std::optional<Placed> placedRow(const std::optional<SQLiteRow>& row)
{
    if (!row)
        return std::nullopt;
    return Placed{row->at(0).toInt64(), Key(row->at(1).toDouble(), row->at(2).toText())};
}

std::optional<Placed> firstFrom(SQLiteConnection& connection, qint64 rowid, std::optional<qint64> excluded)
{
    return placedRow(connection.fetchOne(QStringLiteral("SELECT rowid, created_at, id FROM clips "
                                                        "WHERE rowid >= ? AND rowid IS NOT ? ORDER BY rowid LIMIT 1"),
                                         {rowid, excludedValue(excluded)}));
}

std::optional<Placed> lastBefore(SQLiteConnection& connection, qint64 rowid, std::optional<qint64> excluded)
{
    return placedRow(connection.fetchOne(QStringLiteral("SELECT rowid, created_at, id FROM clips "
                                                        "WHERE rowid < ? AND rowid IS NOT ? "
                                                        "ORDER BY rowid DESC LIMIT 1"),
                                         {rowid, excludedValue(excluded)}));
}

std::optional<Placed> last(SQLiteConnection& connection, std::optional<qint64> excluded)
{
    return placedRow(connection.fetchOne(QStringLiteral("SELECT rowid, created_at, id FROM clips "
                                                        "WHERE rowid IS NOT ? ORDER BY rowid DESC LIMIT 1"),
                                         {excludedValue(excluded)}));
}

/// The first row (by rowid) that orders at or after `key`, found by bisecting the rowid range;
/// `tail` is the last row.
std::optional<Placed> lowerBound(SQLiteConnection& connection, const Key& key, std::optional<qint64> excluded,
                                 const std::optional<Placed>& tail)
{
    if (!tail || tail->key < key)
        return std::nullopt;
    const auto head = firstFrom(connection, lowest, excluded);
    if (head->key >= key)
        return head;
    // The first row at or after `low` orders before `key`; the one at or after `high` does not.
    qint64 low = head->rowid;
    qint64 high = tail->rowid;
    while (high - low > 1) {
        const qint64 middle = qint64(low + (Wide(high) - low) / 2);
        const auto row = firstFrom(connection, middle, excluded);
        if (row->key >= key)
            high = middle;
        else
            low = std::max(middle, row->rowid);
    }
    return firstFrom(connection, high, excluded);
}

void failExhausted()
{
    throw PrivacySafeError::persistenceFailed(QStringLiteral("clip-order-exhausted"));
}

/// Moves the rows after `after` apart until a whole window of them stands at least four
/// rowids apart. Rows move one at a time, each within its free neighbourhood, so the order
/// holds after every step.
void spreadAfter(SQLiteConnection& connection, qint64 after)
{
    for (qint64 size = 1;; size *= 2) {
        std::vector<qint64> window;
        for (const SQLiteRow& row : connection.fetchAll(
                 QStringLiteral("SELECT rowid FROM clips WHERE rowid > ? ORDER BY rowid LIMIT ?"), {after, size + 1}))
            window.push_back(row.at(0).toInt64());
        Wide end;
        if (qint64(window.size()) > size) {
            end = window.back();
            window.pop_back();
        } else {
            end = std::min<Wide>(Wide(window.empty() ? after : window.back()) + spacing * (size + 1), highest);
        }
        const Wide room = end - after;
        const Wide count = Wide(window.size()) + 1;
        if (room < 4 * count) {
            if (qint64(window.size()) < size)
                failExhausted();
            continue;
        }
        const Wide step = room / count;
        std::vector<qint64> targets;
        for (std::size_t i = 0; i < window.size(); ++i)
            targets.push_back(qint64(after + step * Wide(i + 1)));
        const auto move = [&](std::size_t i) {
            connection.execute(QStringLiteral("UPDATE clips SET rowid = ? WHERE rowid = ?"), {targets[i], window[i]});
        };
        for (std::size_t i = window.size(); i-- > 0;) {
            if (targets[i] > window[i])
                move(i);
        }
        for (std::size_t i = 0; i < window.size(); ++i) {
            if (targets[i] < window[i])
                move(i);
        }
        return;
    }
}

} // namespace

qint64 placeFor(SQLiteConnection& connection, const Key& key, std::optional<qint64> current)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A new clip mostly goes after the last row: found with one read.
        const auto tail = last(connection, current);
        const auto next = lowerBound(connection, key, current, tail);
        const auto previous = next ? lastBefore(connection, next->rowid, current) : tail;
        const Wide low = previous ? Wide(previous->rowid) : Wide(lowest) - 1;
        const Wide high = next ? Wide(next->rowid) : Wide(highest) + 1;
        if (current && low < *current && *current < high)
            return *current;
        Wide place;
        if (!previous && !next)
            place = spacing;
        else if (!next)
            place = low + spacing;
        else if (!previous)
            place = high - spacing;
        else
            place = low + (high - low) / 2;
        if (low < place && place < high && place >= lowest && place <= highest)
            return qint64(place);
        if (!previous)
            failExhausted();
        spreadAfter(connection, previous->rowid);
    }
    failExhausted();
    return 0;
}

std::optional<qint64> firstAtOrAfter(SQLiteConnection& connection, const Key& key)
{
    const auto row = lowerBound(connection, key, std::nullopt, last(connection, std::nullopt));
    if (!row)
        return std::nullopt;
    return row->rowid;
}

} // namespace tovarine::clip_order
