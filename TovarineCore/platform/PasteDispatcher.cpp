/*
 * Pastes into another application by bringing its window forward and sending it its paste key.
 * Activation notices and explicit captures keep one recorded target; a dispatch takes a snapshot
 * of that target, the window in front and the clipboard's change count, then looks again through
 * the scheduler until the target is active or the tries run out. Only for an active target is the
 * change count compared, the key chosen and the keystroke posted. A paste given up along the way
 * is logged with a reason and, where a notice is set, explained to the user. The attempts run on
 * the main thread, whichever thread asked.
 */
#include "platform/PasteDispatcher.h"

#include "HostKit/InputExtensions.h"
#include "HostKit/KeyPoster.h"
#include "HostKit/KeysReleased.h"
#include "foundation/PrivacySafeError.h"
#include "identity/AppBundle.h"
#include "platform/PermissionChecker.h"
#include "platform/MainThread.h"
#include "platform/SystemKeyPoster.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace tovarine {

namespace {

constexpr quint16 kVKeyCode = 9;
constexpr quint16 kInsertKeyCode = 114;

} // namespace

// A null application gives a null target rather than a wrapper around nothing; `record` and
// `anotherApplicationCameForward` test for that.
PasteTargetApplicationPtr WorkspacePasteTarget::wrap(hostkit::RunningApplicationPtr application)
{
    return application ? std::make_shared<WorkspacePasteTarget>(std::move(application)) : nullptr;
}

WorkspacePasteTarget::WorkspacePasteTarget(hostkit::RunningApplicationPtr application)
    : m_application(std::move(application))
{
}

// A target of another class fails the cast and counts as different.
bool WorkspacePasteTarget::isSameTarget(const PasteTargetApplication& other) const
{
    const auto* workspaceTarget = dynamic_cast<const WorkspacePasteTarget*>(&other);
    // The server hands a closed client's window ids to the next client: an id names
    // the same window only while the same process shows it.
    return workspaceTarget && workspaceTarget->m_application->windowId() == m_application->windowId() &&
           workspaceTarget->m_application->processIdentifier() == m_application->processIdentifier();
}

// Several callbacks get a default when the configuration leaves them unset.
// `m_frontmostApplication`, `m_clipboardChangeCount` and `m_offerClipboardAsPrimarySelection` get
// none, so each use has to test them first.
PasteDispatcher::PasteDispatcher(Configuration configuration, PrivacyLogger logger)
    : m_applicationBundleIdentifier(std::move(configuration.applicationBundleIdentifier))
    , m_frontmostApplication(std::move(configuration.frontmostApplication))
    , m_pasteEventPoster(configuration.pasteEventPoster ? std::move(configuration.pasteEventPoster)
                                                        : PasteEventPoster(&defaultPasteEventPoster))
    , m_pasteKeystrokeOf(configuration.pasteKeystrokeOf ? std::move(configuration.pasteKeystrokeOf)
                                                        : PasteKeystrokeOf([](const PasteTargetApplication& target) {
                                                              return hostkit::pasteKeystrokeOfProcess(
                                                                  target.processIdentifier(), target.windowClass(),
                                                                  target.hasTerminalEntry());
                                                          }))
    , m_asksEachNewClipboardOwner(configuration.asksEachNewClipboardOwner
                                      ? std::move(configuration.asksEachNewClipboardOwner)
                                      : [](const PasteTargetApplication& target) {
                                            return hostkit::asksEachNewClipboardOwner(target.processIdentifier(),
                                                                                      target.windowClass());
                                        })
    , m_offerClipboardAsPrimarySelection(std::move(configuration.offerClipboardAsPrimarySelection))
    , m_scheduler(std::move(configuration.scheduler))
    , m_activationRetryDelay(configuration.activationRetryDelay)
    , m_activationRetryLimit(configuration.activationRetryLimit)
    , m_activationNotices(configuration.activationNotices)
    , m_clipboardChangeCount(std::move(configuration.clipboardChangeCount))
    , m_afterCommandKeysReleased(
          configuration.afterCommandKeysReleased
              ? std::move(configuration.afterCommandKeysReleased)
              : [](std::function<void()> work) { hostkit::afterKeysReleased(commandKeysLimitMs, std::move(work)); })
    , m_afterTargetLooked(configuration.afterTargetLooked ? std::move(configuration.afterTargetLooked)
                                                          : [](quintptr, std::function<void()> work) { work(); })
    , m_logger(std::move(logger))
{
    // The first one set wins: the paste readiness check, then the accessibility check, then
    // whether the session offers XTEST. The member is set in every branch, which `checkReadiness`
    // relies on when it calls it untested.
    if (configuration.pasteAutomationReadinessChecker)
        m_pasteAutomationReadinessChecker = std::move(configuration.pasteAutomationReadinessChecker);
    else if (configuration.accessibilityPermissionChecker)
        m_pasteAutomationReadinessChecker = std::move(configuration.accessibilityPermissionChecker);
    else
        m_pasteAutomationReadinessChecker = [] { return hostkit::sessionInputExtensions().xtest; };
    if (!m_scheduler)
        m_scheduler = mainThreadScheduler();
    startObservingApplicationActivation(configuration.mainBundleIdentifier);
}

