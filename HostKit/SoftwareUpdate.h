#pragma once

#include "HostKit/ObserverList.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// The software-update client: a signed JSON feed over HTTPS, and a chosen update's
// archive downloaded, checked against its Ed25519 signature and length, and saved
// to the user's download folder. Nothing downloaded is ever unpacked or run here.
//
// Everything runs on the main thread: every entry point, and every call into the
// delegates and the user driver. None of these classes is a QObject: HostKit is
// linked into the framework and into tests alike, and a meta-object would then
// exist twice in one process.

namespace tovarine::hostkit {

class FileRevealer;

/// The domain of the updater's own errors.
inline constexpr char kUpdaterErrorDomain[] = "com.hollbeck.tovarine.updater";

/// The updater's error codes. 1001 and 4007 end a cycle without a fault.
enum class UpdaterErrorCode : int {
    NoUpdate = 1001,
    UserCancelled = 4007,
    /// The updater cannot start: no feed address or no valid public key was built in.
    NotConfigured = 5001,
    /// An address is not https, or a redirect led away from https.
    InsecureAddress = 2001,
    /// The feed or its signature could not be fetched (network, TLS, HTTP status).
    FeedUnavailable = 2002,
    FeedTooLarge = 2003,
    /// The feed's signature is missing or does not verify.
    FeedSignatureInvalid = 2004,
    /// Not JSON, another format, or more items than allowed.
    FeedUnreadable = 2005,
    /// The archive could not be fetched.
    DownloadFailed = 3001,
    /// The archive's size is not the feed's length.
    ArchiveLengthMismatch = 3002,
    ArchiveSignatureInvalid = 3003,
    /// The archive could not be written or named in the download folder.
    ArchiveNotSaved = 3004,
};

/// An error as the updater reports it. `message` is a fixed sentence without
/// addresses or paths, safe to log and show.
struct UpdaterError {
    QString domain;
    int code = 0;
    QString message;

    static UpdaterError updater(UpdaterErrorCode code, const QString& message)
    {
        return {QString::fromLatin1(kUpdaterErrorDomain), int(code), message};
    }
    bool is(UpdaterErrorCode expected) const
    {
        return code == int(expected) && domain == QLatin1String(kUpdaterErrorDomain);
    }
    friend bool operator==(const UpdaterError&, const UpdaterError&) = default;
};

/// One update the feed offers.
struct UpdateItem {
    /// The build number, in decimal ("57").
    QString version;
    /// The version shown to the user ("0.3.0").
    QString displayVersion;
    /// An https page; empty when the feed names none.
    QUrl releaseNotesURL;
    QUrl archiveURL;
    qint64 archiveLength = 0;
    /// The raw 64-byte Ed25519 signature of the archive's bytes.
    QByteArray archiveSignature;

    friend bool operator==(const UpdateItem&, const UpdateItem&) = default;
};

/// What started a cycle; the numbers are the ones reported.
enum class UpdateCheckKind : int { UserInitiated = 0, Background = 1, Information = 2 };

/// What the user driver is told about the cycle an update is shown in.
struct UpdateUserState {
    bool userInitiated = false;
};

/// The application's side of the updater's progress. Called on the main thread.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;

    /// The feed's address for the next check; empty to use the configured one.
    virtual QString feedURLString() = 0;
    virtual void didFindValidUpdate(const UpdateItem& item) = 0;
    /// No newer build in a checked feed; `error` is the 1001 error.
    virtual void didNotFindUpdate(const std::optional<UpdaterError>& error) = 0;
    /// The chosen archive could not be fetched, verified or saved. `didAbort`
    /// follows with the same error.
    virtual void failedToDownloadUpdate(const UpdateItem& item, const UpdaterError& error) = 0;
    virtual void userDidCancelDownload() = 0;
    /// A cycle stopped at a fault (never for 1001 or 4007).
    virtual void didAbort(const UpdaterError& error) = 0;
    /// Every cycle ends with this, once: no error when an update was saved or the
    /// user put it off, 1001 when there was none, 4007 when the download was
    /// cancelled, else the fault.
    virtual void didFinishUpdateCycle(UpdateCheckKind kind, const std::optional<UpdaterError>& error) = 0;
};

/// The update dialogs. Each reply may be called once, at any later time on the
/// main thread; a reply after the cycle ended is ignored.
class UpdateUserDriver {
public:
    enum class UpdateChoice { Download, Later };

    virtual ~UpdateUserDriver() = default;

    /// A newer build: release notes, Download and Later (closing it is Later).
    virtual void showUpdateFound(const UpdateItem& item, const UpdateUserState& state,
                                 std::function<void(UpdateChoice)> reply) = 0;
    /// The download began; `cancel` stops it while bytes are arriving.
    virtual void showDownloadStarted(const UpdateItem& item, std::function<void()> cancel) = 0;
    virtual void showDownloadProgress(qint64 receivedBytes, qint64 expectedBytes) = 0;
    /// The archive was checked and saved at `savedPath` (and shown in the file manager).
    virtual void showDownloadedAndVerified(const UpdateItem& item, const QString& savedPath,
                                           std::function<void()> acknowledgement) = 0;
    /// A user-initiated check found nothing newer.
    virtual void showUpdateNotFound(std::function<void()> acknowledgement) = 0;
    /// A cycle the user is watching failed.
    virtual void showUpdaterError(const UpdaterError& error, std::function<void()> acknowledgement) = 0;
    /// A check was asked for while this cycle's window is up: bring it to the front.
    virtual void showUpdateInFocus() = 0;
    /// The cycle ended: close whatever is still shown.
    virtual void dismissUpdateSession() = 0;
};

