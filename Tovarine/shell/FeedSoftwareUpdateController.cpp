/*
 * Runs update checks through the updater and folds what it reports into one status and one last
 * check date. The constructor wires the delegates, starts the updater if asked and then watches
 * its check date. A check the user asks for goes through startUpdaterIfNeeded, publishes
 * `checking` and is handed to the updater. Statuses passed to setStatus are published at once, or
 * parked while the updater's windows are up, until applyDeferredStatus publishes the latest.
 */
#include "shell/FeedSoftwareUpdateController.h"

#include "shell/SoftwareUpdateModalPresentationCoordinator.h"

#include <QCoreApplication>
#include <QThread>

namespace tovarine {

namespace {

const QString kUnableToCheck = QStringLiteral("Unable to check for updates. Download the latest build manually.");

// Q_ASSERT is normally compiled out of release builds, so callers must keep to the main thread
// themselves. The application object must already exist.
void assertMainThread()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
}

bool isCheckingOrManaged(const SoftwareUpdateAvailability& status)
{
    return status.kind == SoftwareUpdateAvailability::Kind::Checking ||
           status.kind == SoftwareUpdateAvailability::Kind::ManagedByAppStore;
}

// A missing and an invalid date both become nullopt, so callers have one "never checked" case.
std::optional<Date> toDate(const std::optional<QDateTime>& dateTime)
{
    if (!dateTime || !dateTime->isValid())
        return std::nullopt;
    return Date::fromDateTime(*dateTime);
}

} // namespace

FeedSoftwareUpdateController::FeedSoftwareUpdateController(
    PrivacyLogger logger, std::weak_ptr<SoftwareUpdateModalPresentationCoordinating> coordinator, bool startsUpdater,
    Links links, const MakeUpdaterController& makeUpdaterController, AppBundle bundle, QObject* parent)
    : SoftwareUpdateManaging(parent)
    , m_links(std::move(links))
    , m_bundle(std::move(bundle))
    , m_logger(std::move(logger))
    , m_userDriverDelegate(coordinator, m_logger)
    , m_modalPresentationCoordinator(std::move(coordinator))
    , m_updaterController(makeUpdaterController(m_updaterDelegate, m_userDriverDelegate))
{
    assertMainThread();
    // The delegates learn of this object before the start below, so a callback during the start
    // already finds its controller.
    m_updaterDelegate.setController(this);
    m_userDriverDelegate.setController(this);

    hostkit::UpdateFeedUpdater& updater = m_updaterController->updater();
    updater.setUpdateCheckInterval(updateCheckInterval);
    updater.setAutomaticallyChecksForUpdates(true);
    // The last check time is the updater's to store, once a check completed: writing
    // the launch time here would put every first automatic check off by an interval.
    if (startsUpdater)
        startUpdaterIfNeeded();
    // Read after the start and set without changed(): this is the initial value that later reads
    // are compared with.
    m_lastUpdateCheckDate = toDate(updater.lastUpdateCheckDate());
    // The queued call puts the read on a later turn of this object's thread, wherever the observer
    // is called from. Qt drops a call still queued when this object is destroyed.
    m_lastUpdateObservation = updater.addLastUpdateCheckDateObserver([this] {
        QMetaObject::invokeMethod(this, &FeedSoftwareUpdateController::readLastUpdateCheckDate, Qt::QueuedConnection);
    });
}

FeedSoftwareUpdateController::~FeedSoftwareUpdateController()
{
    // The observer captures `this`, so it is removed here, while the updater still exists; members
    // are destroyed after this body.
    m_updaterController->updater().removeLastUpdateCheckDateObserver(m_lastUpdateObservation);
}

bool FeedSoftwareUpdateController::automaticallyChecksForUpdates() const
{
    return m_updaterController->updater().automaticallyChecksForUpdates();
}

void FeedSoftwareUpdateController::setAutomaticallyChecksForUpdates(bool checks)
{
    assertMainThread();
    m_updaterController->updater().setAutomaticallyChecksForUpdates(checks);
}

// Success is remembered and later calls return true at once. A failure is not remembered, so the
// next call tries again.
bool FeedSoftwareUpdateController::startUpdaterIfNeeded()
{
    assertMainThread();
    if (m_isUpdaterStarted)
        return true;
    hostkit::UpdaterError error;
    if (m_updaterController->updater().start(&error)) {
        m_isUpdaterStarted = true;
        log(QStringLiteral("start-updater"));
        return true;
    }
    // Goes straight to publishStatus, so a failed start shows at once and is not parked.
    publishStatus(SoftwareUpdateAvailability::failed(kUnableToCheck));
    logLifecycleEvent(QStringLiteral("appcast-start-updater-failed"), AppLogLevel::Warning, {}, nullptr, &error);
    return false;
}

