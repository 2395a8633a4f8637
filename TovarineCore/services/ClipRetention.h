#pragma once

#include "foundation/Date.h"
#include "model/Identifiers.h"
#include "model/StoragePreferences.h"

#include <QList>

namespace tovarine {

class ClipRepository;
class ExpansionShortcutAssignmentRepository;
class PayloadRepository;
class SearchRepository;
class StoragePreferenceStoring;

/// The history's limits, applied after each new or promoted clip. The count limit and
/// the age limit come from the stored storage preferences, read afresh at every run;
/// without a preference store the policy's count applies and nothing expires by age.
/// Whether pinned clips are kept always comes from the policy.
class ClipRetention final {
public:
    ClipRetention(ClipRepository& clips, PayloadRepository& payloads, SearchRepository& search,
                  ExpansionShortcutAssignmentRepository& expansionAssignments, RetentionPolicy policy,
                  const StoragePreferenceStoring* preferences)
        : m_clips(clips)
        , m_payloads(payloads)
        , m_search(search)
        , m_expansionAssignments(expansionAssignments)
        , m_policy(policy)
        , m_preferences(preferences)
    {
    }

    /// Inside the caller's write transaction: moves to the trash, stamped `now`, every
    /// active clip at or past the count limit's position and every one created before
    /// `now` minus the age limit (pinned ones stay when the policy keeps them, still
    /// holding their positions); drops their search text, and once anything moved, the
    /// payload rows and expansion shortcuts of every trashed clip. Answers the moved
    /// clips newest first. Throws what the repositories throw; the caller's transaction
    /// then rolls back, and with it every move.
    QList<ClipID> apply(Date now) const;

private:
    ClipRepository& m_clips;
    PayloadRepository& m_payloads;
    SearchRepository& m_search;
    ExpansionShortcutAssignmentRepository& m_expansionAssignments;
    RetentionPolicy m_policy;
    const StoragePreferenceStoring* m_preferences;
};

} // namespace tovarine
