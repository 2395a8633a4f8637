/*
 * Places, shows and hides the studio panel, and decides whether losing the keyboard should hide
 * it. A show picks a screen from the pointer, fits and centres the panel, asks for the keyboard,
 * and leaves the activation action to the next turn of the event loop. Reports from the panel, the
 * toolkit's focus signals and the workspace's active application come in through weak callbacks,
 * so the object has to be made through create(). A loss of the keyboard is either judged at once
 * or left pending until another application turns active or a timer ends the wait. Flags for a
 * running show, hide, settings or updater presentation keep that judgement from hiding the panel.
 */
#include "shell/ClipboardStudioPanelController.h"

#include "shell/ClipboardStudioPanel.h"
#include "shell/FocusAudit.h"

#include "platform/AppCommandControlling.h"

#include "HostKit/ApplicationWorkspace.h"
#include "HostKit/HotKeyGrabber.h"
#include "HostKit/WindowHints.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace tovarine {

namespace {

// Taken once from the width and once from the height, so a centred panel of maximum size leaves 32
// on each side.
constexpr int screenMargin = 64;

QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

/// A window of this process: the toolkit names its process on every window it makes.
bool isOwnApplication(const hostkit::RunningApplication& application)
{
    return application.processIdentifier() == QCoreApplication::applicationPid();
}

} // namespace

QSize studioPanelMaximumSize(const QRect& visibleFrame)
{
    // The result never falls below the panel's minimum, so the minimum and maximum set in place()
    // cannot contradict each other. A visible frame of 1200 by 700 gives 1136 by 636 after the
    // margin, and the width is lifted to 1170.
    const QSize minimum = ClipboardStudioPanel::minimumStudioSize;
    return {std::max(visibleFrame.width() - screenMargin, minimum.width()),
            std::max(visibleFrame.height() - screenMargin, minimum.height())};
}

std::optional<QRect> studioPanelFrame(const QPoint& pointer, const StudioScreens& screens, const QSize& currentSize)
{
    std::optional<StudioScreen> screen;
    // The full frame is tested, not the visible one, so a pointer resting on a taskbar still picks
    // its screen. The first match wins; a pointer on no screen falls back to the primary.
    for (const StudioScreen& candidate : screens.screens) {
        if (candidate.frame.contains(pointer)) {
            screen = candidate;
            break;
        }
    }
    if (!screen)
        screen = screens.primary;
    // With neither a match nor a primary screen there is nothing to centre on, and place() then
    // leaves the panel's geometry and limits alone.
    if (!screen)
        return std::nullopt;
    const QRect& visible = screen->visibleFrame;
    const QSize minimum = ClipboardStudioPanel::minimumStudioSize;
    const QSize maximum = studioPanelMaximumSize(visible);
    // The current size is kept where it fits and otherwise clamped. On a visible frame of 1920 by
    // 1040 at the origin, 1210 by 620 stays as it is and lands at 355, 210.
    const QSize size(std::min(std::max(currentSize.width(), minimum.width()), maximum.width()),
                     std::min(std::max(currentSize.height(), minimum.height()), maximum.height()));
    // Centred on the visible frame's middle, as exact halves allow.
    const int left = visible.x() + (visible.width() - size.width()) / 2;
    // The offset turns negative when the minimum size exceeds the visible frame: 560 high against
    // 600 gives -20, so the panel overhangs equally above and below.
    const int top = visible.y() + (visible.height() - size.height()) / 2;
    return QRect(QPoint(left, top), size);
}

QPoint currentPointer()
{
    return QCursor::pos();
}

StudioScreens currentStudioScreens()
{
    StudioScreens result;
    for (const QScreen* screen : QGuiApplication::screens())
        result.screens.append({screen->geometry(), screen->availableGeometry()});
    // Without a primary screen the field stays empty, which studioPanelFrame() accepts.
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        result.primary = StudioScreen{primary->geometry(), primary->availableGeometry()};
    return result;
}

