/*
 * Drives a setup flow of four steps, from a welcome through shortcut and permissions to a trial,
 * which can be replayed later. Requests move the step or go to the shortcut and permission
 * services, and their results reach the observable fields through small setters that publish each
 * change. A confirmation flag lets the user pass the permission step without full access, and the
 * replay flag selects which finish callback runs. `beginShortcutRecording` and
 * `endShortcutRecording` belong in pairs, since the first suspends the registration that the
 * second resumes.
 */
#include "presentation/FirstRunOnboardingViewModel.h"

#include "platform/PermissionChecker.h"
#include "platform/PermissionSettingsHandoff.h"
#include "presentation/PermissionHandoffTexts.h"
#include "presentation/Published.h"
#include "presentation/ShortcutSettingsService.h"

#include <utility>

namespace tovarine {

// The range check treats the step values as a gapless run from 0, so -1 and `totalSteps()` itself
// give no value. A step numbered outside that run would break the cast.
std::optional<FirstRunOnboardingViewModel::Step> FirstRunOnboardingViewModel::stepFromRawValue(int rawValue)
{
    if (rawValue < 0 || rawValue >= totalSteps())
        return std::nullopt;
    return static_cast<Step>(rawValue);
}

const QList<FirstRunOnboardingViewModel::Step>& FirstRunOnboardingViewModel::allSteps()
{
    static const QList<Step> steps{Step::Welcome, Step::Shortcut, Step::Permissions, Step::TryIt};
    return steps;
}

// The first values are read through the parameters rather than the members that keep the services,
// so they do not depend on the order of member initialisation. `service` is held by reference and
// must outlive this object; both permission pointers may be null.
FirstRunOnboardingViewModel::FirstRunOnboardingViewModel(
    AppAboutInfo appInfo, ShortcutSettingsService& service, PermissionReadinessServicing* permissionReadinessService,
    PermissionSettingsOpening* permissionSettingsOpener, GlobalShortcutRegistering::Action activationAction,
    std::function<void()> finishAction, std::function<void()> replayFinishAction,
    std::function<void(const KeyboardShortcut&)> shortcutChangeHandler, QObject* parent)
    : QObject(parent)
    , m_shortcut(service.currentShortcut())
    , m_permissionReadiness(permissionReadinessService ? permissionReadinessService->currentReadiness()
                                                       : PermissionReadinessSnapshot::unknown())
    , m_appInfo(std::move(appInfo))
    , m_service(service)
    , m_permissionReadinessService(permissionReadinessService)
    , m_permissionSettingsOpener(permissionSettingsOpener)
    , m_activationAction(std::move(activationAction))
    , m_finishAction(std::move(finishAction))
    , m_replayFinishAction(std::move(replayFinishAction))
    , m_shortcutChangeHandler(std::move(shortcutChangeHandler))
{
}

QString FirstRunOnboardingViewModel::primaryButtonTitle() const
{
    switch (m_step) {
    case Step::Welcome:
    case Step::Shortcut:
        return QStringLiteral("Continue");
    case Step::Permissions:
        // The `||` binds tighter than `?:`, so either condition gives the plain title. It is the
        // same test as in `continueForward`, so the longer title shows exactly while a press would
        // only bring up the limitation notice.
        return permissionsReady() || m_hasConfirmedLimitedPermissions ? QStringLiteral("Continue")
                                                                      : QStringLiteral("Continue without Full Setup");
    case Step::TryIt:
        break;
    }
    return m_didTryShortcut ? QStringLiteral("Start Using Tovarine") : QStringLiteral("Continue Anyway");
}

QString FirstRunOnboardingViewModel::tryItMessage() const
{
    if (m_didTryShortcut)
        return QStringLiteral("Shortcut works. Tovarine is ready.");
    return QStringLiteral("Press ") + m_shortcut.displayString() +
           QStringLiteral(" now, or continue and use the tray icon any time.");
}

std::optional<QString> FirstRunOnboardingViewModel::inputMonitoringFallbackMessage() const
{
    // Depends on the attempts recorded by `openPermissionSettings` as well as on the readiness
    // last read.
    return permissionhandoff::inputMonitoringFallback(m_attemptedPermissionKinds, m_permissionReadiness);
}

void FirstRunOnboardingViewModel::continueForward()
{
    switch (m_step) {
    case Step::Welcome:
        setStep(Step::Shortcut);
        return;
    case Step::Shortcut:
        // Refreshed before the step changes, so the permission page opens with current readiness
        // and its summary.
        refreshPermissions();
        setStep(Step::Permissions);
        return;
    case Step::Permissions:
        // With permissions missing, leaving takes two presses: the first sets the confirmation and
        // explains the limits, the second finds the flag set and moves on.
        if (permissionsReady() || m_hasConfirmedLimitedPermissions) {
            setStep(Step::TryIt);
            return;
        }
        setConfirmedLimitedPermissions(true);
        setPermissionMessage(QStringLiteral("Tovarine is not fully set up until Input Monitoring and paste "
                                            "permission are enabled. You can still browse, search, copy, delete, "
                                            "and open Settings."));
        return;
    case Step::TryIt:
        complete();
        return;
    }
}

// Only the step changes here. A confirmation or message from a later step stays, though continuing
// from the shortcut step refreshes the permission message again.
void FirstRunOnboardingViewModel::goBack()
{
    switch (m_step) {
    case Step::Welcome:
        return;
    case Step::Shortcut:
        setStep(Step::Welcome);
        return;
    case Step::Permissions:
        setStep(Step::Shortcut);
        return;
    case Step::TryIt:
        setStep(Step::Permissions);
        return;
    }
}

void FirstRunOnboardingViewModel::skip()
{
    // Set before `complete()`, so the finish callback can already tell a skipped flow from a
    // finished one.
    setSkipped(true);
    complete();
}

void FirstRunOnboardingViewModel::complete()
{
    setComplete(true);
    if (m_isReplaying) {
        // Cleared before the callback runs, so code called from there sees the replay as over. The
        // early return keeps the first-run finish action from running after a replay.
        setReplaying(false);
        if (m_replayFinishAction)
            m_replayFinishAction();
        return;
    }
    if (m_finishAction)
        m_finishAction();
}

void FirstRunOnboardingViewModel::beginReplay()
{
    // `resetFlow` leaves the replay flag alone, so it is raised afterwards, once the old progress
    // is gone.
    resetFlow();
    setReplaying(true);
}

void FirstRunOnboardingViewModel::dismissReplay()
{
    // Without this check, a dismissal during the first run would throw away the user's progress.
    if (!m_isReplaying)
        return;
    setReplaying(false);
    resetFlow();
}

// Takes the readiness the service currently holds instead of asking for a refresh; that waits
// until the user reaches the permission step.
void FirstRunOnboardingViewModel::resetFlow()
{
    setStep(Step::Welcome);
    setShortcut(m_service.currentShortcut());
    setShortcutMessage(std::nullopt, false);
    setPermissionReadiness(m_permissionReadinessService ? m_permissionReadinessService->currentReadiness()
                                                        : PermissionReadinessSnapshot::unknown());
    setPermissionMessage(std::nullopt);
    setConfirmedLimitedPermissions(false);
    setDidTryShortcut(false);
    setComplete(false);
    setSkipped(false);
    m_attemptedPermissionKinds.clear();
}

void FirstRunOnboardingViewModel::refreshPermissions()
{
    if (!m_permissionReadinessService) {
        setPermissionReadiness(PermissionReadinessSnapshot::unknown());
        setPermissionMessage(QStringLiteral("Permission status is unavailable in this launch context."));
        return;
    }
    setPermissionReadiness(m_permissionReadinessService->refreshReadiness());
    setPermissionMessage(m_permissionReadiness.summary());
    // Full access makes the confirmation obsolete. Dropping it means that a permission withdrawn
    // later brings the notice back after the next refresh.
    if (permissionsReady())
        setConfirmedLimitedPermissions(false);
}

void FirstRunOnboardingViewModel::useDefaultShortcut()
{
    applyShortcut(KeyboardShortcut::defaultOpenStudio(), QStringLiteral("Default shortcut restored."));
}

void FirstRunOnboardingViewModel::updateShortcut(const KeyboardShortcut& shortcut)
{
    applyShortcut(shortcut, QStringLiteral("Shortcut saved."));
}

void FirstRunOnboardingViewModel::applyShortcut(const KeyboardShortcut& shortcut, const QString& successMessage)
{
    const ShortcutSettingsService::Result result = m_service.updateShortcut(shortcut, m_activationAction);
    // The shortcut shown is the one the service reports, not the one requested, as the two may
    // differ after a rejection.
    setShortcut(result.shortcut);
    const bool refused = result.kind == ShortcutSettingsService::Result::Kind::Rejected;
    setShortcutMessage(refused ? result.reason : successMessage, refused);
    // Called after a rejection too, with the shortcut the service reported.
    if (m_shortcutChangeHandler)
        m_shortcutChangeHandler(m_shortcut);
}

void FirstRunOnboardingViewModel::rejectShortcut(const QString& message)
{
    setShortcutMessage(message, true);
}

void FirstRunOnboardingViewModel::beginShortcutRecording()
{
    m_service.suspendRegistration();
}

// A successful resume leaves the message untouched, so a text set by `updateShortcut` during the
// recording stays visible.
void FirstRunOnboardingViewModel::endShortcutRecording()
{
    const ShortcutSettingsService::Result result = m_service.resumeRegistration(m_activationAction);
    setShortcut(result.shortcut);
    if (result.kind == ShortcutSettingsService::Result::Kind::Rejected)
        setShortcutMessage(result.reason, true);
}

void FirstRunOnboardingViewModel::openPermissionSettings(PermissionKind kind)
{
    const QString name = title(kind);
    if (!m_permissionSettingsOpener) {
        setPermissionMessage(QStringLiteral("Start Tovarine in ") +
                             PermissionRecoveryGuidance::current().pathFor(kind) + QStringLiteral(" to turn on ") +
                             name + QLatin1Char('.'));
        return;
    }
    // Recorded before the opener runs, so a failed attempt counts as well, and each kind is listed
    // once. Without an opener the method has already returned and nothing is recorded.
    if (!m_attemptedPermissionKinds.contains(kind))
        m_attemptedPermissionKinds.append(kind);
    setPermissionMessage(m_permissionSettingsOpener->openSettings(kind)
                             ? permissionhandoff::settingsOpened(kind, QStringLiteral("return to Tovarine"))
                             : permissionhandoff::settingsNotOpened(kind));
}

void FirstRunOnboardingViewModel::recordShortcutTrySuccess()
{
    // A press of the shortcut during an earlier step must not count as the trial.
    if (m_step != Step::TryIt)
        return;
    setDidTryShortcut(true);
    setShortcutMessage(std::nullopt, false);
}

void FirstRunOnboardingViewModel::setStep(Step step)
{
    publish(this, m_step, step, &FirstRunOnboardingViewModel::stepChanged);
}

void FirstRunOnboardingViewModel::setShortcut(const KeyboardShortcut& shortcut)
{
    publish(this, m_shortcut, shortcut, &FirstRunOnboardingViewModel::shortcutChanged);
}

// The verdict is stored before the text is published, so a listener reads a matching pair. If "A"
// changes from accepted to refused, `publish` reports no change of text and the signal is emitted
// by hand; if the text changes too, the short-circuit prevents a second signal. A missing message
// never counts as a refusal.
void FirstRunOnboardingViewModel::setShortcutMessage(const std::optional<QString>& message, bool refusal)
{
    // The same words may come back with the other verdict: either change is news.
    const bool refusalChanged = std::exchange(m_isShortcutMessageRefusal, message && refusal) != (message && refusal);
    if (!publish(this, m_shortcutMessage, message, &FirstRunOnboardingViewModel::shortcutMessageChanged) &&
        refusalChanged)
        Q_EMIT shortcutMessageChanged();
}

void FirstRunOnboardingViewModel::setPermissionReadiness(const PermissionReadinessSnapshot& readiness)
{
    publish(this, m_permissionReadiness, readiness, &FirstRunOnboardingViewModel::permissionReadinessChanged);
}

void FirstRunOnboardingViewModel::setPermissionMessage(const std::optional<QString>& message)
{
    publish(this, m_permissionMessage, message, &FirstRunOnboardingViewModel::permissionMessageChanged);
}

void FirstRunOnboardingViewModel::setConfirmedLimitedPermissions(bool confirmed)
{
    publish(this, m_hasConfirmedLimitedPermissions, confirmed,
            &FirstRunOnboardingViewModel::hasConfirmedLimitedPermissionsChanged);
}

void FirstRunOnboardingViewModel::setDidTryShortcut(bool tried)
{
    publish(this, m_didTryShortcut, tried, &FirstRunOnboardingViewModel::didTryShortcutChanged);
}

void FirstRunOnboardingViewModel::setComplete(bool complete)
{
    publish(this, m_isComplete, complete, &FirstRunOnboardingViewModel::isCompleteChanged);
}

void FirstRunOnboardingViewModel::setSkipped(bool skipped)
{
    publish(this, m_isSkipped, skipped, &FirstRunOnboardingViewModel::isSkippedChanged);
}

// `resetFlow` does not call this, so `beginReplay`, `dismissReplay` and `complete` each set the
// flag themselves.
void FirstRunOnboardingViewModel::setReplaying(bool replaying)
{
    publish(this, m_isReplaying, replaying, &FirstRunOnboardingViewModel::isReplayingChanged);
}

} // namespace tovarine
