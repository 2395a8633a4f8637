/*
 * Runs update checks from the first tick to the saved archive. A tick or a user's request begins a
 * cycle, which fetches the feed and its signature, verifies and reads them, offers the newest
 * item, downloads its archive into a hidden file and lets a worker thread verify and save it. One
 * Cycle at a time holds this state, on the main thread and without locks; late completions compare
 * its id and do nothing when it is gone. Success, refusal, cancellation and failure all end in
 * finish(). No check runs until start() has succeeded.
 */
#include "HostKit/AppFolders.h"
#include "HostKit/FileReveal.h"
#include "HostKit/SoftwareUpdate.h"

#include "HostKit/linux/UpdateFeed.h"
#include "HostKit/linux/Ed25519.h"
#include "HostKit/linux/HttpsTransport.h"
#include "HostKit/linux/UpdateArchive.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <thread>

namespace tovarine::hostkit {

namespace {

constexpr char kLastCheckKey[] = "updaterLastCheckTime";
// In seconds, like every interval here: six hours.
constexpr double kDefaultInterval = 21600;

// The updater's state has no lock, so its entry points must be called on the application's thread.
// The test vanishes where Q_ASSERT is compiled out, and passes when no application object exists.
void assertMainThread()
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
}

UpdaterError error(UpdaterErrorCode code, const char* message)
{
    return UpdaterError::updater(code, QString::fromLatin1(message));
}

// The file holds seconds since the epoch with a fraction: 1700000000.5 becomes 1700000000500 ms. A
// missing, unparsable, negative or non-finite value counts as never checked.
std::optional<QDateTime> readLastCheck(const QString& settingsFile)
{
    if (settingsFile.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double seconds =
        QSettings(settingsFile, QSettings::IniFormat).value(QLatin1String(kLastCheckKey)).toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), Qt::UTC);
}

class LinuxUpdateFeedUpdater final : public UpdateFeedUpdater {
public:
    // The four references are kept, not owned, so their objects must outlive the updater.
    // m_transport and m_lastCheck read m_config rather than the parameter, which has been moved
    // from by then; this works because m_config is declared before them.
    LinuxUpdateFeedUpdater(UpdaterConfiguration configuration, UpdaterDelegate& updaterDelegate,
                           UpdateUserDriverDelegate& userDriverDelegate, UpdateUserDriver& userDriver,
                           FileRevealer& revealer)
        : m_config(std::move(configuration))
        , m_updaterDelegate(updaterDelegate)
        , m_userDriverDelegate(userDriverDelegate)
        , m_userDriver(userDriver)
        , m_revealer(revealer)
        , m_transport(m_config.trustedCertificates)
        , m_lastCheck(readLastCheck(m_config.settingsFilePath))
    {
    }

    ~LinuxUpdateFeedUpdater() override
    {
        // Expiring m_alive comes first: scheduled ticks, replies and the worker's posted result
        // all test it before they touch this object. Dropping the cycle then releases its transfer
        // and any partial file it still owns. The join below can block until the worker has
        // finished checking an archive.
        m_alive.reset();
        m_cycle.reset();
        // The worker reveals through the revealer, which outlives this updater only.
        if (m_worker.joinable())
            m_worker.join();
    }

    double updateCheckInterval() const override { return m_interval; }
    void setUpdateCheckInterval(double seconds) override
    {
        assertMainThread();
        // Other values are ignored without notice. A tick already scheduled keeps its old delay;
        // the new interval counts from that tick on.
        if (std::isfinite(seconds) && seconds > 0)
            m_interval = seconds;
    }
    bool automaticallyChecksForUpdates() const override { return m_automatic; }
    void setAutomaticallyChecksForUpdates(bool enabled) override
    {
        assertMainThread();
        // Ticks go on while this is off, without beginning checks, so turning it on takes effect
        // at the next tick.
        m_automatic = enabled;
    }
    std::optional<QDateTime> lastUpdateCheckDate() const override { return m_lastCheck; }