void FeedSoftwareUpdateController::checkForUpdates()
{
    assertMainThread();
    // While the status is `checking` or managed, no new cycle is announced: the updater's window
    // is brought forward, and the updater is asked again only if it says it can check.
    if (isCheckingOrManaged(m_status)) {
        if (const auto coordinator = m_modalPresentationCoordinator.lock())
            coordinator->bringUpdaterWindowToFront();
        hostkit::UpdateFeedUpdater& updater = m_updaterController->updater();
        if (updater.canCheckForUpdates())
            updater.checkForUpdates();
        log(QStringLiteral("manual-update-check-focus-existing"));
        return;
    }
    if (!startUpdaterIfNeeded()) {
        log(QStringLiteral("manual-update-check-updater-unavailable"));
        return;
    }
    // Published before the updater is asked, so a result reported during that call is not
    // overwritten by `checking`.
    publishStatus(SoftwareUpdateAvailability::checking());
    log(QStringLiteral("manual-update-check"));
    m_updaterController->checkForUpdates();
}

void FeedSoftwareUpdateController::setStatus(const SoftwareUpdateAvailability& status)
{
    assertMainThread();
    // The parking slot holds one status, so a later one replaces an earlier one: `checking` and
    // then a failure leaves just the failure to publish.
    if (m_isUserDriverUpdatePresentationActive)
        m_deferredStatusAfterUserAttention = status;
    else
        publishStatus(status);
}

void FeedSoftwareUpdateController::setIdleIfChecking()
{
    // A parked status is the one the cycle's end will publish: `idle` must not be
    // parked over a result that came during the updater's window.
    const SoftwareUpdateAvailability& current =
        m_deferredStatusAfterUserAttention ? *m_deferredStatusAfterUserAttention : m_status;
    if (current.kind == SoftwareUpdateAvailability::Kind::Checking)
        setStatus(SoftwareUpdateAvailability::idle());
}

void FeedSoftwareUpdateController::applyDeferredStatus()
{
    assertMainThread();
    // The flag is cleared and the slot emptied before publishing. A listener of changed() that
    // sets a new status therefore has it published directly, not parked with no cycle end left to
    // release it.
    m_isUserDriverUpdatePresentationActive = false;
    if (const auto parked = std::exchange(m_deferredStatusAfterUserAttention, std::nullopt))
        publishStatus(*parked);
}

// An equal status is dropped without a signal. The new value is stored before the signal, so
// listeners that call status() read the new one.
void FeedSoftwareUpdateController::publishStatus(const SoftwareUpdateAvailability& status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT changed();
}

void FeedSoftwareUpdateController::readLastUpdateCheckDate()
{
    // Compared after conversion, so a notice that leaves the date the same emits nothing.
    const std::optional<Date> date = toDate(m_updaterController->updater().lastUpdateCheckDate());
    if (date == m_lastUpdateCheckDate)
        return;
    m_lastUpdateCheckDate = date;
    Q_EMIT changed();
}

void FeedSoftwareUpdateController::log(const QString& operation) const
{
    m_logger.log(AppLogLevel::Info, AppLogCategory::Updates, operation,
                 QStringLiteral("Software update status changed"));
}

void FeedSoftwareUpdateController::logLifecycleEvent(const QString& operation, AppLogLevel level,
                                                     const LogMetadata& metadata, const hostkit::UpdateItem* item,
                                                     const hostkit::UpdaterError* error) const
{
    const auto orUnknown = [](const std::optional<QString>& value) {
        return value ? *value : QStringLiteral("unknown");
    };
    // A URL can be valid and still have no host, such as a relative path; host and path are then
    // both logged as "unknown".
    const bool feedParses = m_links.feedURL.isValid() && !m_links.feedURL.host().isEmpty();
    LogMetadata entries{
        {QStringLiteral("appVersion"), orUnknown(m_bundle.shortVersion)},
        {QStringLiteral("appBuild"), orUnknown(m_bundle.buildVersion)},
        {QStringLiteral("feedHost"), feedParses ? m_links.feedURL.host() : QStringLiteral("unknown")},
        {QStringLiteral("feedPath"), feedParses ? m_links.feedURL.path() : QStringLiteral("unknown")},
    };
    // Later writes win: the caller's metadata can replace the entries above, and the item's and
    // error's entries below replace both on the same key.
    for (const auto& [key, value] : metadata)
        entries[key] = value;
    if (item) {
        entries[QStringLiteral("updateVersion")] = item->displayVersion;
        entries[QStringLiteral("updateBuild")] = item->version;
    }
    if (error) {
        entries[QStringLiteral("errorDomain")] = error->domain;
        entries[QStringLiteral("errorCode")] = QString::number(error->code);
        entries[QStringLiteral("errorCategory")] = errorCategory(*error);
    }
    m_logger.log(level, AppLogCategory::Updates, operation, QStringLiteral("Software update lifecycle event"), entries);
}

QString FeedSoftwareUpdateController::errorCategory(const hostkit::UpdaterError& error)
{
    // The domain is tested first because codes have meaning only within their own domain: code 7
    // from another domain gives "external-7". The two named cases come before the numeric
    // fallback, which would otherwise take them too.
    if (error.domain != QLatin1String(hostkit::kUpdaterErrorDomain))
        return QStringLiteral("external-") + QString::number(error.code);
    if (error.is(hostkit::UpdaterErrorCode::NoUpdate))
        return QStringLiteral("no-update");
    if (error.is(hostkit::UpdaterErrorCode::UserCancelled))
        return QStringLiteral("user-cancelled");
    return QStringLiteral("appcast-") + QString::number(error.code);
}

} // namespace tovarine