// The activation observer holds a plain `this`, so it must be removed before the object goes.
// Callbacks handed to the scheduler or to the waits check the lifetime token instead.
PasteDispatcher::~PasteDispatcher()
{
    if (m_activationNotices && m_activationObserver != 0)
        m_activationNotices->removeActivationObserver(m_activationObserver);
}

void PasteDispatcher::capturePreviouslyActiveApplication()
{
    const auto capture = [this] {
        // Counted even when `record` turns the candidate down:
        // `restorePreviouslyActiveApplication` needs to know that a capture took place, not what
        // it found.
        ++m_captures;
        record(m_frontmostApplication ? m_frontmostApplication() : nullptr);
    };
    // A blocking queued call to the thread it is made from would deadlock, hence the direct call.
    // Either way the capture is done when this returns.
    if (isMainThread())
        capture();
    else
        QMetaObject::invokeMethod(&m_mainThread, capture, Qt::BlockingQueuedConnection);
}

void PasteDispatcher::dispatchPasteToPreviouslyActiveApplication()
{
    // Checked on the caller's thread before anything is queued, so the exception reaches the
    // caller.
    checkReadiness();
    const auto attempt = [this](const Dispatch& dispatch) {
        // The keys of the command that asked for this paste may still be down: brought
        // forward now, the target would take them (a held Ctrl+Shift+V repeats there as
        // its own paste), and a paste key typed among them loses its V to the user's.
        // Both waits run at once; the second to end starts the paste.
        auto waits = std::make_shared<int>(2);
        ++m_scheduledPastesWaiting;
        // Both waits share the counter: the first to end takes it from 2 to 1 and returns, the
        // second takes it to 0 and goes on. The lifetime token is tested before any member is
        // touched, so a callback that outlives the dispatcher does nothing.
        const auto waited = [this, lifetime = std::weak_ptr<char>(m_lifetime), dispatch, waits] {
            if (--*waits != 0 || lifetime.expired())
                return;
            // Lowered before the attempt, so the count covers pastes still held back by their
            // waits, not those already trying to reach their target.
            --m_scheduledPastesWaiting;
            attemptPaste(dispatch, m_activationRetryLimit, false);
        };
        // Only a target that asks each new owner waits for its question: the others would
        // wait out the bound, and keys the user types meanwhile would overtake the paste.
        const PasteTargetApplicationPtr target = dispatch.target.lock();
        // Without a target this wait ends at once; the paste still waits for the keys, and
        // `attemptPaste` then reports the missing target.
        if (target && m_asksEachNewClipboardOwner(*target))
            m_afterTargetLooked(target->windowId(), waited);
        else
            waited();
        m_afterCommandKeysReleased(waited);
    };
    // On the main thread the snapshot is taken now, so a copy made before the queued call runs is
    // noticed as a change. From another thread it is taken when the queued call runs, because the
    // recorded target belongs to the main thread.
    if (isMainThread()) {
        QMetaObject::invokeMethod(
            &m_mainThread, [attempt, dispatch = beginDispatch()] { attempt(dispatch); }, Qt::QueuedConnection);
    } else {
        QMetaObject::invokeMethod(
            &m_mainThread, [this, attempt] { attempt(beginDispatch()); }, Qt::QueuedConnection);
    }
}