    // Calling it again after success changes nothing, which keeps a second chain of ticks from
    // starting. After a failure m_started stays false, so checks remain impossible and start may
    // be tried again.
    bool start(UpdaterError* startError) override
    {
        assertMainThread();
        if (m_started)
            return true;
        const auto key = appcast::decodeCanonicalBase64(m_config.publicKey.toLatin1());
        if (!appcast::isHttps(QUrl(m_config.feedURL, QUrl::StrictMode)) || !key || !ed25519::isValidPublicKey(*key)) {
            if (startError)
                *startError = error(UpdaterErrorCode::NotConfigured, "Updates are not set up in this build.");
            return false;
        }
        m_publicKey = *key;
        m_started = true;
        scheduleTick(m_config.startDelay);
        return true;
    }

    // True during a joinable background check as well, since a request then takes that check over
    // instead of being turned away.
    bool canCheckForUpdates() const override { return m_started && (!m_cycle || isJoinable()); }

    void checkForUpdates() override
    {
        assertMainThread();
        if (!m_started)
            return;
        if (!m_cycle) {
            beginCycle(UpdateCheckKind::UserInitiated);
        } else if (isJoinable()) {
            // The user now waits on the background check: it reports to them.
            m_cycle->kind = UpdateCheckKind::UserInitiated;
        } else {
            // Reached when the user already watches this cycle or it is past the feed phases. No
            // second cycle begins; the delegate hears of attention only while an item is on offer
            // or downloading.
            m_userDriver.showUpdateInFocus();
            if (m_cycle->item && (m_cycle->phase == Phase::ShowingUpdate || m_cycle->phase == Phase::Downloading))
                m_userDriverDelegate.didReceiveUserAttention(*m_cycle->item);
        }
    }

private:
    // A cycle moves through these in order, but a failure or a lack of updates can jump straight
    // to Alert. The phase also guards late answers: startDownload acts only in ShowingUpdate,
    // cancelDownload only in Downloading.
    enum class Phase { Feed, Signature, ShowingUpdate, Downloading, Saving, Alert };

    // Everything one check owns, so that resetting m_cycle drops it all at once. The archive
    // leaves for the worker when saving begins; from then on the end of the cycle no longer
    // deletes the file.
    struct Cycle {
        quint64 id = 0;
        UpdateCheckKind kind = UpdateCheckKind::Background;
        Phase phase = Phase::Feed;
        QUrl feedURL;
        QByteArray feed;
        QByteArray signature;
        std::optional<UpdateItem> item;
        std::unique_ptr<HttpsTransport::Transfer> transfer;
        std::unique_ptr<PartialArchive> archive;
    };

    // Only a background check that has not yet reported anything can be taken over. Changing its
    // kind is enough, because userWatches() is asked when there is a result to report.
    bool isJoinable() const
    {
        return m_cycle && m_cycle->kind == UpdateCheckKind::Background &&
               (m_cycle->phase == Phase::Feed || m_cycle->phase == Phase::Signature);
    }

    // Needs a running cycle; m_cycle is not tested here.
    bool userWatches() const { return m_cycle->kind == UpdateCheckKind::UserInitiated; }

    QDateTime now() const { return m_config.clock ? m_config.clock() : QDateTime::currentDateTimeUtc(); }

    // Runs `action` on a later turn, once, only while the cycle it was made in lasts:
    // the user driver may answer at any time, even from inside the call that asked.
    std::function<void()> reply(std::function<void()> action)
    {
        // Shared through a pointer because std::function may be copied: whichever copy is called
        // first uses up the reply for all of them.
        auto used = std::make_shared<bool>(false);
        return [this, alive = std::weak_ptr<bool>(m_alive), used, id = m_cycle->id, action = std::move(action)] {
            if (*used || alive.expired())
                return;
            *used = true;
            // The id is tested again on the later turn, since the cycle may have ended or been
            // replaced in between. Using m_context drops the call when the updater is destroyed.
            QTimer::singleShot(0, &m_context, [this, id, action] {
                if (m_cycle && m_cycle->id == id)
                    action();
            });
        };
    }

    // --- Schedule

    void scheduleTick(double seconds)
    {
        // A configured scheduler may keep this closure longer than the updater lives, hence the
        // weak pointer.
        auto work = [this, alive = std::weak_ptr<bool>(m_alive)] {
            if (!alive.expired())
                tick();
        };
        if (m_config.scheduler) {
            m_config.scheduler(seconds, std::move(work));
            return;
        }
        // Clamped so the conversion cannot overflow, and rounded up so that a short positive delay
        // does not become zero: 0.0004 s waits 1 ms.
        const auto delay = std::chrono::milliseconds(qint64(std::ceil(qBound(0.0, seconds, 1e9) * 1000)));
        QTimer::singleShot(delay, &m_context, std::move(work));
    }

