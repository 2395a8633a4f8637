/*
 * Turns build facts, the last backup failure, storage figures, recent events and journal
 * breadcrumbs into one text report, and can save it to a file. The text starts with fixed
 * `key=value` lines, followed by two headed lists. Events, journal and clock come through
 * callbacks that are asked again for each report, so a builder can be kept and reused. Helpers
 * reduce or escape outside text before it joins a line, since one stray line break would forge a
 * new entry. Saving picks the folder and the name first, then builds the whole text, and only then
 * writes.
 */
#include "diagnostics/LocalDiagnosticReportBuilder.h"

#include "HostKit/AppFolders.h"
#include "diagnostics/DurableDiagnosticJournal.h"
#include "foundation/Error.h"
#include "diagnostics/LogSinks.h"
#include "diagnostics/PrivacyLogger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QStringList>

#include <cmath>

namespace tovarine {

namespace {

// Limits the in-memory events only; the journal's breadcrumbs are printed in full.
constexpr qsizetype kReportedEventCount = 80;
// QDateTime covers far less than a double; dates beyond this are not printed.
constexpr double kDateRangeSeconds = 1e13;

// Gives an ISO date in UTC, with the fraction rounded down: -0.5 becomes 23:59:59 on 31 December
// 1969.
QString reportDate(Date date)
{
    const double seconds = date.secondsSince1970();
    // This test has to come before the cast, because converting NaN or a value too large for
    // `qint64` is undefined behaviour.
    if (!std::isfinite(seconds) || std::abs(seconds) > kDateRangeSeconds)
        return QStringLiteral("unknown");
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(seconds)), Qt::UTC).toString(Qt::ISODate);
}

// True for the folder itself and for anything below it. Only `folder` is cleaned here, so `path`
// must already be in clean form.
bool isInside(const QString& path, const QString& folder)
{
    // Cleaning drops a trailing slash; "/tmp/" would otherwise be compared as "/tmp//" and match
    // nothing below it.
    const QString base = QDir::cleanPath(folder);
    // An empty or root folder would claim every path.
    if (base.isEmpty() || base == QLatin1String("/"))
        return false;
    // The added slash keeps a sibling out: "/data/app" does not claim "/data/apple/x".
    return path == base || path.startsWith(base + QLatin1Char('/'));
}

// Reduces a path to one word, so the path itself stays out of the report. The first match wins and
// the order runs from narrow to broad: a build tree under the home folder is "build-products", not
// "user-home".
QString locationClass(const std::optional<QString>& location)
{
    if (!location || location->isEmpty())
        return QStringLiteral("unknown");
    const QString& path = *location;
    if (path.startsWith(QLatin1String("/Applications/")))
        return QStringLiteral("applications");
    if (path.contains(QLatin1String("/.build/")) || path.contains(QLatin1String("/DerivedData/")) ||
        isInside(path, AppBundle::buildTreePath()))
        return QStringLiteral("build-products");
    if (const auto dataFolder = hostkit::appDataFolder(); dataFolder && isInside(path, *dataFolder))
        return QStringLiteral("application-support");
    const auto privateTemporary = hostkit::privateTemporaryFolder();
    if ((privateTemporary && isInside(path, *privateTemporary)) || isInside(path, QDir::tempPath()))
        return QStringLiteral("temporary");
    // Tested last of the folders, since the data, build and temporary folders may themselves lie
    // under the home folder.
    if (isInside(path, QDir::homePath()))
        return QStringLiteral("user-home");
    return QStringLiteral("other");
}

