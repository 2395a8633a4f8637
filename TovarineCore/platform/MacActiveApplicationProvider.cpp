/*
 * Reports the frontmost application as the source of a copy. With no frontmost application the
 * result is empty, so callers must cope without a source.
 */
#include "platform/MacActiveApplicationProvider.h"

namespace tovarine {

MacActiveApplicationProvider::MacActiveApplicationProvider(hostkit::ApplicationWorkspace& workspace)
    : m_workspace(workspace)
{
}

std::optional<SourceApplication> MacActiveApplicationProvider::currentApplication()
{
    const hostkit::RunningApplicationPtr frontmost = m_workspace.frontmostApplication();
    if (!frontmost)
        return std::nullopt;
    return SourceApplication{frontmost->identifier(), frontmost->localizedName()};
}

} // namespace tovarine
