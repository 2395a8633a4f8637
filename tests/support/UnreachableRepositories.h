/*
 * Repositories for tests of services that should get by without touching the store. Each override
 * goes straight to fail(), which throws std::logic_error, so an unexpected call surfaces as an
 * exception at the point where it is made instead of returning an empty result that could pass for
 * a real answer. Writes throw just as reads do, with the same message.
 */
#pragma once

#include "storage/repositories/ClipRepository.h"
#include "storage/repositories/PayloadRepository.h"

#include <stdexcept>

namespace tovarine::test {

/// Answers nothing: a call that reaches it is a read the service must not make.
class UnreachableClipRepository final : public ClipRepository {
public:
    void insert(const ClipMetadata&) override { fail(); }
    QList<ClipMetadata> recent(int, bool) override { fail(); }
    std::optional<ClipMetadata> find(const ClipID&) override { fail(); }
    std::optional<QString> findMostRecentFingerprint() override { fail(); }
    std::optional<ClipMetadata> findNewestActiveByFingerprint(const QString&) override { fail(); }
    std::optional<ClipMetadata> promote(const ClipID&, Date) override { fail(); }
    QList<ClipID> activeClipsPastLimits(std::optional<qint64>, std::optional<Date>, bool) override { fail(); }
    void markDeleted(const ClipID&, Date) override { fail(); }
    void clearHistory(bool, Date) override { fail(); }
    qint64 permanentlyDeleteTrashed() override { fail(); }
    void setFriendlyTitle(const ClipID&, const std::optional<QString>&, Date) override { fail(); }
    void moveToCategory(const ClipID&, ClipCategory, ClipCategoryAssignmentSource, Date) override { fail(); }
    void assignUserCategory(const ClipID&, const std::optional<UserClipCategoryID>&, Date) override { fail(); }
    void reorder(const ClipID&, const std::optional<ClipID>&, const std::optional<ClipID>&, ClipCategory, Date) override
    {
        fail();
    }

private:
    // [[noreturn]] is what lets the overrides with a result type end without a return statement;
    // if fail() could return, they would run off their end, which is undefined behaviour.
    [[noreturn]] static void fail() { throw std::logic_error("the store was read"); }
};

/// The same for payloads.
class UnreachablePayloadRepository final : public PayloadRepository {
public:
    void put(const ClipPayload&) override { fail(); }
    std::optional<ClipPayload> payload(const ClipID&) override { fail(); }
    void removePayload(const ClipID&) override { fail(); }
    void removePayloadsForDeletedClips() override { fail(); }

private:
    [[noreturn]] static void fail() { throw std::logic_error("the store was read"); }
};

} // namespace tovarine::test