/// `text` with each control character and line or paragraph separator written as a backslash
/// escape, so that no field can start a report line of its own. Within quotes, the quote and
/// the backslash are escaped too.
QString escaped(const QString& text, bool withinQuotes = false)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        // Within quotes, a"b becomes a\"b; elsewhere both characters are copied as they are.
        case '"':
        case '\\':
            if (withinQuotes)
                result += QLatin1Char('\\');
            result += c;
            break;
        case '\n':
            result += QLatin1String("\\n");
            break;
        case '\r':
            result += QLatin1String("\\r");
            break;
        case '\t':
            result += QLatin1String("\\t");
            break;
        case 0:
            result += QLatin1String("\\0");
            break;
        default:
            if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
                c.category() == QChar::Separator_Paragraph)
                result += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
            else
                result += c;
        }
    }
    return result;
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + escaped(text, true) + QLatin1Char('"');
}

// Redaction runs before escaping, so that it sees the text as it was and not the added
// backslashes.
QString versionValue(const std::optional<QString>& entry)
{
    return escaped(PrivacyLogger::redact(entry ? *entry : QStringLiteral("unknown")));
}

// Gives "none" both without preferences and without a recorded failure, otherwise
// operation:status:hint. Only the hint goes through redaction and escaping.
QString backupFailureValue(const std::optional<BackupPreferences>& preferences)
{
    if (!preferences || !preferences->lastFailure)
        return QStringLiteral("none");
    const BackupFailureSummary& failure = *preferences->lastFailure;
    return rawValue(failure.operation) + QLatin1Char(':') + rawValue(failure.status) + QLatin1Char(':') +
           escaped(PrivacyLogger::redact(failure.recoveryHint));
}

