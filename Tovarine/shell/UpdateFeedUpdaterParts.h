#pragma once

#include "shell/FeedSoftwareUpdateController.h"

#include "HostKit/FileReveal.h"

#include <memory>

namespace tovarine {

/// What the appcast updater runs with: its settings, its dialogs and the file
/// manager that shows a saved download.
struct UpdateFeedUpdaterParts {
    hostkit::UpdaterConfiguration configuration;
    std::unique_ptr<hostkit::UpdateUserDriver> userDriver;
    std::unique_ptr<hostkit::FileRevealer> revealer;
};

/// Makes the appcast updater's controller once over `parts`; the controller owns
/// them. A second call has nothing left to make and gives none.
FeedSoftwareUpdateController::MakeUpdaterController updateFeedUpdaterControllerMaker(UpdateFeedUpdaterParts parts);

/// The application's parts: the feed, key and build number of `build`, the app's
/// settings file, the dialogs and the desktop's file manager.
UpdateFeedUpdaterParts buildUpdateFeedUpdaterParts(const AppBundle& bundle, const hostkit::UpdateBuildSettings& build);

} // namespace tovarine
