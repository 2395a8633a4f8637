/*
 * Allows a candidate exactly when the exclusion service does not exclude its source application.
 */
#include "services/PrivacyFilter.h"

#include "services/ExclusionService.h"

namespace tovarine {

bool DefaultPrivacyFilter::isAllowed(const ClipboardCandidate& candidate)
{
    return !m_exclusionService.isExcluded(candidate.sourceApplication);
}

} // namespace tovarine
