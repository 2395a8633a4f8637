/*
 * Writes log lines to syslog(3), or to a delivery function the caller supplies instead. A writer
 * interns its ident and builds a route from it; each handle it makes copies that route and adds
 * its own prefix. Routes without a delivery share the process's one syslog connection, guarded by
 * a mutex.
 */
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
    // Reached only by a value outside the enumerators.
    return LOG_NOTICE;
}

// openlog(3) keeps the ident pointer and is process-wide: idents live for the
// process, and each write re-opens only when a writer with another ident ran last.
std::mutex g_syslogMutex;
// The ident last given to openlog(), compared by address; guarded by g_syslogMutex.
const char* g_openIdent = nullptr;

// Equal texts give the same pointer, which lets writeSyslog() compare addresses. Set nodes do not
// move on later inserts, so earlier pointers stay good.
const char* internedIdent(const QString& ident)
{
    static std::set<std::string> idents;
    std::lock_guard lock(g_syslogMutex);
    return idents.insert(ident.toStdString()).first->c_str();
}

void writeSyslog(const char* ident, int priority, const QByteArray& text)
{
    // Covers both openlog() and syslog(), or another writer could switch the ident between them.
    std::lock_guard lock(g_syslogMutex);
    if (g_openIdent != ident) {
        openlog(ident, LOG_PID, LOG_USER);
        g_openIdent = ident;
    }
    // The text goes in as an argument, so a percent sign in a message is not read as a format.
    syslog(priority, "%s", text.constData());
}

/// Where one writer's lines go: syslog(3), or the delivery a caller gave.
struct SyslogRoute {
    const char* ident;
    SyslogDelivery delivery;

    // A delivery is called without the mutex, so it may run on several threads at once.
    void write(int priority, const QByteArray& text) const
    {
        if (delivery)
            delivery(QString::fromUtf8(ident), priority, text);
        else
            writeSyslog(ident, priority, text);
    }
};

class SyslogHandle final : public SystemLogHandle {
public:
    SyslogHandle(SyslogRoute route, const QString& subsystem, const QString& category)
        : m_route(std::move(route))
        , m_prefix(QLatin1Char('[') + subsystem + QLatin1Char(':') + category + QStringLiteral("] "))
    {
    }

    // With a mask of LOG_UPTO(LOG_INFO), bits 0 to 6 are set; Debug is priority 7, so its bit is
    // clear and the answer is false. The mask is consulted even when a delivery takes the lines.
    bool isEnabled(SystemLogType type) const override
    {
        // setlogmask(0) reads the process's mask without changing it.
        return (setlogmask(0) & LOG_MASK(priorityFor(type))) != 0;
    }

    void write(SystemLogType type, const QString& message) override
    {
        m_route.write(priorityFor(type), (m_prefix + message).toUtf8());
    }

private:
    SyslogRoute m_route;
    QString m_prefix;
};

class SyslogWriter final : public SystemLogWriter {
public:
    SyslogWriter(const QString& ident, SyslogDelivery delivery)
        : m_route{internedIdent(ident), std::move(delivery)}
    {
    }

    std::shared_ptr<SystemLogHandle> makeHandle(const QString& subsystem, const QString& category) override
    {
        return std::make_shared<SyslogHandle>(m_route, subsystem, category);
    }

    // Carries no prefix, unlike a handle's lines, and goes out at notice level.
    void writePlain(const QString& message) override { m_route.write(LOG_NOTICE, message.toUtf8()); }

private:
    SyslogRoute m_route;
};

} // namespace

std::shared_ptr<SystemLogWriter> makeSyslogWriter(const QString& ident, SyslogDelivery delivery)
{
    return std::make_shared<SyslogWriter>(ident, std::move(delivery));
}

} // namespace tovarine::hostkit
