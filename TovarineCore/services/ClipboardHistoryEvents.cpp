/*
 * Turns changes of the stored history into log records and delivers them to handlers inside the
 * process. A mutation goes from publish() to a copy of the handler table and from there to the
 * handlers. The table sits behind a shared pointer that subscriptions hold only weakly, and the
 * closure made in subscribe() takes its own entry out again by key. The table and each
 * subscription's cancel action have separate mutexes; what is taken out under either lock is run
 * or destroyed only after that lock is released.
 */
#include "services/ClipboardHistoryEvents.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace tovarine {

namespace {

// Merges the call operators of the lambdas passed in, so std::visit picks one by the payload's
// type. There is no catch-all lambda: a case added to the variant does not compile until it gets
// its own here.
template <class... Cases> struct Overloaded : Cases... {
    using Cases::operator()...;
};
template <class... Cases> Overloaded(Cases...) -> Overloaded<Cases...>;

} // namespace

ClipboardHistoryMutationDiagnostic ClipboardHistoryMutation::diagnostic() const
{
    ClipboardHistoryMutationDiagnostic result =
        std::visit(Overloaded{
                       [](const Inserted& m) {
                           return ClipboardHistoryMutationDiagnostic{
                               QStringLiteral("inserted"), m.metadata.id, m.metadata.kind, std::nullopt, {}};
                       },
                       [](const Updated& m) {
                           return ClipboardHistoryMutationDiagnostic{
                               QStringLiteral("updated"), m.id, std::nullopt, std::nullopt, {}};
                       },
                       [](const Deleted& m) {
                           return ClipboardHistoryMutationDiagnostic{
                               QStringLiteral("deleted"), m.id, std::nullopt, std::nullopt, {}};
                       },
                       [](const Cleared& m) {
                           return ClipboardHistoryMutationDiagnostic{
                               m.keepPinned ? QStringLiteral("cleared-keeping-pinned") : QStringLiteral("cleared"),
                               std::nullopt,
                               std::nullopt,
                               std::nullopt,
                               {}};
                       },
                       [](const EmptiedTrash& m) {
                           // The count lands in visibleCount, so emptying a trash of 3 clips is
                           // described as "event=emptied-trash visibleCount=3".
                           return ClipboardHistoryMutationDiagnostic{
                               QStringLiteral("emptied-trash"), std::nullopt, std::nullopt, m.count, {}};
                       },
                       [](const IgnoredDuplicate& m) {
                           return ClipboardHistoryMutationDiagnostic{
                               QStringLiteral("ignored-duplicate"), std::nullopt, m.kind, std::nullopt, {}};
                       },
                   },
                   value);
    // The lambdas leave the time at its default, so this one assignment stamps every case.
    result.occurredAt = Date::now();
    return result;
}

QString ClipboardHistoryMutationDiagnostic::description() const
{
    QStringList parts{QStringLiteral("event=") + eventType};
    if (itemID)
        parts.append(QStringLiteral("itemID=") + itemID->text());
    if (contentType)
        parts.append(QStringLiteral("contentType=") + rawValue(*contentType));
    if (visibleCount)
        parts.append(QStringLiteral("visibleCount=") + QString::number(*visibleCount));
    return parts.join(QLatin1Char(' '));
}

ClipboardHistoryEventSubscription::ClipboardHistoryEventSubscription(std::function<void()> onCancel)
    : m_onCancel(std::move(onCancel))
{
}

ClipboardHistoryEventSubscription::~ClipboardHistoryEventSubscription()
{
    cancel();
}

void ClipboardHistoryEventSubscription::cancel()
{
    std::function<void()> taken;
    {
        const std::lock_guard guard(m_lock);
        // Taking the action out under the lock means that of several concurrent callers just one
        // gets it. The member is null from then on, which also makes the destructor's call
        // harmless after an explicit cancel.
        taken = std::exchange(m_onCancel, nullptr);
    }
    // The action may be empty from the start, as in the no-op publisher's subscription, and
    // calling an empty std::function throws.
    if (taken)
        taken();
}

InMemoryClipboardHistoryEventPublisher::InMemoryClipboardHistoryEventPublisher()
    : m_handlers(std::make_shared<Handlers>())
{
}

std::shared_ptr<ClipboardHistoryEventSubscription>
InMemoryClipboardHistoryEventPublisher::subscribe(ClipboardHistoryEventHandler handler)
{
    // A fresh key for each registration, so the same handler subscribed twice has two entries and
    // each subscription removes only its own.
    const QUuid key = QUuid::createUuid();
    {
        const std::lock_guard guard(m_handlers->lock);
        m_handlers->handlers.insert(key, std::move(handler));
    }
    return std::make_shared<ClipboardHistoryEventSubscription>(
        [weakHandlers = std::weak_ptr<Handlers>(m_handlers), key] {
            // The locked pointer keeps the table and its mutex alive until the removal is done,
            // even if the publisher is destroyed on another thread meanwhile.
            if (const std::shared_ptr<Handlers> handlers = weakHandlers.lock()) {
                // Destroy the handler outside the lock: what it captured may unsubscribe in turn.
                ClipboardHistoryEventHandler removed;
                {
                    const std::lock_guard guard(handlers->lock);
                    removed = handlers->handlers.take(key);
                }
            }
        });
}

void InMemoryClipboardHistoryEventPublisher::publish(const ClipboardHistoryMutation& mutation)
{
    // The loop below runs on copies, so a handler cancelled on another thread during a publish can
    // still be called after its cancel() has returned. What a handler captured must allow for
    // that.
    std::vector<ClipboardHistoryEventHandler> handlers;
    {
        const std::lock_guard guard(m_handlers->lock);
        handlers.reserve(size_t(m_handlers->handlers.size()));
        for (const ClipboardHistoryEventHandler& handler : std::as_const(m_handlers->handlers))
            handlers.push_back(handler);
    }
    for (const ClipboardHistoryEventHandler& handler : handlers)
        handler(mutation);
}

std::shared_ptr<ClipboardHistoryEventSubscription>
NoopClipboardHistoryEventPublisher::subscribe(ClipboardHistoryEventHandler)
{
    // Callers still get a non-null subscription, so they can hold and cancel it as they would one
    // from the real bus.
    return std::make_shared<ClipboardHistoryEventSubscription>(nullptr);
}

void NoopClipboardHistoryEventPublisher::publish(const ClipboardHistoryMutation&) {}

} // namespace tovarine
