#pragma once

#include "HostKit/GlobalKeyMonitor.h"

#include <QList>

#include <memory>

namespace tovarine::hostkit {

/// The keyboard kept from every window while this process types into the focused
/// one itself. While it lives, the keys the user types (and other clients' synthetic
/// keys) wait in it, and the keys this process posts through `createKeyPoster()`
/// still reach the focused window, in the order posted. Main thread.
///
/// Over X11 it is an active grab of the keyboard on a connection of its own; each key
/// posted meanwhile passes the grab while the server is grabbed, so no other client's
/// key comes between.
class KeyboardHold {
public:
    /// Ends the hold: the keys that waited reach the focused window, in the order
    /// typed (each with the modifiers held when it was typed), after everything
    /// posted during the hold. Never fails.
    virtual ~KeyboardHold() = default;

    /// The keys that reached the focused window after the key a global key monitor is
    /// handing to its handler now and before the hold began, in order; modifiers
    /// pressed alone are left out. Empty for a hold taken outside such a handler.
    virtual QList<KeyDown> keysBeforeHold() const = 0;
    /// Types `keysBeforeHold()` again when the hold ends, ahead of the keys that
    /// waited: for a caller that has deleted them.
    virtual void retypeKeysBeforeHold() = 0;
};

enum class KeyboardHoldFailure {
    /// No keyboard to hold here: Qt does not run on "xcb", or the display lacks XTEST.
    Unavailable,
    /// Another client holds the keyboard, or the keys before the hold could not be told.
    Refused,
};

/// Takes the hold; null, with the reason in `failure`, when it could not be taken.
/// Taken inside a global key monitor's handler, it also learns the keys typed
/// between the handled key and the hold (`keysBeforeHold`). Main thread.
std::unique_ptr<KeyboardHold> holdKeyboard(KeyboardHoldFailure* failure);

} // namespace tovarine::hostkit
