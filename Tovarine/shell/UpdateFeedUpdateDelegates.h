#pragma once

#include "diagnostics/PrivacyLogger.h"

#include "HostKit/SoftwareUpdate.h"

#include <QPointer>

#include <memory>

namespace tovarine {

class FeedSoftwareUpdateController;
class SoftwareUpdateModalPresentationCoordinating;

/// Turns the updater's progress into the controller's status and lifecycle log.
/// Holds the controller weakly: with it gone, every callback does nothing.
class UpdateFeedUpdaterDelegate final : public hostkit::UpdaterDelegate {
public:
    void setController(FeedSoftwareUpdateController* controller) { m_controller = controller; }

    QString feedURLString() override;
    void didFindValidUpdate(const hostkit::UpdateItem& item) override;
    void didNotFindUpdate(const std::optional<hostkit::UpdaterError>& error) override;
    void failedToDownloadUpdate(const hostkit::UpdateItem& item, const hostkit::UpdaterError& error) override;
    void userDidCancelDownload() override;
    void didAbort(const hostkit::UpdaterError& error) override;
    void didFinishUpdateCycle(hostkit::UpdateCheckKind kind,
                              const std::optional<hostkit::UpdaterError>& error) override;

private:
    QPointer<FeedSoftwareUpdateController> m_controller;
};

/// Follows the updater's windows: the first of a cycle begins the presentation (the
/// panel leaves, statuses are parked), the cycle's end finishes it.
class UpdateFeedUserDriverDelegate final : public hostkit::UpdateUserDriverDelegate {
public:
    UpdateFeedUserDriverDelegate(std::weak_ptr<SoftwareUpdateModalPresentationCoordinating> coordinator,
                                 PrivacyLogger logger);

    void setController(FeedSoftwareUpdateController* controller) { m_controller = controller; }
    bool isPresentingUpdaterUI() const { return m_isPresentingUpdaterUI; }

    void willShowModalAlert() override;
    void didShowModalAlert() override;
    void willHandleShowingUpdate(bool handleShowingUpdate, const hostkit::UpdateItem& item,
                                 const hostkit::UpdateUserState& state) override;
    void didReceiveUserAttention(const hostkit::UpdateItem& item) override;
    void willFinishUpdateSession() override;

private:
    void log(const QString& operation) const;
    void beginUpdaterPresentation();
    void endUpdaterPresentation();
    void bringUpdaterWindowToFront();

    QPointer<FeedSoftwareUpdateController> m_controller;
    std::weak_ptr<SoftwareUpdateModalPresentationCoordinating> m_coordinator;
    PrivacyLogger m_logger;
    bool m_isPresentingUpdaterUI = false;
};

} // namespace tovarine