std::shared_ptr<ClipboardStudioPanelController> ClipboardStudioPanelController::create(Dependencies dependencies)
{
    std::shared_ptr<ClipboardStudioPanelController> controller(
        new ClipboardStudioPanelController(std::move(dependencies)));
    // Wiring needs weak_from_this(), which yields nothing until a shared_ptr owns the object, so
    // it cannot move into the constructor.
    controller->wirePanel();
    return controller;
}

ClipboardStudioPanelController::ClipboardStudioPanelController(Dependencies dependencies)
    : m_panel(std::move(dependencies.panel))
    , m_commandController(dependencies.commandController)
    , m_activationAction(std::move(dependencies.activationAction))
    , m_deactivationAction(std::move(dependencies.deactivationAction))
    , m_shouldAutoHideOnResignKey(std::move(dependencies.shouldAutoHideOnResignKey))
    , m_selectedClipShortcutHandler(std::move(dependencies.selectedClipShortcutHandler))
    , m_diagnosticsLogger(std::move(dependencies.diagnosticsLogger))
    , m_focusAudit(dependencies.focusAudit)
    , m_clock(std::move(dependencies.clock))
    , m_pointer(dependencies.pointer ? std::move(dependencies.pointer) : currentPointer)
    , m_screens(dependencies.screens ? std::move(dependencies.screens) : currentStudioScreens)
    , m_keyboardHold(dependencies.keyboardHold)
    , m_workspace(dependencies.workspace)
{
    m_panel->setLevel(ClipboardStudioPanel::statusBarLevel);
    // The timer limits one wait for the window manager's answer. It is started by
    // resignKeyDecision(), not by the ask itself.
    m_keyboardAskBound.setSingleShot(true);
    m_keyboardAskBound.setInterval(keyboardAskAnswerBound);
}

ClipboardStudioPanelController::~ClipboardStudioPanelController()
{
    // No weak pointer to this object can be locked any more at this point, so the panel's
    // callbacks do nothing while it is torn down.
    if (m_workspace)
        m_workspace->removeActivationObserver(m_activationObserver);
    // The panel goes first, so no callback of it meets a controller half gone.
    m_panel.reset();
}

void ClipboardStudioPanelController::wirePanel()
{
    // The controller owns the panel and the panel stores these callbacks, so a strong capture
    // would form a cycle and neither would ever be freed.
    const std::weak_ptr<ClipboardStudioPanelController> weak = weak_from_this();
    m_panel->onCancel = [weak] {
        if (const auto self = weak.lock())
            self->m_commandController.hideClipboardStudio(true);
    };
    // This copies the callback, so onCancel has to be assigned first. A window-manager close thus
    // takes the same route as a cancel, through the command controller.
    m_panel->onClose = m_panel->onCancel;
    m_panel->onResignKey = [weak] {
        if (const auto self = weak.lock())
            self->resignKeyDecision();
    };
    m_panel->onSelectedClipShortcut = [weak](SelectedClipPanelShortcutAction action) {
        const auto self = weak.lock();
        // A controller that is gone reports the shortcut as not handled.
        return self ? self->dispatchSelectedClipShortcut(action) : false;
    };
    const auto handOver = [weak] {
        if (const auto self = weak.lock())
            self->handOverHeldKeys();
    };
    // Focus widget, focus window and window-system keyboard can change in any order, so each of
    // them triggers the same check, and whichever completes the conditions releases the keys. The
    // panel is the context object, which ends the connections with it.
    QObject::connect(qApp, &QApplication::focusChanged, m_panel.get(), handOver);
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, m_panel.get(), handOver);
    m_panel->onKeyboardArrived = handOver;
    // The ask is answered once the toolkit names the panel focused; where it already
    // does, no answer would show.
    m_panel->onKeyboardAsked = [weak] {
        if (const auto self = weak.lock())
            self->m_isKeyboardAsked = QGuiApplication::focusWindow() != self->m_panel->windowHandle();
    };
    // One of the panel's own dialogs getting the focus also counts as the answer, since isKey()
    // covers them.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, m_panel.get(), [weak] {
        if (const auto self = weak.lock(); self && self->m_panel->isKey())
            self->endKeyboardAsk();
    });
    QObject::connect(&m_keyboardAskBound, &QTimer::timeout, m_panel.get(), [weak] {
        const auto self = weak.lock();
        if (!self)
            return;
        // Cleared before deciding again: while it is set, keyboardMayComeBack() can answer true
        // for the ask alone, and the decision would be put off and the timer started once more.
        self->m_isKeyboardAsked = false;
        if (self->m_isResignPending)
            self->resignKeyDecision();
    });
    if (m_keyboardHold) {
        // At the hold's limit the keys go only to a studio that takes them; any
        // other window of ours (settings, the editor, a dialog) gets none.
        m_keyboardHold->setLimitHandOver([weak] {
            const auto self = weak.lock();
            return self && self->takesHeldKeys();
        });
    }
    if (m_workspace) {
        // The pointer may be null when no active application is named; activeApplicationChanged()
        // treats that as nothing decided yet.
        m_activationObserver = m_workspace->addActivationObserver([weak](const hostkit::RunningApplicationPtr& active) {
            if (const auto self = weak.lock())
                self->activeApplicationChanged(active.get());
        });
    }
}

