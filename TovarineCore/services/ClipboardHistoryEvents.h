#pragma once

#include "foundation/Date.h"
#include "model/ClipKind.h"
#include "model/ClipMetadata.h"
#include "model/Identifiers.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

// The history's one in-process event bus. Services publish after their write has
// committed, synchronously on their own thread; a rolled-back change publishes
// nothing. Handlers run on the publishing thread and hop to their own.
namespace tovarine {

struct ClipboardHistoryMutationDiagnostic;

/// One change of the stored history.
struct ClipboardHistoryMutation final {
    /// A new clip was stored (capture, combine); the metadata as stored.
    struct Inserted {
        ClipMetadata metadata;
        friend bool operator==(const Inserted&, const Inserted&) = default;
    };
    /// An existing clip's row changed: promoted, pinned, renamed, moved or reordered.
    struct Updated {
        ClipID id;
        friend bool operator==(const Updated&, const Updated&) = default;
    };
    /// A clip went to the trash, by a deletion or by retention.
    struct Deleted {
        ClipID id;
        friend bool operator==(const Deleted&, const Deleted&) = default;
    };
    /// The history was cleared, pinned clips kept when `keepPinned`; also sent
    /// with false after a restore replaced the store.
    struct Cleared {
        bool keepPinned = false;
        friend bool operator==(const Cleared&, const Cleared&) = default;
    };
    /// The trash was emptied of `count` clips.
    struct EmptiedTrash {
        qint64 count = 0;
        friend bool operator==(const EmptiedTrash&, const EmptiedTrash&) = default;
    };
    /// A capture matched the newest clip and stored nothing.
    struct IgnoredDuplicate {
        ClipKind kind = ClipKind::Text;
        friend bool operator==(const IgnoredDuplicate&, const IgnoredDuplicate&) = default;
    };

    using Value = std::variant<Inserted, Updated, Deleted, Cleared, EmptiedTrash, IgnoredDuplicate>;

    static ClipboardHistoryMutation inserted(ClipMetadata metadata) { return {Inserted{std::move(metadata)}}; }
    static ClipboardHistoryMutation updated(ClipID id) { return {Updated{std::move(id)}}; }
    static ClipboardHistoryMutation deleted(ClipID id) { return {Deleted{std::move(id)}}; }
    static ClipboardHistoryMutation cleared(bool keepPinned) { return {Cleared{keepPinned}}; }
    static ClipboardHistoryMutation emptiedTrash(qint64 count) { return {EmptiedTrash{count}}; }
    static ClipboardHistoryMutation ignoredDuplicate(ClipKind kind) { return {IgnoredDuplicate{kind}}; }

    /// The case's payload, or null when the mutation is another case.
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    /// The mutation's diagnostic, stamped with the current time.
    ClipboardHistoryMutationDiagnostic diagnostic() const;

    Value value;

    friend bool operator==(const ClipboardHistoryMutation&, const ClipboardHistoryMutation&) = default;
};

/// The loggable facts of a mutation: ids and kinds, never content.
struct ClipboardHistoryMutationDiagnostic final {
    QString eventType;
    std::optional<ClipID> itemID;
    std::optional<ClipKind> contentType;
    std::optional<qint64> visibleCount;
    /// When the diagnostic was built, not when the mutation was published.
    Date occurredAt;

    /// "event=<type>", then "itemID=", "contentType=" and "visibleCount=" for the
    /// fields present, joined by single spaces.
    QString description() const;

    friend bool operator==(const ClipboardHistoryMutationDiagnostic&,
                           const ClipboardHistoryMutationDiagnostic&) = default;
};

/// A handler; it may be called from any thread.
using ClipboardHistoryEventHandler = std::function<void(const ClipboardHistoryMutation&)>;

/// Keeps a handler registered. `cancel()` unregisters it; releasing the last
/// owner cancels too, so dropping the subscription is enough to unsubscribe.
class ClipboardHistoryEventSubscription final {
public:
    explicit ClipboardHistoryEventSubscription(std::function<void()> onCancel);
    ~ClipboardHistoryEventSubscription();

    ClipboardHistoryEventSubscription(const ClipboardHistoryEventSubscription&) = delete;
    ClipboardHistoryEventSubscription& operator=(const ClipboardHistoryEventSubscription&) = delete;

    /// Runs the cancel action once, outside the lock; later calls do nothing.
    void cancel();

private:
    std::mutex m_lock;
    std::function<void()> m_onCancel;
};

class ClipboardHistoryEventPublishing {
public:
    virtual ~ClipboardHistoryEventPublishing() = default;

    /// Registers `handler` until the returned subscription is cancelled or released. Never fails.
    [[nodiscard]] virtual std::shared_ptr<ClipboardHistoryEventSubscription>
    subscribe(ClipboardHistoryEventHandler handler) = 0;
    /// Calls every registered handler with `mutation`, synchronously on this thread. Never fails.
    virtual void publish(const ClipboardHistoryMutation& mutation) = 0;
};

/// The process's bus. The lock guards only the handler table and is never held
/// while handlers run, so a handler may publish, subscribe or cancel; a handler
/// added or removed during a publish takes effect from the next one. The order
/// among handlers is not defined.
class InMemoryClipboardHistoryEventPublisher final : public ClipboardHistoryEventPublishing {
public:
    InMemoryClipboardHistoryEventPublisher();

    InMemoryClipboardHistoryEventPublisher(const InMemoryClipboardHistoryEventPublisher&) = delete;
    InMemoryClipboardHistoryEventPublisher& operator=(const InMemoryClipboardHistoryEventPublisher&) = delete;

    std::shared_ptr<ClipboardHistoryEventSubscription> subscribe(ClipboardHistoryEventHandler handler) override;
    void publish(const ClipboardHistoryMutation& mutation) override;

private:
    // Shared with the subscriptions only weakly, so one that outlives the
    // publisher finds it gone and cancels as a no-op.
    struct Handlers {
        std::mutex lock;
        QHash<QUuid, ClipboardHistoryEventHandler> handlers;
    };
    std::shared_ptr<Handlers> m_handlers;
};

/// Where the local services could not start: no handler is ever called.
class NoopClipboardHistoryEventPublisher final : public ClipboardHistoryEventPublishing {
public:
    std::shared_ptr<ClipboardHistoryEventSubscription> subscribe(ClipboardHistoryEventHandler handler) override;
    void publish(const ClipboardHistoryMutation& mutation) override;
};

} // namespace tovarine