    void tick()
    {
        // A check begun by the user also counts, so the tick waits only for the remainder: with an
        // interval of 21600 s and a check 3600 s ago, the next tick comes in 18000 s. A last check
        // in the future gives a negative age and does not hold back a new one.
        if (m_automatic && m_lastCheck) {
            const double age = double(m_lastCheck->msecsTo(now())) / 1000;
            if (age >= 0 && age < m_interval) {
                scheduleTick(m_interval - age);
                return;
            }
        }
        // Each tick schedules exactly one successor, on this path or the early return above. When
        // a cycle is already running, the tick does nothing else.
        if (m_automatic && !m_cycle)
            beginCycle(UpdateCheckKind::Background);
        scheduleTick(m_interval);
    }

    void storeLastCheck(const QDateTime& time)
    {
        m_lastCheck = time;
        if (!m_config.settingsFilePath.isEmpty()) {
            // A failed write only costs an earlier automatic check after the next launch.
            // The settings file is the app's, private: Qt's write would give a new one the umask's mode.
            keepFilePrivate(m_config.settingsFilePath, true);
            QSettings settings(m_config.settingsFilePath, QSettings::IniFormat);
            // Written in seconds with the milliseconds as a fraction, the form readLastCheck
            // expects.
            settings.setValue(QLatin1String(kLastCheckKey), double(time.toMSecsSinceEpoch()) / 1000);
            settings.sync();
        }
        notifyLastUpdateCheckDateChanged();
    }

    // --- Feed

    void beginCycle(UpdateCheckKind kind)
    {
        m_cycle = std::make_unique<Cycle>();
        // Ids grow and are not reused, so a callback from an earlier cycle cannot match this one.
        m_cycle->id = ++m_lastCycleId;
        m_cycle->kind = kind;
        // The delegate's address wins over the configured one for this cycle; an empty answer
        // falls back.
        QString address = m_updaterDelegate.feedURLString();
        if (address.isEmpty())
            address = m_config.feedURL;
        m_cycle->feedURL = QUrl(address, QUrl::StrictMode);
        const quint64 id = m_cycle->id;
        m_cycle->transfer = m_transport.get(
            m_cycle->feedURL, appcast::kMaxFeedBytes,
            [this](const QByteArray& chunk) {
                // Uses m_cycle without comparing ids, so it relies on no chunk arriving after the
                // transfer, which the cycle owns, is destroyed.
                m_cycle->feed += chunk;
                return true;
            },
            [this, id](HttpsTransport::Outcome outcome) {
                if (m_cycle && m_cycle->id == id)
                    onFeedFetched(outcome);
            });
    }

    void onFeedFetched(HttpsTransport::Outcome outcome)
    {
        using Outcome = HttpsTransport::Outcome;
        switch (outcome) {
        case Outcome::Completed:
            break;
        case Outcome::Insecure:
            return fail(error(UpdaterErrorCode::InsecureAddress, "The update feed's address is not secure."));
        case Outcome::TooLarge:
            return fail(error(UpdaterErrorCode::FeedTooLarge, "The update feed is too large."));
        case Outcome::Failed:
        case Outcome::NotFound:
            return fail(error(UpdaterErrorCode::FeedUnavailable, "The update feed could not be fetched."));
        }
        m_cycle->phase = Phase::Signature;
        QUrl signatureURL = m_cycle->feedURL;
        // Only the path grows and a query stays in place: "/feed.json?c=1" becomes
        // "/feed.json.sig?c=1".
        signatureURL.setPath(m_cycle->feedURL.path() + QLatin1String(".sig"));
        const quint64 id = m_cycle->id;
        m_cycle->transfer = m_transport.get(
            signatureURL, appcast::kMaxSignatureFileBytes,
            [this](const QByteArray& chunk) {
                m_cycle->signature += chunk;
                return true;
            },
            [this, id](HttpsTransport::Outcome signatureOutcome) {
                if (m_cycle && m_cycle->id == id)
                    onSignatureFetched(signatureOutcome);
            });
    }

