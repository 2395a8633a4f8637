/*
 * Moves this application's windows out of the way while the user visits the system settings, and
 * puts their stacking back afterwards. The opener drives the sequence through injected steps:
 * begin the hand-off, request the permission, try the links, then either bring the settings
 * forward or end the hand-off. The coordinator holds the state between begin and end, and its
 * restore gate keeps a return to this application from counting until the settings application has
 * been seen. Delayed work goes through the injected scheduler and checks that the coordinator
 * still exists before touching it.
 */
#include "platform/PermissionSettingsHandoff.h"

#include "platform/PermissionChecker.h"

#include <QGuiApplication>
#include <QTimer>

#include <cmath>
#include <utility>

namespace tovarine {

namespace {

const QString kSystemPreferences = QStringLiteral("com.apple.systempreferences");
const QString kSystemPreferencesCapitalized = QStringLiteral("com.apple.SystemPreferences");

} // namespace

// Negative delays become 0 and fractions are rounded to whole milliseconds: 0.6 gives 600. The
// application object is the timer's context, so the work runs on its thread and is dropped if it
// is destroyed first. It is looked up at each scheduling, so it must exist by then.
MainThreadScheduler mainThreadTimerScheduler()
{
    return [](double seconds, std::function<void()> work) {
        const auto milliseconds = static_cast<int>(std::lround(std::max(0.0, seconds) * 1000));
        QTimer::singleShot(milliseconds, QCoreApplication::instance(), std::move(work));
    };
}

const QList<QString>& PermissionHandoffRestoreGate::systemSettingsBundleIdentifiers()
{
    static const QList<QString> identifiers{kSystemPreferences, kSystemPreferencesCapitalized};
    return identifiers;
}

bool PermissionHandoffRestoreGate::isSystemSettingsBundleIdentifier(const std::optional<QString>& identifier)
{
    if (!identifier)
        return false;
    // The two known identifiers differ only in case, so with this comparison the first already
    // matches whatever the second would.
    for (const QString& known : systemSettingsBundleIdentifiers()) {
        if (identifier->compare(known, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The flag is sticky: another application coming forward after the settings does not clear it, so
// the user may pass through other windows on the way back. `beginHandoff` resets it.
void PermissionHandoffRestoreGate::recordActivatedApplication(const std::optional<QString>& bundleIdentifier)
{
    if (isSystemSettingsBundleIdentifier(bundleIdentifier))
        hasSeenSystemSettingsFrontmost = true;
}

PermissionHandoffWindowCoordinator::PermissionHandoffWindowCoordinator(hostkit::ApplicationWorkspace& workspace,
                                                                       MainThreadScheduler scheduler)
    : m_workspace(workspace)
    , m_scheduler(std::move(scheduler))
{
}

// The workspace observer captures a bare `this`, so it has to be removed before the object goes;
// ending the hand-off does that and also returns the saved levels.
PermissionHandoffWindowCoordinator::~PermissionHandoffWindowCoordinator()
{
    endHandoff();
}

void PermissionHandoffWindowCoordinator::attachOverlayController(
    const std::shared_ptr<ClipboardStudioOverlayControlling>& controller)
{
    m_overlayController = controller;
}

// A window carrying both hints counts as on top, because that hint is tested first.
int PermissionHandoffWindowCoordinator::level(const QWindow& window)
{
    if (window.flags().testFlag(Qt::WindowStaysOnTopHint))
        return 1;
    if (window.flags().testFlag(Qt::WindowStaysOnBottomHint))
        return -1;
    return 0;
}

// Only the sign of `level` matters, so 5 and 1 mean the same. Both hints are cleared before one is
// set, so they never end up together, and the window's other flags are kept.
void PermissionHandoffWindowCoordinator::setLevel(QWindow& window, int level)
{
    Qt::WindowFlags flags = window.flags() & ~(Qt::WindowStaysOnTopHint | Qt::WindowStaysOnBottomHint);
    if (level > 0)
        flags |= Qt::WindowStaysOnTopHint;
    else if (level < 0)
        flags |= Qt::WindowStaysOnBottomHint;
    if (flags != window.flags())
        window.setFlags(flags);
}

void PermissionHandoffWindowCoordinator::beginHandoff()
{
    // Has to come before the snapshot below. Otherwise a second hand-off would record a window
    // already brought from 1 down to 0 as level 0, and its stays-on-top hint would be lost for
    // good.
    endHandoff();
    m_restoreGate.hasSeenSystemSettingsFrontmost = false;
    if (const auto overlay = m_overlayController.lock())
        overlay->hideClipboardStudioOverlayForSystemAttention();

    // The modal window is left out and keeps its place and level.
    const QWindow* modal = QGuiApplication::modalWindow();
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window != modal)
            m_windowSnapshots.append({window, level(*window)});
    }
    // A second pass, so that levels are recorded before any window is changed. A window destroyed
    // in the meantime shows up as a null pointer and is skipped.
    for (const WindowSnapshot& snapshot : std::as_const(m_windowSnapshots)) {
        if (!snapshot.window)
            continue;
        // Windows below 0 keep their stays-on-bottom hint, and are merely lowered like the rest.
        if (snapshot.level > 0)
            setLevel(*snapshot.window, 0);
        snapshot.window->lower();
    }

    m_inForce = true;
    m_workspaceActivationObserver = m_workspace.addActivationObserver(
        [this](const hostkit::RunningApplicationPtr& application) { onApplicationActivated(application); });
    m_applicationActivationObserver = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                                              &PermissionHandoffWindowCoordinator::onApplicationStateChanged);
    // Ties the timeout to this hand-off. On a new coordinator the end call above moves the
    // generation from 0 to 1, and the timeout remembers 1; once the user's return ends the
    // hand-off it is 2, and the late timeout does nothing.
    const quint64 generation = m_generation;
    m_scheduler(kRestoreTimeoutSeconds, [self = QPointer(this), generation] {
        if (self && self->m_generation == generation && self->m_restoreGate.shouldRestoreOnTimeout())
            self->endHandoff();
    });
}

// Also runs when no hand-off is in force: the snapshot list is then empty, and only the generation
// moves on. Listening stops before levels change, so an activation change during the restore
// cannot start another end.
void PermissionHandoffWindowCoordinator::endHandoff()
{
    disconnect(m_applicationActivationObserver);
    // The exchange leaves 0 behind, so a repeated end does not pass an identifier that was already
    // removed.
    m_workspace.removeActivationObserver(std::exchange(m_workspaceActivationObserver, 0));
    ++m_generation;
    for (const WindowSnapshot& snapshot : std::as_const(m_windowSnapshots)) {
        if (snapshot.window)
            setLevel(*snapshot.window, snapshot.level);
    }
    m_windowSnapshots.clear();
    m_inForce = false;
}

// A null application is passed on as no identifier, which the gate ignores.
void PermissionHandoffWindowCoordinator::onApplicationActivated(const hostkit::RunningApplicationPtr& application)
{
    m_restoreGate.recordActivatedApplication(application ? application->identifier() : std::nullopt);
}

void PermissionHandoffWindowCoordinator::onApplicationStateChanged(Qt::ApplicationState state)
{
    // Becoming active before the settings were seen is not a return: the hand-off stays in force
    // until a later activation or the timeout.
    if (state == Qt::ApplicationActive && m_restoreGate.shouldRestoreOnTovarineActivation())
        endHandoff();
}

void PermissionHandoffWindowCoordinator::foregroundSystemSettingsOrPreferences()
{
    // The delays all count from this call and are not chained. Several tries give a settings
    // application that is slow to start time to appear as running.
    for (const double delay : {0.2, 0.6, 1.0}) {
        m_scheduler(delay, [self = QPointer(this)] {
            if (self)
                self->foregroundOnce();
        });
    }
}

// The capitalized identifier is asked for only when the first finds nothing running.
void PermissionHandoffWindowCoordinator::foregroundOnce()
{
    QList<hostkit::RunningApplicationPtr> running = m_workspace.runningApplications(kSystemPreferences);
    if (running.isEmpty())
        running = m_workspace.runningApplications(kSystemPreferencesCapitalized);
    if (!running.isEmpty())
        CooperativeActivation::activate(running.first());
}

SystemPermissionSettingsOpener::SystemPermissionSettingsOpener(OpenUrl openURL, RequestPermission requestPermission,
                                                               Step prepareForHandoff, Step foregroundSettings,
                                                               Step endHandoff)
    : m_openURL(std::move(openURL))
    , m_requestPermission(std::move(requestPermission))
    , m_prepareForHandoff(std::move(prepareForHandoff))
    , m_foregroundSettings(std::move(foregroundSettings))
    , m_endHandoff(std::move(endHandoff))
{
}

// The steps hold a guarded pointer, so the opener may outlive the coordinator; its steps then do
// nothing.
std::unique_ptr<SystemPermissionSettingsOpener>
SystemPermissionSettingsOpener::system(PermissionHandoffWindowCoordinator& coordinator)
{
    QPointer guard(&coordinator);
    const auto onCoordinator = [guard](void (PermissionHandoffWindowCoordinator::*step)()) {
        return [guard, step] {
            if (guard)
                (guard.data()->*step)();
        };
    };
    return std::make_unique<SystemPermissionSettingsOpener>(
        &SystemPermissionSettingsOpener::openSettingsUrl, &SystemPermissionSettingsOpener::requestAccess,
        onCoordinator(&PermissionHandoffWindowCoordinator::beginHandoff),
        onCoordinator(&PermissionHandoffWindowCoordinator::foregroundSystemSettingsOrPreferences),
        onCoordinator(&PermissionHandoffWindowCoordinator::endHandoff));
}

// The steps are called without a check, so each function given to the constructor must be
// non-empty. With the production `openSettingsUrl` both links fail, so the hand-off begins and
// ends within this one call and `m_foregroundSettings` is not reached.
bool SystemPermissionSettingsOpener::openSettings(PermissionKind kind)
{
    m_prepareForHandoff();
    m_requestPermission(kind);
    for (const QString& identifier : PermissionHandoffRestoreGate::systemSettingsBundleIdentifiers())
        CooperativeActivation::yieldActivation(identifier);
    for (const QUrl& url : urls(kind)) {
        if (m_openURL(url)) {
            m_foregroundSettings();
            return true;
        }
    }
    // Left in force, the hand-off would keep our windows lowered for nothing.
    m_endHandoff();
    return false;
}

// The general page is the fallback for a pane that does not open: Accessibility gives
// `Privacy_Accessibility`, then `Privacy`. Any other kind starts with `Privacy_ListenEvent`.
QList<QUrl> SystemPermissionSettingsOpener::urls(PermissionKind kind)
{
    const QString base = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?");
    const QString pane = kind == PermissionKind::Accessibility ? QStringLiteral("Privacy_Accessibility")
                                                               : QStringLiteral("Privacy_ListenEvent");
    return {QUrl(base + pane), QUrl(base + QStringLiteral("Privacy"))};
}

bool SystemPermissionSettingsOpener::openSettingsUrl(const QUrl& url)
{
    Q_UNUSED(url)
    return false;
}

bool SystemPermissionSettingsOpener::requestAccess(PermissionKind kind)
{
    return kind == PermissionKind::Accessibility ? SystemPermissionChecker::requestPasteAutomationAccess()
                                                 : SystemPermissionChecker::requestInputMonitoringAccess();
}

void CooperativeActivation::yieldActivation(const QString& bundleIdentifier)
{
    Q_UNUSED(bundleIdentifier)
}

void CooperativeActivation::activateCurrentApplication()
{
    // A modal window comes first because it blocks input to the windows behind it; activating one
    // of those would leave the user stuck.
    QWindow* target = QGuiApplication::modalWindow();
    if (!target)
        target = QGuiApplication::focusWindow();
    if (!target) {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->isVisible()) {
                target = window;
                break;
            }
        }
    }
    if (!target)
        return;
    // Raising only changes the stacking; the keyboard focus has to be requested separately.
    target->raise();
    target->requestActivate();
}

void CooperativeActivation::activate(const hostkit::RunningApplicationPtr& application)
{
    if (application)
        application->activate();
}

} // namespace tovarine
