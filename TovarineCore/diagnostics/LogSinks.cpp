/*
 * Supplies the places a log event can end up: standard error, the system log and an in-memory list
 * of the newest events. PrivacyLogger::defaultSinks joins them with the durable journal, choosing
 * the standard-error sink from environment values. The two sinks that write to the system log fall
 * back to one shared process-wide writer when none is passed in. The console sink and the event
 * store each guard their mutable state with their own mutex, so events may arrive from several
 * threads.
 */
#include "diagnostics/LogSinks.h"

#include "HostKit/SystemLog.h"
#include "diagnostics/DurableDiagnosticJournal.h"
#include "diagnostics/PrivacyLogger.h"

#include <QProcessEnvironment>

#include <cstdio>

namespace tovarine {

namespace {

const QString kSubsystem = QStringLiteral("com.hollbeck.tovarine");

// One writer for the process: syslog(3) state is process-wide anyway.
const std::shared_ptr<hostkit::SystemLogWriter>& processSyslogWriter()
{
    // The heap-allocated pointer is never deleted, so sinks still logging during static
    // destruction find a live writer. The static is initialized once even when two threads arrive
    // together.
    static const auto* writer = new std::shared_ptr<hostkit::SystemLogWriter>(hostkit::makeSyslogWriter(kSubsystem));
    return *writer;
}

hostkit::SystemLogType systemLogType(AppLogLevel level)
{
    // Warning and Error share one system type, so only the bracketed level on standard error tells
    // them apart. There is no default case; a value outside the enumeration reaches the final
    // return.
    switch (level) {
    case AppLogLevel::Debug:
        return hostkit::SystemLogType::Debug;
    case AppLogLevel::Info:
        return hostkit::SystemLogType::Info;
    case AppLogLevel::Notice:
        return hostkit::SystemLogType::Default;
    case AppLogLevel::Warning:
    case AppLogLevel::Error:
        return hostkit::SystemLogType::Error;
    case AppLogLevel::Fault:
        return hostkit::SystemLogType::Fault;
    }
    return hostkit::SystemLogType::Default;
}

bool isOne(const LogEnvironment& environment, const QString& key)
{
    // A missing key yields a null string, which compares unequal, so unset, "true" and "01" all
    // count as off.
    return environment.value(key) == u"1";
}

} // namespace

LogEnvironment currentProcessEnvironment()
{
    LogEnvironment result;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& key : environment.keys())
        result.insert(key, environment.value(key));
    return result;
}

StderrLogSink::StderrLogSink(bool mirrorsToNSLog, std::shared_ptr<hostkit::SystemLogWriter> mirror)
    : m_mirrorsToNSLog(mirrorsToNSLog)
    , m_mirror(mirror ? std::move(mirror) : processSyslogWriter())
{
}

void StderrLogSink::log(const AppLogEvent& event)
{
    const QString formatted = event.formattedMessage();
    const QByteArray line =
        (QLatin1Char('[') + rawValue(event.level()) + QStringLiteral("] ") + formatted + QLatin1Char('\n')).toUtf8();
    // The line is assembled first so that one stdio call, which locks the stream, carries it whole
    // and lines from other threads cannot split it.
    std::fputs(line.constData(), stderr);
    if (m_mirrorsToNSLog)
        m_mirror->writePlain(formatted);
}

NativeConsoleLogSink::NativeConsoleLogSink(QString subsystem, std::shared_ptr<hostkit::SystemLogWriter> writer)
    : m_subsystem(std::move(subsystem))
    , m_writer(writer ? std::move(writer) : processSyslogWriter())
{
}

NativeConsoleLogSink::~NativeConsoleLogSink() = default;

void NativeConsoleLogSink::log(const AppLogEvent& event)
{
    std::shared_ptr<hostkit::SystemLogHandle> handle;
    {
        std::lock_guard lock(m_mutex);
        // The lookup inserts an empty slot for a new category. Creating the handle under the lock
        // keeps it to one per category, and if creation throws, the empty slot makes the next
        // event try again.
        auto& slot = m_loggers[event.category()];
        if (!slot)
            slot = m_writer->makeHandle(m_subsystem, rawValue(event.category()));
        handle = slot;
    }
    const hostkit::SystemLogType type = systemLogType(event.level());
    // Asking first spares the formatting work for types the system log has switched off.
    if (handle->isEnabled(type))
        handle->write(type, event.formattedMessage());
}

AppLifecycleDiagnosticsStore::AppLifecycleDiagnosticsStore(qsizetype capacity)
    : m_capacity(std::max<qsizetype>(capacity, 1))
{
}

const std::shared_ptr<AppLifecycleDiagnosticsStore>& AppLifecycleDiagnosticsStore::shared()
{
    // Never destroyed, so logging during process exit stays safe.
    static const auto* instance =
        new std::shared_ptr<AppLifecycleDiagnosticsStore>(std::make_shared<AppLifecycleDiagnosticsStore>(250));
    return *instance;
}

void AppLifecycleDiagnosticsStore::log(const AppLogEvent& event)
{
    std::lock_guard lock(m_mutex);
    m_events.append(event);
    // Trimming after the append drops from the front, the oldest end: with a capacity of 250, the
    // 251st event removes one.
    if (m_events.size() > m_capacity)
        m_events.remove(0, m_events.size() - m_capacity);
}

QList<AppLogEvent> AppLifecycleDiagnosticsStore::recentEvents() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

void AppLifecycleDiagnosticsStore::resetForTesting()
{
    std::lock_guard lock(m_mutex);
    m_events.clear();
}

bool FocusAuditSnapshotPolicy::isRichSnapshotEnabled(const LogEnvironment& environment)
{
    return isOne(environment, environmentKey);
}

PrivacyLogger::Sinks PrivacyLogger::defaultSinks(const LogEnvironment& environment)
{
    const auto& journal = DurableDiagnosticJournal::shared();
    journal->beginSession();

    Sinks sinks{std::make_shared<NativeConsoleLogSink>(kSubsystem), AppLifecycleDiagnosticsStore::shared(), journal};
    // "TOVARINE_STDERR_LOGS" alone adds the sink without mirroring; with both set there is still
    // just one sink, and it mirrors.
    const bool unified = isOne(environment, QStringLiteral("TOVARINE_UNIFIED_LOGS"));
    if (unified || isOne(environment, QStringLiteral("TOVARINE_STDERR_LOGS")))
        sinks.push_back(std::make_shared<StderrLogSink>(unified));
    return sinks;
}

} // namespace tovarine
