#pragma once

#include "foundation/PrivacySafeError.h"
#include "platform/GlobalShortcutRegistering.h"
#include "services/PreferenceStores.h"

#include <QList>
#include <QString>

#include <optional>

namespace tovarine::test {

/// A registrar that records its calls and refuses the shortcuts it is told to.
/// Like the real one, a refusal leaves nothing in force unless
/// `keepsEarlierOnRefusal` says the earlier shortcut survives.
class RecordingShortcutRegistrar final : public GlobalShortcutRegistering {
public:
    /// "replace <display string>" or "unregister".
    QStringList calls;
    QList<KeyboardShortcut> refused;
    bool keepsEarlierOnRefusal = false;
    std::optional<KeyboardShortcut> active;
    Action action;

    std::optional<KeyboardShortcut> activeShortcut() const override { return active; }

    void replaceShortcut(const KeyboardShortcut& shortcut, Action newAction) override
    {
        calls.append(QStringLiteral("replace ") + shortcut.displayString());
        if (!shortcut.isValid())
            throw PrivacySafeError::invalidState(QStringLiteral("register-invalid-shortcut"));
        if (refused.contains(shortcut)) {
            if (!keepsEarlierOnRefusal)
                drop();
            throw PrivacySafeError::platformFailed(QStringLiteral("register-global-shortcut"));
        }
        active = shortcut;
        action = std::move(newAction);
    }

    void unregister() override
    {
        calls.append(QStringLiteral("unregister"));
        drop();
    }

    /// Runs the action in force, as a press of the shortcut would.
    void press() const
    {
        if (active && action)
            action();
    }

private:
    void drop()
    {
        active.reset();
        action = nullptr;
    }
};

/// A shortcut store in memory whose saves can be made to fail.
class FakeShortcutStore final : public ShortcutPreferenceStoring {
public:
    std::optional<KeyboardShortcut> saved;
    bool failsSave = false;
    int saveCalls = 0;

    KeyboardShortcut loadShortcut() const override
    {
        return saved && saved->isValid() ? *saved : KeyboardShortcut::defaultOpenStudio();
    }

    void saveShortcut(const KeyboardShortcut& shortcut) override
    {
        ++saveCalls;
        if (failsSave)
            throw PrivacySafeError::persistenceFailed(QStringLiteral("save-shortcut"));
        saved = shortcut;
    }
};

} // namespace tovarine::test
