#pragma once

#include "HostKit/ApplicationWorkspace.h"
#include "platform/ActiveApplicationProviding.h"

namespace tovarine {

/// Applications named by their identifier (the desktop-file id where one
/// resolves, as the exclusions and the open-with list name applications) and
/// their name: the active window's, and the clipboard owner's as a copy's
/// source. Main thread.
class ActiveApplicationProvider final : public ActiveApplicationProviding {
public:
    explicit ActiveApplicationProvider(hostkit::ApplicationWorkspace& workspace);

    std::optional<SourceApplication> currentApplication() override;
    std::optional<SourceApplication> copyingApplication() override;

private:
    hostkit::ApplicationWorkspace& m_workspace;
};

} // namespace tovarine
