#pragma once

#include "model/KeyboardShortcut.h"

#include <functional>
#include <optional>

namespace tovarine {

/// Binds one system-wide keyboard shortcut to an action of this application.
/// Main thread only.
class GlobalShortcutRegistering {
public:
    /// What a press runs; it may be called on any thread.
    using Action = std::function<void()>;

    virtual ~GlobalShortcutRegistering() = default;

    /// The shortcut in force; none when idle.
    virtual std::optional<KeyboardShortcut> activeShortcut() const = 0;
    /// Replaces the shortcut and its action. An invalid shortcut (a blank key, or
    /// no Ctrl, Alt or Super) throws `PrivacySafeError` invalidState
    /// "register-invalid-shortcut" and changes nothing. When the system refuses
    /// the combination, throws platformFailed "register-global-shortcut" and no
    /// shortcut is active afterwards (the earlier one is not restored).
    virtual void replaceShortcut(const KeyboardShortcut& shortcut, Action action) = 0;
    /// Removes the shortcut; harmless when none is active.
    virtual void unregister() = 0;
};

/// Registers nothing: a valid shortcut only becomes the active one, its action
/// is dropped and never called.
class DisabledGlobalShortcutRegistrar final : public GlobalShortcutRegistering {
public:
    std::optional<KeyboardShortcut> activeShortcut() const override { return m_activeShortcut; }
    void replaceShortcut(const KeyboardShortcut& shortcut, Action action) override;
    void unregister() override { m_activeShortcut.reset(); }

private:
    std::optional<KeyboardShortcut> m_activeShortcut;
};

} // namespace tovarine