// May be called any number of times: it does nothing unless keys are being held and
// takesHeldKeys() agrees. Passing true hands the keys over, where dropHeldKeys() passes false.
void ClipboardStudioPanelController::handOverHeldKeys()
{
    // Once the keyboard is the panel's and its field has the focus, keys typed from
    // then on come straight here: the ones typed since the shortcut go first. Not
    // before the opening reset, which empties the query they would type into.
    if (m_keyboardHold && m_keyboardHold->isHoldingKeyboard() && takesHeldKeys())
        m_keyboardHold->releaseKeyboard(true);
}

bool ClipboardStudioPanelController::takesHeldKeys() const
{
    // m_isOpening is set from the end of a show until its zero-delay timer runs, so a focus signal
    // arriving in between cannot release the keys ahead of the activation action.
    return !m_isOpening && m_panel->isVisible() && m_panel->takesTyping();
}

void ClipboardStudioPanelController::dropHeldKeys()
{
    // Each hide runs this before the panel goes, so keys typed for the studio are not kept for a
    // panel that is no longer there.
    if (m_keyboardHold)
        m_keyboardHold->releaseKeyboard(false);
}

bool ClipboardStudioPanelController::isClipboardStudioOverlayVisible() const
{
    return m_panel->isVisible();
}

LogMetadata ClipboardStudioPanelController::panelState() const
{
    // Visible, key and level are read at the moment of the call, so a log line placed before or
    // after a hide shows different values. The main, canKey and canMain entries are fixed.
    return {
        {QStringLiteral("visible"), text(m_panel->isVisible())},
        {QStringLiteral("key"), text(m_panel->isKey())},
        {QStringLiteral("main"), QStringLiteral("false")},
        {QStringLiteral("canKey"), QStringLiteral("true")},
        {QStringLiteral("canMain"), QStringLiteral("false")},
        {QStringLiteral("level"), QString::number(m_panel->level())},
    };
}

void ClipboardStudioPanelController::log(AppLogCategory category, const QString& operation, const QString& message,
                                         LogMetadata extra) const
{
    // Extra entries are written last and replace a panel entry of the same name.
    LogMetadata metadata = panelState();
    for (const auto& [key, value] : extra)
        metadata[key] = value;
    m_diagnosticsLogger.log(AppLogLevel::Debug, category, operation, message, metadata);
}

