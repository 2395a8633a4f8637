/*
 * Answers a check request by replacing the stored status with a fixed failure, the one field a
 * check changes.
 */
#include "presentation/DisabledSoftwareUpdateController.h"

#include <QThread>

namespace tovarine {

DisabledSoftwareUpdateController::DisabledSoftwareUpdateController(SoftwareUpdateAvailability status,
                                                                   QUrl releaseNotesURL, QUrl manualDownloadURL,
                                                                   QObject* parent)
    : SoftwareUpdateManaging(parent)
    , m_status(std::move(status))
    , m_releaseNotesURL(std::move(releaseNotesURL))
    , m_manualDownloadURL(std::move(manualDownloadURL))
{
}

void DisabledSoftwareUpdateController::checkForUpdates()
{
    Q_ASSERT(thread() == QThread::currentThread());
    using Kind = SoftwareUpdateAvailability::Kind;
    if (m_status.kind == Kind::Checking || m_status.kind == Kind::ManagedByAppStore)
        return;
    const SoftwareUpdateAvailability unavailable = SoftwareUpdateAvailability::failed(unavailableInThisLaunchText());
    // A repeated request finds the failure already in place and returns, so listeners are not
    // notified twice.
    if (m_status == unavailable)
        return;
    m_status = unavailable;
    // Emitted after the assignment, so a slot that reads `status()` gets the new value.
    Q_EMIT changed();
}

} // namespace tovarine
