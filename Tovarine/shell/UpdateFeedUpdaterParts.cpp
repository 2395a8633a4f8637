/*
 * Assembles what the feed updater needs from the bundle and build settings, and wraps it in a
 * factory that can deliver one controller. The wrapper classes keep helper objects alive for as
 * long as the HostKit objects that refer to them.
 */
#include "shell/UpdateFeedUpdaterParts.h"

#include "shell/SoftwareUpdateDialogs.h"

#include "HostKit/DesktopApplications.h"

#include <QDesktopServices>

namespace tovarine {

namespace {

/// The updater's controller with what it uses, which must outlive it.
class OwningUpdaterController final : public hostkit::StandardUpdaterController {
public:
    // Members are initialized in declaration order, so the driver and revealer are in place before
    // the controller receives references to them. Both parts must be non-null, as they are
    // dereferenced here.
    OwningUpdaterController(UpdateFeedUpdaterParts parts, hostkit::UpdaterDelegate& updaterDelegate,
                            hostkit::UpdateUserDriverDelegate& userDriverDelegate)
        : m_userDriver(std::move(parts.userDriver))
        , m_revealer(std::move(parts.revealer))
        , m_controller(hostkit::createStandardUpdaterController(std::move(parts.configuration), updaterDelegate,
                                                                userDriverDelegate, *m_userDriver, *m_revealer))
    {
    }

    hostkit::UpdateFeedUpdater& updater() override { return m_controller->updater(); }
    void checkForUpdates() override { m_controller->checkForUpdates(); }

private:
    // Keep this order: destruction runs in reverse, so the controller goes before the two objects
    // it refers to.
    std::unique_ptr<hostkit::UpdateUserDriver> m_userDriver;
    std::unique_ptr<hostkit::FileRevealer> m_revealer;
    std::unique_ptr<hostkit::StandardUpdaterController> m_controller;
};

/// The file manager's reveal with the desktop applications its fallback opens folders with.
class DesktopFileRevealer final : public hostkit::FileRevealer {
public:
    DesktopFileRevealer()
        : m_applications(hostkit::createDesktopApplications())
        , m_revealer(hostkit::createFileRevealer(*m_applications))
    {
    }

    bool reveal(const QString& path, QString* error) override { return m_revealer->reveal(path, error); }

private:
    // Declared before the revealer, which is built from a reference to it and must be destroyed
    // first.
    std::unique_ptr<hostkit::DesktopApplications> m_applications;
    std::unique_ptr<hostkit::FileRevealer> m_revealer;
};

} // namespace

FeedSoftwareUpdateController::MakeUpdaterController updateFeedUpdaterControllerMaker(UpdateFeedUpdaterParts parts)
{
    // The parts hold unique pointers and cannot be copied, while a std::function must be copyable.
    // Copies of the maker share this one holder.
    auto held = std::make_shared<std::optional<UpdateFeedUpdaterParts>>(std::move(parts));
    return [held](hostkit::UpdaterDelegate& updaterDelegate, hostkit::UpdateUserDriverDelegate& userDriverDelegate)
               -> std::unique_ptr<hostkit::StandardUpdaterController> {
        // The first call uses up the parts; later calls, through any copy, return null.
        if (!*held)
            return nullptr;
        UpdateFeedUpdaterParts parts = std::move(**held);
        // Moving from the optional's value leaves it engaged, so the reset is what marks the parts
        // as spent.
        held->reset();
        return std::make_unique<OwningUpdaterController>(std::move(parts), updaterDelegate, userDriverDelegate);
    };
}

UpdateFeedUpdaterParts buildUpdateFeedUpdaterParts(const AppBundle& bundle, const hostkit::UpdateBuildSettings& build)
{
    hostkit::UpdaterConfiguration configuration = hostkit::UpdaterConfiguration::fromBuild();
    configuration.feedURL = build.feedURL;
    configuration.publicKey = build.publicKey;
    // Text that is not a whole number becomes 0: "412" gives 412, "1.2" gives 0.
    configuration.buildNumber = build.buildNumber.toLongLong();
    return {
        std::move(configuration),
        std::make_unique<UpdateFeedUserDriver>(bundle.shortVersion.value_or(QString()),
                                               [](const QUrl& url) { QDesktopServices::openUrl(url); }),
        std::make_unique<DesktopFileRevealer>(),
    };
}

} // namespace tovarine
