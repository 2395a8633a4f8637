#pragma once

#include "foundation/Date.h"
#include "model/Identifiers.h"
#include "model/UserClipCategory.h"
#include "model/ClipFilter.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tovarine {

/// The user's own categories. Throws `PrivacySafeError`: a name-rule code before any
/// database access; "category-name-duplicate" and "category-missing" wherever it runs;
/// "database-read"/"database-write" at the top level, or the failure itself when it
/// runs inside the caller's write or transaction.
class UserClipCategoryRepository {
public:
    virtual ~UserClipCategoryRepository() = default;

    /// Every category by sort order, creation time and identifier; one unreadable row fails the list.
    virtual QList<UserClipCategory> userCategories() = 0;
    /// A new category after the last one. Fails with "category-name-duplicate" when the
    /// comparison form of the name is taken.
    virtual UserClipCategory createUserCategory(const QString& name, Date at) = 0;
    /// Renames a category (a variant of its own name is allowed). Fails with
    /// "category-name-duplicate" or "category-missing".
    virtual UserClipCategory renameUserCategory(const UserClipCategoryID& id, const QString& name, Date at) = 0;
    virtual std::optional<UserClipCategory> findUserCategory(const UserClipCategoryID& id) = 0;
};

class SidebarCountRepository {
public:
    virtual ~SidebarCountRepository() = default;

    /// Counts and the place, in the order inserts committed, of the last insert they count.
    struct Snapshot {
        SidebarCounts counts;
        quint64 lastInsert = 0;
    };

    /// One count per system filter and per user category, from one state of the database.
    virtual SidebarCounts sidebarCounts() = 0;
    /// The same counts with the last insert they saw: they count every insert whose place
    /// is at or before it and none after.
    virtual Snapshot sidebarCountSnapshot() = 0;
    /// The place in the commit order of each listed clip's insert, where it is still known;
    /// an unknown one (inserted over a stored row, or too long ago) is left out. Row
    /// numbers cannot serve: they follow the list order, not the order of commits.
    virtual QHash<ClipID, quint64> clipInsertOrder(const QList<ClipID>& ids) = 0;
    /// The user categories the counts name (an unreadable one is left out, as there).
    virtual QSet<UserClipCategoryID> countedUserCategoryIDs() = 0;
};

} // namespace tovarine
