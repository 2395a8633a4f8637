/*
 * Passes each repository call on to a wrapped repository with its arguments unchanged and returns
 * the answer as it is. A subclass sits between the code under test and that repository: its
 * override runs first and can count, refuse or delay the call, then carry on through the base
 * method or `inner()`. The reference is the only state here, so reads through this object see
 * whatever the wrapped one holds.
 */
#pragma once

#include "storage/repositories/ClipRepository.h"

namespace tovarine::test {

/// A clip repository that hands every call to another one; a test overrides only
/// the calls it watches or disturbs.
class ForwardingClipRepository : public ClipRepository {
public:
    // Keeps a reference without taking ownership, so `inner` must outlive this object.
    explicit ForwardingClipRepository(ClipRepository& inner)
        : m_inner(inner)
    {
    }

    void insert(const ClipMetadata& clip) override { m_inner.insert(clip); }
    QList<ClipMetadata> recent(int limit, bool includeDeleted) override
    {
        return m_inner.recent(limit, includeDeleted);
    }
    std::optional<ClipMetadata> find(const ClipID& id) override { return m_inner.find(id); }
    std::optional<QString> findMostRecentFingerprint() override { return m_inner.findMostRecentFingerprint(); }
    std::optional<ClipMetadata> findNewestActiveByFingerprint(const QString& fingerprint) override
    {
        return m_inner.findNewestActiveByFingerprint(fingerprint);
    }
    // Calls the wrapped repository makes on itself do not come back here: if its `promote` used
    // its own `find`, a subclass's override of `find` would not see that.
    std::optional<ClipMetadata> promote(const ClipID& id, Date at) override { return m_inner.promote(id, at); }
    QList<ClipID> activeClipsPastLimits(std::optional<qint64> countLimit, std::optional<Date> cutoff,
                                        bool skipPinned) override
    {
        return m_inner.activeClipsPastLimits(countLimit, cutoff, skipPinned);
    }
    void markDeleted(const ClipID& id, Date at) override { m_inner.markDeleted(id, at); }
    void clearHistory(bool keepPinned, Date at) override { m_inner.clearHistory(keepPinned, at); }
    qint64 permanentlyDeleteTrashed() override { return m_inner.permanentlyDeleteTrashed(); }
    void setFriendlyTitle(const ClipID& id, const std::optional<QString>& title, Date at) override
    {
        m_inner.setFriendlyTitle(id, title, at);
    }
    void moveToCategory(const ClipID& id, ClipCategory category, ClipCategoryAssignmentSource source, Date at) override
    {
        m_inner.moveToCategory(id, category, source, at);
    }
    void assignUserCategory(const ClipID& id, const std::optional<UserClipCategoryID>& category, Date at) override
    {
        m_inner.assignUserCategory(id, category, at);
    }
    void reorder(const ClipID& id, const std::optional<ClipID>& after, const std::optional<ClipID>& before,
                 ClipCategory category, Date at) override
    {
        m_inner.reorder(id, after, before, category, at);
    }

protected:
    // Lets an override reach the wrapped repository directly, for instance to make another call
    // than the one it received.
    ClipRepository& inner() { return m_inner; }

private:
    ClipRepository& m_inner;
};

} // namespace tovarine::test
