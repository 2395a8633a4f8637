#pragma once

#include "foundation/PrivacySafeError.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace tovarine::test {

/// What an in-memory fake shares: the calls it saw, failures scripted per
/// operation, and holds. A held operation keeps each call waiting on its own
/// thread until the test releases it, so a test orders concurrent work without
/// timing. Safe from any thread.
class FakeCalls final {
public:
    /// Records "operation detail", waits while the operation is held, then throws
    /// the next failure scripted for it.
    void enter(const QString& operation, const QString& detail = {});

    QStringList calls() const;
    /// Calls of `operation` so far (held ones included).
    int count(const QString& operation) const;
    /// The next `times` calls of `operation` throw `error`; -1 makes every call throw.
    void fail(const QString& operation, const PrivacySafeError& error, int times = 1);
    void hold(const QString& operation);
    /// Lets every waiting and later call of `operation` through.
    void release(const QString& operation);
    /// Lets exactly one waiting call of `operation` through, the oldest; the hold stays.
    void releaseOne(const QString& operation);
    /// Calls of `operation` waiting on a hold now.
    int waiting(const QString& operation) const;
    void clearCalls();

private:
    struct Failure {
        PrivacySafeError error;
        int times;
    };
    struct Hold {
        qint64 nextTicket = 0;
        qint64 releasedBelow = 0;
        bool held = false;
        int waiting = 0;
    };

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    QStringList m_calls;
    QHash<QString, int> m_counts;
    QHash<QString, Failure> m_failures;
    QHash<QString, Hold> m_holds;
};

} // namespace tovarine::test
