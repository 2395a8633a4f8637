#pragma once

#include <QString>

#include <memory>

namespace tovarine::hostkit {

/// The message types of the system log.
enum class SystemLogType { Debug, Info, Default, Error, Fault };

/// The system's log service. Failures to write are dropped.
class SystemLogWriter {
public:
    virtual ~SystemLogWriter() = default;
    virtual bool isEnabled(SystemLogType type) const = 0;
    virtual void write(SystemLogType type, const QString& subsystem, const QString& category,
                       const QString& message) = 0;
};

/// syslog(3) with the ident given; subsystem and category go into the message.
std::shared_ptr<SystemLogWriter> makeSyslogWriter(const QString& ident);

} // namespace tovarine::hostkit
