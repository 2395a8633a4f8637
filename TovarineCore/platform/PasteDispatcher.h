#pragma once

#include "HostKit/ApplicationWorkspace.h"
#include "HostKit/PasteKeys.h"
#include "diagnostics/PrivacyLogger.h"
#include "platform/PasteDispatching.h"

#include <QObject>

#include <functional>
#include <optional>

namespace tovarine {

namespace hostkit {
class KeyPoster;
}

class PermissionReadinessServicing;

/// A paste target over the workspace's handle of an application window.
class WorkspacePasteTarget final : public PasteTargetApplication {
public:
    /// None for none.
    static PasteTargetApplicationPtr wrap(hostkit::RunningApplicationPtr application);

    explicit WorkspacePasteTarget(hostkit::RunningApplicationPtr application);

    std::optional<QString> bundleIdentifier() const override { return m_application->identifier(); }
    bool isTerminated() const override { return m_application->isTerminated(); }
    bool isActive() const override { return m_application->isActive(); }
    void activateForPaste() override { m_application->activate(); }
    /// The same window of the same process.
    bool isSameTarget(const PasteTargetApplication& other) const override;
    quintptr windowId() const override { return m_application->windowId(); }
    qint64 processIdentifier() const override { return m_application->processIdentifier(); }
    QString windowClass() const override { return m_application->windowClass(); }
    bool hasTerminalEntry() const override { return m_application->hasTerminalEntry(); }

private:
    hostkit::RunningApplicationPtr m_application;
};

/// Pastes into the application that was in front before this one: asks it once
/// to come forward, re-checks a few times, and posts its paste key once it is active:
/// Ctrl+V, or a terminal's own (putting the clip on the primary selection as well
/// where the terminal pastes that). A terminal whose paste key is not known gets no key.
/// A scheduled paste, which a command of the studio asks for, brings the target
/// forward and types its key only once the command's own keys are let go (or after
/// `commandKeysLimitMs`) and the target has looked at the write.
///
/// The target is, at any moment, the application most recently activated other
/// than this one that had not quit when it was recorded; a dispatch keeps the
/// target it started with. A paste that does not happen is logged (warning,
/// category paste, "paste-not-delivered") with a `reason`: "noTarget",
/// "targetTerminated", "targetNotActivated", "otherApplicationActive" (another
/// application came forward meanwhile), "clipboardChanged" (the clipboard was
/// replaced after our write, so the keystroke would paste what the user never
/// chose), "keyEventFailed", "terminalPasteKeyUnknown" or "primarySelectionNotTaken". Recording, attempts, re-checks,
/// restoring and posting all run on the main thread.
class PasteDispatcher final : public PasteDispatching {
public:
    using FrontmostApplication = std::function<PasteTargetApplicationPtr()>;
    /// Posts the paste keystroke; false when it could not.
    using PasteEventPoster = std::function<bool(hostkit::PasteKeystroke)>;
    /// The keystroke a target pastes at.
    using PasteKeystrokeOf = std::function<hostkit::PasteKeystroke(const PasteTargetApplication&)>;
    /// Runs the work on the main thread after the delay in seconds.
    using Scheduler = std::function<void(double delay, std::function<void()> work)>;
    using ReadinessCheck = std::function<bool()>;

    struct Configuration {
        /// This application's identifier, as the frontmost application names it.
        std::optional<QString> applicationBundleIdentifier;
        FrontmostApplication frontmostApplication;
        /// None: `defaultPasteEventPoster`.
        PasteEventPoster pasteEventPoster;
        /// None: by the target's process, `hostkit::pasteKeystrokeOfProcess`.
        PasteKeystrokeOf pasteKeystrokeOf;
        /// Whether a target asks each new clipboard owner for its formats at once, so a
        /// scheduled paste waits for `afterTargetLooked`; none: `hostkit::asksEachNewClipboardOwner`.
        std::function<bool(const PasteTargetApplication&)> asksEachNewClipboardOwner;
        /// Puts what this process has on the clipboard on the primary selection as
        /// well; false when it could not. None: a target pasting the primary selection
        /// gets no paste.
        std::function<bool()> offerClipboardAsPrimarySelection;
        Scheduler scheduler = mainThreadScheduler();
        /// Whether synthetic keys may be posted now; none: the accessibility check;
        /// none either: whether the display offers XTEST.
        ReadinessCheck pasteAutomationReadinessChecker;
        ReadinessCheck accessibilityPermissionChecker;
        double activationRetryDelay = 0.05;
        int activationRetryLimit = 5;
        /// The source of activation notices, outliving the dispatcher; none: only
        /// explicit captures record a target.
        hostkit::ApplicationWorkspace* activationNotices = nullptr;
        /// Runs the work once the keys of the command that asked for the paste are let
        /// go, on the main thread; none: `hostkit::afterKeysReleased`, bounded by
        /// `commandKeysLimitMs`.
        std::function<void(std::function<void()> work)> afterCommandKeysReleased;
        /// Runs the work once the target has looked at what was written last, or once that
        /// wait gives up, on the main thread: an application that asks each new clipboard
        /// owner for its formats drops a paste key that comes before our answer. For a
        /// scheduled paste into such a target only; none: at once.
        std::function<void(quintptr targetWindow, std::function<void()> work)> afterTargetLooked;
        /// The clipboard's change count; none: not compared before posting.
        std::function<qint64()> clipboardChangeCount;
        /// The running program's identifier. Notices are observed only when it
        /// equals `applicationBundleIdentifier` (both absent counts as equal).
        std::optional<QString> mainBundleIdentifier = runningBundleIdentifier();
    };

