#pragma once

#include "HostKit/KeyCodes.h"
#include "diagnostics/PrivacyLogger.h"
#include "platform/GlobalShortcutRegistering.h"

#include <memory>

namespace tovarine {

namespace hostkit {
class HotKeyGrabber;
class ShortcutKeyboardHold;
} // namespace hostkit

/// The shortcut as a key grab of the display (see `hostkit::HotKeyGrabber`):
/// presses reach the action whichever application is in front. Logs under
/// category shortcuts; needs no permission.
class GlobalShortcutRegistrar final : public GlobalShortcutRegistering {
public:
    /// Without a logger, one over the default sinks of the process environment.
    explicit GlobalShortcutRegistrar(std::unique_ptr<hostkit::HotKeyGrabber> grabber,
                                     std::optional<PrivacyLogger> diagnosticsLogger = std::nullopt);
    ~GlobalShortcutRegistrar() override;
    GlobalShortcutRegistrar(const GlobalShortcutRegistrar&) = delete;
    GlobalShortcutRegistrar& operator=(const GlobalShortcutRegistrar&) = delete;

    std::optional<KeyboardShortcut> activeShortcut() const override { return m_activeShortcut; }
    void replaceShortcut(const KeyboardShortcut& shortcut, Action action) override;
    void unregister() override;

    /// The keys typed right after each press, held until whatever the action opened
    /// takes them or lets them go.
    hostkit::ShortcutKeyboardHold& keyboardHold() const;

    /// Command is Ctrl, option Alt, control Super, shift Shift.
    static hostkit::KeyModifiers hotKeyModifiers(ShortcutModifiers modifiers);

private:
    void installHandlerIfNeeded();
    void onHotKeyPressed();
    QString activeText() const;

    std::unique_ptr<hostkit::HotKeyGrabber> m_grabber;
    PrivacyLogger m_logger;
    std::optional<KeyboardShortcut> m_activeShortcut;
    bool m_handlerInstalled = false;
    Action m_action;
};

} // namespace tovarine
