#pragma once

#include "diagnostics/AppLogEvent.h"

#include <QHash>
#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <mutex>

namespace tovarine {

namespace hostkit {
class SystemLogHandle;
class SystemLogWriter;
} // namespace hostkit

/// The process environment as the default sinks and the focus-audit switch read it.
using LogEnvironment = QHash<QString, QString>;

/// The current process environment as a `LogEnvironment`.
LogEnvironment currentProcessEnvironment();

/// Writes "[level] line\n" to standard error in one write; optionally mirrors the
/// bare line to the system log's plain route.
class StderrLogSink final : public AppLogSink {
public:
    /// `mirror` is where mirrored lines go; null means the process's syslog writer.
    explicit StderrLogSink(bool mirrorsToNSLog, std::shared_ptr<hostkit::SystemLogWriter> mirror = nullptr);

    bool mirrorsToNSLog() const { return m_mirrorsToNSLog; }
    void log(const AppLogEvent& event) override;

private:
    bool m_mirrorsToNSLog;
    std::shared_ptr<hostkit::SystemLogWriter> m_mirror;
};

/// The system log: one handle per category, made on first use and kept.
class NativeConsoleLogSink final : public AppLogSink {
public:
    /// `writer` null means the process's syslog writer (ident "com.hollbeck.tovarine").
    explicit NativeConsoleLogSink(QString subsystem, std::shared_ptr<hostkit::SystemLogWriter> writer = nullptr);
    ~NativeConsoleLogSink() override;
    NativeConsoleLogSink(const NativeConsoleLogSink&) = delete;
    NativeConsoleLogSink& operator=(const NativeConsoleLogSink&) = delete;

    const QString& subsystem() const { return m_subsystem; }
    void log(const AppLogEvent& event) override;

private:
    QString m_subsystem;
    std::shared_ptr<hostkit::SystemLogWriter> m_writer;
    std::mutex m_mutex; // guards m_loggers only; the write happens after release
    std::map<AppLogCategory, std::shared_ptr<hostkit::SystemLogHandle>> m_loggers;
};

/// The in-memory ring of the newest events of the process, read by the diagnostic report.
class AppLifecycleDiagnosticsStore final : public AppLogSink {
public:
    /// A capacity below 1 is raised to 1.
    explicit AppLifecycleDiagnosticsStore(qsizetype capacity);
    AppLifecycleDiagnosticsStore(const AppLifecycleDiagnosticsStore&) = delete;
    AppLifecycleDiagnosticsStore& operator=(const AppLifecycleDiagnosticsStore&) = delete;

    /// The process-wide ring of 250 events, made on first use and never destroyed.
    static const std::shared_ptr<AppLifecycleDiagnosticsStore>& shared();

    qsizetype capacity() const { return m_capacity; }
    void log(const AppLogEvent& event) override;
    /// A copy of the kept events, oldest first.
    QList<AppLogEvent> recentEvents() const;
    void resetForTesting();

private:
    mutable std::mutex m_mutex;
    const qsizetype m_capacity;
    QList<AppLogEvent> m_events;
};

/// The switch for the extra focus-audit events.
struct FocusAuditSnapshotPolicy final {
    FocusAuditSnapshotPolicy() = delete;
    static inline const QString environmentKey = QStringLiteral("TOVARINE_FOCUS_AUDIT");
    /// True exactly when the environment maps `environmentKey` to "1".
    static bool isRichSnapshotEnabled(const LogEnvironment& environment);
};

} // namespace tovarine