    /// Build it on the main thread. The notice observer is installed on a later
    /// turn of the main loop, which also records the frontmost application.
    PasteDispatcher(Configuration configuration, PrivacyLogger logger);
    ~PasteDispatcher() override;
    PasteDispatcher(const PasteDispatcher&) = delete;
    PasteDispatcher& operator=(const PasteDispatcher&) = delete;

    void capturePreviouslyActiveApplication() override;
    void dispatchPasteToPreviouslyActiveApplication() override;
    void dispatchPasteToPreviouslyActiveApplicationImmediately() override;
    void dispatchFirstGroupItemToPreviouslyActiveApplicationImmediately(qsizetype itemCount) override;
    void restorePreviouslyActiveApplication() override;
    bool isPreviouslyActiveApplicationInFront() const override;

    PasteTargetApplicationPtr previouslyActiveApplication() const override { return m_previouslyActiveApplication; }
    bool knowsPasteKeyOfPreviouslyActiveApplication() const override;
    bool previouslyActiveApplicationAsksEachNewClipboardOwner() const override;
    bool isObservingActivation() const { return m_activationObserver != 0; }
    /// Scheduled pastes waiting for the keys of their command to be let go, or for their
    /// target to look at the write.
    int scheduledPastesWaiting() const { return m_scheduledPastesWaiting; }

    /// Told, in words for the user, of each paste that was not delivered: the studio
    /// has gone by then and the user works in another application.
    void setNotDeliveredNotice(std::function<void(const QString& message)> notice)
    {
        m_notDeliveredNotice = std::move(notice);
    }
    /// What the user is told of a paste not delivered for `reason`; `groupItems` above 1:
    /// the clip was the first item of a group that many, the only one on the clipboard.
    static QString notDeliveredMessage(const QString& reason, qsizetype groupItems = 1);

    /// `keystroke` (Ctrl+V: stored code 9 with Ctrl), key-down then key-up, through
    /// `poster`; false, posting nothing, for an unknown one.
    static bool postPasteKeystroke(hostkit::KeyPoster& poster,
                                   hostkit::PasteKeystroke keystroke = hostkit::PasteKeystroke::ControlV);
    /// `postPasteKeystroke` through the process's key poster.
    static bool defaultPasteEventPoster(hostkit::PasteKeystroke keystroke);
    /// How long a paste waits at the most for the keys of its command to be let go.
    static constexpr int commandKeysLimitMs = 2000;
    /// A single-shot timer on the main thread.
    static Scheduler mainThreadScheduler();
    /// The workspace's frontmost application as a paste target.
    static FrontmostApplication frontmostApplicationOf(hostkit::ApplicationWorkspace& workspace);
    static std::optional<QString> runningBundleIdentifier();

private:
    struct Dispatch {
        std::weak_ptr<PasteTargetApplication> target;
        bool hadTarget = false;
        PasteTargetApplicationPtr frontmostAtStart;
        std::optional<qint64> changeCount;
        /// Above 1: the first item of a group this many, the others left out.
        qsizetype groupItems = 1;
    };

    void record(const PasteTargetApplicationPtr& candidate);
    bool isThisApplication(const PasteTargetApplication& application) const;
    Dispatch beginDispatch(qsizetype groupItems = 1) const;
    void dispatchImmediately(qsizetype groupItems);
    void checkReadiness() const;
    void attemptPaste(const Dispatch& dispatch, int remaining, bool activated);
    bool anotherApplicationCameForward(const Dispatch& dispatch, const PasteTargetApplication& target) const;
    void deliver(const Dispatch& dispatch, const PasteTargetApplication& target);
    void notDelivered(const QString& reason, qsizetype groupItems = 1) const;
    void startObservingApplicationActivation(const std::optional<QString>& mainBundleIdentifier);

    PasteTargetApplicationPtr m_previouslyActiveApplication;
    /// Counts captures: a restore queued before the latest one is out of date.
    quint64 m_captures = 0;
    std::optional<QString> m_applicationBundleIdentifier;
    FrontmostApplication m_frontmostApplication;
    PasteEventPoster m_pasteEventPoster;
    PasteKeystrokeOf m_pasteKeystrokeOf;
    std::function<bool(const PasteTargetApplication&)> m_asksEachNewClipboardOwner;
    std::function<bool()> m_offerClipboardAsPrimarySelection;
    Scheduler m_scheduler;
    ReadinessCheck m_pasteAutomationReadinessChecker;
    double m_activationRetryDelay;
    int m_activationRetryLimit;
    hostkit::ApplicationWorkspace* m_activationNotices;
    quint64 m_activationObserver = 0;
    std::function<qint64()> m_clipboardChangeCount;
    std::function<void(std::function<void()>)> m_afterCommandKeysReleased;
    std::function<void(quintptr, std::function<void()>)> m_afterTargetLooked;
    PrivacyLogger m_logger;
    std::function<void(const QString&)> m_notDeliveredNotice;
    int m_scheduledPastesWaiting = 0;
    /// Scheduled re-checks hold this weakly: they do nothing once the dispatcher is gone.
    std::shared_ptr<char> m_lifetime = std::make_shared<char>();
    /// Queued main-thread work; dropped with the dispatcher.
    QObject m_mainThread;
};

/// The paste readiness check of the composition root: refreshes the stored
/// permission snapshot and answers true only when Accessibility is enabled.
PasteDispatcher::ReadinessCheck pasteAutomationReadinessCheck(PermissionReadinessServicing& readiness);

} // namespace tovarine
