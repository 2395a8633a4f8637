/*
 * Trashes clips, empties the trash and switches pins, writing first and publishing once the write
 * has returned. trash() is the step shared by single and batch deletion, while clearing and
 * emptying use the repositories' bulk calls. What a transaction's callback returns tells the code
 * after it which events to send. The expansion repository may be null and is tested before each
 * use.
 */
#include "services/DeletionServices.h"

#include "services/ClipboardHistoryEvents.h"
#include "storage/repositories/ClipRepository.h"
#include "storage/repositories/ExpansionShortcutAssignmentRepository.h"
#include "storage/repositories/PayloadRepository.h"
#include "storage/repositories/SearchRepository.h"
#include "storage/sqlite/SQLiteDatabase.h"

#include <QSet>

namespace tovarine {

void LocalDeletionService::trash(const ClipID& id, Date now)
{
    m_clips.markDeleted(id, now);
    m_payloads.removePayload(id);
    m_search.removeIndex(id);
    if (m_expansionAssignments)
        m_expansionAssignments->removeAssignment(id);
}

void LocalDeletionService::deleteClip(const ClipID& id)
{
    // The clip's state is not examined: a trashed or missing clip gets the same step.
    m_transactionRunner.write([&] { trash(id, Date::now()); });
    m_eventPublisher.publish(ClipboardHistoryMutation::deleted(id));
}

void LocalDeletionService::deleteClips(const QList<ClipID>& ids)
{
    // The list keeps the caller's order and the set only answers whether an id was seen: a, b, a
    // becomes a, b.
    QList<ClipID> unique;
    QSet<ClipID> seen;
    for (const ClipID& id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            unique.append(id);
        }
    }
    if (unique.isEmpty())
        return;

    const QList<ClipID> deleted = m_transactionRunner.write([&] {
        // One time for the whole batch, so its clips share the same deletion time.
        const Date now = Date::now();
        QList<ClipID> trashed;
        for (const ClipID& id : unique) {
            const auto clip = m_clips.find(id);
            // Checked within the transaction, just before the clip is trashed, so a skipped clip
            // gets no event either.
            if (!clip || clip->deletionState != ClipDeletionState::Active)
                continue;
            trash(id, now);
            trashed.append(id);
        }
        return trashed;
    });
    for (const ClipID& id : deleted)
        m_eventPublisher.publish(ClipboardHistoryMutation::deleted(id));
}

void LocalDeletionService::clearHistory(bool keepPinned)
{
    m_transactionRunner.write([&] {
        // Marking comes first, as the bulk removals below work on clips already marked deleted.
        m_clips.clearHistory(keepPinned, Date::now());
        // Everything in the trash, also what was trashed before.
        m_payloads.removePayloadsForDeletedClips();
        m_search.removeIndexesForDeletedClips();
        if (m_expansionAssignments)
            m_expansionAssignments->removeAssignmentsForDeletedClips();
    });
    m_eventPublisher.publish(ClipboardHistoryMutation::cleared(keepPinned));
}

void LocalDeletionService::emptyTrash()
{
    const qint64 count = m_transactionRunner.write([&] {
        // Must precede the permanent deletion, while there still are deleted clips to find the
        // assignments by.
        if (m_expansionAssignments)
            m_expansionAssignments->removeAssignmentsForDeletedClips();
        return m_clips.permanentlyDeleteTrashed();
    });
    m_eventPublisher.publish(ClipboardHistoryMutation::emptiedTrash(count));
}

void LocalPinService::setPinned(const ClipID& id, bool isPinned)
{
    m_repository.setPinned(id, isPinned ? std::optional<Date>(Date::now()) : std::nullopt);
    m_eventPublisher.publish(ClipboardHistoryMutation::updated(id));
}

} // namespace tovarine
