/*
 * Translates the updater's callbacks into controller statuses, log events and calls to the modal
 * presentation coordinator. The updater delegate sorts outcomes into no update, cancelled and
 * failed, and treats an abort and the end of a cycle alike. The user-driver delegate brackets the
 * updater's windows: the first alert or update window begins a presentation, later ones only come
 * to the front, and the end of the session closes it. A single flag keeps begin and end paired,
 * and both delegates expect to be called on the main thread.
 */
#include "shell/UpdateFeedUpdateDelegates.h"

#include "shell/FeedSoftwareUpdateController.h"
#include "shell/SoftwareUpdateModalPresentationCoordinator.h"

#include <QCoreApplication>
#include <QThread>

namespace tovarine {

namespace {

// Shared by the three failure paths: a failed download, an abort and a cycle that ends with an
// error.
const QString kUnableToCheck = QStringLiteral("Unable to check for updates. Download the latest build manually.");

// A check for debug builds: Q_ASSERT compiles to nothing under QT_NO_DEBUG. It needs an existing
// application object, since it reads that object's thread.
void assertMainThread()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
}

// Names the kind for log metadata only. Switching on the integer lets a value outside the listed
// ones fall to the default: 1 gives "background", 7 gives "unknown".
QString checkKindName(hostkit::UpdateCheckKind kind)
{
    switch (int(kind)) {
    case 0:
        return QStringLiteral("manual");
    case 1:
        return QStringLiteral("background");
    case 2:
        return QStringLiteral("information");
    default:
        return QStringLiteral("unknown");
    }
}

} // namespace

// --- Updater delegate

QString UpdateFeedUpdaterDelegate::feedURLString()
{
    assertMainThread();
    // Answered even without the controller: the updater needs an address regardless.
    return m_controller ? m_controller->feedURL().toString() : QString();
}

void UpdateFeedUpdaterDelegate::didFindValidUpdate(const hostkit::UpdateItem& item)
{
    assertMainThread();
    if (!m_controller)
        return;
    m_controller->logLifecycleEvent(QStringLiteral("appcast-did-find-valid-update"), AppLogLevel::Info, {}, &item);
}

void UpdateFeedUpdaterDelegate::didNotFindUpdate(const std::optional<hostkit::UpdaterError>& error)
{
    assertMainThread();
    if (!m_controller)
        return;
    // Finding nothing is a normal result, so it gets its own status and an Info entry even when
    // the updater supplies an error. That optional error is passed on as a pointer, null when
    // absent.
    m_controller->setStatus(SoftwareUpdateAvailability::noUpdateFound());
    m_controller->logLifecycleEvent(QStringLiteral("appcast-did-not-find-update"), AppLogLevel::Info, {}, nullptr,
                                    error ? &*error : nullptr);
}

void UpdateFeedUpdaterDelegate::failedToDownloadUpdate(const hostkit::UpdateItem& item,
                                                       const hostkit::UpdaterError& error)
{
    assertMainThread();
    if (!m_controller)
        return;
    m_controller->setStatus(SoftwareUpdateAvailability::failed(kUnableToCheck));
    m_controller->logLifecycleEvent(QStringLiteral("appcast-failed-to-download-update"), AppLogLevel::Warning, {},
                                    &item, &error);
}

void UpdateFeedUpdaterDelegate::userDidCancelDownload()
{
    assertMainThread();
    if (!m_controller)
        return;
    // A cancelled download is the user's choice, so it sets no failure status and logs at Info
    // rather than Warning.
    m_controller->setIdleIfChecking();
    m_controller->logLifecycleEvent(QStringLiteral("appcast-user-did-cancel-download"), AppLogLevel::Info);
}

void UpdateFeedUpdaterDelegate::didAbort(const hostkit::UpdaterError& error)
{
    assertMainThread();
    if (!m_controller)
        return;
    // The code decides whether an abort is a failure. NoUpdate becomes the no-update status and
    // UserCancelled goes through setIdleIfChecking(), both at Info; any other code shows the
    // failure text and logs a Warning.
    if (error.is(hostkit::UpdaterErrorCode::NoUpdate)) {
        m_controller->setStatus(SoftwareUpdateAvailability::noUpdateFound());
        m_controller->logLifecycleEvent(QStringLiteral("appcast-did-not-find-update"), AppLogLevel::Info, {}, nullptr,
                                        &error);
    } else if (error.is(hostkit::UpdaterErrorCode::UserCancelled)) {
        m_controller->setIdleIfChecking();
        m_controller->logLifecycleEvent(QStringLiteral("appcast-did-abort-user-cancelled"), AppLogLevel::Info, {},
                                        nullptr, &error);
    } else {
        m_controller->setStatus(SoftwareUpdateAvailability::failed(kUnableToCheck));
        m_controller->logLifecycleEvent(QStringLiteral("appcast-did-abort-with-error"), AppLogLevel::Warning, {},
                                        nullptr, &error);
    }
}