void PasteDispatcher::dispatchPasteToPreviouslyActiveApplicationImmediately()
{
    dispatchImmediately(1);
}

// A count below 1 is raised to 1, which selects the message for a single clip.
void PasteDispatcher::dispatchFirstGroupItemToPreviouslyActiveApplicationImmediately(qsizetype itemCount)
{
    dispatchImmediately(std::max<qsizetype>(itemCount, 1));
}

// Skips the waits for released keys and for the target's look at the clipboard. On the main thread
// the first attempt is made before this returns; from another thread it is queued.
void PasteDispatcher::dispatchImmediately(qsizetype groupItems)
{
    checkReadiness();
    if (isMainThread()) {
        attemptPaste(beginDispatch(groupItems), m_activationRetryLimit, false);
        return;
    }
    QMetaObject::invokeMethod(
        &m_mainThread, [this, groupItems] { attemptPaste(beginDispatch(groupItems), m_activationRetryLimit, false); },
        Qt::QueuedConnection);
}

void PasteDispatcher::restorePreviouslyActiveApplication()
{
    // Queued even from the main thread, so that a show already under way can capture first: if the
    // count was 4 at the call and is 5 when this runs, nothing is activated.
    QMetaObject::invokeMethod(
        &m_mainThread,
        [this, captures = m_captures] {
            // The studio was shown again since (a capture comes with each show): bringing
            // the target forward now would take the keyboard from the studio on screen.
            if (captures != m_captures)
                return;
            if (m_previouslyActiveApplication && !m_previouslyActiveApplication->isTerminated())
                m_previouslyActiveApplication->activateForPaste();
        },
        Qt::QueuedConnection);
}

bool PasteDispatcher::isPreviouslyActiveApplicationInFront() const
{
    return m_previouslyActiveApplication && !m_previouslyActiveApplication->isTerminated() &&
           m_previouslyActiveApplication->isActive();
}

// No recorded target counts as known: only a target whose keystroke comes out as Unknown gives
// false.
bool PasteDispatcher::knowsPasteKeyOfPreviouslyActiveApplication() const
{
    return !m_previouslyActiveApplication ||
           m_pasteKeystrokeOf(*m_previouslyActiveApplication) != hostkit::PasteKeystroke::Unknown;
}

bool PasteDispatcher::previouslyActiveApplicationAsksEachNewClipboardOwner() const
{
    return m_previouslyActiveApplication && m_asksEachNewClipboardOwner(*m_previouslyActiveApplication);
}

// Gives the poster's own result. Unknown sends nothing and gives false; `deliver` turns it away
// earlier with a reason of its own.
bool PasteDispatcher::postPasteKeystroke(hostkit::KeyPoster& poster, hostkit::PasteKeystroke keystroke)
{
    const auto post = [&poster](quint16 key, hostkit::KeyModifiers modifiers) {
        return poster.postKeystroke(key, modifiers);
    };
    switch (keystroke) {
    case hostkit::PasteKeystroke::ControlV:
        return post(kVKeyCode, hostkit::CtrlKey);
    case hostkit::PasteKeystroke::ControlShiftV:
        return post(kVKeyCode, hostkit::KeyModifiers(hostkit::CtrlKey | hostkit::ShiftKey));
    case hostkit::PasteKeystroke::ShiftInsertFromPrimarySelection:
        return post(kInsertKeyCode, hostkit::ShiftKey);
    case hostkit::PasteKeystroke::Unknown:
        break;
    }
    return false;
}