void ClipboardStudioPanelController::place()
{
    // Starts from the panel's present size, so a size the user chose survives the next show as far
    // as the new screen allows.
    const std::optional<QRect> frame = studioPanelFrame(m_pointer(), m_screens(), m_panel->size());
    if (!frame)
        return;
    // The frame was centred on its screen's visible part, so its centre leads back to that screen.
    // The primary is used if the centre lies in no visible frame.
    const std::optional<StudioScreen> screen = [&]() -> std::optional<StudioScreen> {
        const StudioScreens all = m_screens();
        for (const StudioScreen& candidate : all.screens) {
            if (candidate.visibleFrame.contains(frame->center()))
                return candidate;
        }
        return all.primary;
    }();
    // The limits are renewed at each show because the pointer may be on another screen: a maximum
    // kept from a large screen would let the panel be stretched past a smaller one.
    m_panel->setMinimumSize(ClipboardStudioPanel::minimumStudioSize);
    if (screen)
        m_panel->setMaximumSize(studioPanelMaximumSize(screen->visibleFrame));
    m_panel->setGeometry(*frame);
}

void ClipboardStudioPanelController::showClipboardStudioOverlay()
{
    log(AppLogCategory::FocusAudit, QStringLiteral("panel-show-request"), QStringLiteral("Panel show requested"));
    m_focusAudit.appSnapshot(QStringLiteral("panel-show-overlay-begin"));
    place();
    m_focusAudit.windowEvent(QStringLiteral("show-after-center"), *m_panel);
    // From here until the flag is cleared, a keyboard loss caused by the show itself cannot hide
    // the panel. A decision or ask left from before is dropped, and the grace period counts from
    // this point, before the window is up.
    m_isShowInFlight = true;
    m_isResignPending = false;
    endKeyboardAsk();
    m_lastShowDate = m_clock();
    m_focusAudit.windowEvent(QStringLiteral("show-begin"), *m_panel);
    // Before the map the hint is a property the window manager reads when it takes
    // the window on; after it, a request, for a window manager that already has it.
    // Only where the property could not do: a request for a window the window manager
    // has just taken on moves it between workspaces, and openbox then hands the
    // keyboard back to the window that had it before.
    const QWindow* existing = m_panel->windowHandle();
    // Before the first show there is normally no native window, so the hint has to wait until
    // show() has made one. A hidden panel that already has a window gets it beforehand and not
    // again.
    const bool hintedBeforeMap = existing && !m_panel->isVisible();
    if (existing)
        hostkit::keepOnAllWorkspacesOffTaskbar(existing->winId());
    m_panel->show();
    if (!hintedBeforeMap)
        hostkit::keepOnAllWorkspacesOffTaskbar(m_panel->windowHandle()->winId());
    m_panel->raise();
    // What the studio shows on its behalf stays in front of it.
    m_panel->raiseOwnedWindows();
    m_focusAudit.windowEvent(QStringLiteral("show-after-orderFront"), *m_panel);
    // X11 gives the keyboard only to an active window: the paste target was
    // recorded before this show. A sheet the show put up keeps it.
    m_panel->takeKeyboard();
    m_focusAudit.windowEvent(QStringLiteral("show-after-makeKey"), *m_panel);
    // Focus changes that arrive after this line are covered by the grace period instead.
    m_isShowInFlight = false;
    log(AppLogCategory::FocusAudit, QStringLiteral("panel-show-complete"), QStringLiteral("Panel show completed"));
    m_focusAudit.windowEvent(QStringLiteral("show-complete"), *m_panel);
    m_focusAudit.windowList(QStringLiteral("panel-show-overlay-complete"));
    m_isOpening = true;

    const std::weak_ptr<ClipboardStudioPanelController> weak = weak_from_this();
    // A zero delay runs this after control has returned to the event loop. With the panel as
    // context, it is not run once the panel is destroyed.
    QTimer::singleShot(0, m_panel.get(), [weak] {
        const auto self = weak.lock();
        if (!self)
            return;
        // Cleared ahead of handOverHeldKeys() below, which would otherwise refuse, and also when
        // the panel has been hidden again in the meantime.
        self->m_isOpening = false;
        if (!self->m_panel->isVisible()) {
            self->m_focusAudit.note(QStringLiteral("panel-show-activation-skipped visible=false"));
            return;
        }
        // Runs before the held keys are handed over, so a reset done here cannot wipe what they
        // type.
        if (self->m_activationAction)
            self->m_activationAction();
        self->m_focusAudit.note(QStringLiteral("panel-show-activation-action-complete"));
        self->handOverHeldKeys();
        self->m_focusAudit.windowEvent(QStringLiteral("show-next-runloop"), *self->m_panel);
        self->m_focusAudit.windowList(QStringLiteral("panel-show-next-runloop"));
    });
}

