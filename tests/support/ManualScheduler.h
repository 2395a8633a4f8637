#pragma once

#include <QList>

#include <functional>
#include <utility>

namespace tovarine::test {

/// A stand-in for a delayed main-thread scheduler: it keeps the work and runs it
/// only when the test says so.
class ManualScheduler final {
public:
    struct Entry {
        double delay = 0;
        std::function<void()> work;
    };

    std::function<void(double, std::function<void()>)> function()
    {
        return [this](double delay, std::function<void()> work) { m_entries.append({delay, std::move(work)}); };
    }

    QList<double> delays() const
    {
        QList<double> result;
        for (const Entry& entry : m_entries)
            result.append(entry.delay);
        return result;
    }

    /// Runs and forgets everything scheduled so far (work scheduled meanwhile stays).
    void runAll()
    {
        const QList<Entry> due = std::exchange(m_entries, {});
        for (const Entry& entry : due)
            entry.work();
    }

    /// Runs and forgets the entry at `index`.
    void run(qsizetype index) { m_entries.takeAt(index).work(); }

    qsizetype size() const { return m_entries.size(); }

private:
    QList<Entry> m_entries;
};

} // namespace tovarine::test