/// The application's side of the dialogs' presentation. Called on the main thread.
class UpdateUserDriverDelegate {
public:
    virtual ~UpdateUserDriverDelegate() = default;

    virtual void willShowModalAlert() = 0;
    virtual void didShowModalAlert() = 0;
    /// Before the update dialog; `handleShowingUpdate` is true when it is shown now.
    virtual void willHandleShowingUpdate(bool handleShowingUpdate, const UpdateItem& item,
                                         const UpdateUserState& state) = 0;
    /// A check was asked for while the update was shown, and it was brought to the front.
    virtual void didReceiveUserAttention(const UpdateItem& item) = 0;
    /// The cycle ends (after the updater delegate heard of it); called at every cycle's end.
    virtual void willFinishUpdateSession() = 0;
};

/// What the updater is built with.
struct UpdaterConfiguration {
    /// The feed's https address; its signature is at the same address + ".sig".
    QString feedURL;
    /// Base64 of the 32-byte Ed25519 public key the feed and archives are signed for.
    QString publicKey;
    /// The running build's number: only higher ones are offered.
    qint64 buildNumber = 0;
    /// The settings file (INI) that keeps "updaterLastCheckTime"; empty: not kept.
    QString settingsFilePath;
    /// Where archives are saved; empty: the user's download folder.
    QString downloadFolder;
    /// PEM certificates the TLS connections trust instead of the system's; empty:
    /// the system's certificate authorities.
    QList<QByteArray> trustedCertificates;
    /// Seconds from `start` to the first automatic check.
    double startDelay = 60;
    /// The current time; empty: the system clock.
    std::function<QDateTime()> clock;
    /// Runs work after a delay in seconds on the main thread; empty: a timer. Work
    /// still pending when the updater is destroyed is dropped.
    std::function<void(double, std::function<void()>)> scheduler;

    /// The build's feed address and key, the app's settings file and build number.
    static UpdaterConfiguration fromBuild();
};

/// The settings built into this binary (CMake cache `TOVARINE_UPDATE_FEED_URL`,
/// `TOVARINE_UPDATE_PUBLIC_KEY`, `TOVARINE_RELEASE_NOTES_URL`,
/// `TOVARINE_MANUAL_DOWNLOAD_URL`, `TOVARINE_BUILD_NUMBER`); empty when unset.
struct UpdateBuildSettings {
    QString feedURL;
    QString publicKey;
    QString releaseNotesURL;
    QString manualDownloadURL;
    QString buildNumber;

    static UpdateBuildSettings current();
    /// True when both a feed address and a key were built in.
    bool canUpdate() const { return !feedURL.isEmpty() && !publicKey.isEmpty(); }
};

/// The updater: settings, start, checks and the automatic schedule. An automatic
/// check is due when none has completed or the last completed one is at least
/// the check interval old; the first is looked at `startDelay` after `start`,
/// then every interval. A check completes when the feed was fetched, verified
/// and read; only then is its time stored.
class UpdateFeedUpdater {
public:
    using Observer = std::function<void()>;

    virtual ~UpdateFeedUpdater() = default;

    /// Seconds between automatic checks (21600 unless set).
    virtual double updateCheckInterval() const = 0;
    virtual void setUpdateCheckInterval(double seconds) = 0;
    /// On unless set.
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
    /// When the last check completed; none when none has.
    virtual std::optional<QDateTime> lastUpdateCheckDate() const = 0;

    /// Starts the automatic schedule; true at once when already started. False,
    /// with `error` (when given, code NotConfigured), when the configured feed
    /// address is not https or the key is not a valid Ed25519 public key.
    virtual bool start(UpdaterError* error) = 0;
    /// True once started while no cycle runs, or while a background check is
    /// still reading the feed (a check then joins it).
    virtual bool canCheckForUpdates() const = 0;
    /// A check the user asked for: joins a background check still reading the
    /// feed, brings a cycle's window to the front, or starts a cycle. Nothing
    /// before `start` succeeded.
    virtual void checkForUpdates() = 0;

    /// Calls `observer` each time the last check date changes, until removed.
    quint64 addLastUpdateCheckDateObserver(Observer observer) { return m_observers.add(std::move(observer)); }
    /// Unknown tokens (and 0) are ignored.
    void removeLastUpdateCheckDateObserver(quint64 token) { m_observers.remove(token); }

protected:
    void notifyLastUpdateCheckDateChanged() { m_observers.notify(); }

private:
    ObserverList<> m_observers;
};

/// Holds the updater and offers the check the user asks for.
class StandardUpdaterController {
public:
    virtual ~StandardUpdaterController() = default;

    virtual UpdateFeedUpdater& updater() = 0;
    /// The user-initiated check action: as `UpdateFeedUpdater::checkForUpdates`.
    virtual void checkForUpdates() = 0;
};

/// A controller whose updater is made but not started. The delegates, the user
/// driver and the revealer must outlive it.
std::unique_ptr<StandardUpdaterController> createStandardUpdaterController(UpdaterConfiguration configuration,
                                                                           UpdaterDelegate& updaterDelegate,
                                                                           UpdateUserDriverDelegate& userDriverDelegate,
                                                                           UpdateUserDriver& userDriver,
                                                                           FileRevealer& revealer);

} // namespace tovarine::hostkit
