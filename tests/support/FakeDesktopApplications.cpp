/*
 * Answers application lookups from public tables that a test fills, and logs what was asked and
 * what was launched. Each lookup apart from the full list writes its log line before it searches,
 * so a miss is logged too. The mutex covers just the two logs; the tables are read without it, so
 * they have to be filled before other threads call in.
 */
#include "support/FakeDesktopApplications.h"

#include <QFileInfo>

namespace tovarine::test {

void FakeDesktopApplications::record(QString lookup)
{
    std::lock_guard lock(m_mutex);
    m_lookups.append(std::move(lookup));
}

QString FakeDesktopApplications::contentTypeForFileName(const QString& fileName)
{
    // The log keeps just the last path component, so a temporary directory does not show in it.
    record(QStringLiteral("type:") + QFileInfo(fileName).fileName());
    // The text after the last dot decides, in lower case: "Notes.tar.GZ" is looked up as "gz".
    return contentTypes.value(QFileInfo(fileName).suffix().toLower(), QStringLiteral("application/octet-stream"));
}

std::optional<hostkit::DesktopApplication> FakeDesktopApplications::defaultForContentType(const QString& contentType)
{
    record(QStringLiteral("default:") + contentType);
    if (const auto found = defaults.constFind(contentType); found != defaults.cend())
        return *found;
    return std::nullopt;
}

std::optional<hostkit::DesktopApplication> FakeDesktopApplications::defaultForURIScheme(const QString& scheme)
{
    record(QStringLiteral("scheme:") + scheme);
    if (const auto found = schemeDefaults.constFind(scheme); found != schemeDefaults.cend())
        return *found;
    return std::nullopt;
}

QList<hostkit::DesktopApplication> FakeDesktopApplications::allForContentType(const QString& contentType)
{
    record(QStringLiteral("all:") + contentType);
    return applicationsByType.value(contentType);
}

QList<hostkit::DesktopApplication> FakeDesktopApplications::allApplications()
{
    return installed;
}

std::optional<hostkit::DesktopApplication> FakeDesktopApplications::applicationForId(const QString& id)
{
    record(QStringLiteral("id:") + id);
    // With duplicate ids in `installed`, the first entry wins.
    for (const hostkit::DesktopApplication& application : installed) {
        if (application.id == id)
            return application;
    }
    return std::nullopt;
}

bool FakeDesktopApplications::launchDefaultForURI(const QString& uri, QString* error)
{
    // A failed launch returns before the log is written, so `launches` lists successes alone.
    // Callers may pass a null `error`.
    if (noDefaultHandlers || failingURIs.contains(uri)) {
        if (error)
            *error = QStringLiteral("no handler");
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_launches.append(Launch{{}, {uri}});
    return true;
}

bool FakeDesktopApplications::launchURIs(const QString& desktopFilePath, const QStringList& uris, QString*)
{
    std::lock_guard lock(m_mutex);
    m_launches.append(Launch{desktopFilePath, uris});
    return true;
}

QStringList FakeDesktopApplications::lookups() const
{
    std::lock_guard lock(m_mutex);
    return m_lookups;
}

QList<FakeDesktopApplications::Launch> FakeDesktopApplications::launches() const
{
    std::lock_guard lock(m_mutex);
    return m_launches;
}

} // namespace tovarine::test
