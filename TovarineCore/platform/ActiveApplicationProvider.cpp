#include "platform/ActiveApplicationProvider.h"

namespace tovarine {

ActiveApplicationProvider::ActiveApplicationProvider(hostkit::ApplicationWorkspace& workspace)
    : m_workspace(workspace)
{
}

namespace {

std::optional<SourceApplication> sourceOf(const hostkit::RunningApplicationPtr& application)
{
    if (!application)
        return std::nullopt;
    return SourceApplication{application->identifier(), application->localizedName()};
}

} // namespace

std::optional<SourceApplication> ActiveApplicationProvider::currentApplication()
{
    return sourceOf(m_workspace.frontmostApplication());
}

std::optional<SourceApplication> ActiveApplicationProvider::copyingApplication()
{
    // A copy followed at once by a switch of windows is the first window's copy.
    return sourceOf(m_workspace.copyingApplication());
}

} // namespace tovarine
