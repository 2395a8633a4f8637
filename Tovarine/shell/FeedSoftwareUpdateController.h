#pragma once

#include "shell/UpdateFeedUpdateDelegates.h"

#include "diagnostics/PrivacyLogger.h"
#include "identity/AppBundle.h"
#include "presentation/SoftwareUpdateManaging.h"

#include "HostKit/SoftwareUpdate.h"

#include <functional>
#include <memory>
#include <optional>

namespace tovarine {

class SoftwareUpdateModalPresentationCoordinating;

/// The application's update manager over the appcast updater: starts it, runs the
/// checks the user asks for, and turns the updater's callbacks into one status and
/// the last check date. While the updater's windows are up, statuses from the
/// callbacks are parked and the latest is published when the cycle ends.
/// `changed()` is emitted on the main thread, only when the status or the date
/// changed. Main thread only.
class FeedSoftwareUpdateController final : public SoftwareUpdateManaging {
    Q_OBJECT

public:
    /// Makes the updater's controller, not started, over the two delegates (which
    /// outlive it).
    using MakeUpdaterController = std::function<std::unique_ptr<hostkit::StandardUpdaterController>(
        hostkit::UpdaterDelegate&, hostkit::UpdateUserDriverDelegate&)>;

    struct Links {
        QUrl feedURL;
        QUrl releaseNotesURL;
        QUrl manualDownloadURL;
    };

    static constexpr double updateCheckInterval = 21600;

    /// `startsUpdater`: start the updater now (a failure shows in `status`).
    FeedSoftwareUpdateController(PrivacyLogger logger,
                                 std::weak_ptr<SoftwareUpdateModalPresentationCoordinating> coordinator,
                                 bool startsUpdater, Links links, const MakeUpdaterController& makeUpdaterController,
                                 AppBundle bundle = AppBundle::main(), QObject* parent = nullptr);
    ~FeedSoftwareUpdateController() override;
    FeedSoftwareUpdateController(const FeedSoftwareUpdateController&) = delete;
    FeedSoftwareUpdateController& operator=(const FeedSoftwareUpdateController&) = delete;

    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool checks) override;
    std::optional<Date> lastUpdateCheckDate() const override { return m_lastUpdateCheckDate; }
    SoftwareUpdateAvailability status() const override { return m_status; }
    QUrl releaseNotesURL() const override { return m_links.releaseNotesURL; }
    QUrl manualDownloadURL() const override { return m_links.manualDownloadURL; }
    void checkForUpdates() override;

    /// Starts the updater once; false, with the failure published, when it cannot.
    bool startUpdaterIfNeeded();
    bool isUpdaterStarted() const { return m_isUpdaterStarted; }

    // For the delegates.
    QUrl feedURL() const { return m_links.feedURL; }
    /// Publishes `status`, or parks it while the updater's windows are up.
    void setStatus(const SoftwareUpdateAvailability& status);
    /// `idle`, only when the status the cycle would end with (the parked one, else
    /// the published one) is `checking`.
    void setIdleIfChecking();
    void setUserDriverUpdatePresentationActive(bool active) { m_isUserDriverUpdatePresentationActive = active; }
    bool isUserDriverUpdatePresentationActive() const { return m_isUserDriverUpdatePresentationActive; }
    /// Ends the parking and publishes the parked status, if any.
    void applyDeferredStatus();
    void logLifecycleEvent(const QString& operation, AppLogLevel level, const LogMetadata& metadata = {},
                           const hostkit::UpdateItem* item = nullptr,
                           const hostkit::UpdaterError* error = nullptr) const;

    /// "no-update", "user-cancelled", "appcast-<code>" for the updater's own errors,
    /// "external-<code>" for any other domain.
    static QString errorCategory(const hostkit::UpdaterError& error);

private:
    void publishStatus(const SoftwareUpdateAvailability& status);
    void readLastUpdateCheckDate();
    void log(const QString& operation) const;

    SoftwareUpdateAvailability m_status;
    std::optional<Date> m_lastUpdateCheckDate;
    Links m_links;
    AppBundle m_bundle;
    PrivacyLogger m_logger;
    UpdateFeedUpdaterDelegate m_updaterDelegate;
    UpdateFeedUserDriverDelegate m_userDriverDelegate;
    std::weak_ptr<SoftwareUpdateModalPresentationCoordinating> m_modalPresentationCoordinator;
    // After the delegates, so it is gone before them.
    std::unique_ptr<hostkit::StandardUpdaterController> m_updaterController;
    quint64 m_lastUpdateObservation = 0;
    bool m_isUserDriverUpdatePresentationActive = false;
    std::optional<SoftwareUpdateAvailability> m_deferredStatusAfterUserAttention;
    bool m_isUpdaterStarted = false;
};

} // namespace tovarine