void ClipboardStudioPanelController::orderOut()
{
    // Hides without the deactivation action, unlike hideClipboardStudioOverlay(); the attention,
    // settings and updater paths use it.
    dropHeldKeys();
    endKeyboardAsk();
    // A keyboard loss reported during hide() finds this flag set, so resignKeyDecision() does not
    // ask the command controller for a second hide.
    m_isProgrammaticHide = true;
    m_panel->hide();
    m_isProgrammaticHide = false;
}

void ClipboardStudioPanelController::hideClipboardStudioOverlay()
{
    log(AppLogCategory::FocusAudit, QStringLiteral("panel-hide-request"), QStringLiteral("Panel hide requested"));
    m_focusAudit.windowEvent(QStringLiteral("hide-begin"), *m_panel);
    dropHeldKeys();
    endKeyboardAsk();
    m_isProgrammaticHide = true;
    m_panel->hide();
    m_focusAudit.windowEvent(QStringLiteral("hide"), *m_panel);
    // The flag stays set while this action runs, so focus changes it causes still count as part of
    // the hide.
    if (m_deactivationAction)
        m_deactivationAction();
    m_isProgrammaticHide = false;
    log(AppLogCategory::FocusAudit, QStringLiteral("panel-hide-complete"), QStringLiteral("Panel hide completed"));
    m_focusAudit.windowList(QStringLiteral("panel-hide-complete"));
}

void ClipboardStudioPanelController::hideClipboardStudioOverlayForSystemAttention()
{
    log(AppLogCategory::FocusAudit, QStringLiteral("panel-attention-hide"),
        QStringLiteral("Panel hidden for system attention handoff"));
    // The request is logged even when the panel is already hidden, but held keys and a pending ask
    // are then left untouched.
    if (!m_panel->isVisible())
        return;
    orderOut();
    m_focusAudit.windowEvent(QStringLiteral("attention-hide"), *m_panel);
}

void ClipboardStudioPanelController::prepareForSettingsPresentation()
{
    m_focusAudit.windowEvent(QStringLiteral("settings-prepare-panel-before"), *m_panel);
    // Set before the panel is touched, so the loss of the keyboard that follows cannot trigger an
    // automatic hide. Lowering the level stops the panel from being kept above the settings
    // window, also if it is shown again meanwhile.
    m_isPresentingSettings = true;
    m_panel->setLevel(ClipboardStudioPanel::normalLevel);
    if (m_panel->isVisible()) {
        orderOut();
        m_focusAudit.windowEvent(QStringLiteral("attention-hide"), *m_panel);
    }
    m_focusAudit.windowEvent(QStringLiteral("settings-prepare-panel-after"), *m_panel);
}

void ClipboardStudioPanelController::finishSettingsPresentation()
{
    m_isPresentingSettings = false;
    // Settings and the updater can overlap, and the level goes back up with the last of them. If
    // settings finish while the updater is still presenting, it stays 0 until
    // finishUpdaterModal(). The panel is not shown again here.
    if (!m_isPresentingUpdaterModal)
        m_panel->setLevel(ClipboardStudioPanel::statusBarLevel);
}