    void onSignatureFetched(HttpsTransport::Outcome outcome)
    {
        using Outcome = HttpsTransport::Outcome;
        switch (outcome) {
        case Outcome::Completed:
            break;
        case Outcome::Insecure:
            return fail(error(UpdaterErrorCode::InsecureAddress, "The update feed's address is not secure."));
        // Unlike for the feed itself, a missing file here means an unsigned feed, not a network
        // fault. An Ed25519 signature takes 88 Base64 characters, far below the 4096-byte limit,
        // so an oversized file is treated the same way.
        case Outcome::NotFound:
        case Outcome::TooLarge:
            return fail(error(UpdaterErrorCode::FeedSignatureInvalid, "The update feed is not signed."));
        case Outcome::Failed:
            return fail(error(UpdaterErrorCode::FeedUnavailable, "The update feed could not be fetched."));
        }
        m_cycle->transfer.reset();
        const auto signature = appcast::decodeCanonicalBase64(m_cycle->signature);
        const QByteArray& feed = m_cycle->feed;
        // The signature covers the feed's exact bytes, so it is checked before any JSON is parsed.
        if (!signature ||
            !ed25519::verify(m_publicKey, *signature, reinterpret_cast<const uchar*>(feed.constData()), feed.size()))
            return fail(error(UpdaterErrorCode::FeedSignatureInvalid, "The update feed's signature is not valid."));
        UpdaterError readError;
        const auto items = appcast::readFeed(feed, &readError);
        if (!items)
            return fail(readError);
        // Only a verified and readable feed counts as a check. After an earlier failure the old
        // time stays, so the first tick of the next launch is not held back by it.
        storeLastCheck(now());

        const auto newest = appcast::newestAbove(*items, m_config.buildNumber);
        if (!newest)
            return reportNoUpdate();
        offer(*newest);
    }

    void reportNoUpdate()
    {
        const UpdaterError noUpdate = error(UpdaterErrorCode::NoUpdate, "No newer version is available.");
        // The delegate is told in either kind of cycle; the user sees an alert only when watching.
        // The cycle then stays in Alert until the acknowledgement, and finish() runs after it.
        m_updaterDelegate.didNotFindUpdate(noUpdate);
        if (!userWatches())
            return finish(noUpdate);
        presentAlert([this](std::function<void()> acknowledged) { m_userDriver.showUpdateNotFound(acknowledged); },
                     [this, noUpdate] { finish(noUpdate); });
    }

    // --- Update and download

    void offer(const UpdateItem& item)
    {
        m_cycle->item = item;
        m_cycle->phase = Phase::ShowingUpdate;
        m_updaterDelegate.didFindValidUpdate(item);
        const UpdateUserState state{userWatches()};
        m_userDriverDelegate.willHandleShowingUpdate(true, item, state);
        // Both replies exist before the driver is called, because it may answer from inside
        // showUpdateFound. They run on a later turn, when this function has returned.
        auto download = reply([this] { startDownload(); });
        auto later = reply([this] { finish(std::nullopt); });
        m_userDriver.showUpdateFound(item, state, [download, later](UpdateUserDriver::UpdateChoice choice) {
            if (choice == UpdateUserDriver::UpdateChoice::Download)
                download();
            else
                later();
        });
    }

    void startDownload()
    {
        if (m_cycle->phase != Phase::ShowingUpdate)
            return;
        m_cycle->phase = Phase::Downloading;
        // A copy, so the item stays usable here whatever the driver's callbacks do to the cycle.
        const UpdateItem item = *m_cycle->item;
        UpdaterError createError;
        const QString folder = m_config.downloadFolder.isEmpty()
                                   ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
                                   : m_config.downloadFolder;
        m_cycle->archive = PartialArchive::create(folder, &createError);
        if (!m_cycle->archive)
            return downloadFailed(createError);

        m_userDriver.showDownloadStarted(item, reply([this] { cancelDownload(); }));
        const quint64 id = m_cycle->id;
        // The promised length is also the transfer's limit: TooLarge is reported as a length
        // mismatch, while a body that is too short is left for verifyAndSave to find.
        m_cycle->transfer = m_transport.get(
            item.archiveURL, item.archiveLength,
            [this, id](const QByteArray& chunk) {
                if (!m_cycle->archive->append(chunk)) {
                    // downloadFailed destroys the transfer whose callback is running here, so it
                    // waits for a later turn; returning false refuses further data at once.
                    QTimer::singleShot(0, &m_context, [this, id] {
                        if (m_cycle && m_cycle->id == id)
                            downloadFailed(error(UpdaterErrorCode::ArchiveNotSaved,
                                                 "The update could not be saved in the download folder."));
                    });
                    return false;
                }
                m_userDriver.showDownloadProgress(m_cycle->archive->size(), m_cycle->item->archiveLength);
                return true;
            },
            [this, id](HttpsTransport::Outcome outcome) {
                if (m_cycle && m_cycle->id == id)
                    onArchiveFetched(outcome);
            });
    }

