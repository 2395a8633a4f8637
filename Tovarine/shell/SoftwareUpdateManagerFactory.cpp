/*
 * Chooses the update manager from the build settings: a disabled controller that still carries the
 * release notes and download links, or a feed controller wired to the updater parts made for this
 * application bundle.
 */
#include "shell/SoftwareUpdateManagerFactory.h"

#include "shell/UpdateFeedUpdaterParts.h"

#include "presentation/DisabledSoftwareUpdateController.h"

namespace tovarine {

namespace {

// Strict parsing turns malformed text into an invalid URL, where Qt's default mode would try to
// repair it.
QUrl buildURL(const QString& text)
{
    return QUrl(text, QUrl::StrictMode);
}

} // namespace

std::unique_ptr<SoftwareUpdateManaging>
makeSoftwareUpdateManager(PrivacyLogger logger, std::weak_ptr<SoftwareUpdateModalPresentationCoordinating> coordinator,
                          const hostkit::UpdateBuildSettings& build)
{
    // Built before the choice, since both controllers need the links.
    const FeedSoftwareUpdateController::Links links{buildURL(build.feedURL), buildURL(build.releaseNotesURL),
                                                    buildURL(build.manualDownloadURL)};
    if (!build.canUpdate()) {
        // Without a feed or a key there is nothing to check against.
        return std::make_unique<DisabledSoftwareUpdateController>(
            SoftwareUpdateAvailability::failed(DisabledSoftwareUpdateController::unavailableInThisLaunchText()),
            links.releaseNotesURL, links.manualDownloadURL);
    }
    // Read only on this path; the updater parts and the controller get the same bundle.
    const AppBundle bundle = AppBundle::main();
    return std::make_unique<FeedSoftwareUpdateController>(
        std::move(logger), std::move(coordinator), true, links,
        updateFeedUpdaterControllerMaker(buildUpdateFeedUpdaterParts(bundle, build)), bundle);
}

} // namespace tovarine
