/*
 * Turns a picked desktop entry file into the id and name an exclusion is stored under, and a
 * stored exclusion back into a list row. Both directions ask the application registry on each call
 * and cache nothing. A pick fails with the same error whatever the cause, while a row falls back
 * to its stored name or id, so an application no longer installed can still be listed.
 */
#include "presentation/AppExclusionApplicationResolver.h"

#include "HostKit/DesktopApplications.h"
#include "model/TextRules.h"

#include <QFileInfo>

namespace tovarine {

namespace {

bool isBlank(const QString& text)
{
    return text::trimmed(text).isEmpty();
}

} // namespace

DesktopAppExclusionApplicationResolver::DesktopAppExclusionApplicationResolver(
    hostkit::DesktopApplications& applications)
    : m_applications(applications)
{
}

QString DesktopAppExclusionApplicationResolver::displayName(const hostkit::DesktopApplication& application,
                                                            const QString& path, const std::optional<QString>& fallback)
{
    if (!isBlank(application.displayName))
        return application.displayName;
    if (fallback && !isBlank(*fallback))
        return *fallback;
    // Only the last extension goes: "/apps/org.example.Editor.desktop" gives "org.example.Editor".
    return QFileInfo(path).completeBaseName();
}

ResolvedExclusionApplication DesktopAppExclusionApplicationResolver::resolveApplication(const QString& path)
{
    const QFileInfo picked(path);
    if (picked.suffix().toLower() != QLatin1String("desktop"))
        throw AppExclusionApplicationResolverError::invalidApplication();
    // Compared once links are followed, so a link to an installed entry counts
    // and a copy of one outside the application folders does not.
    const QString canonical = picked.canonicalFilePath();
    // A missing file or dangling link has an empty canonical path. Without this check it would
    // compare equal to a registry entry whose own file has vanished.
    if (canonical.isEmpty())
        throw AppExclusionApplicationResolverError::invalidApplication();
    for (const hostkit::DesktopApplication& application : m_applications.allApplications()) {
        if (application.filePath.isEmpty() || QFileInfo(application.filePath).canonicalFilePath() != canonical)
            continue;
        // The file has been found, so no further entry is tried: a blank id leaves nothing to
        // store and ends in the error below.
        if (isBlank(application.id))
            break;
        return {application.id, displayName(application, path, std::nullopt)};
    }
    throw AppExclusionApplicationResolverError::invalidApplication();
}

AppExclusionRowViewState DesktopAppExclusionApplicationResolver::rowState(const AppExclusion& exclusion)
{
    const QString& id = exclusion.bundleIdentifier;
    AppExclusionRowViewState row{id, id, {}, std::nullopt, false};
    // Stored ids came from other programs' windows: only a well-formed one is looked up.
    const std::optional<hostkit::DesktopApplication> application =
        hostkit::isDesktopFileId(id) ? m_applications.applicationForId(id) : std::nullopt;
    if (application) {
        // The id stands in for a missing stored name, so the file name is reached only when a
        // stored name exists but is blank.
        row.displayName = displayName(*application, application->filePath, exclusion.name ? *exclusion.name : id);
        if (!application->icon.isEmpty())
            row.icon = application->icon;
        row.isResolved = true;
        return row;
    }
    row.displayName = exclusion.name && !exclusion.name->isEmpty() ? *exclusion.name : id;
    return row;
}

} // namespace tovarine
