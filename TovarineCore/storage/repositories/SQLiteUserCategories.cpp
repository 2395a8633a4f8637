// The user-category and sidebar-count side of SQLiteClipRepository.

#include "foundation/PrivacySafeError.h"
#include "storage/repositories/ClipRows.h"
#include "storage/repositories/SQLiteClipRepository.h"
#include "storage/sqlite/SQLiteDatabase.h"

namespace tovarine {

namespace {

const QString categoryTable = QStringLiteral("clip_user_categories");
// Creation time and identifier break ties, so categories with equal sort_order come back in the
// same order on each read.
const QString selectCategories =
    QStringLiteral("SELECT * FROM clip_user_categories ORDER BY sort_order ASC, created_at ASC, id ASC");
const QString selectCategoryByID = QStringLiteral("SELECT * FROM clip_user_categories WHERE id = ?");

// Turns a stored row into a category. An identifier that does not parse skips the return and
// reaches the throw at the end, as does a value of the wrong type, so callers see one error code
// for both.
UserClipCategory mapCategory(const SQLiteRow& row)
{
    try {
        if (const auto id = UserClipCategoryID::fromText(row.text(QStringLiteral("id"))))
            return UserClipCategory{*id,
                                    row.text(QStringLiteral("name")),
                                    row.text(QStringLiteral("normalized_name")),
                                    row.real(QStringLiteral("sort_order")),
                                    row.date(QStringLiteral("created_at")),
                                    row.date(QStringLiteral("updated_at"))};
    } catch (const std::exception&) {
        // Falls through: a value of the wrong type fails the row like a bad identifier.
    }
    // Thrown outside the try block, so the handler above cannot swallow it.
    throw PrivacySafeError::persistenceFailed(QStringLiteral("map-user-category-record"));
}

// Holds all six columns, so it suits the insert of a new category. A rename starts from the stored
// row instead.
SQLiteRecord categoryRecord(const UserClipCategory& category)
{
    SQLiteRecord record(categoryTable, QStringLiteral("id"));
    record.set(QStringLiteral("id"), category.id.text())
        .set(QStringLiteral("name"), category.name)
        .set(QStringLiteral("normalized_name"), category.normalizedName)
        .set(QStringLiteral("sort_order"), category.sortOrder)
        .set(QStringLiteral("created_at"), category.createdAt)
        .set(QStringLiteral("updated_at"), category.updatedAt);
    return record;
}

/// The categories whose identifier reads; an unreadable one is left out of the counts
/// rather than failing them all.
QSet<UserClipCategoryID> readableCategoryIDs(SQLiteConnection& connection)
{
    QSet<UserClipCategoryID> ids;
    for (const SQLiteRow& row : connection.fetchAll(QStringLiteral("SELECT id FROM clip_user_categories"))) {
        const auto text = row.value(QStringLiteral("id"));
        // The type is checked before the text is taken, so a NULL or numeric identifier is passed
        // over without an exception.
        if (text.type() != SQLiteValue::Type::Text)
            continue;
        if (const auto id = UserClipCategoryID::fromText(text.toText()))
            ids.insert(*id);
    }
    return ids;
}

// Shared by create and rename, so both refuse a taken name with the same code.
[[noreturn]] void duplicateName()
{
    throw StoreRefusal::invalidState(QStringLiteral("category-name-duplicate"));
}

} // namespace

QList<UserClipCategory> SQLiteClipRepository::userCategories()
{
    return m_database.read([](SQLiteConnection& connection) {
        QList<UserClipCategory> categories;
        // One unreadable row makes mapCategory throw and ends the whole list, unlike
        // readableCategoryIDs, which skips it.
        for (const SQLiteRow& row : connection.fetchAll(selectCategories))
            categories.append(mapCategory(row));
        return categories;
    });
}

UserClipCategory SQLiteClipRepository::createUserCategory(const QString& name, Date at)
{
    // Both forms of the name are worked out before the write begins, so a name they refuse never
    // reaches the database.
    const QString displayName = UserClipCategory::displayNameFrom(name);
    const QString normalizedName = UserClipCategory::normalizedNameFrom(name);
    return m_database.write([&](SQLiteConnection& connection) {
        // The check and the insert below run in the same write, so no other write through this
        // database can take the name in between.
        if (connection.count(categoryTable, QStringLiteral("normalized_name = ?"), {normalizedName}) > 0)
            duplicateName();
        // MAX over an empty table is NULL, which COALESCE turns into -1, so the first category
        // gets 0. With a highest sort_order of 4 the next gets 5, and gaps lower down are not
        // filled.
        const auto next =
            connection.fetchValue(QStringLiteral("SELECT COALESCE(MAX(sort_order), -1) + 1 FROM clip_user_categories"));
        const double sortOrder = next && !next->isNull() ? next->toDouble() : 0;
        // Creation and update time both start as the caller's time.
        const UserClipCategory category{UserClipCategoryID::random(), displayName, normalizedName, sortOrder, at, at};
        connection.insert(categoryRecord(category));
        return category;
    });
}

UserClipCategory SQLiteClipRepository::renameUserCategory(const UserClipCategoryID& id, const QString& name, Date at)
{
    const QString displayName = UserClipCategory::displayNameFrom(name);
    const QString normalizedName = UserClipCategory::normalizedNameFrom(name);
    return m_database.write([&](SQLiteConnection& connection) {
        // The category's own row is excluded, so a change of spelling that keeps the same
        // normalized name passes. This test comes before the lookup, so a taken name is reported
        // even when the identifier is unknown.
        if (connection.count(categoryTable, QStringLiteral("normalized_name = ? AND id <> ?"),
                             {normalizedName, id.text()}) > 0)
            duplicateName();
        const auto row = connection.fetchOne(selectCategoryByID, {id.text()});
        if (!row)
            throw StoreRefusal::invalidState(QStringLiteral("category-missing"));
        // Starting from the stored row keeps sort_order and created_at as they were, since only
        // the three columns set below change before the record is saved.
        SQLiteRecord record = SQLiteRecord::fromRow(categoryTable, QStringLiteral("id"), *row);
        record.set(QStringLiteral("name"), displayName)
            .set(QStringLiteral("normalized_name"), normalizedName)
            .set(QStringLiteral("updated_at"), at);
        connection.save(record);
        // Read back after the save, so the caller gets the row as stored, and a row that cannot be
        // mapped throws inside the write.
        return mapCategory(*connection.fetchOne(selectCategoryByID, {id.text()}));
    });
}

// An unknown identifier gives an empty result, while a row that exists but cannot be mapped
// throws.
std::optional<UserClipCategory> SQLiteClipRepository::findUserCategory(const UserClipCategoryID& id)
{
    return m_database.read([&](SQLiteConnection& connection) -> std::optional<UserClipCategory> {
        const auto row = connection.fetchOne(selectCategoryByID, {id.text()});
        if (!row)
            return std::nullopt;
        return mapCategory(*row);
    });
}

SidebarCounts SQLiteClipRepository::sidebarCounts()
{
    return sidebarCountSnapshot().counts;
}

SidebarCountRepository::Snapshot SQLiteClipRepository::sidebarCountSnapshot()
{
    // All counts are taken in one read, so a clip that moves between filters is not counted from
    // two different states.
    return m_database.read([this](SQLiteConnection& connection) {
        QHash<ClipFilter, qint64> counts;
        const auto countOf = [&](const ClipFilter& filter) {
            const clip_rows::Condition condition = clip_rows::filterCondition(filter);
            counts.insert(filter, connection.count(clip_rows::table, condition.sql, condition.arguments));
        };
        for (const ClipFilter& filter : ClipFilter::systemCases())
            countOf(filter);
        // User categories are looked up in the same read, so the counts cover the categories of
        // that state. A category without clips still gets an entry, with a count of zero.
        for (const UserClipCategoryID& id : readableCategoryIDs(connection))
            countOf(ClipFilter::userCategory(id));
        // The lock is taken inside the read, so the place returned is fetched before the read
        // ends. Code holding this lock should not start a database call, or the two could wait for
        // each other.
        const std::lock_guard lock(m_insertOrderLock);
        return Snapshot{SidebarCounts(counts), m_lastInsert};
    });
}

// Gives each recorded insert the next place and remembers it per clip. Overwrites advance the
// counter too, but their clip is forgotten, so clipInsertOrder leaves it out.
void SQLiteClipRepository::recordInsert(const ClipID& id, bool newRow)
{
    // Enough for the inserts whose notices can still be on their way.
    constexpr std::size_t kept = 4096;
    const std::lock_guard lock(m_insertOrderLock);
    ++m_lastInsert;
    // A stored row written over was counted as it was: its place cannot tell what changed.
    if (!newRow) {
        m_insertOrder.remove(id);
        return;
    }
    // A clip inserted again gets the newer place here, while its older entry stays in m_insertAge.
    m_insertOrder.insert(id, m_lastInsert);
    m_insertAge.push_back(id);
    if (m_insertAge.size() > kept) {
        const ClipID oldest = m_insertAge.front();
        m_insertAge.pop_front();
        const auto found = m_insertOrder.constFind(oldest);
        // Only a place at least 4096 behind is dropped. Place 1 goes when the counter is at 4097,
        // but if that clip was inserted again at place 4000, the old entry leaves the queue and
        // the newer place stays.
        if (found != m_insertOrder.constEnd() && *found + kept <= m_lastInsert)
            m_insertOrder.erase(found);
    }
}

QHash<ClipID, quint64> SQLiteClipRepository::clipInsertOrder(const QList<ClipID>& ids)
{
    // Held for the whole list, so all places come from one state of the table.
    const std::lock_guard lock(m_insertOrderLock);
    QHash<ClipID, quint64> order;
    for (const ClipID& id : ids) {
        if (const auto found = m_insertOrder.constFind(id); found != m_insertOrder.constEnd())
            order.insert(id, *found);
    }
    return order;
}

QSet<UserClipCategoryID> SQLiteClipRepository::countedUserCategoryIDs()
{
    // Uses the same helper as the snapshot, so both apply one rule for which categories are
    // readable.
    return m_database.read([](SQLiteConnection& connection) { return readableCategoryIDs(connection); });
}

} // namespace tovarine
