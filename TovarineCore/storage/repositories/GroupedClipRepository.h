#pragma once

#include "model/GroupedClip.h"
#include "model/Identifiers.h"

#include <QList>

namespace tovarine {

/// The items of grouped clips, each with its own sealed content. Every operation throws
/// `PrivacySafeError`: "database-read" or "database-write" at the top level, or the
/// failure itself when it runs inside the caller's write or transaction.
class GroupedClipRepository {
public:
    virtual ~GroupedClipRepository() = default;

    /// Replaces all items of the group with `items`, in one write. Fails with invalidState
    /// "group-item-parent-mismatch" for an item of another group, and with the database's
    /// error for a repeated identifier or position; on failure the group is as before.
    virtual void putItems(const QList<GroupedClipItem>& items, const ClipID& groupClipID) = 0;
    /// The group's items in ascending position, opened; each payload carries the group's identifier.
    virtual QList<GroupedClipItem> items(const ClipID& groupClipID) = 0;
    /// Deletes every item of the group; none is no failure.
    virtual void removeItems(const ClipID& groupClipID) = 0;
};

} // namespace tovarine
