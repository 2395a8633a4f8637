#pragma once

#include "HostKit/SystemLog.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <mutex>

namespace tovarine::test {

/// A system log that records handles and entries instead of writing them.
class FakeSystemLog final : public hostkit::SystemLogWriter {
public:
    struct Entry {
        hostkit::SystemLogType type;
        QString subsystem;
        QString category;
        QString message;
    };

    std::shared_ptr<hostkit::SystemLogHandle> makeHandle(const QString& subsystem, const QString& category) override;
    void writePlain(const QString& message) override;

    /// Types for which handles answer "not enabled".
    void disable(hostkit::SystemLogType type);
    QList<Entry> entries() const;
    QStringList plainMessages() const;
    /// The (subsystem, category) of each handle made, in order.
    QList<QPair<QString, QString>> handlesMade() const;

private:
    class Handle;
    mutable std::mutex m_mutex;
    QSet<hostkit::SystemLogType> m_disabled;
    QList<Entry> m_entries;
    QStringList m_plain;
    QList<QPair<QString, QString>> m_handles;
};

} // namespace tovarine::test
