#pragma once

#include "foundation/Date.h"

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace tovarine {

enum class AppLogLevel { Debug, Info, Notice, Warning, Error, Fault };

enum class AppLogCategory {
    Startup,
    Sqlite,
    Migration,
    Capture,
    Paste,
    Privacy,
    Backup,
    OpenIn,
    Share,
    Permissions,
    Shortcuts,
    Updates,
    Ui,
    Maintenance,
    FocusAudit,
    General,
};

QString rawValue(AppLogLevel level);
QString rawValue(AppLogCategory category);
std::optional<AppLogLevel> appLogLevelFromRawValue(QStringView text);
std::optional<AppLogCategory> appLogCategoryFromRawValue(QStringView text);
const QList<AppLogLevel>& allAppLogLevels();
const QList<AppLogCategory>& allAppLogCategories();

/// Ordered by key (all keys are cleaned ASCII tokens, so this is code-point order).
using LogMetadata = std::map<QString, QString>;

/// One log event. The constructor cleans every text field, so no event can hold
/// uncleaned text whoever builds it.
class AppLogEvent final {
public:
    AppLogEvent(Date date, AppLogLevel level, AppLogCategory category, const QString& operation, const QString& message,
                const LogMetadata& metadata, const std::optional<QString>& errorSummary);

    Date date() const { return m_date; }
    AppLogLevel level() const { return m_level; }
    AppLogCategory category() const { return m_category; }
    const QString& operation() const { return m_operation; }
    const QString& message() const { return m_message; }
    const LogMetadata& metadata() const { return m_metadata; }
    const std::optional<QString>& errorSummary() const { return m_errorSummary; }

    /// The one-line text: level, category, operation, quoted message, quoted error
    /// when present, then key=value per metadata entry in key order. Nothing is escaped.
    QString formattedMessage() const;

    friend bool operator==(const AppLogEvent&, const AppLogEvent&) = default;

private:
    Date m_date;
    AppLogLevel m_level;
    AppLogCategory m_category;
    QString m_operation;
    QString m_message;
    LogMetadata m_metadata;
    std::optional<QString> m_errorSummary;
};

/// A destination of log events. `log` has no result and never fails.
class AppLogSink {
public:
    virtual ~AppLogSink() = default;
    virtual void log(const AppLogEvent& event) = 0;
};

class NoopLogSink final : public AppLogSink {
public:
    void log(const AppLogEvent&) override {}
};

class ClosureLogSink final : public AppLogSink {
public:
    explicit ClosureLogSink(std::function<void(const AppLogEvent&)> handler)
        : m_handler(std::move(handler))
    {
    }
    void log(const AppLogEvent& event) override { m_handler(event); }

private:
    std::function<void(const AppLogEvent&)> m_handler;
};

} // namespace tovarine
