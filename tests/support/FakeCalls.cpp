/*
 * Records calls by operation and can block or fail them on a test's orders. A call passes through
 * `enter`, which logs it, waits while the operation is held, then throws a failure if one is set.
 * One mutex guards all state, and one condition variable serves every operation.
 */
#include "support/FakeCalls.h"

namespace tovarine::test {

void FakeCalls::enter(const QString& operation, const QString& detail)
{
    std::unique_lock lock(m_mutex);
    m_calls.append(detail.isEmpty() ? operation : operation + QLatin1Char(' ') + detail);
    ++m_counts[operation];
    Hold& hold = m_holds[operation];
    if (hold.held) {
        const qint64 ticket = hold.nextTicket++;
        ++hold.waiting;
        m_released.wait(lock, [&] {
            // Looked up afresh because other threads can change `m_holds` while the wait gives up
            // the mutex.
            const Hold& now = m_holds[operation];
            return !now.held || ticket < now.releasedBelow;
        });
        --m_holds[operation].waiting;
    }
    const auto failure = m_failures.find(operation);
    // A negative `times` is not counted down, so the failure repeats until replaced.
    if (failure != m_failures.end() && failure->times != 0) {
        const PrivacySafeError error = failure->error;
        if (failure->times > 0)
            --failure->times;
        throw error;
    }
}

QStringList FakeCalls::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

int FakeCalls::count(const QString& operation) const
{
    std::lock_guard lock(m_mutex);
    return m_counts.value(operation);
}

void FakeCalls::fail(const QString& operation, const PrivacySafeError& error, int times)
{
    std::lock_guard lock(m_mutex);
    m_failures.insert(operation, Failure{error, times});
}

void FakeCalls::hold(const QString& operation)
{
    std::lock_guard lock(m_mutex);
    Hold& hold = m_holds[operation];
    hold.held = true;
    // Tickets already issued stay below the limit, so a caller just released still gets through if
    // the operation is held again before it wakes.
    hold.releasedBelow = hold.nextTicket;
}

void FakeCalls::release(const QString& operation)
{
    {
        std::lock_guard lock(m_mutex);
        m_holds[operation].held = false;
    }
    m_released.notify_all();
}

void FakeCalls::releaseOne(const QString& operation)
{
    {
        std::lock_guard lock(m_mutex);
        Hold& hold = m_holds[operation];
        // With tickets 0 and 1 waiting and the limit at 0, one release lets only ticket 0 go. The
        // cap stops releases being saved up for later calls.
        if (hold.releasedBelow < hold.nextTicket)
            ++hold.releasedBelow;
    }
    m_released.notify_all();
}

int FakeCalls::waiting(const QString& operation) const
{
    std::lock_guard lock(m_mutex);
    return m_holds.value(operation).waiting;
}

void FakeCalls::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
    m_counts.clear();
}

} // namespace tovarine::test