void ClipboardStudioPanelController::prepareForUpdaterModal()
{
    log(AppLogCategory::Updates, QStringLiteral("panel-updater-modal-prepare"),
        QStringLiteral("Panel prepared for updater modal presentation"),
        {{QStringLiteral("presentingUpdaterModal"), QStringLiteral("true")}});
    m_focusAudit.windowEvent(QStringLiteral("updater-modal-prepare-panel-before"), *m_panel);
    // Works as for settings but with its own flag, so that finishing one presentation does not end
    // the other.
    m_isPresentingUpdaterModal = true;
    m_panel->setLevel(ClipboardStudioPanel::normalLevel);
    if (m_panel->isVisible()) {
        orderOut();
        m_focusAudit.windowEvent(QStringLiteral("attention-hide"), *m_panel);
    }
    m_focusAudit.windowEvent(QStringLiteral("updater-modal-prepare-panel-after"), *m_panel);
}

void ClipboardStudioPanelController::finishUpdaterModal()
{
    log(AppLogCategory::Updates, QStringLiteral("panel-updater-modal-finish"),
        QStringLiteral("Panel finished updater modal presentation"),
        {{QStringLiteral("presentingUpdaterModal"), QStringLiteral("false")}});
    m_isPresentingUpdaterModal = false;
    // Counterpart of the test in finishSettingsPresentation(): open settings keep the level at 0.
    if (!m_isPresentingSettings)
        m_panel->setLevel(ClipboardStudioPanel::statusBarLevel);
    m_focusAudit.windowEvent(QStringLiteral("updater-modal-finish-panel"), *m_panel);
}

void ClipboardStudioPanelController::resignKeyDecision()
{
    m_focusAudit.windowEvent(QStringLiteral("resignKey"), *m_panel);
    // Reached from the panel's report, from the timer and from a change of active application;
    // each entry checks afresh whether the keyboard may still return.
    if (keyboardMayComeBack()) {
        m_isResignPending = true;
        // Only an outstanding ask is timed, and a running timer is not restarted, so repeated
        // losses cannot stretch the wait. Without an ask, the decision waits for
        // activeApplicationChanged().
        if (m_isKeyboardAsked && !m_keyboardAskBound.isActive())
            m_keyboardAskBound.start();
        log(AppLogCategory::FocusAudit, QStringLiteral("panel-resign-key-deferred"),
            QStringLiteral("Panel resign-key decision waits for the window manager"));
        return;
    }
    // The decision below is final for this loss. If the panel is kept, say because the grace
    // period still runs, nothing looks again when that period ends.
    m_isResignPending = false;
    // No grace applies before the first show, and a loss exactly at the period's end is already
    // outside it.
    const bool withinGracePeriod = m_lastShowDate && m_clock() - *m_lastShowDate < resignKeyGracePeriod;
    const bool attachedSheet = m_panel->hasAttachedSheet();
    const bool modalWindow = ClipboardStudioPanel::hasModalWindow();
    // Asked every time, also when another reason already keeps the panel.
    const bool allowsAutoHide = m_shouldAutoHideOnResignKey ? m_shouldAutoHideOnResignKey() : true;
    // Any single reason is enough to keep the panel. The values are logged one by one, so the log
    // tells which reason it was.
    const bool shouldHide = !m_isProgrammaticHide && !m_isPresentingSettings && !m_isPresentingUpdaterModal &&
                            !m_isShowInFlight && !withinGracePeriod && !attachedSheet && !modalWindow && allowsAutoHide;
    log(AppLogCategory::FocusAudit, QStringLiteral("panel-resign-key-decision"),
        QStringLiteral("Panel resign-key decision evaluated"),
        {
            {QStringLiteral("shouldHide"), text(shouldHide)},
            {QStringLiteral("programmaticHide"), text(m_isProgrammaticHide)},
            {QStringLiteral("presentingSettings"), text(m_isPresentingSettings)},
            {QStringLiteral("presentingUpdaterModal"), text(m_isPresentingUpdaterModal)},
            {QStringLiteral("showInFlight"), text(m_isShowInFlight)},
            {QStringLiteral("withinGracePeriod"), text(withinGracePeriod)},
            {QStringLiteral("attachedSheet"), text(attachedSheet)},
            {QStringLiteral("modalWindow"), text(modalWindow)},
            {QStringLiteral("allowsAutoHide"), text(allowsAutoHide)},
        });
    m_focusAudit.note(QStringLiteral("resignKey-decision willHide=") + text(shouldHide) +
                      QStringLiteral(" programmaticHide=") + text(m_isProgrammaticHide) +
                      QStringLiteral(" presentingSettings=") + text(m_isPresentingSettings) +
                      QStringLiteral(" presentingUpdaterModal=") + text(m_isPresentingUpdaterModal) +
                      QStringLiteral(" showInFlight=") + text(m_isShowInFlight) + QStringLiteral(" withinGrace=") +
                      text(withinGracePeriod) + QStringLiteral(" attachedSheet=") + text(attachedSheet) +
                      QStringLiteral(" modalWindow=") + text(modalWindow) + QStringLiteral(" allowsAutoHide=") +
                      text(allowsAutoHide));
    if (!shouldHide)
        return;
    m_focusAudit.note(QStringLiteral("resignKey-hide-request"));
    // Goes through the command controller, like a cancel, and not straight to the overlay's own
    // hide.
    m_commandController.hideClipboardStudio(true);
}

