/*
 * Manages which typed shortcut belongs to which clip, holding only references to two repositories
 * and a validator. Lookups and removal go straight to the assignment store. The two changing
 * operations first read what is stored, throw on a conflict, then write one complete assignment
 * and return that same value without reading it back.
 */
#include "services/LocalTextExpansionAssignmentService.h"

#include "foundation/PrivacySafeError.h"
#include "storage/repositories/ClipRepository.h"
#include "storage/repositories/ExpansionShortcutAssignmentRepository.h"

namespace tovarine {

namespace {

// Never returns, so callers may dereference an optional right after the guard that calls this.
[[noreturn]] void fail(const char* code)
{
    throw PrivacySafeError::invalidState(QString::fromLatin1(code));
}

} // namespace

std::optional<ExpansionShortcutAssignment> LocalTextExpansionAssignmentService::assignment(const ClipID& clipID)
{
    return m_assignments.assignment(clipID);
}

QHash<ClipID, ExpansionShortcutAssignment>
LocalTextExpansionAssignmentService::assignments(const QList<ClipID>& clipIDs)
{
    return m_assignments.assignments(clipIDs);
}

ExpansionShortcutAssignment LocalTextExpansionAssignmentService::assignShortcut(const QString& shortcut,
                                                                                const ClipID& clipID, Date at)
{
    const std::optional<ClipMetadata> clip = m_clips.find(clipID);
    if (!clip || clip->deletionState != ClipDeletionState::Active || clip->kind == ClipKind::File)
        fail("expansion-target-unavailable");
    const QString display = m_validator.displayShortcut(shortcut);
    // Folded from the display form, not the raw input, so both stored texts come from the same
    // string.
    const QString normalized = m_validator.normalizedShortcut(display);
    // Disabled holders count too: the store keeps each folded shortcut once over all
    // rows, and would otherwise refuse the write as a database failure.
    const auto holder = m_assignments.assignmentWithNormalizedShortcut(normalized);
    // The clip's own row passes, so a clip can be given its present shortcut again.
    if (holder && holder->clipID != clipID)
        fail("expansion-shortcut-duplicate");
    const std::optional<ExpansionShortcutAssignment> current = m_assignments.assignment(clipID);
    // A clip first assigned at 10 and reassigned at 50 keeps createdAt 10 and gets updatedAt 50; a
    // first assignment has both equal. A disabled assignment comes back enabled.
    const ExpansionShortcutAssignment updated(current ? current->id : ExpansionShortcutAssignmentID::random(), clipID,
                                              display, normalized, true, current ? current->createdAt : at, at,
                                              current ? current->lastExpandedAt : std::nullopt, m_validator);
    m_assignments.upsert(updated);
    return updated;
}

ExpansionShortcutAssignment LocalTextExpansionAssignmentService::setAssignmentEnabled(const ClipID& clipID,
                                                                                      bool isEnabled, Date at)
{
    std::optional<ExpansionShortcutAssignment> assignment = m_assignments.assignment(clipID);
    if (!assignment)
        fail("expansion-assignment-missing");
    // Disabling cannot collide, so it skips the lookup.
    if (isEnabled) {
        const auto holder = m_assignments.enabledAssignment(assignment->normalizedShortcut);
        if (holder && holder->clipID != clipID)
            fail("expansion-shortcut-duplicate");
    }
    // Changes a local copy; the store sees it only through the upsert.
    assignment->isEnabled = isEnabled;
    assignment->updatedAt = at;
    m_assignments.upsert(*assignment);
    return *assignment;
}

void LocalTextExpansionAssignmentService::removeAssignment(const ClipID& clipID)
{
    m_assignments.removeAssignment(clipID);
}

} // namespace tovarine
