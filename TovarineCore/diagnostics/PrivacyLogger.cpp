/*
 * Turns each logging call into a single AppLogEvent and passes it to every configured sink. The
 * public entry points differ only in how they obtain the message, error and metadata; they all end
 * in emitEvent, which stamps the time and summarizes the error. The sink list is set at
 * construction and not changed by the logging calls.
 */
#include "diagnostics/PrivacyLogger.h"

#include "foundation/Error.h"

#include <QSet>

namespace tovarine {

PrivacyLogger::PrivacyLogger(Sinks sinks)
    : m_sinks(std::move(sinks))
{
}

// Wraps the callback in an event sink that passes on just the level and the formatted line;
// category and metadata reach the callback only as far as that line contains them.
PrivacyLogger::PrivacyLogger(std::function<void(AppLogLevel, const QString&)> sink)
    : m_sinks{std::make_shared<ClosureLogSink>(
          [sink = std::move(sink)](const AppLogEvent& event) { sink(event.level(), event.formattedMessage()); })}
{
}

PrivacyLogger PrivacyLogger::noop()
{
    return PrivacyLogger(Sinks{std::make_shared<NoopLogSink>()});
}

PrivacyLogger PrivacyLogger::testing(std::function<void(const AppLogEvent&)> handler)
{
    return PrivacyLogger(Sinks{std::make_shared<ClosureLogSink>(std::move(handler))});
}

void PrivacyLogger::emitEvent(AppLogLevel level, AppLogCategory category, const QString& operation,
                              const QString& message, const LogMetadata& metadata, const std::exception* error) const
{
    std::optional<QString> summary;
    // Without an error the summary stays unset, which keeps "no error" distinct from an error with
    // an empty description.
    if (error)
        summary = errorFacts(*error).description;
    // Building the event once gives every sink the same timestamp and content.
    const AppLogEvent event(Date::now(), level, category, operation, message, metadata, summary);
    for (const auto& sink : m_sinks)
        sink->log(event);
}

void PrivacyLogger::log(AppLogLevel level, AppLogCategory category, const QString& operation, const QString& message,
                        const LogMetadata& metadata, const std::exception* error) const
{
    emitEvent(level, category, operation, message, metadata, error);
}

void PrivacyLogger::log(AppLogLevel level, const std::function<QString()>& message, AppLogCategory category,
                        const QString& operation, const LogMetadata& metadata, const std::exception* error) const
{
    emitEvent(level, category, operation, message(), metadata, error);
}

void PrivacyLogger::logFailure(AppLogLevel level, AppLogCategory category, const QString& operation,
                               const QString& message, const LogMetadata& metadata, const std::exception& error,
                               const QStringList& stackSymbols) const
{
    // The caller's entries that would clean to one of these names give way to them.
    const QSet<QString> ownKeys{QStringLiteral("errorType"), QStringLiteral("errorChain"),
                                QStringLiteral("stackTrace")};
    LogMetadata enriched;
    for (const auto& [key, value] : metadata) {
        // Keys are compared in their cleaned form, because a differently spelled key could
        // otherwise turn into a second "errorType" once cleaned.
        if (!ownKeys.contains(sanitizeToken(key)))
            enriched.emplace(key, value);
    }
    enriched[QStringLiteral("errorType")] = safeErrorType(error);
    enriched[QStringLiteral("errorChain")] = safeErrorChain(error);
    // Frames are joined into one value, such as "a | b"; an empty list still adds the entry, with
    // empty text.
    enriched[QStringLiteral("stackTrace")] = stackSymbols.join(QStringLiteral(" | "));
    // The error is passed along as well, so the event carries its summary besides the three added
    // entries.
    emitEvent(level, category, operation, message, enriched, &error);
}

void PrivacyLogger::debug(const std::function<QString()>& message, AppLogCategory category, const QString& operation,
                          const LogMetadata& metadata) const
{
    // No level check comes first, so the message callback runs even if no sink keeps debug events.
    emitEvent(AppLogLevel::Debug, category, operation, message(), metadata, nullptr);
}

void PrivacyLogger::error(const std::exception& error, AppLogCategory category, const QString& operation,
                          const QString& message, const LogMetadata& metadata) const
{
    emitEvent(AppLogLevel::Error, category, operation, message, metadata, &error);
}

} // namespace tovarine