// True means the loss of focus may be only a gap between two windows. Without a workspace that
// names the active window there is no way to tell, so the loss is judged at once.
bool ClipboardStudioPanelController::keyboardMayComeBack() const
{
    // The toolkit takes the focus for gone when no window of the application gets it
    // within a moment; closing a window of ours leaves it nowhere until the window
    // manager focuses the next one, which on a busy machine takes longer.
    if (!m_workspace || QGuiApplication::focusWindow() || !m_panel->isVisible() || !m_workspace->namesActiveWindow())
        return false;
    // The window manager hands the keyboard on to another application first, and only
    // then reads the panel's own ask for it.
    if (m_isKeyboardAsked)
        return true;
    // With no ask outstanding, no active application or this one leaves the matter open; another
    // application's name settles that the keyboard has gone.
    const hostkit::RunningApplicationPtr active = m_workspace->frontmostApplication();
    return !active || isOwnApplication(*active);
}

void ClipboardStudioPanelController::endKeyboardAsk()
{
    // Flag and timer end together: a timer left running from an old ask would fire during a later
    // one and cut its wait short.
    m_isKeyboardAsked = false;
    m_keyboardAskBound.stop();
}

void ClipboardStudioPanelController::activeApplicationChanged(const hostkit::RunningApplication* application)
{
    // Changes of application matter only while a decision is pending; ordinary switches are left
    // to the panel's own report.
    if (!m_isResignPending)
        return;
    // The keyboard came back or the panel is hidden already, so there is nothing left to decide.
    if (!m_panel->isVisible() || m_panel->isKey()) {
        m_isResignPending = false;
        return;
    }
    // Still in between: the decision stays pending until a later change or the timer.
    if (!application || isOwnApplication(*application))
        return;
    // Another application is active now. If an ask is still out, this call defers again and starts
    // the timer, because the window manager may name that application before it answers the ask.
    resignKeyDecision();
}

bool ClipboardStudioPanelController::dispatchSelectedClipShortcut(SelectedClipPanelShortcutAction action)
{
    // Without a handler the shortcut counts as not handled.
    const bool handled = m_selectedClipShortcutHandler ? m_selectedClipShortcutHandler(action) : false;
    // Read after the handler ran, so the entry shows the panel as the action left it, for example
    // hidden.
    LogMetadata metadata = panelState();
    metadata[QStringLiteral("action")] = rawValue(action);
    metadata[QStringLiteral("handled")] = text(handled);
    // Handled shortcuts are logged at Notice and the others at Debug, which lets the two be
    // filtered apart.
    m_diagnosticsLogger.log(handled ? AppLogLevel::Notice : AppLogLevel::Debug, AppLogCategory::Shortcuts,
                            QStringLiteral("selected-clip-shortcut-dispatch"),
                            QStringLiteral("Selected clip shortcut dispatch evaluated"), metadata);
    return handled;
}

} // namespace tovarine
