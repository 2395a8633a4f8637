#pragma once

#include "shell/FeedSoftwareUpdateController.h"

#include <memory>

namespace tovarine {

/// The update manager of this build: the appcast controller, started, when a feed
/// address and a key were built in; else the disabled one, which contacts nothing.
std::unique_ptr<SoftwareUpdateManaging>
makeSoftwareUpdateManager(PrivacyLogger logger, std::weak_ptr<SoftwareUpdateModalPresentationCoordinating> coordinator,
                          const hostkit::UpdateBuildSettings& build = hostkit::UpdateBuildSettings::current());

} // namespace tovarine