    void cancelDownload()
    {
        // A cancel that arrives once saving has begun is ignored, because the worker has the
        // archive by then.
        if (m_cycle->phase != Phase::Downloading)
            return;
        // The transfer goes before the archive, since its data callback writes through
        // m_cycle->archive. Destroying the archive deletes the hidden file. The cycle ends without
        // an alert, as the user asked for this.
        m_cycle->transfer.reset();
        m_cycle->archive.reset();
        m_updaterDelegate.userDidCancelDownload();
        finish(error(UpdaterErrorCode::UserCancelled, "The download was cancelled."));
    }

    void onArchiveFetched(HttpsTransport::Outcome outcome)
    {
        using Outcome = HttpsTransport::Outcome;
        m_cycle->transfer.reset();
        switch (outcome) {
        case Outcome::Completed:
            break;
        case Outcome::Insecure:
            return downloadFailed(error(UpdaterErrorCode::InsecureAddress, "The update's address is not secure."));
        case Outcome::TooLarge:
            return downloadFailed(
                error(UpdaterErrorCode::ArchiveLengthMismatch, "The downloaded update has the wrong size."));
        case Outcome::Failed:
        case Outcome::NotFound:
            return downloadFailed(error(UpdaterErrorCode::DownloadFailed, "The update could not be downloaded."));
        }
        m_cycle->phase = Phase::Saving;
        // Shared because both the worker and the result it posts hold it. An unsaved file is
        // deleted when the last of them lets go.
        std::shared_ptr<PartialArchive> archive(std::move(m_cycle->archive));
        // Assigning to a std::thread that is still joinable would terminate the program, so an
        // earlier worker is joined first.
        if (m_worker.joinable())
            m_worker.join();
        // Reading a large archive back and checking it takes a while: off the main thread.
        m_worker = std::thread([alive = std::weak_ptr<bool>(m_alive), this, id = m_cycle->id, item = *m_cycle->item,
                                key = m_publicKey, archive, &revealer = m_revealer] {
            UpdaterError saveError;
            const std::optional<QString> saved = archive->verifyAndSave(item, key, &saveError);
            if (saved)
                revealer.reveal(*saved, nullptr);
            // The result returns to the application's thread, where the cycle lives. There alive
            // is tested before `this` is used, and the id drops a result whose cycle has ended.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [alive, this, id, archive, saved, saveError] {
                    if (alive.expired() || !m_cycle || m_cycle->id != id)
                        return;
                    if (saved)
                        reportSaved(*saved);
                    else
                        downloadFailed(saveError);
                },
                Qt::QueuedConnection);
        });
    }

    void reportSaved(const QString& path)
    {
        const UpdateItem item = *m_cycle->item;
        // Ending with no error marks success. Item and path are captured by value, so the alert
        // does not depend on the cycle's copy.
        presentAlert(
            [this, item, path](std::function<void()> acknowledged) {
                m_userDriver.showDownloadedAndVerified(item, path, acknowledged);
            },
            [this] { finish(std::nullopt); });
    }

    // Needs m_cycle->item, so it may be called only after offer(). The delegate hears
    // failedToDownloadUpdate, then didAbort, then didFinishUpdateCycle once the alert is
    // acknowledged.
    void downloadFailed(const UpdaterError& failure)
    {
        m_cycle->transfer.reset();
        m_cycle->archive.reset();
        m_updaterDelegate.failedToDownloadUpdate(*m_cycle->item, failure);
        // The user chose the download, so they hear of its failure even in a background cycle.
        fail(failure, true);
    }

    // --- Ends

    void fail(const UpdaterError& failure) { fail(failure, userWatches()); }

    void fail(const UpdaterError& failure, bool alert)
    {
        // Whatever is still being fetched is dropped before the delegate hears of the failure.
        // Without an alert the cycle ends at once; with one it waits for the acknowledgement.
        m_cycle->transfer.reset();
        m_updaterDelegate.didAbort(failure);
        if (!alert)
            return finish(failure);
        presentAlert([this, failure](
                         std::function<void()> acknowledged) { m_userDriver.showUpdaterError(failure, acknowledged); },
                     [this, failure] { finish(failure); });
    }

    void presentAlert(const std::function<void(std::function<void()>)>& show, std::function<void()> acknowledged)
    {
        m_cycle->phase = Phase::Alert;
        m_userDriverDelegate.willShowModalAlert();
        // The driver may acknowledge inside `show`; going through reply() keeps that from ending
        // the cycle in the middle of the call. Nothing after it touches m_cycle.
        show(reply(std::move(acknowledged)));
        m_userDriverDelegate.didShowModalAlert();
    }

    // No value stands for both a saved update and an offer put off; an error stands for no update,
    // a cancellation or a failure.
    void finish(const std::optional<UpdaterError>& outcome)
    {
        // Copied out because the cycle is destroyed before the delegate is given its kind.
        const UpdateCheckKind kind = m_cycle->kind;
        // Gone before anyone hears of the end, so a new check can start from the callbacks.
        m_cycle.reset();
        m_updaterDelegate.didFinishUpdateCycle(kind, outcome);
        m_userDriverDelegate.willFinishUpdateSession();
        m_userDriver.dismissUpdateSession();
    }

    UpdaterConfiguration m_config;
    UpdaterDelegate& m_updaterDelegate;
    UpdateUserDriverDelegate& m_userDriverDelegate;
    UpdateUserDriver& m_userDriver;
    FileRevealer& m_revealer;
    // Scheduled work and posted results of this updater; dropped when it is destroyed.
    QObject m_context;
    // Only the updater holds a strong pointer and closures hold weak ones, so a reset expires them
    // all. The bool's value is not read.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    HttpsTransport m_transport;
    // Decoded by start(); empty until then.
    QByteArray m_publicKey;
    std::optional<QDateTime> m_lastCheck;
    double m_interval = kDefaultInterval;
    bool m_automatic = true;
    bool m_started = false;
    quint64 m_lastCycleId = 0;
    // Declared after m_transport, so a transfer in it is destroyed before the transport that made
    // it.
    std::unique_ptr<Cycle> m_cycle;
    std::thread m_worker;
};