bool PasteDispatcher::defaultPasteEventPoster(hostkit::PasteKeystroke keystroke)
{
    return postPasteKeystroke(systemKeyPoster(), keystroke);
}

PasteDispatcher::Scheduler PasteDispatcher::mainThreadScheduler()
{
    // Takes seconds and rounds up to whole milliseconds, so work does not run early: 0.0125 s is
    // 12.5 ms and becomes 13. A zero or negative delay becomes 0.
    return [](double delay, std::function<void()> work) {
        const double milliseconds = delay > 0 ? std::ceil(delay * 1000.0) : 0;
        // Bounded before the conversion, since casting a double beyond the range of `int` is
        // undefined behaviour.
        const int bounded = milliseconds >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                                    : int(milliseconds);
        // With the application object as context the work runs on its thread, and is dropped if
        // that object is destroyed first.
        QTimer::singleShot(bounded, Qt::PreciseTimer, QCoreApplication::instance(), std::move(work));
    };
}

// The callback keeps a reference, so the workspace must outlive it and any dispatcher that holds
// it.
PasteDispatcher::FrontmostApplication PasteDispatcher::frontmostApplicationOf(hostkit::ApplicationWorkspace& workspace)
{
    return [&workspace] { return WorkspacePasteTarget::wrap(workspace.frontmostApplication()); };
}

std::optional<QString> PasteDispatcher::runningBundleIdentifier()
{
    return AppBundle::main().identifier;
}

// A null, own or terminated candidate leaves the earlier target in place. That is why bringing the
// studio forward does not replace the application to paste into.
void PasteDispatcher::record(const PasteTargetApplicationPtr& candidate)
{
    if (!candidate || isThisApplication(*candidate) || candidate->isTerminated())
        return;
    // The same window seen again keeps the handle that dispatches in flight hold; a
    // handle that quit gives way, whatever its window id names now.
    if (m_previouslyActiveApplication && m_previouslyActiveApplication->isSameTarget(*candidate) &&
        !m_previouslyActiveApplication->isTerminated())
        return;
    // Dispatches hold the old target weakly: once nothing else keeps it, their `lock()` fails and
    // `attemptPaste` gives up instead of pasting into a window that is no longer the recorded one.
    m_previouslyActiveApplication = candidate;
}

bool PasteDispatcher::isThisApplication(const PasteTargetApplication& application) const
{
    return application.bundleIdentifier() == m_applicationBundleIdentifier;
}

PasteDispatcher::Dispatch PasteDispatcher::beginDispatch(qsizetype groupItems) const
{
    Dispatch dispatch;
    dispatch.groupItems = groupItems;
    dispatch.target = m_previouslyActiveApplication;
    // Kept beside the weak handle to tell a target that has since gone from one that was never
    // there; after a failed `lock()` the two look alike.
    dispatch.hadTarget = m_previouslyActiveApplication != nullptr;
    if (m_previouslyActiveApplication && m_frontmostApplication)
        dispatch.frontmostAtStart = m_frontmostApplication();
    // Stays empty without a source for the count, and `deliver` then skips the comparison.
    if (m_clipboardChangeCount)
        dispatch.changeCount = m_clipboardChangeCount();
    return dispatch;
}

void PasteDispatcher::checkReadiness() const
{
    if (!m_pasteAutomationReadinessChecker())
        throw PrivacySafeError::platformFailed(QStringLiteral("paste-automation-permission"));
}

