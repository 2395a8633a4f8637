#pragma once

#include "foundation/Date.h"
#include "model/ExpansionShortcut.h"
#include "model/Identifiers.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The expansion shortcuts given to clips: at most one per clip, and one clip per
// folded shortcut, enabled or not. Every operation throws `PrivacySafeError`; the
// checks all come before the one write, so a failed call changes nothing.
namespace tovarine {

class ClipRepository;
class ExpansionShortcutAssignmentRepository;

class TextExpansionAssignmentServicing {
public:
    virtual ~TextExpansionAssignmentServicing() = default;

    /// The clip's assignment or none; store errors pass through.
    virtual std::optional<ExpansionShortcutAssignment> assignment(const ClipID& clipID) = 0;
    /// Only the clips that have one; store errors pass through.
    virtual QHash<ClipID, ExpansionShortcutAssignment> assignments(const QList<ClipID>& clipIDs) = 0;
    /// Gives the clip `shortcut`, enabled, keeping the identifier, creation and last
    /// expansion of its current assignment. Throws "expansion-target-unavailable" (missing,
    /// trashed or file clip), the validator's code, or "expansion-shortcut-duplicate" when
    /// another clip holds the folded shortcut, enabled or not.
    virtual ExpansionShortcutAssignment assignShortcut(const QString& shortcut, const ClipID& clipID, Date at) = 0;
    /// Sets `isEnabled` and `updatedAt` only. Throws "expansion-assignment-missing", and
    /// when enabling "expansion-shortcut-duplicate" if another clip's enabled assignment
    /// holds the folded shortcut.
    virtual ExpansionShortcutAssignment setAssignmentEnabled(const ClipID& clipID, bool isEnabled, Date at) = 0;
    /// No assignment is no error; store errors pass through.
    virtual void removeAssignment(const ClipID& clipID) = 0;
};

/// Over the store; holds no state of its own. Main thread.
class LocalTextExpansionAssignmentService final : public TextExpansionAssignmentServicing {
public:
    LocalTextExpansionAssignmentService(ClipRepository& clips, ExpansionShortcutAssignmentRepository& assignments,
                                        ExpansionShortcutValidator validator = {})
        : m_clips(clips)
        , m_assignments(assignments)
        , m_validator(validator)
    {
    }

    std::optional<ExpansionShortcutAssignment> assignment(const ClipID& clipID) override;
    QHash<ClipID, ExpansionShortcutAssignment> assignments(const QList<ClipID>& clipIDs) override;
    ExpansionShortcutAssignment assignShortcut(const QString& shortcut, const ClipID& clipID, Date at) override;
    ExpansionShortcutAssignment setAssignmentEnabled(const ClipID& clipID, bool isEnabled, Date at) override;
    void removeAssignment(const ClipID& clipID) override;

private:
    ClipRepository& m_clips;
    ExpansionShortcutAssignmentRepository& m_assignments;
    ExpansionShortcutValidator m_validator;
};

} // namespace tovarine