void UpdateFeedUpdaterDelegate::didFinishUpdateCycle(hostkit::UpdateCheckKind kind,
                                                     const std::optional<hostkit::UpdaterError>& error)
{
    assertMainThread();
    if (!m_controller)
        return;
    // The kind of check only labels log entries; the status chosen below depends on the error
    // alone.
    const LogMetadata metadata{{QStringLiteral("updateCheck"), checkKindName(kind)}};
    // Must come first, as the later branches dereference the optional. From there the sorting
    // matches didAbort(), so an error reported through both callbacks leads to the same status
    // call.
    if (!error) {
        m_controller->setIdleIfChecking();
        m_controller->logLifecycleEvent(QStringLiteral("appcast-did-finish-update-cycle"), AppLogLevel::Info, metadata);
    } else if (error->is(hostkit::UpdaterErrorCode::NoUpdate)) {
        m_controller->setStatus(SoftwareUpdateAvailability::noUpdateFound());
        m_controller->logLifecycleEvent(QStringLiteral("appcast-did-not-find-update"), AppLogLevel::Info, {}, nullptr,
                                        &*error);
    } else if (error->is(hostkit::UpdaterErrorCode::UserCancelled)) {
        m_controller->setIdleIfChecking();
        m_controller->logLifecycleEvent(QStringLiteral("appcast-did-finish-update-cycle-user-cancelled"),
                                        AppLogLevel::Info, metadata, nullptr, &*error);
    } else {
        m_controller->setStatus(SoftwareUpdateAvailability::failed(kUnableToCheck));
        m_controller->logLifecycleEvent(QStringLiteral("appcast-did-finish-update-cycle-with-error"),
                                        AppLogLevel::Warning, metadata, nullptr, &*error);
    }
}

// --- User-driver delegate

UpdateFeedUserDriverDelegate::UpdateFeedUserDriverDelegate(
    std::weak_ptr<SoftwareUpdateModalPresentationCoordinating> coordinator, PrivacyLogger logger)
    : m_coordinator(std::move(coordinator))
    , m_logger(std::move(logger))
{
}

// Message and source are fixed, so entries differ only by the operation name.
void UpdateFeedUserDriverDelegate::log(const QString& operation) const
{
    m_logger.log(AppLogLevel::Debug, AppLogCategory::Updates, operation,
                 QStringLiteral("Software update modal presentation changed"),
                 {{QStringLiteral("source"), QStringLiteral("appcast-standard-user-driver")}});
}

// Begins the presentation before the alert exists; didShowModalAlert() raises the window once it
// is there.
void UpdateFeedUserDriverDelegate::willShowModalAlert()
{
    assertMainThread();
    log(QStringLiteral("updater-modal-will-show-alert"));
    beginUpdaterPresentation();
}

void UpdateFeedUserDriverDelegate::didShowModalAlert()
{
    assertMainThread();
    log(QStringLiteral("updater-modal-did-show-alert"));
    bringUpdaterWindowToFront();
}

void UpdateFeedUserDriverDelegate::willHandleShowingUpdate(bool handleShowingUpdate, const hostkit::UpdateItem& item,
                                                           const hostkit::UpdateUserState& state)
{
    Q_UNUSED(item)
    Q_UNUSED(state)
    assertMainThread();
    // With false, nothing is logged and no presentation begins, so the end of the session has
    // nothing to undo on this account. The item and state play no part in the decision.
    if (!handleShowingUpdate)
        return;
    log(QStringLiteral("updater-modal-will-show-update"));
    beginUpdaterPresentation();
}

void UpdateFeedUserDriverDelegate::didReceiveUserAttention(const hostkit::UpdateItem& item)
{
    Q_UNUSED(item)
    assertMainThread();
    log(QStringLiteral("updater-modal-did-receive-attention"));
    bringUpdaterWindowToFront();
}

void UpdateFeedUserDriverDelegate::willFinishUpdateSession()
{
    assertMainThread();
    log(QStringLiteral("updater-modal-will-finish-session"));
    endUpdaterPresentation();
}

void UpdateFeedUserDriverDelegate::beginUpdaterPresentation()
{
    // A session may show several windows. If an alert comes first and an update window follows,
    // the second call returns here, and the coordinator is prepared once.
    if (m_isPresentingUpdaterUI)
        return;
    // Set before the calls below, so a nested begin returns at once. A missing controller or
    // coordinator skips only its own step.
    m_isPresentingUpdaterUI = true;
    if (m_controller)
        m_controller->setUserDriverUpdatePresentationActive(true);
    if (const auto coordinator = m_coordinator.lock())
        coordinator->prepareForUpdaterPresentation();
}

void UpdateFeedUserDriverDelegate::endUpdaterPresentation()
{
    // A session that ends without having shown a window applies no deferred status and leaves the
    // coordinator alone.
    if (!m_isPresentingUpdaterUI)
        return;
    // Cleared first, so isPresentingUpdaterUI() already reads false while the controller and
    // coordinator are being called.
    m_isPresentingUpdaterUI = false;
    if (m_controller)
        m_controller->applyDeferredStatus();
    if (const auto coordinator = m_coordinator.lock())
        coordinator->finishUpdaterPresentation();
}

void UpdateFeedUserDriverDelegate::bringUpdaterWindowToFront()
{
    // lock() keeps the coordinator alive for the call; if it is already gone, the window is simply
    // not raised. The presentation flag is not consulted.
    if (const auto coordinator = m_coordinator.lock())
        coordinator->bringUpdaterWindowToFront();
}

} // namespace tovarine