// One look at the target: paste, give up, or schedule the next look. `remaining` is the number of
// further looks allowed, and `activated` says that an earlier look has already asked the target to
// come forward.
void PasteDispatcher::attemptPaste(const Dispatch& dispatch, int remaining, bool activated)
{
    const PasteTargetApplicationPtr target = dispatch.target.lock();
    if (!target) {
        // A recorded target goes away only when another application replaced it.
        notDelivered(dispatch.hadTarget ? QStringLiteral("otherApplicationActive") : QStringLiteral("noTarget"));
        return;
    }
    if (target->isTerminated()) {
        notDelivered(QStringLiteral("targetTerminated"));
        return;
    }
    // Tested before the remaining count, so a target that becomes active just in time for the last
    // look still gets its paste.
    if (target->isActive()) {
        deliver(dispatch, *target);
        return;
    }
    // Skipped on the first look, when the target has not been asked forward yet and something else
    // in front is to be expected.
    if (activated && anotherApplicationCameForward(dispatch, *target)) {
        notDelivered(QStringLiteral("otherApplicationActive"));
        return;
    }
    // With a limit of 3 the looks run with 3, 2, 1 and 0 remaining, four in all, and the last one
    // gives up. With a limit of 0 only a target that is already active gets the paste.
    if (remaining <= 0) {
        notDelivered(QStringLiteral("targetNotActivated"));
        return;
    }
    // Only the first look asks; later ones just wait and check, so the target is not pulled
    // forward again over something the user has switched to.
    if (!activated)
        target->activateForPaste();
    // The scheduled work may run after the dispatcher is gone, so it carries the weak token and
    // tests it before using `this`.
    m_scheduler(m_activationRetryDelay, [this, lifetime = std::weak_ptr<char>(m_lifetime), dispatch, remaining] {
        if (lifetime.expired())
            return;
        attemptPaste(dispatch, remaining - 1, true);
    });
}

bool PasteDispatcher::anotherApplicationCameForward(const Dispatch& dispatch,
                                                    const PasteTargetApplication& target) const
{
    const PasteTargetApplicationPtr frontmost = m_frontmostApplication ? m_frontmostApplication() : nullptr;
    // Nothing in front, the studio itself, or the target's own window not yet reported active: in
    // none of these has another application taken over, so the attempts go on.
    if (!frontmost || isThisApplication(*frontmost) || frontmost->isSameTarget(target))
        return false;
    // Whatever was in front when the paste began has not "come forward".
    return !(dispatch.frontmostAtStart && frontmost->isSameTarget(*dispatch.frontmostAtStart));
}

void PasteDispatcher::deliver(const Dispatch& dispatch, const PasteTargetApplication& target)
{
    // The key makes the target read whatever the clipboard holds now. If the count went from 41 to
    // 42 since the snapshot, that is no longer the clip this paste was meant for.
    if (dispatch.changeCount && m_clipboardChangeCount && m_clipboardChangeCount() != *dispatch.changeCount) {
        notDelivered(QStringLiteral("clipboardChanged"));
        return;
    }
    // A terminal takes Ctrl+V as "insert the next key literally": it gets its own
    // paste key or none.
    const hostkit::PasteKeystroke keystroke = m_pasteKeystrokeOf(target);
    if (keystroke == hostkit::PasteKeystroke::Unknown) {
        notDelivered(QStringLiteral("terminalPasteKeyUnknown"), dispatch.groupItems);
        return;
    }
    // The selection is taken only for a terminal that pastes from it, and must be taken before the
    // key is sent. A missing callback counts as a refusal.
    if (keystroke == hostkit::PasteKeystroke::ShiftInsertFromPrimarySelection &&
        !(m_offerClipboardAsPrimarySelection && m_offerClipboardAsPrimarySelection())) {
        notDelivered(QStringLiteral("primarySelectionNotTaken"));
        return;
    }
    if (!m_pasteEventPoster(keystroke))
        notDelivered(QStringLiteral("keyEventFailed"));
}

// The log gets the short reason code, the notice the full sentence. `groupItems` alters the text
// only when the terminal's paste key is unknown.
void PasteDispatcher::notDelivered(const QString& reason, qsizetype groupItems) const
{
    m_logger.log(AppLogLevel::Warning, AppLogCategory::Paste, QStringLiteral("paste-not-delivered"),
                 QStringLiteral("Paste was not delivered"), {{QStringLiteral("reason"), reason}});
    if (m_notDeliveredNotice)
        m_notDeliveredNotice(notDeliveredMessage(reason, groupItems));
}

