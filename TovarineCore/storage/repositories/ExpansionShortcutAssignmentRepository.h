#pragma once

#include "foundation/Date.h"
#include "model/ExpansionShortcut.h"
#include "model/Identifiers.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tovarine {

/// The text-expansion shortcuts given to clips: at most one per clip, and one clip per
/// folded shortcut whether enabled or not. Every operation throws `PrivacySafeError`:
/// "database-read" or "database-write" at the top level, or the failure itself when it
/// runs inside the caller's write or transaction. Stored rows are read back through the
/// validating initializer, so a row the rules reject fails the read (with the validator's
/// code inside a caller's transaction) and the folded form is folded again.
class ExpansionShortcutAssignmentRepository {
public:
    virtual ~ExpansionShortcutAssignmentRepository() = default;

    /// Replaces the row with the same identifier, else inserts one. A second row for the
    /// same clip or the same folded shortcut is refused and nothing changes.
    virtual void upsert(const ExpansionShortcutAssignment& assignment) = 0;
    virtual std::optional<ExpansionShortcutAssignment> assignment(const ExpansionShortcutAssignmentID& id) = 0;
    virtual std::optional<ExpansionShortcutAssignment> assignment(const ClipID& clipID) = 0;
    /// Only the clips that have an assignment; an empty list reads nothing.
    virtual QHash<ClipID, ExpansionShortcutAssignment> assignments(const QList<ClipID>& clipIDs) = 0;
    /// The enabled assignments, in the store's order.
    virtual QList<ExpansionShortcutAssignment> enabledAssignments() = 0;
    /// The enabled assignment whose stored folded form equals `normalizedShortcut` exactly;
    /// the caller folds it.
    virtual std::optional<ExpansionShortcutAssignment> enabledAssignment(const QString& normalizedShortcut) = 0;
    /// The assignment, enabled or not, whose stored folded form equals `normalizedShortcut`
    /// exactly; the caller folds it.
    virtual std::optional<ExpansionShortcutAssignment>
    assignmentWithNormalizedShortcut(const QString& normalizedShortcut) = 0;
    virtual void removeAssignment(const ExpansionShortcutAssignmentID& id) = 0;
    virtual void removeAssignment(const ClipID& clipID) = 0;
    /// Rows are removed by clip without being read back; an empty list writes nothing.
    virtual void removeAssignments(const QList<ClipID>& clipIDs) = 0;
    /// Removes the assignments of every clip in the trash.
    virtual void removeAssignmentsForDeletedClips() = 0;
    /// Sets the last expansion and the update time to `at`; an unknown identifier changes nothing.
    virtual void touchLastExpanded(const ExpansionShortcutAssignmentID& id, Date at) = 0;
};

class SQLiteDatabase;

/// Assignments in the "expansion_shortcut_assignments" table.
class SQLiteExpansionShortcutAssignmentRepository final : public ExpansionShortcutAssignmentRepository {
public:
    explicit SQLiteExpansionShortcutAssignmentRepository(SQLiteDatabase& database)
        : m_database(database)
    {
    }

    void upsert(const ExpansionShortcutAssignment& assignment) override;
    std::optional<ExpansionShortcutAssignment> assignment(const ExpansionShortcutAssignmentID& id) override;
    std::optional<ExpansionShortcutAssignment> assignment(const ClipID& clipID) override;
    QHash<ClipID, ExpansionShortcutAssignment> assignments(const QList<ClipID>& clipIDs) override;
    QList<ExpansionShortcutAssignment> enabledAssignments() override;
    std::optional<ExpansionShortcutAssignment> enabledAssignment(const QString& normalizedShortcut) override;
    std::optional<ExpansionShortcutAssignment>
    assignmentWithNormalizedShortcut(const QString& normalizedShortcut) override;
    void removeAssignment(const ExpansionShortcutAssignmentID& id) override;
    void removeAssignment(const ClipID& clipID) override;
    void removeAssignments(const QList<ClipID>& clipIDs) override;
    void removeAssignmentsForDeletedClips() override;
    void touchLastExpanded(const ExpansionShortcutAssignmentID& id, Date at) override;

private:
    SQLiteDatabase& m_database;
};

} // namespace tovarine
