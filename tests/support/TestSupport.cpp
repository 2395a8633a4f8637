/*
 * Collects log events in a mutex-guarded list that the logger's callback co-owns through a shared
 * pointer, so a logger that outlives its RecordingLog can still write.
 */
#include "support/TestSupport.h"

namespace tovarine::test {

RecordingLog::RecordingLog()
    : m_state(std::make_shared<State>())
{
}

PrivacyLogger RecordingLog::logger() const
{
    return PrivacyLogger::testing([state = m_state](const AppLogEvent& event) {
        std::lock_guard lock(state->mutex);
        state->events.append(event);
    });
}

QList<AppLogEvent> RecordingLog::events() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->events;
}

QList<AppLogEvent> RecordingLog::events(const QString& operation) const
{
    QList<AppLogEvent> result;
    // Walks a copy, so the lock is not held while filtering.
    for (const AppLogEvent& event : events()) {
        if (event.operation() == operation)
            result.append(event);
    }
    return result;
}

void RecordingLog::clear()
{
    std::lock_guard lock(m_state->mutex);
    m_state->events.clear();
}

} // namespace tovarine::test