QString PasteDispatcher::notDeliveredMessage(const QString& reason, qsizetype groupItems)
{
    // Every caller wrote the clip to the clipboard before dispatching: it is still there,
    // unless something else was copied since.
    const QString onClipboard = QStringLiteral(" The clip is on the clipboard for you to paste yourself.");
    if (reason == QLatin1String("targetTerminated"))
        return QStringLiteral("The application you were pasting into has closed.") + onClipboard;
    if (reason == QLatin1String("targetNotActivated"))
        return QStringLiteral("The application you were pasting into did not come to the front.") + onClipboard;
    if (reason == QLatin1String("otherApplicationActive"))
        return QStringLiteral("Another application came to the front before the paste.") + onClipboard;
    // Leaves out the shared ending: the clipboard now holds something else, so the user is sent
    // back to the studio.
    if (reason == QLatin1String("clipboardChanged"))
        return QStringLiteral("The paste was stopped because something else was copied meanwhile. Paste the clip "
                              "again from the studio.");
    // Has to come before the plain case below, which matches the same reason: 3 items give the
    // group text with "3" filled in, 1 item falls through.
    if (reason == QLatin1String("terminalPasteKeyUnknown") && groupItems > 1)
        return QStringLiteral("Tovarine does not know the paste key of the terminal you were pasting into, and sends "
                              "it no key it does not know. Only the first of the group\u2019s %1 items is on the "
                              "clipboard: paste it with the terminal\u2019s own paste, and the others one at a time "
                              "from the studio.")
            .arg(groupItems);
    if (reason == QLatin1String("terminalPasteKeyUnknown"))
        return QStringLiteral("Tovarine does not know the paste key of the terminal you were pasting into, and sends "
                              "it no key it does not know. The clip is on the clipboard: paste it with the "
                              "terminal\u2019s own paste.");
    if (reason == QLatin1String("primarySelectionNotTaken"))
        return QStringLiteral("The terminal you were pasting into pastes the selection, which Tovarine could not "
                              "take.") +
               onClipboard;
    if (reason == QLatin1String("keyEventFailed"))
        return QStringLiteral("The paste keystroke could not be sent.") + onClipboard;
    // Reached for "noTarget" and for any reason without a branch above; a new reason needs its own
    // branch to get a fitting text.
    return QStringLiteral("There was no application to paste into.") + onClipboard;
}

void PasteDispatcher::startObservingApplicationActivation(const std::optional<QString>& mainBundleIdentifier)
{
    // Where the main bundle is not the configured application nothing is observed, and the target
    // then comes from explicit captures alone.
    if (!m_activationNotices || mainBundleIdentifier != m_applicationBundleIdentifier)
        return;
    QMetaObject::invokeMethod(
        &m_mainThread,
        [this] {
            // 0 means not observing; the test keeps a second run of this from adding another
            // observer, as the destructor removes just one.
            if (m_activationObserver != 0)
                return;
            m_activationObserver =
                m_activationNotices->addActivationObserver([this](const hostkit::RunningApplicationPtr& application) {
                    record(WorkspacePasteTarget::wrap(application));
                });
            // The observer hears of later activations, so the application already in front is
            // recorded here.
            record(m_frontmostApplication ? m_frontmostApplication() : nullptr);
        },
        Qt::QueuedConnection);
}

// The check holds a reference, so `readiness` must outlive it. The status is refreshed on each
// call, so a permission granted or withdrawn while running counts from the next paste.
PasteDispatcher::ReadinessCheck pasteAutomationReadinessCheck(PermissionReadinessServicing& readiness)
{
    return [&readiness] {
        return readiness.refreshStatus(PermissionKind::Accessibility) == PermissionGrantStatus::Enabled;
    };
}

} // namespace tovarine
