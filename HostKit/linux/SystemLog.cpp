#include "HostKit/SystemLog.h"

#include <syslog.h>

#include <mutex>

namespace tovarine::hostkit {

namespace {

int priorityFor(SystemLogType type)
{
    switch (type) {
    case SystemLogType::Debug:
        return LOG_DEBUG;
    case SystemLogType::Info:
        return LOG_INFO;
    case SystemLogType::Default:
        return LOG_NOTICE;
    case SystemLogType::Error:
        return LOG_ERR;
    case SystemLogType::Fault:
        return LOG_CRIT;
    }
    return LOG_NOTICE;
}

class SyslogWriter final : public SystemLogWriter {
public:
    explicit SyslogWriter(const QString& ident)
        : m_ident(ident.toUtf8())
    {
    }

    bool isEnabled(SystemLogType type) const override
    {
        // Honour the process's setlogmask(3).
        const int mask = setlogmask(0);
        return (mask & LOG_MASK(priorityFor(type))) != 0;
    }

    void write(SystemLogType type, const QString& subsystem, const QString& category,
               const QString& message) override
    {
        std::call_once(m_opened, [this] { openlog(m_ident.constData(), LOG_PID, LOG_USER); });
        const QByteArray text = (QLatin1Char('[') + subsystem + QLatin1Char(':') + category + QStringLiteral("] ")
                                 + message)
                                    .toUtf8();
        syslog(priorityFor(type), "%s", text.constData());
    }

private:
    // openlog keeps the pointer, so the ident must outlive every call.
    QByteArray m_ident;
    std::once_flag m_opened;
};

} // namespace

std::shared_ptr<SystemLogWriter> makeSyslogWriter(const QString& ident)
{
    return std::make_shared<SyslogWriter>(ident);
}

} // namespace tovarine::hostkit
