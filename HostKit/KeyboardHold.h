#pragma once

#include "HostKit/GlobalKeyMonitor.h"

#include <QList>

#include <chrono>
#include <memory>

namespace tovarine::hostkit {

/// What became of the keys a hold kept for the window typed in when it began. Those
/// typed after that window went are typed where the keyboard is, whatever this says.
enum class HeldKeys {
    /// Typed into that window (or there were none).
    Typed,
    /// Typed into that window when the hold's limit ended it, before its caller was
    /// done: they went in before whatever the caller typed after.
    TypedAtLimit,
    /// Dropped: that window had closed.
    DroppedWindowClosed,
    /// Dropped: another window was in front.
    DroppedWindowLeftFront,
};

/// The keyboard kept from every window while this process types into the focused
/// one itself. While it lives, the keys the user types (and other clients' synthetic
/// keys) wait in it, and the keys this process posts through `createKeyPoster()`
/// still reach the focused window, in the order posted; once its limit ended it, they
/// are refused, not posted. Main thread.
///
/// It ends on `release()`, at the latest `holdLimitMs` after it began or was last
/// renewed, whatever the main thread does meanwhile. The keys that waited go only where they were typed:
/// into the window that was in front when the hold began, still there and in front; those
/// typed after it closed or lost the keyboard, where the keyboard is.
///
/// Over X11 it is an active grab of the keyboard on a connection of its own; each key
/// posted meanwhile passes the grab while the server is grabbed, so no other client's
/// key comes between.
class KeyboardHold {
public:
    static constexpr int holdLimitMs = 3000;

    /// Ends the hold as `release()` does. Never fails.
    virtual ~KeyboardHold() = default;

    /// Ends the hold, unless its limit ended it already: the keys that waited reach
    /// the window they were typed in, in the order typed (each with the modifiers the
    /// user held, not those of a key this process was posting), after everything
    /// posted during the hold and everything this process's windows sent before the
    /// end (a clip served to a paste); when that window closed or another is in front
    /// they are dropped, but not those typed after it went. Says which, for the end
    /// whenever it came. Never fails.
    virtual HeldKeys release() = 0;
    /// How much longer the hold lasts at the most; 0 once it ended.
    virtual std::chrono::milliseconds timeLeft() const = 0;
    /// Sets the limit `holdLimitMs` from now, unless the hold ended: for a caller that
    /// saw its typing make progress. Never fails.
    virtual void renew() = 0;

    /// Whether a key this process posted was refused because the limit had ended the
    /// hold: its keys must not land after those the hold let go. Never fails.
    virtual bool refusedPosts() const = 0;

    /// The keys that reached the focused window after the key a global key monitor is
    /// handing to its handler now and before the hold began, in order; modifiers
    /// pressed alone are left out. Empty for a hold taken outside such a handler.
    virtual QList<KeyDown> keysBeforeHold() const = 0;
    /// For a caller about to delete `keysBeforeHold()` with BackSpaces posted through the
    /// hold: when it ends, those the BackSpaces posted from now on took (the last ones
    /// first) are typed again, ahead of the keys that waited (or dropped with those).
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
