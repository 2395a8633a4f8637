/*
 * Turns requests to open, raise or close the studio into calls on the overlay and the paste
 * dispatcher, passed through `m_mainThread` so that requests from other threads run where the
 * overlay lives. Showing a hidden studio first has the dispatcher capture the application in
 * front, then shows the overlay; a hide closes the overlay, then may hand the focus back. The
 * overlay is held weakly, so show and hide lock it for themselves and cope with its absence. The
 * free functions at the end supply the process-wide audit switch and logger used as fallbacks.
 */
#include "platform/AppCommandController.h"

#include "diagnostics/LogSinks.h"
#include "platform/ClipboardStudioOverlayControlling.h"
#include "platform/MainThread.h"
#include "platform/PasteDispatching.h"

namespace tovarine {

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Default sinks are built only when no diagnostics logger is passed. The switch is settled here
// for the controller's lifetime; `value_or` evaluates its argument either way, so
// `isFocusAuditEnabled()` runs even when a switch is given.
AppCommandController::AppCommandController(PasteDispatching* pasteDispatcher,
                                           std::optional<PrivacyLogger> diagnosticsLogger,
                                           std::optional<PrivacyLogger> focusAuditLogger,
                                           std::optional<bool> focusAuditEnabled)
    : m_logger(diagnosticsLogger ? std::move(*diagnosticsLogger)
                                 : PrivacyLogger(PrivacyLogger::defaultSinks(currentProcessEnvironment())))
    , m_focusAuditLogger(std::move(focusAuditLogger))
    , m_focusAuditEnabled(focusAuditEnabled.value_or(isFocusAuditEnabled()))
    , m_pasteDispatcher(pasteDispatcher)
{
}

// Assigned at once on the caller's thread, not queued like the requests, so call it on the main
// thread, where show and hide read the pointer.
void AppCommandController::attachOverlayController(std::weak_ptr<ClipboardStudioOverlayControlling> controller)
{
    m_overlay = std::move(controller);
}

void AppCommandController::showClipboardStudio()
{
    runOnThreadOf(&m_mainThread, [this] { show(); });
}

void AppCommandController::hideClipboardStudio(bool restoreFocus)
{
    runOnThreadOf(&m_mainThread, [this, restoreFocus] { hide(restoreFocus); });
}

void AppCommandController::presentClipboardStudio()
{
    runOnThreadOf(&m_mainThread, [this] {
        const std::shared_ptr<ClipboardStudioOverlayControlling> overlay = m_overlay.lock();
        // A missing overlay also goes to `show()`, which logs the abort. A visible one is raised
        // below without a new capture, so the paste target recorded when it was shown stays in
        // place.
        if (!overlay || !overlay->isClipboardStudioOverlayVisible()) {
            show();
            return;
        }
        snapshot(QStringLiteral("command-present-visible"));
        overlay->showClipboardStudioOverlay();
    });
}

void AppCommandController::keepStudioShownWhile(std::function<bool()> condition)
{
    m_keepsStudioShown = std::move(condition);
}

QString AppCommandController::activationPolicy()
{
    return QStringLiteral("accessory");
}

void AppCommandController::show()
{
    m_logger.log(AppLogLevel::Debug, AppLogCategory::FocusAudit, QStringLiteral("command-show-request"),
                 QStringLiteral("Command controller show requested"), focusAuditMetadata());
    snapshot(QStringLiteral("command-show-begin overlayReady=") + boolText(!m_overlay.expired()));

    const std::shared_ptr<ClipboardStudioOverlayControlling> overlay = m_overlay.lock();
    if (!overlay) {
        snapshot(QStringLiteral("command-show-abort overlayReady=false"));
        m_logger.log(AppLogLevel::Warning, AppLogCategory::FocusAudit, QStringLiteral("command-show-abort"),
                     QStringLiteral("Command controller show aborted"), focusAuditMetadata());
        return;
    }
    const bool visible = overlay->isClipboardStudioOverlayVisible();
    snapshot(QStringLiteral("command-show-state overlayVisible=") + boolText(visible));
    // The condition is asked only for a visible studio, and tested first because calling an empty
    // `std::function` throws. It must come before the toggle below, which would otherwise hide the
    // studio.
    if (visible && m_keepsStudioShown && m_keepsStudioShown()) {
        snapshot(QStringLiteral("command-show-kept"));
        overlay->showClipboardStudioOverlay();
        return;
    }
    if (visible) {
        snapshot(QStringLiteral("command-show-toggle-hide"));
        hide(true);
        return;
    }
    snapshot(QStringLiteral("command-show-capture-target"));
    // The capture has to precede the show: once the overlay is up, the application in front may be
    // the studio itself instead of the one to paste into.
    if (m_pasteDispatcher)
        m_pasteDispatcher->capturePreviouslyActiveApplication();
    overlay->showClipboardStudioOverlay();

    m_logger.log(AppLogLevel::Debug, AppLogCategory::FocusAudit, QStringLiteral("command-show-complete"),
                 QStringLiteral("Command controller show completed"), focusAuditMetadata());
    snapshot(QStringLiteral("command-show-end overlayVisible=") + boolText(overlay->isClipboardStudioOverlayVisible()));
}

void AppCommandController::hide(bool restoreFocus)
{
    // Builds the metadata afresh at each call, so the request line reports the overlay as it was
    // before the hide and the completion line as it is after.
    const auto withRestoreFocus = [this, restoreFocus] {
        LogMetadata metadata = focusAuditMetadata();
        metadata.emplace(QStringLiteral("restoreFocus"), boolText(restoreFocus));
        return metadata;
    };
    m_logger.log(AppLogLevel::Debug, AppLogCategory::FocusAudit, QStringLiteral("command-hide-request"),
                 QStringLiteral("Command controller hide requested"), withRestoreFocus());
    snapshot(QStringLiteral("command-hide-begin restoreFocus=") + boolText(restoreFocus) +
             QStringLiteral(" overlayReady=") + boolText(!m_overlay.expired()));

    // Without an overlay there is nothing to hide, but the focus is still restored if asked. The
    // overlay goes first, so the restored application is not left behind it.
    if (const auto overlay = m_overlay.lock())
        overlay->hideClipboardStudioOverlay();
    if (restoreFocus) {
        snapshot(QStringLiteral("command-hide-restore-target"));
        if (m_pasteDispatcher)
            m_pasteDispatcher->restorePreviouslyActiveApplication();
    }

    m_logger.log(AppLogLevel::Debug, AppLogCategory::FocusAudit, QStringLiteral("command-hide-complete"),
                 QStringLiteral("Command controller hide completed"), withRestoreFocus());
    // Locked again, since the earlier lock ended with its `if` and the overlay may have been
    // released in the meantime.
    const auto overlay = m_overlay.lock();
    snapshot(QStringLiteral("command-hide-end overlayVisible=") +
             boolText(overlay && overlay->isClipboardStudioOverlayVisible()));
}

LogMetadata AppCommandController::focusAuditMetadata() const
{
    const auto overlay = m_overlay.lock();
    return {
        {QStringLiteral("overlayReady"), boolText(overlay != nullptr)},
        {QStringLiteral("overlayVisible"), boolText(overlay && overlay->isClipboardStudioOverlayVisible())},
        {QStringLiteral("activationPolicy"), activationPolicy()},
    };
}

void AppCommandController::snapshot(const QString& text) const
{
    logFocusAuditSnapshot(text, m_focusAuditLogger ? &*m_focusAuditLogger : nullptr, m_focusAuditEnabled);
}

bool isFocusAuditEnabled()
{
    static const bool enabled = FocusAuditSnapshotPolicy::isRichSnapshotEnabled(currentProcessEnvironment());
    return enabled;
}

void logFocusAuditSnapshot(const QString& snapshot, const PrivacyLogger* logger, std::optional<bool> enabled)
{
    // Returning here keeps the shared logger from being built for a line that would not be
    // written.
    if (!enabled.value_or(isFocusAuditEnabled()))
        return;
    (logger ? *logger : focusAuditLogger())
        .log(AppLogLevel::Debug, AppLogCategory::FocusAudit, QStringLiteral("mac-focus-audit"), snapshot);
}

const PrivacyLogger& focusAuditLogger()
{
    static const PrivacyLogger logger(PrivacyLogger::defaultSinks(currentProcessEnvironment()));
    return logger;
}

} // namespace tovarine
