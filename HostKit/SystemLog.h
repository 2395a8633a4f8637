#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace tovarine::hostkit {

/// The message types of the system log.
enum class SystemLogType { Debug, Info, Default, Error, Fault };

/// One subsystem and category of the system log. Writes never fail visibly:
/// what the log service cannot take is dropped.
class SystemLogHandle {
public:
    virtual ~SystemLogHandle() = default;
    /// Whether entries of this type are recorded at all.
    virtual bool isEnabled(SystemLogType type) const = 0;
    virtual void write(SystemLogType type, const QString& message) = 0;
};

/// The system's log service.
class SystemLogWriter {
public:
    virtual ~SystemLogWriter() = default;
    /// A handle for entries filed under `subsystem` and `category`; never null.
    virtual std::shared_ptr<SystemLogHandle> makeHandle(const QString& subsystem, const QString& category) = 0;
    /// The plain route: the text alone at the default type, without subsystem or category.
    virtual void writePlain(const QString& message) = 0;
};

/// One line as syslog(3) is handed it: the ident, the syslog priority (LOG_NOTICE and so on) and the text.
using SyslogDelivery = std::function<void(const QString& ident, int priority, const QByteArray& text)>;

/// syslog(3) under `ident`; subsystem and category go into the message. Usable from any thread.
/// A `delivery`, when given, takes each line in place of syslog(3) itself.
std::shared_ptr<SystemLogWriter> makeSyslogWriter(const QString& ident, SyslogDelivery delivery = {});

} // namespace tovarine::hostkit
