/*
 * Keeps log traffic in memory for tests to read back: handles append their messages to lists in
 * the log that made them, and one mutex guards those lists across threads.
 */
#include "support/FakeSystemLog.h"

namespace tovarine::test {

// Holds a bare pointer to its log, so the log must outlive every handle, even though callers share
// ownership of the handle itself.
class FakeSystemLog::Handle final : public hostkit::SystemLogHandle {
public:
    Handle(FakeSystemLog* owner, QString subsystem, QString category)
        : m_owner(owner)
        , m_subsystem(std::move(subsystem))
        , m_category(std::move(category))
    {
    }

    bool isEnabled(hostkit::SystemLogType type) const override
    {
        // Looked up on each call, so disabling a type also affects handles made earlier.
        std::lock_guard lock(m_owner->m_mutex);
        return !m_owner->m_disabled.contains(type);
    }

    void write(hostkit::SystemLogType type, const QString& message) override
    {
        std::lock_guard lock(m_owner->m_mutex);
        // Recorded even when the type is disabled; callers must ask isEnabled first.
        m_owner->m_entries.append({type, m_subsystem, m_category, message});
    }

private:
    FakeSystemLog* m_owner;
    QString m_subsystem;
    QString m_category;
};

std::shared_ptr<hostkit::SystemLogHandle> FakeSystemLog::makeHandle(const QString& subsystem, const QString& category)
{
    std::lock_guard lock(m_mutex);
    m_handles.append({subsystem, category});
    return std::make_shared<Handle>(this, subsystem, category);
}

void FakeSystemLog::writePlain(const QString& message)
{
    std::lock_guard lock(m_mutex);
    m_plain.append(message);
}

void FakeSystemLog::disable(hostkit::SystemLogType type)
{
    std::lock_guard lock(m_mutex);
    m_disabled.insert(type);
}

QList<FakeSystemLog::Entry> FakeSystemLog::entries() const
{
    std::lock_guard lock(m_mutex);
    // The copy is made under the lock, so later writes don't change it.
    return m_entries;
}

QStringList FakeSystemLog::plainMessages() const
{
    std::lock_guard lock(m_mutex);
    return m_plain;
}

QList<QPair<QString, QString>> FakeSystemLog::handlesMade() const
{
    std::lock_guard lock(m_mutex);
    return m_handles;
}

} // namespace tovarine::test