// Prints like ["a": "1", "b": "2"]. The map is sorted by key, so equal metadata gives equal text.
QString metadataList(const std::map<QString, QString>& metadata)
{
    if (metadata.empty())
        return QStringLiteral("[:]");
    QStringList entries;
    for (const auto& [key, value] : metadata)
        entries << quoted(key) + QStringLiteral(": ") + quoted(value);
    return QLatin1Char('[') + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

LocalDiagnosticReportBuilder::ProcessInfo LocalDiagnosticReportBuilder::ProcessInfo::current()
{
    return {QCoreApplication::applicationPid()};
}

// The three callbacks must not be empty: they are called unchecked, and an empty `std::function`
// throws when called.
LocalDiagnosticReportBuilder::LocalDiagnosticReportBuilder(AppBundle bundle, ProcessInfo processInfo,
                                                           EventsProvider eventsProvider,
                                                           JournalProvider journalProvider, NowProvider nowProvider)
    : m_bundle(std::move(bundle))
    , m_processInfo(processInfo)
    , m_eventsProvider(std::move(eventsProvider))
    , m_journalProvider(std::move(journalProvider))
    , m_nowProvider(std::move(nowProvider))
{
}

// The shared store and journal are looked up inside the lambdas, when a report is made, not when
// the builder is.
LocalDiagnosticReportBuilder LocalDiagnosticReportBuilder::forCurrentProcess()
{
    return LocalDiagnosticReportBuilder(
        AppBundle::main(), ProcessInfo::current(),
        [] { return AppLifecycleDiagnosticsStore::shared()->recentEvents(); },
        [] { return DurableDiagnosticJournal::shared(); }, [] { return Date::now(); });
}

QString LocalDiagnosticReportBuilder::makeReport(const std::optional<BackupPreferences>& backupPreferences,
                                                 const StorageSummary& storageSummary) const
{
    // Fetched once and held to the end, so the unclean-exit flag and the breadcrumbs come from the
    // same journal. Without a journal the flag reads "false" and the breadcrumb heading stands
    // alone.
    const std::shared_ptr<DurableDiagnosticJournal> journal = m_journalProvider();
    // Each element must stay a single line. A missing bundle identifier reads "unknown", while one
    // with nothing usable in it becomes "unspecified" through `sanitizeToken`.
    QStringList lines{
        QStringLiteral("Tovarine Diagnostic Report"),
        QStringLiteral("generatedAt=") + reportDate(m_nowProvider()),
        QStringLiteral("reportFormatVersion=2"),
        QStringLiteral("priorUncleanExit=") +
            QLatin1String(journal && journal->hadUncleanPriorExit() ? "true" : "false"),
        QStringLiteral("bundleIdentifier=") +
            PrivacyLogger::sanitizeToken(m_bundle.identifier ? *m_bundle.identifier : QStringLiteral("unknown")),
        QStringLiteral("version=") + versionValue(m_bundle.shortVersion),
        QStringLiteral("build=") + versionValue(m_bundle.buildVersion),
        QStringLiteral("processIdentifier=") + QString::number(m_processInfo.processIdentifier),
        QStringLiteral("bundleLocation=") + locationClass(m_bundle.bundlePath),
        QStringLiteral("executableLocation=") + locationClass(m_bundle.executablePath),
        QStringLiteral("networkTransport=disabled"),
        QStringLiteral("backupFailure=") + backupFailureValue(backupPreferences),
        QStringLiteral("backupCount=") + QString::number(storageSummary.backupCount),
        QStringLiteral("databaseBytes=") +
            (storageSummary.databaseBytes ? QString::number(*storageSummary.databaseBytes) : QStringLiteral("unknown")),
        QStringLiteral("recentEvents:"),
    };

    const QList<AppLogEvent> events = m_eventsProvider();
    if (events.isEmpty())
        lines << QStringLiteral("- none");
    // Starts at the newest 80: with 200 events at index 120, with 30 at 0. The size is signed, so
    // 30 - 80 gives -50 and does not wrap around.
    for (qsizetype i = std::max<qsizetype>(0, events.size() - kReportedEventCount); i < events.size(); ++i) {
        const AppLogEvent& event = events.at(i);
        // Date and message are redacted as one text, then escaped, so a message of several lines
        // still fills one entry.
        lines << QStringLiteral("- ") + escaped(PrivacyLogger::redact(reportDate(event.date()) + QLatin1Char(' ') +
                                                                      event.formattedMessage()));
    }

    lines << QStringLiteral("durableBreadcrumbs:");
    if (journal) {
        // Iterates over a copy, so events logged meanwhile do not disturb the loop.
        for (const DurableDiagnosticBreadcrumb& crumb : journal->priorBreadcrumbs()) {
            lines << QStringLiteral("- ") + reportDate(crumb.date) + QStringLiteral(" category=") +
                         escaped(crumb.category) + QStringLiteral(" operation=") + escaped(crumb.operation) +
                         QStringLiteral(" metadata=") + metadataList(crumb.metadata);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString LocalDiagnosticReportBuilder::reportFileName(Date now)
{
    const double seconds = now.secondsSince1970();
    // Truncates toward zero, unlike `reportDate`: -1.5 gives -1. A date that is not finite or is
    // out of range gives 0, so there is a usable name in every case.
    const qint64 whole =
        std::isfinite(seconds) && std::abs(seconds) <= kDateRangeSeconds ? static_cast<qint64>(std::trunc(seconds)) : 0;
    return QStringLiteral("Tovarine-Diagnostics-%1.txt").arg(whole);
}

QString LocalDiagnosticReportBuilder::writeReport(const std::optional<BackupPreferences>& backupPreferences,
                                                  const StorageSummary& storageSummary,
                                                  const std::optional<QString>& folder) const
{
    QString directory;
    if (folder) {
        directory = *folder;
    } else {
        QString error;
        const auto privateFolder = hostkit::privateTemporaryFolder(&error);
        if (!privateFolder)
            throw PlatformError(QStringLiteral("AppFolders"), 0, error);
        directory = *privateFolder;
    }
    // The clock is read here and again in `makeReport`, so `generatedAt` can be slightly later
    // than the time in the name.
    const QString path = QDir(directory).filePath(reportFileName(m_nowProvider()));
    const QByteArray bytes = makeReport(backupPreferences, storageSummary).toUtf8();

    QString reason;
    if (!hostkit::writePrivateFileAtomically(path, bytes, &reason))
        throw PlatformError(QStringLiteral("QFileDevice"), 0, reason);
    return path;
}

} // namespace tovarine
