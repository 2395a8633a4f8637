#include "HostKit/SystemLog.h"

#include <syslog.h>

#include <mutex>
#include <set>
#include <string>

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

// openlog(3) keeps the ident pointer and is process-wide: idents live for the
// process, and each write re-opens only when a writer with another ident ran last.
std::mutex g_syslogMutex;
const char* g_openIdent = nullptr;

const char* internedIdent(const QString& ident)
{
    static std::set<std::string> idents;
    std::lock_guard lock(g_syslogMutex);
    return idents.insert(ident.toStdString()).first->c_str();
}

void writeSyslog(const char* ident, int priority, const QByteArray& text)
{
    std::lock_guard lock(g_syslogMutex);
    if (g_openIdent != ident) {
        openlog(ident, LOG_PID, LOG_USER);
        g_openIdent = ident;
    }
    syslog(priority, "%s", text.constData());
}

class SyslogHandle final : public SystemLogHandle {
public:
    SyslogHandle(const char* ident, const QString& subsystem, const QString& category)
        : m_ident(ident)
        , m_prefix(QLatin1Char('[') + subsystem + QLatin1Char(':') + category + QStringLiteral("] "))
    {
    }

    bool isEnabled(SystemLogType type) const override
    {
        // setlogmask(0) reads the process's mask without changing it.
        return (setlogmask(0) & LOG_MASK(priorityFor(type))) != 0;
    }

    void write(SystemLogType type, const QString& message) override
    {
        writeSyslog(m_ident, priorityFor(type), (m_prefix + message).toUtf8());
    }

private:
    const char* m_ident;
    QString m_prefix;
};

class SyslogWriter final : public SystemLogWriter {
public:
    explicit SyslogWriter(const QString& ident)
        : m_ident(internedIdent(ident))
    {
    }

    std::shared_ptr<SystemLogHandle> makeHandle(const QString& subsystem, const QString& category) override
    {
        return std::make_shared<SyslogHandle>(m_ident, subsystem, category);
    }

    void writePlain(const QString& message) override { writeSyslog(m_ident, LOG_NOTICE, message.toUtf8()); }

private:
    const char* m_ident;
};

} // namespace

std::shared_ptr<SystemLogWriter> makeSyslogWriter(const QString& ident)
{
    return std::make_shared<SyslogWriter>(ident);
}

} // namespace tovarine::hostkit
