#include "storage/repositories/SQLiteClipRepository.h"

#include "foundation/PrivacySafeError.h"
#include "storage/repositories/ClipListOrder.h"
#include "storage/repositories/ClipRows.h"
#include "storage/sqlite/SQLiteDatabase.h"

#include <algorithm>

namespace tovarine {

namespace {

using namespace clip_rows;

const QString selectByID = QStringLiteral("SELECT * FROM clips WHERE id = ?");

QString active()
{
    return rawValue(ClipDeletionState::Active);
}

// Written into the statements that run at every capture.
const QString& activeState()
{
    static const QString condition = deletionStateIs(ClipDeletionState::Active);
    return condition;
}

/// The statements that write a whole clip row at a chosen rowid, built once from the row's columns.
struct RowStatements {
    QString insert;
    QString update;
};

const RowStatements& rowStatements(const SQLiteRecord& row)
{
    static const RowStatements statements = [&] {
        QStringList columns;
        QStringList placeholders;
        QStringList assignments;
        for (const auto& [column, value] : row.columns()) {
            columns.append(column);
            placeholders.append(QStringLiteral("?"));
            if (column != idColumn)
                assignments.append(column + QStringLiteral(" = ?"));
        }
        // A new clip waits for its search text before its full-text rows are written (once).
        return RowStatements{QStringLiteral("INSERT INTO clips (rowid, search_pending, ") +
                                 columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (?, 1, ") +
                                 placeholders.join(QStringLiteral(", ")) +
                                 QStringLiteral(") ON CONFLICT (id) DO NOTHING"),
                             QStringLiteral("UPDATE clips SET rowid = ?, ") + assignments.join(QStringLiteral(", ")) +
                                 QStringLiteral(" WHERE id = ?")};
    }();
    return statements;
}

/// The row's current rowid and creation time, in any deletion state.
std::optional<std::pair<qint64, double>> placeOf(SQLiteConnection& connection, const QString& condition,
                                                 const SQLiteArguments& arguments)
{
    const auto row =
        connection.fetchOne(QStringLiteral("SELECT rowid, created_at FROM clips WHERE ") + condition, arguments);
    if (!row)
        return std::nullopt;
    return std::pair{row->at(0).toInt64(), row->at(1).toDouble()};
}

/// The rowid that keeps the order once the row `id` (now at `place`, if it exists) is created at `createdAt`.
qint64 rowidFor(SQLiteConnection& connection, const ClipID& id, double createdAt,
                const std::optional<std::pair<qint64, double>>& place)
{
    if (place && place->second == createdAt)
        return place->first;
    return clip_order::placeFor(connection, clip_order::Key(createdAt, id.text()),
                                place ? std::optional(place->first) : std::nullopt);
}

std::optional<ClipMetadata> mapOne(const std::optional<SQLiteRow>& row)
{
    if (!row)
        return std::nullopt;
    return metadata(*row);
}

/// Reads the clip's row in any deletion state, lets `change` set the named columns and
/// writes the whole row back by id. A missing clip writes nothing.
void updateByID(SQLiteConnection& connection, const ClipID& id, const std::function<void(SQLiteRecord&)>& change)
{
    const auto row = connection.fetchOne(selectByID, {id.text()});
    if (!row)
        return;
    SQLiteRecord record = SQLiteRecord::fromRow(table, idColumn, *row);
    change(record);
    connection.save(record);
}

/// A larger page cache while one statement changes every trashed or every clip: the
/// indexes keyed by id and fingerprint are visited in random order, and with the default
/// cache most of those visits would write out and read back a page.
class WholeHistoryCache final {
public:
    explicit WholeHistoryCache(SQLiteConnection& connection)
        : m_connection(connection)
    {
        if (const auto size = connection.fetchValue(QStringLiteral("PRAGMA cache_size")))
            m_previous = size->toInt64();
        connection.execute(QStringLiteral("PRAGMA cache_size = -32768"));
    }
    ~WholeHistoryCache()
    {
        try {
            m_connection.execute(QStringLiteral("PRAGMA cache_size = ") + QString::number(m_previous));
        } catch (...) {
            // The cache only sizes memory; the write's own outcome stands.
        }
    }
    WholeHistoryCache(const WholeHistoryCache&) = delete;
    WholeHistoryCache& operator=(const WholeHistoryCache&) = delete;

private:
    SQLiteConnection& m_connection;
    // SQLite's own default: 2,000 KiB.
    qint64 m_previous = -2000;
};

} // namespace

void SQLiteClipRepository::insert(const ClipMetadata& clip)
{
    const SQLiteRecord row = record(clip);
    const RowStatements& statements = rowStatements(row);
    const QString id = clip.id.text();
    const double createdAt = clip.createdAt.secondsSince1970();
    m_database.write([&](SQLiteConnection& connection) {
        // A new id, the usual case, is written at once; a stored one is written over below.
        SQLiteArguments arguments{rowidFor(connection, clip.id, createdAt, std::nullopt)};
        for (const auto& entry : row.columns())
            arguments.push_back(entry.second);
        connection.execute(statements.insert, arguments);
        recordInsert(clip.id, connection.changes() > 0);
        if (connection.changes() > 0) {
            // Written with the search text when it comes in this transaction, else now.
            connection.beforeCommit([id](SQLiteConnection& c) {
                c.execute(QStringLiteral("UPDATE clips SET search_pending = NULL "
                                         "WHERE id = ? AND search_pending IS NOT NULL"),
                          {id});
            });
            return;
        }
        const auto place = placeOf(connection, QStringLiteral("id = ?"), {id});
        arguments = {rowidFor(connection, clip.id, createdAt, place)};
        for (const auto& [column, value] : row.columns()) {
            if (column != idColumn)
                arguments.push_back(value);
        }
        arguments.push_back(id);
        connection.execute(statements.update, arguments);
    });
}

QList<ClipMetadata> SQLiteClipRepository::recent(int limit, bool includeDeleted)
{
    return m_database.read([&](SQLiteConnection& connection) {
        // Descending rowids are descending creation times.
        if (includeDeleted)
            return metadata(
                connection.fetchAll(QStringLiteral("SELECT * FROM clips ORDER BY rowid DESC LIMIT ?"), {limit}));
        return metadata(connection.fetchAll(
            QStringLiteral("SELECT * FROM clips WHERE deletion_state = ? ORDER BY rowid DESC LIMIT ?"),
            {active(), limit}));
    });
}

std::optional<ClipMetadata> SQLiteClipRepository::find(const ClipID& id)
{
    return m_database.read(
        [&](SQLiteConnection& connection) { return mapOne(connection.fetchOne(selectByID, {id.text()})); });
}

std::optional<QString> SQLiteClipRepository::findMostRecentFingerprint()
{
    return m_database.read([](SQLiteConnection& connection) -> std::optional<QString> {
        static const QString sql = QStringLiteral("SELECT content_fingerprint FROM clips WHERE ") + activeState() +
                                   QStringLiteral(" ORDER BY rowid DESC LIMIT 1");
        const auto value = connection.fetchValue(sql);
        if (!value)
            return std::nullopt;
        return value->toText();
    });
}

std::optional<ClipMetadata> SQLiteClipRepository::findNewestActiveByFingerprint(const QString& fingerprint)
{
    return m_database.read([&](SQLiteConnection& connection) {
        // Through the fingerprint index, newest first; the few trashed twins are skipped.
        return mapOne(connection.fetchOne(QStringLiteral("SELECT * FROM clips "
                                                         "WHERE +deletion_state = ? AND content_fingerprint = ? "
                                                         "ORDER BY rowid DESC LIMIT 1"),
                                          {active(), fingerprint}));
    });
}

std::optional<ClipMetadata> SQLiteClipRepository::promote(const ClipID& id, Date at)
{
    return m_database.write([&](SQLiteConnection& connection) -> std::optional<ClipMetadata> {
        const auto place = placeOf(connection, QStringLiteral("id = ? AND deletion_state = ?"), {id.text(), active()});
        if (!place)
            return std::nullopt;
        const double seconds = at.secondsSince1970();
        connection.execute(QStringLiteral("UPDATE clips SET rowid = ?, created_at = ?, updated_at = ? WHERE id = ?"),
                           {rowidFor(connection, id, seconds, place), seconds, seconds, id.text()});
        return mapOne(connection.fetchOne(selectByID, {id.text()}));
    });
}

QList<ClipID> SQLiteClipRepository::activeClipsPastLimits(std::optional<qint64> countLimit, std::optional<Date> cutoff,
                                                          bool skipPinned)
{
    if (!countLimit && !cutoff)
        return {};
    return m_database.read([&](SQLiteConnection& connection) {
        qint64 pastCount = 0;
        if (countLimit) {
            // Kept in step with the table by its triggers: counting would read every active clip.
            const qint64 activeCount =
                connection.fetchValue(QStringLiteral("SELECT clip_count FROM active_clip_count")).value().toInt64();
            pastCount = std::max<qint64>(0, activeCount - std::max<qint64>(0, *countLimit));
        }
        // Both limits reach in from the old end of the list: read oldest first, only as
        // far as the clips past the count and those created before the cutoff go. Ascending
        // rowids are ascending (created_at, id), served by the index of the deletion state.
        QList<ClipID> ids;
        if (pastCount == 0 && !cutoff)
            return ids;
        qint64 position = 0;
        static const QString oldestFirst = QStringLiteral("SELECT id, pinned_at, created_at FROM clips WHERE ") +
                                           activeState() + QStringLiteral(" ORDER BY rowid");
        // Columns are read by position: under an age limit this runs at every capture.
        connection.forEachRow(oldestFirst, {}, [&](const SQLiteStatement& statement) {
            if (position++ >= pastCount &&
                !(cutoff && Date::fromSecondsSince1970(statement.column(2).toDouble()) < *cutoff))
                return false;
            if (skipPinned && !statement.column(1).isNull())
                return true;
            const auto id = ClipID::fromText(statement.column(0).toText());
            if (!id)
                throw PrivacySafeError::persistenceFailed(QStringLiteral("map-clip-record"));
            ids.append(*id);
            return true;
        });
        std::reverse(ids.begin(), ids.end());
        return ids;
    });
}

void SQLiteClipRepository::markDeleted(const ClipID& id, Date at)
{
    // Only the two columns: retention trashes clips one by one inside a capture, and a
    // whole-row write would also run the order and full-text triggers' checks.
    m_database.write([&](SQLiteConnection& connection) {
        connection.execute(QStringLiteral("UPDATE clips SET deletion_state = ?, updated_at = ? WHERE id = ?"),
                           {rawValue(ClipDeletionState::Deleted), at, id.text()});
    });
}

void SQLiteClipRepository::clearHistory(bool keepPinned, Date at)
{
    // One statement over every row, trashed ones included, with the outcome of updating each row by id.
    m_database.write([&](SQLiteConnection& connection) {
        const WholeHistoryCache cache(connection);
        connection.execute(QStringLiteral("UPDATE clips SET deletion_state = ?, updated_at = ? "
                                          "WHERE NOT (? AND pinned_at IS NOT NULL)"),
                           {rawValue(ClipDeletionState::Deleted), at, keepPinned});
    });
}

qint64 SQLiteClipRepository::permanentlyDeleteTrashed()
{
    // Full-text and payload rows and group items' sources go first, each table in one pass:
    // deleting them row by row beside each clip (through the triggers and cascades, which
    // remain for the rest: search text, group items, shortcut assignments) touches every
    // table at once and runs slower.
    const SQLiteArguments deleted{rawValue(ClipDeletionState::Deleted)};
    return m_database.write([&](SQLiteConnection& connection) {
        const WholeHistoryCache cache(connection);
        connection.execute(QStringLiteral("DELETE FROM clip_search_fts "
                                          "WHERE rowid IN (SELECT rowid FROM clips WHERE deletion_state = ?)"),
                           deleted);
        connection.execute(QStringLiteral("DELETE FROM clip_payloads "
                                          "WHERE clip_id IN (SELECT id FROM clips WHERE deletion_state = ?)"),
                           deleted);
        // From the group items' side: there are far fewer of them than trashed clips.
        connection.execute(QStringLiteral("UPDATE grouped_clip_items SET source_clip_id = NULL "
                                          "WHERE source_clip_id IS NOT NULL AND EXISTS (SELECT 1 FROM clips "
                                          "WHERE id = grouped_clip_items.source_clip_id AND deletion_state = ?)"),
                           deleted);
        return connection.deleteAll(table, QStringLiteral("deletion_state = ?"), deleted);
    });
}

void SQLiteClipRepository::setFriendlyTitle(const ClipID& id, const std::optional<QString>& friendlyTitle, Date at)
{
    m_database.write([&](SQLiteConnection& connection) {
        updateByID(connection, id, [&](SQLiteRecord& record) {
            record.set(QStringLiteral("friendly_title"), friendlyTitle).set(QStringLiteral("updated_at"), at);
        });
    });
}

void SQLiteClipRepository::moveToCategory(const ClipID& id, ClipCategory category, ClipCategoryAssignmentSource source,
                                          Date at)
{
    m_database.write([&](SQLiteConnection& connection) {
        updateByID(connection, id, [&](SQLiteRecord& record) {
            record.set(QStringLiteral("category"), storedCategory(category))
                .set(QStringLiteral("is_prompt"), category == ClipCategory::Prompts)
                .set(QStringLiteral("category_assignment_source"), rawValue(source))
                .set(QStringLiteral("category_confidence"), SQLiteValue())
                .set(QStringLiteral("category_order"), SQLiteValue())
                .set(QStringLiteral("updated_at"), at);
        });
    });
}

void SQLiteClipRepository::assignUserCategory(const ClipID& id, const std::optional<UserClipCategoryID>& categoryID,
                                              Date at)
{
    m_database.write([&](SQLiteConnection& connection) {
        if (categoryID && connection.count(QStringLiteral("clip_user_categories"), QStringLiteral("id = ?"),
                                           {categoryID->text()}) == 0)
            throw StoreRefusal::invalidState(QStringLiteral("category-missing"));
        const auto row = connection.fetchOne(selectByID, {id.text()});
        if (!row)
            throw StoreRefusal::invalidState(QStringLiteral("clip-missing"));
        SQLiteRecord record = SQLiteRecord::fromRow(table, idColumn, *row);
        record.set(QStringLiteral("user_category_id"), categoryID ? SQLiteValue(categoryID->text()) : SQLiteValue())
            .set(QStringLiteral("category_assignment_source"), rawValue(ClipCategoryAssignmentSource::Manual))
            .set(QStringLiteral("updated_at"), at);
        connection.save(record);
    });
}

void SQLiteClipRepository::reorder(const ClipID& id, const std::optional<ClipID>& after,
                                   const std::optional<ClipID>& before, ClipCategory category, Date at)
{
    const QString categoryText = rawValue(category);
    const QString inCategory = QStringLiteral("SELECT * FROM clips WHERE id = ? AND category = ?");
    m_database.write([&](SQLiteConnection& connection) {
        const auto orderOf = [&](const ClipID& neighbour) -> std::optional<double> {
            const auto row = connection.fetchOne(inCategory, {neighbour.text(), categoryText});
            return row ? row->optionalReal(QStringLiteral("category_order")) : std::nullopt;
        };
        const std::optional<double> a = after ? orderOf(*after) : std::nullopt;
        const std::optional<double> b = before ? orderOf(*before) : std::nullopt;
        double order = 0;
        if (a && b)
            order = (*a + *b) * 0.5;
        else if (a)
            order = *a + 1;
        else if (b)
            order = *b - 1;

        const auto row = connection.fetchOne(inCategory, {id.text(), categoryText});
        if (!row)
            return;
        SQLiteRecord record = SQLiteRecord::fromRow(table, idColumn, *row);
        record.set(QStringLiteral("category_order"), order)
            .set(QStringLiteral("category_assignment_source"), rawValue(ClipCategoryAssignmentSource::Manual))
            .set(QStringLiteral("updated_at"), at);
        connection.save(record);
    });
}

void SQLiteClipRepository::setPinned(const ClipID& id, const std::optional<Date>& pinnedAt)
{
    m_database.write([&](SQLiteConnection& connection) {
        updateByID(connection, id, [&](SQLiteRecord& record) {
            record.set(QStringLiteral("pinned_at"), pinnedAt).set(QStringLiteral("updated_at"), Date::now());
        });
    });
}

} // namespace tovarine
