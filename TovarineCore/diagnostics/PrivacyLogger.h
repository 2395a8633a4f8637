#pragma once

#include "diagnostics/AppLogEvent.h"

#include <QHash>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace tovarine {

/// The logging front end handed to every component. A copy shares the sink
/// objects; the logger itself holds no other state and no lock. Every call
/// builds one cleaned event and hands it to each sink in order, on the calling
/// thread, before returning.
class PrivacyLogger final {
public:
    using Sinks = std::vector<std::shared_ptr<AppLogSink>>;

    explicit PrivacyLogger(Sinks sinks);
    /// One closure sink called with the event's level and formatted line.
    explicit PrivacyLogger(std::function<void(AppLogLevel, const QString&)> sink);

    static PrivacyLogger noop();
    static PrivacyLogger testing(std::function<void(const AppLogEvent&)> handler);
    /// The system log, the shared ring and the shared journal, then standard error when
    /// "TOVARINE_STDERR_LOGS" or "TOVARINE_UNIFIED_LOGS" is exactly "1" (mirroring for the
    /// latter). Every call first marks the journal's current run as not cleanly ended.
    /// `environment` is the process environment (`currentProcessEnvironment()` in LogSinks.h).
    static Sinks defaultSinks(const QHash<QString, QString>& environment);

    const Sinks& sinks() const { return m_sinks; }

    void log(AppLogLevel level, AppLogCategory category, const QString& operation, const QString& message,
             const LogMetadata& metadata = {}, const std::exception* error = nullptr) const;
    /// The message is evaluated exactly once, first, on every call.
    void log(AppLogLevel level, const std::function<QString()>& message, AppLogCategory category,
             const QString& operation, const LogMetadata& metadata = {}, const std::exception* error = nullptr) const;
    /// Adds "errorType", "errorChain" and "stackTrace", replacing the caller's entries that clean to those names.
    void logFailure(AppLogLevel level, AppLogCategory category, const QString& operation, const QString& message,
                    const LogMetadata& metadata, const std::exception& error, const QStringList& stackSymbols) const;
    void debug(const std::function<QString()>& message, AppLogCategory category, const QString& operation,
               const LogMetadata& metadata = {}) const;
    void error(const std::exception& error, AppLogCategory category, const QString& operation, const QString& message,
               const LogMetadata& metadata = {}) const;

    // Cleaning and summaries: pure, usable from any thread.
    static QString sanitizeToken(const QString& text);
    static LogMetadata sanitizeMetadata(const LogMetadata& metadata);
    static QString redact(const QString& text);
    static QString safeErrorType(const std::exception& error);
    static QString safeErrorChain(const std::exception& error);
    static QString safeDiagnosticDescription(const std::exception& error);
    static QString userFacingDescription(const std::exception& error);

private:
    void emitEvent(AppLogLevel level, AppLogCategory category, const QString& operation, const QString& message,
                   const LogMetadata& metadata, const std::exception* error) const;

    Sinks m_sinks;
};

} // namespace tovarine
