#pragma once

#include "HostKit/ApplicationWorkspace.h"
#include "platform/ActiveApplicationProviding.h"

namespace tovarine {

/// The application of the active window as a copy's source: its identifier (the
/// desktop-file id where one resolves, as the exclusions and the open-with list
/// name applications) and its name. Main thread.
class MacActiveApplicationProvider final : public ActiveApplicationProviding {
public:
    explicit MacActiveApplicationProvider(hostkit::ApplicationWorkspace& workspace);

    std::optional<SourceApplication> currentApplication() override;

private:
    hostkit::ApplicationWorkspace& m_workspace;
};

} // namespace tovarine
