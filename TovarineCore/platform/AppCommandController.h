#pragma once

#include "diagnostics/PrivacyLogger.h"
#include "platform/AppCommandControlling.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tovarine {

class ClipboardStudioOverlayControlling;
class PasteDispatching;

/// Shows and hides the studio panel through the application's overlay, records
/// the paste target before a show and restores it after a hide. Whether the
/// panel is visible is always asked of the overlay, never remembered. Every step
/// is logged under category focusAudit; with the focus-audit switch on each step
/// also logs a snapshot line.
class AppCommandController final : public AppCommandControlling {
public:
    /// Without a dispatcher nothing is recorded or restored. Without loggers, ones
    /// over the default sinks of the process environment (the focus-audit one is
    /// shared by the process); without a switch, the process's. Build it on the main
    /// thread.
    explicit AppCommandController(PasteDispatching* pasteDispatcher,
                                  std::optional<PrivacyLogger> diagnosticsLogger = std::nullopt,
                                  std::optional<PrivacyLogger> focusAuditLogger = std::nullopt,
                                  std::optional<bool> focusAuditEnabled = std::nullopt);

    /// Held weakly, replacing any earlier one; a released overlay reads as absent.
    void attachOverlayController(std::weak_ptr<ClipboardStudioOverlayControlling> controller);

    /// Shows the studio, or hides it when it is visible, unless `keepStudioShownWhile`'s
    /// condition holds: then a visible studio is brought to the front instead.
    void showClipboardStudio() override;
    void hideClipboardStudio(bool restoreFocus) override;
    /// Shows the studio, or brings it to the front with the keyboard when it is
    /// visible; never hides it (for flows that end in the studio).
    void presentClipboardStudio() override;
    /// While `condition` answers true, every show keeps a visible studio shown: something
    /// on it (a sheet the user must answer) would be left alone on the screen without it.
    /// Asked on the main thread at each show; replaces any earlier condition.
    void keepStudioShownWhile(std::function<bool()> condition);

    /// Always "accessory": the program keeps no taskbar entry of its own.
    static QString activationPolicy();

private:
    void show();
    void hide(bool restoreFocus);
    LogMetadata focusAuditMetadata() const;
    void snapshot(const QString& text) const;

    PrivacyLogger m_logger;
    std::optional<PrivacyLogger> m_focusAuditLogger;
    bool m_focusAuditEnabled;
    PasteDispatching* m_pasteDispatcher;
    std::weak_ptr<ClipboardStudioOverlayControlling> m_overlay;
    std::function<bool()> m_keepsStudioShown;
    /// Where requests from other threads are queued.
    QObject m_mainThread;
};

/// Whether the process environment mapped "TOVARINE_FOCUS_AUDIT" to exactly "1" when
/// first asked: the switch is read once per process.
bool isFocusAuditEnabled();
/// One focus-audit line, logged (debug, category focusAudit, operation
/// "mac-focus-audit") only while the switch is on: `enabled`, else the process's.
/// Without a logger, `focusAuditLogger()`.
void logFocusAuditSnapshot(const QString& snapshot, const PrivacyLogger* logger = nullptr,
                           std::optional<bool> enabled = std::nullopt);
/// The process's focus-audit logger, built on first use.
const PrivacyLogger& focusAuditLogger();

} // namespace tovarine