// Owns the updater by value and forwards to it, so the reference from updater() lasts as long as
// the controller.
class LinuxStandardUpdaterController final : public StandardUpdaterController {
public:
    LinuxStandardUpdaterController(UpdaterConfiguration configuration, UpdaterDelegate& updaterDelegate,
                                   UpdateUserDriverDelegate& userDriverDelegate, UpdateUserDriver& userDriver,
                                   FileRevealer& revealer)
        : m_updater(std::move(configuration), updaterDelegate, userDriverDelegate, userDriver, revealer)
    {
    }

    UpdateFeedUpdater& updater() override { return m_updater; }
    void checkForUpdates() override { m_updater.checkForUpdates(); }

private:
    LinuxUpdateFeedUpdater m_updater;
};

} // namespace

// Nothing is fetched or scheduled yet; the caller still has to call start() on updater(). The
// delegates, driver and revealer must outlive the returned controller.
std::unique_ptr<StandardUpdaterController> createStandardUpdaterController(UpdaterConfiguration configuration,
                                                                           UpdaterDelegate& updaterDelegate,
                                                                           UpdateUserDriverDelegate& userDriverDelegate,
                                                                           UpdateUserDriver& userDriver,
                                                                           FileRevealer& revealer)
{
    return std::make_unique<LinuxStandardUpdaterController>(std::move(configuration), updaterDelegate,
                                                            userDriverDelegate, userDriver, revealer);
}

} // namespace tovarine::hostkit
