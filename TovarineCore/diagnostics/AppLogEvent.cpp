/*
 * Maps log levels and categories to their text forms and back, and builds log events whose text is
 * cleaned on entry. One table per enum drives the conversions in both directions as well as the
 * list of cases, so these stay in step. An event passes its text through PrivacyLogger once, in
 * the constructor, and formattedMessage then only joins the stored fields.
 */
#include "diagnostics/AppLogEvent.h"

#include "diagnostics/PrivacyLogger.h"
#include "foundation/RawValue.h"

namespace tovarine {

namespace {

// A new level needs a row here. These texts go into both the formatted line and the journal's
// saved breadcrumbs, so rewording one changes both outputs.
const RawValueEntry<AppLogLevel> levelTexts[] = {
    {AppLogLevel::Debug, "debug"},     {AppLogLevel::Info, "info"},   {AppLogLevel::Notice, "notice"},
    {AppLogLevel::Warning, "warning"}, {AppLogLevel::Error, "error"}, {AppLogLevel::Fault, "fault"},
};

// Table order is the categories' order, which the journal's filter relies on.
const RawValueEntry<AppLogCategory> categoryTexts[] = {
    {AppLogCategory::Startup, "startup"},
    {AppLogCategory::Sqlite, "sqlite"},
    {AppLogCategory::Migration, "migration"},
    {AppLogCategory::Capture, "capture"},
    {AppLogCategory::Paste, "paste"},
    {AppLogCategory::Privacy, "privacy"},
    {AppLogCategory::Backup, "backup"},
    {AppLogCategory::OpenIn, "openIn"},
    {AppLogCategory::Share, "share"},
    {AppLogCategory::Permissions, "permissions"},
    {AppLogCategory::Shortcuts, "shortcuts"},
    {AppLogCategory::Updates, "updates"},
    {AppLogCategory::Ui, "ui"},
    {AppLogCategory::Maintenance, "maintenance"},
    {AppLogCategory::FocusAudit, "focusAudit"},
    {AppLogCategory::General, "general"},
};

} // namespace

QString rawValue(AppLogLevel level)
{
    return rawValueIn(levelTexts, level);
}

QString rawValue(AppLogCategory category)
{
    return rawValueIn(categoryTexts, category);
}

std::optional<AppLogLevel> appLogLevelFromRawValue(QStringView text)
{
    return fromRawValueIn(levelTexts, text);
}

std::optional<AppLogCategory> appLogCategoryFromRawValue(QStringView text)
{
    return fromRawValueIn(categoryTexts, text);
}

const QList<AppLogLevel>& allAppLogLevels()
{
    // Built on the first call, which C++ makes thread-safe, and kept until static destruction at
    // exit, so callers may hold the reference.
    static const QList<AppLogLevel> levels = casesIn(levelTexts);
    return levels;
}

const QList<AppLogCategory>& allAppLogCategories()
{
    static const QList<AppLogCategory> categories = casesIn(categoryTexts);
    return categories;
}

// An absent error stays absent instead of becoming empty text, because formattedMessage decides by
// presence.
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
    // Info, Backup, operation "create" and message "done" give: level=info category=backup
    // operation=create message="done".
    QString line = QStringLiteral("level=") + rawValue(m_level) + QStringLiteral(" category=") + rawValue(m_category) +
                   QStringLiteral(" operation=") + m_operation + QStringLiteral(" message=\"") + m_message +
                   QLatin1Char('"');
    if (m_errorSummary)
        line += QStringLiteral(" error=\"") + *m_errorSummary + QLatin1Char('"');
    // The map iterates in key order, so equal events give identical lines.
    for (const auto& [key, value] : m_metadata)
        line += QLatin1Char(' ') + key + QLatin1Char('=') + value;
    return line;
}

} // namespace tovarine
