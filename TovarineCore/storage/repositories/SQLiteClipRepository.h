#pragma once

#include "storage/repositories/ClipRepository.h"
#include "storage/repositories/UserClipCategoryRepository.h"

#include <deque>
#include <mutex>

namespace tovarine {

class SQLiteDatabase;
class SQLiteConnection;

/// The clip history, pins, user categories and sidebar counts over the one database.
/// Every operation is one read or one write. Besides the database it keeps only the
/// commit order of the recent inserts (see `clipInsertOrder`), which exists nowhere else.
class SQLiteClipRepository final : public ClipRepository,
                                   public PinRepository,
                                   public UserClipCategoryRepository,
                                   public SidebarCountRepository {
public:
    explicit SQLiteClipRepository(SQLiteDatabase& database)
        : m_database(database)
    {
    }

    void insert(const ClipMetadata& clip) override;
    QList<ClipMetadata> recent(int limit, bool includeDeleted) override;
    std::optional<ClipMetadata> find(const ClipID& id) override;
    std::optional<QString> findMostRecentFingerprint() override;
    std::optional<ClipMetadata> findNewestActiveByFingerprint(const QString& fingerprint) override;
    std::optional<ClipMetadata> promote(const ClipID& id, Date at) override;
    QList<ClipID> activeClipsPastLimits(std::optional<qint64> countLimit, std::optional<Date> cutoff,
                                        bool skipPinned) override;
    void markDeleted(const ClipID& id, Date at) override;
    void clearHistory(bool keepPinned, Date at) override;
    qint64 permanentlyDeleteTrashed() override;
    void setFriendlyTitle(const ClipID& id, const std::optional<QString>& friendlyTitle, Date at) override;
    void moveToCategory(const ClipID& id, ClipCategory category, ClipCategoryAssignmentSource source, Date at) override;
    void assignUserCategory(const ClipID& id, const std::optional<UserClipCategoryID>& categoryID, Date at) override;
    void reorder(const ClipID& id, const std::optional<ClipID>& after, const std::optional<ClipID>& before,
                 ClipCategory category, Date at) override;

    void setPinned(const ClipID& id, const std::optional<Date>& pinnedAt) override;

    QList<UserClipCategory> userCategories() override;
    UserClipCategory createUserCategory(const QString& name, Date at) override;
    UserClipCategory renameUserCategory(const UserClipCategoryID& id, const QString& name, Date at) override;
    std::optional<UserClipCategory> findUserCategory(const UserClipCategoryID& id) override;

    SidebarCounts sidebarCounts() override;
    Snapshot sidebarCountSnapshot() override;
    QHash<ClipID, quint64> clipInsertOrder(const QList<ClipID>& ids) override;
    QSet<UserClipCategoryID> countedUserCategoryIDs() override;

private:
    /// Called inside the insert's write: reads and writes share the database's one queue, so
    /// a read sees either the whole insert and its place or neither.
    void recordInsert(const ClipID& id, bool newRow);

    SQLiteDatabase& m_database;
    std::mutex m_insertOrderLock;
    quint64 m_lastInsert = 0;
    QHash<ClipID, quint64> m_insertOrder;
    /// The recorded inserts, oldest first, so the oldest is forgotten past a bound.
    std::deque<ClipID> m_insertAge;
};

} // namespace tovarine
