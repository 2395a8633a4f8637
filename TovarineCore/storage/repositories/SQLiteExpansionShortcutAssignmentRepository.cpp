/*
 * Keeps the rows that tie a shortcut to a clip, with an on/off flag and the time of last use.
 * Lookups run inside one database read and turn rows into values through `assignmentOf`, which
 * refuses a row whose identifiers cannot be parsed. Changes run inside one database write each, so
 * a batch removal or a read-then-save is a single unit. The class holds no state of its own
 * between calls; what the table contains is the whole truth. Shortcuts are compared exactly as
 * given, so callers pass the normalized form.
 */
#include "storage/repositories/ExpansionShortcutAssignmentRepository.h"

#include "foundation/PrivacySafeError.h"
#include "model/ClipKind.h"
#include "storage/sqlite/SQLiteDatabase.h"

#include <QSet>

namespace tovarine {

namespace {

const QString table = QStringLiteral("expansion_shortcut_assignments");
const QString idColumn = QStringLiteral("id");
const QString selectAll = QStringLiteral("SELECT * FROM expansion_shortcut_assignments");

// Throws instead of skipping, so a single row with an unreadable identifier fails the whole call
// that maps it, including `enabledAssignments`.
ExpansionShortcutAssignment assignmentOf(const SQLiteRow& row)
{
    const auto id = ExpansionShortcutAssignmentID::fromText(row.text(idColumn));
    // The clip id is parsed only once the row's own id has been, and either failure ends in the
    // same error.
    const auto clipID = id ? ClipID::fromText(row.text(QStringLiteral("clip_id"))) : std::nullopt;
    if (!id || !clipID)
        throw PrivacySafeError::persistenceFailed(QStringLiteral("map-expansion-shortcut-assignment"));
    return ExpansionShortcutAssignment(
        *id, *clipID, row.text(QStringLiteral("shortcut")), row.text(QStringLiteral("normalized_shortcut")),
        row.integer(QStringLiteral("is_enabled")) != 0, row.date(QStringLiteral("created_at")),
        row.date(QStringLiteral("updated_at")), row.optionalDate(QStringLiteral("last_expanded_at")));
}

// Carries "no row" through as an empty result. The call below passes a plain `SQLiteRow`, for
// which the overload above is the exact match, so this one does not call itself.
std::optional<ExpansionShortcutAssignment> assignmentOf(const std::optional<SQLiteRow>& row)
{
    if (!row)
        return std::nullopt;
    return assignmentOf(*row);
}

// The set drops repeats: the ids A, A, B give two texts, so no clip is looked up or deleted twice.
QSet<QString> textsOf(const QList<ClipID>& clipIDs)
{
    QSet<QString> texts;
    for (const ClipID& clipID : clipIDs)
        texts.insert(clipID.text());
    return texts;
}

} // namespace

void SQLiteExpansionShortcutAssignmentRepository::upsert(const ExpansionShortcutAssignment& assignment)
{
    m_database.write([&](SQLiteConnection& connection) {
        connection.save(SQLiteRecord(table, idColumn)
                            .set(idColumn, assignment.id.text())
                            .set(QStringLiteral("clip_id"), assignment.clipID.text())
                            .set(QStringLiteral("shortcut"), assignment.shortcut)
                            .set(QStringLiteral("normalized_shortcut"), assignment.normalizedShortcut)
                            .set(QStringLiteral("is_enabled"), assignment.isEnabled)
                            .set(QStringLiteral("created_at"), assignment.createdAt)
                            .set(QStringLiteral("updated_at"), assignment.updatedAt)
                            .set(QStringLiteral("last_expanded_at"), assignment.lastExpandedAt));
    });
}

std::optional<ExpansionShortcutAssignment>
SQLiteExpansionShortcutAssignmentRepository::assignment(const ExpansionShortcutAssignmentID& id)
{
    return m_database.read([&](SQLiteConnection& connection) {
        return assignmentOf(connection.fetchOne(selectAll + QStringLiteral(" WHERE id = ?"), {id.text()}));
    });
}

std::optional<ExpansionShortcutAssignment> SQLiteExpansionShortcutAssignmentRepository::assignment(const ClipID& clipID)
{
    return m_database.read([&](SQLiteConnection& connection) {
        return assignmentOf(connection.fetchOne(selectAll + QStringLiteral(" WHERE clip_id = ?"), {clipID.text()}));
    });
}

QHash<ClipID, ExpansionShortcutAssignment>
SQLiteExpansionShortcutAssignmentRepository::assignments(const QList<ClipID>& clipIDs)
{
    // An empty request is answered without touching the database.
    const QSet<QString> wanted = textsOf(clipIDs);
    if (wanted.isEmpty())
        return {};
    return m_database.read([&](SQLiteConnection& connection) {
        QHash<ClipID, ExpansionShortcutAssignment> found;
        // The whole table is read and filtered here, so the number of wanted clips never turns
        // into a number of bound SQL parameters.
        for (const SQLiteRow& row : connection.fetchAll(selectAll)) {
            // The filter comes before the mapping, so an unreadable row of a clip nobody asked for
            // does not fail the call.
            if (!wanted.contains(row.text(QStringLiteral("clip_id"))))
                continue;
            const ExpansionShortcutAssignment assignment = assignmentOf(row);
            // Clips without an assignment have no entry in the result. Should two rows name one
            // clip, the later one read replaces the earlier.
            found.insert(assignment.clipID, assignment);
        }
        return found;
    });
}

// The query sets no order, so callers must not rely on the sequence of the list.
QList<ExpansionShortcutAssignment> SQLiteExpansionShortcutAssignmentRepository::enabledAssignments()
{
    return m_database.read([](SQLiteConnection& connection) {
        QList<ExpansionShortcutAssignment> enabled;
        for (const SQLiteRow& row : connection.fetchAll(selectAll + QStringLiteral(" WHERE is_enabled = 1")))
            enabled.append(assignmentOf(row));
        return enabled;
    });
}

std::optional<ExpansionShortcutAssignment>
SQLiteExpansionShortcutAssignmentRepository::enabledAssignment(const QString& normalizedShortcut)
{
    return m_database.read([&](SQLiteConnection& connection) {
        return assignmentOf(connection.fetchOne(
            selectAll + QStringLiteral(" WHERE is_enabled = 1 AND normalized_shortcut = ?"), {normalizedShortcut}));
    });
}

// Unlike `enabledAssignment`, this also finds a disabled row, so a shortcut that is switched off
// still shows up as taken.
std::optional<ExpansionShortcutAssignment>
SQLiteExpansionShortcutAssignmentRepository::assignmentWithNormalizedShortcut(const QString& normalizedShortcut)
{
    return m_database.read([&](SQLiteConnection& connection) {
        return assignmentOf(
            connection.fetchOne(selectAll + QStringLiteral(" WHERE normalized_shortcut = ?"), {normalizedShortcut}));
    });
}

void SQLiteExpansionShortcutAssignmentRepository::removeAssignment(const ExpansionShortcutAssignmentID& id)
{
    m_database.write([&](SQLiteConnection& connection) { connection.deleteByKey(table, idColumn, id.text()); });
}

// Deletes by clip rather than by key, so every row that names the clip goes.
void SQLiteExpansionShortcutAssignmentRepository::removeAssignment(const ClipID& clipID)
{
    m_database.write([&](SQLiteConnection& connection) {
        connection.deleteAll(table, QStringLiteral("clip_id = ?"), {clipID.text()});
    });
}

void SQLiteExpansionShortcutAssignmentRepository::removeAssignments(const QList<ClipID>& clipIDs)
{
    const QSet<QString> texts = textsOf(clipIDs);
    if (texts.isEmpty())
        return;
    // One write covers the whole batch, rather than one write for each clip.
    m_database.write([&](SQLiteConnection& connection) {
        for (const QString& text : texts)
            connection.deleteAll(table, QStringLiteral("clip_id = ?"), {text});
    });
}

void SQLiteExpansionShortcutAssignmentRepository::removeAssignmentsForDeletedClips()
{
    // `clip_id` inside the subquery belongs to the assignment being tested. An assignment whose
    // clip has no row in `clips` at all does not satisfy EXISTS and is kept.
    m_database.write([](SQLiteConnection& connection) {
        // Driven by the few assignments rather than by the whole trash.
        connection.deleteAll(table,
                             QStringLiteral("EXISTS (SELECT 1 FROM clips WHERE clips.id = clip_id "
                                            "AND clips.deletion_state = ?)"),
                             {rawValue(ClipDeletionState::Deleted)});
    });
}

void SQLiteExpansionShortcutAssignmentRepository::touchLastExpanded(const ExpansionShortcutAssignmentID& id, Date at)
{
    m_database.write([&](SQLiteConnection& connection) {
        // Reading and saving share one write, so no other change can slip between them and be
        // overwritten by the older copy.
        const auto row = connection.fetchOne(selectAll + QStringLiteral(" WHERE id = ?"), {id.text()});
        // An assignment removed in the meantime is left removed; saving here without a row would
        // have nothing to start from.
        if (!row)
            return;
        // The record starts from the stored row, so the shortcut, the flag and the creation date
        // are carried over, and both timestamps receive the same moment.
        connection.save(SQLiteRecord::fromRow(table, idColumn, *row)
                            .set(QStringLiteral("updated_at"), at)
                            .set(QStringLiteral("last_expanded_at"), at));
    });
}

} // namespace tovarine
