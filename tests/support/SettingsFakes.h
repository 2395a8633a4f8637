/*
 * Stands in for the preference stores and the deletion service behind the settings, with failures
 * a test can switch on. The preference fake keeps plain values that loads return and saves
 * replace. The deletion fake only logs the names of the calls it gets, and can hold a call at a
 * semaphore so that a test sees the state while work is under way.
 */
#pragma once

#include "foundation/Error.h"
#include "foundation/PrivacySafeError.h"
#include "services/DeletionServices.h"
#include "services/PreferenceStores.h"

#include <QSemaphore>
#include <QSet>
#include <QStringList>

#include <mutex>

namespace tovarine::test {

/// A write failure whose text names a URL with a token, as a settings file error might.
inline PlatformError writeFailure()
{
    return PlatformError(QStringLiteral("Settings"), 13,
                         QStringLiteral("could not write https://sync.example.com/u/alice?token=abc"));
}
// The expected wording once the failure above is made presentable: domain and code stay, and the
// whole URL gives way to a placeholder. Change the two together.
inline const QString kRedactedWriteFailure = QStringLiteral("Settings (13): could not write <redacted-url>");

/// The four preference stores in memory; every save fails while `failsSaves` is set.
class FakePreferenceStores final : public AppearancePreferenceStoring,
                                   public ClipListPresentationPreferenceStoring,
                                   public TextExpansionPreferenceStoring,
                                   public StoragePreferenceStoring {
public:
    AppearanceMode appearance = AppearanceMode::System;
    ClipListPresentationPreferences list;
    TextExpansionPreferences expansion = TextExpansionPreferences::defaults();
    StoragePreferences storage;
    bool failsSaves = false;
    // Counts attempts across all four stores, failed ones included: one good save and one refused
    // save make 2.
    int saves = 0;

    AppearanceMode loadAppearanceMode() const override { return appearance; }
    void saveAppearanceMode(AppearanceMode mode) override { save(appearance, mode); }
    ClipListPresentationPreferences loadClipListPresentationPreferences() const override { return list; }
    void saveClipListPresentationPreferences(const ClipListPresentationPreferences& value) override
    {
        save(list, value);
    }
    TextExpansionPreferences loadTextExpansionPreferences() const override { return expansion; }
    void saveTextExpansionPreferences(const TextExpansionPreferences& value) override { save(expansion, value); }
    StoragePreferences loadStoragePreferences() const override { return storage; }
    void saveStoragePreferences(const StoragePreferences& value) override { save(storage, value); }

private:
    template <class Value> void save(Value& stored, const Value& value)
    {
        ++saves;
        // Throws before the assignment, so a failed save leaves the earlier value for the next
        // load.
        if (failsSaves)
            throw writeFailure();
        stored = value;
    }
};

/// Records each call, from whichever thread makes it. An operation named in
/// `failing` throws; while `blocks` is set each call first waits for `gate`.
class RecordingDeletionService final : public DeletionServicing {
public:
    // Names must equal the recorded text exactly: "clearHistory" does not make
    // "clearHistory(keepPinned)" fail. Fill it before calls start on another thread, since tests
    // write it without the lock.
    QSet<QString> failing;
    bool blocks = false;
    // Starts with no permits, so each one the test releases lets a single waiting call through.
    QSemaphore gate;

    QStringList calls() const
    {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }
    void clearCalls()
    {
        const std::lock_guard lock(m_mutex);
        m_calls.clear();
    }

    void deleteClip(const ClipID&) override { record(QStringLiteral("deleteClip")); }
    void deleteClips(const QList<ClipID>&) override { record(QStringLiteral("deleteClips")); }
    void clearHistory(bool keepPinned) override
    {
        record(keepPinned ? QStringLiteral("clearHistory(keepPinned)") : QStringLiteral("clearHistory"));
    }
    void emptyTrash() override { record(QStringLiteral("emptyTrash")); }

private:
    void record(const QString& call)
    {
        // Waits before taking the lock, so `calls()` stays usable meanwhile and a held call is not
        // listed until it is let through.
        if (blocks)
            gate.acquire();
        bool fails = false;
        {
            const std::lock_guard lock(m_mutex);
            m_calls.append(call);
            fails = failing.contains(call);
        }
        // The call is already recorded by now, so failed operations show up in `calls()` too.
        // Every operation fails with this same error.
        if (fails)
            throw PrivacySafeError::persistenceFailed(QStringLiteral("clear-history"));
    }

    // Mutable so that the const `calls()` can lock it.
    mutable std::mutex m_mutex;
    QStringList m_calls;
};

} // namespace tovarine::test
