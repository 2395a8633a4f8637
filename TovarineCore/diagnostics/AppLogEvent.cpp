#include "diagnostics/AppLogEvent.h"

#include "diagnostics/PrivacyLogger.h"

namespace tovarine {

namespace {

const QList<AppLogLevel> kLevels{AppLogLevel::Debug,   AppLogLevel::Info,  AppLogLevel::Notice,
                                 AppLogLevel::Warning, AppLogLevel::Error, AppLogLevel::Fault};

const QList<AppLogCategory> kCategories{
    AppLogCategory::Startup,     AppLogCategory::Sqlite,    AppLogCategory::Migration,  AppLogCategory::Capture,
    AppLogCategory::Paste,       AppLogCategory::Privacy,   AppLogCategory::Backup,     AppLogCategory::OpenIn,
    AppLogCategory::Share,       AppLogCategory::Permissions, AppLogCategory::Shortcuts, AppLogCategory::Updates,
    AppLogCategory::Ui,          AppLogCategory::Maintenance, AppLogCategory::FocusAudit, AppLogCategory::General};

template <class E>
std::optional<E> fromRaw(const QList<E>& all, QStringView text)
{
    for (E value : all) {
        if (rawValue(value) == text)
            return value;
    }
    return std::nullopt;
}

} // namespace

QString rawValue(AppLogLevel level)
{
    switch (level) {
    case AppLogLevel::Debug:
        return QStringLiteral("debug");
    case AppLogLevel::Info:
        return QStringLiteral("info");
    case AppLogLevel::Notice:
        return QStringLiteral("notice");
    case AppLogLevel::Warning:
        return QStringLiteral("warning");
    case AppLogLevel::Error:
        return QStringLiteral("error");
    case AppLogLevel::Fault:
        return QStringLiteral("fault");
    }
    return {};
}

QString rawValue(AppLogCategory category)
{
    static const char* const names[] = {"startup", "sqlite",      "migration", "capture",    "paste",  "privacy",
                                        "backup",  "openIn",      "share",     "permissions", "shortcuts", "updates",
                                        "ui",      "maintenance", "focusAudit", "general"};
    return QString::fromLatin1(names[static_cast<int>(category)]);
}

std::optional<AppLogLevel> appLogLevelFromRawValue(QStringView text) { return fromRaw(kLevels, text); }

std::optional<AppLogCategory> appLogCategoryFromRawValue(QStringView text) { return fromRaw(kCategories, text); }

const QList<AppLogLevel>& allAppLogLevels() { return kLevels; }

const QList<AppLogCategory>& allAppLogCategories() { return kCategories; }

AppLogEvent::AppLogEvent(Date date, AppLogLevel level, AppLogCategory category, const QString& operation,
                         const QString& message, const LogMetadata& metadata,
                         const std::optional<QString>& errorSummary)
    : m_date(date)
    , m_level(level)
    , m_category(category)
    , m_operation(PrivacyLogger::sanitizeToken(operation))
    , m_message(PrivacyLogger::redact(message))
    , m_metadata(PrivacyLogger::sanitizeMetadata(metadata))
    , m_errorSummary(errorSummary ? std::optional<QString>(PrivacyLogger::redact(*errorSummary)) : std::nullopt)
{
}

QString AppLogEvent::formattedMessage() const
{
    QString line = QStringLiteral("level=") + rawValue(m_level) + QStringLiteral(" category=") + rawValue(m_category)
                   + QStringLiteral(" operation=") + m_operation + QStringLiteral(" message=\"") + m_message
                   + QLatin1Char('"');
    if (m_errorSummary)
        line += QStringLiteral(" error=\"") + *m_errorSummary + QLatin1Char('"');
    for (const auto& [key, value] : m_metadata)
        line += QLatin1Char(' ') + key + QLatin1Char('=') + value;
    return line;
}

} // namespace tovarine
