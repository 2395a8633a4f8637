/*
 * Trims the history to its limits: picks the count and age limits, asks the clip repository which
 * active clips fall outside them, trashes each one, then clears what trashed clips still hold in
 * the other repositories.
 */
#include "services/ClipRetention.h"

#include "services/PreferenceStores.h"
#include "storage/repositories/ClipRepository.h"
#include "storage/repositories/ExpansionShortcutAssignmentRepository.h"
#include "storage/repositories/PayloadRepository.h"
#include "storage/repositories/SearchRepository.h"

namespace tovarine {

QList<ClipID> ClipRetention::apply(Date now) const
{
    std::optional<qint64> countLimit = m_policy.maximumItems;
    std::optional<Date> cutoff;
    if (m_preferences) {
        const StoragePreferences preferences = m_preferences->loadStoragePreferences();
        countLimit = maximumItems(preferences.autoCleanQuantity);
        cutoff = cutoffDate(preferences.autoClearTime, now);
    }

    const QList<ClipID> expired = m_clips.activeClipsPastLimits(countLimit, cutoff, m_policy.keepPinned);
    for (const ClipID& id : expired) {
        m_clips.markDeleted(id, now);
        m_search.removeIndex(id);
    }
    // Has to follow the loop, because both removals pick their rows by the trashed state that
    // markDeleted sets.
    if (!expired.isEmpty()) {
        m_payloads.removePayloadsForDeletedClips();
        // A trashed clip's shortcut would keep its code from every other clip.
        m_expansionAssignments.removeAssignmentsForDeletedClips();
    }
    return expired;
}

} // namespace tovarine
