#pragma once

#include "model/ClipKind.h"
#include "model/ClipMetadata.h"
#include "foundation/Date.h"
#include "model/Identifiers.h"

#include <QList>
#include <QString>

#include <optional>

namespace tovarine {

/// The clip history: one stored row per clip. Every operation throws
/// `PrivacySafeError`: "database-read" or "database-write" at the top level, or
/// its own code when it runs inside the caller's write or transaction.
class ClipRepository {
public:
    virtual ~ClipRepository() = default;

    /// Saves the clip by identifier: an existing row is overwritten whole, else inserted.
    virtual void insert(const ClipMetadata& clip) = 0;
    /// The newest clips by creation time, active ones only unless `includeDeleted`.
    virtual QList<ClipMetadata> recent(int limit, bool includeDeleted) = 0;
    /// The clip in any deletion state, or no value.
    virtual std::optional<ClipMetadata> find(const ClipID& id) = 0;
    /// The fingerprint of the newest active clip, or no value when there is none.
    virtual std::optional<QString> findMostRecentFingerprint() = 0;
    virtual std::optional<ClipMetadata> findNewestActiveByFingerprint(const QString& fingerprint) = 0;
    /// Moves an active clip to newest (creation and update time `at`; the pin stays)
    /// and answers it; a missing or trashed clip answers no value and changes nothing.
    virtual std::optional<ClipMetadata> promote(const ClipID& id, Date at) = 0;
    /// The active clips past the history's limits, newest first by creation time (ties by
    /// id): each at position `countLimit` or later, counting from 0 over every active clip,
    /// and each created before `cutoff`. With `skipPinned` pinned clips are left out but
    /// keep their positions. Reads only the clips it answers, however long the history.
    virtual QList<ClipID> activeClipsPastLimits(std::optional<qint64> countLimit, std::optional<Date> cutoff,
                                                bool skipPinned) = 0;
    /// Puts the clip in the trash; a missing clip is no failure.
    virtual void markDeleted(const ClipID& id, Date at) = 0;
    /// Puts every clip in the trash (pinned ones stay when `keepPinned`), stamping each with `at`.
    virtual void clearHistory(bool keepPinned, Date at) = 0;
    /// Deletes every trashed clip with its dependent rows; answers how many.
    virtual qint64 permanentlyDeleteTrashed() = 0;
    /// Stores the name as given (none clears it); a missing clip is no failure.
    virtual void setFriendlyTitle(const ClipID& id, const std::optional<QString>& friendlyTitle, Date at) = 0;
    /// Moves the clip to a built-in category, clearing its confidence and order; a missing clip is no failure.
    virtual void moveToCategory(const ClipID& id, ClipCategory category, ClipCategoryAssignmentSource source,
                                Date at) = 0;
    /// Puts the clip in a user category, or in none. Fails with invalidState
    /// "category-missing" or "clip-missing", at the top level too.
    virtual void assignUserCategory(const ClipID& id, const std::optional<UserClipCategoryID>& categoryID, Date at) = 0;
    /// Places the clip between `after` (above it) and `before` (below it) in the category's manual
    /// order; a clip outside the category is left alone without failure.
    virtual void reorder(const ClipID& id, const std::optional<ClipID>& after, const std::optional<ClipID>& before,
                         ClipCategory category, Date at) = 0;
};

class PinRepository {
public:
    virtual ~PinRepository() = default;

    /// Pins the clip at `pinnedAt`, or unpins it; the update time is the current time.
    /// A missing clip is no failure. Throws as the clip repository.
    virtual void setPinned(const ClipID& id, const std::optional<Date>& pinnedAt) = 0;
};

} // namespace tovarine
