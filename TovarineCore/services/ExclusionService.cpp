/*
 * Passes changes and listings of the excluded applications straight to the repository, and answers
 * whether a copy's source is among them, asking the repository only when the source's bundle
 * identifier is known.
 */
#include "services/ExclusionService.h"

#include "storage/repositories/AppExclusionRepository.h"

namespace tovarine {

void LocalExclusionService::addExclusion(const AppExclusion& exclusion)
{
    m_repository.add(exclusion);
}

void LocalExclusionService::removeExclusion(const QString& bundleIdentifier)
{
    m_repository.remove(bundleIdentifier);
}

QList<AppExclusion> LocalExclusionService::allExclusions()
{
    return m_repository.all();
}

bool LocalExclusionService::isExcluded(const std::optional<SourceApplication>& application)
{
    if (!application || !application->bundleIdentifier)
        return false;
    return m_repository.contains(*application->bundleIdentifier);
}

} // namespace tovarine
