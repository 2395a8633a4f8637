#pragma once

#include "HostKit/KeyCodes.h"

#include <functional>
#include <memory>

namespace tovarine::hostkit {

/// The keys typed right after a press of a grabbed combination. From the press on,
/// every key is held for this process instead of reaching the window that has the
/// focus, until the application takes them or lets them go, and never longer than
/// `holdLimitMs` from the press: at that deadline the keyboard is let go whatever
/// the main thread is doing. Main thread only.
class ShortcutKeyboardHold {
public:
    static constexpr int holdLimitMs = 3000;

    virtual ~ShortcutKeyboardHold() = default;

    /// Whether keys are held now.
    virtual bool isHoldingKeyboard() const = 0;
    /// Ends the hold. With `deliver`, the keys held so far, and those typed before
    /// the end, reach this application's focus window in the order typed, each once,
    /// as if typed there; releases of keys pressed before the hold are left out.
    /// While the shortcut's key stays down, keys typed on follow them, up to the
    /// deadline. Without `deliver`, or when no window of this application has the
    /// focus, they are dropped. Keys typed afterwards go wherever the focus is.
    /// Nothing when no keys are held.
    virtual void releaseKeyboard(bool deliver) = 0;
    /// Asked shortly before the deadline while keys are still held: true when this
    /// application's focus window takes typing now, and the keys go there; else, and
    /// without one, they are dropped.
    virtual void setLimitHandOver(std::function<bool()> takesKeys) = 0;
};

/// One key combination held for this process on the whole display: its presses
/// reach this process whichever window has the focus. Main thread only.
///
/// Over X11 the key is grabbed on the root window of the application's own X
/// connection in four variants (plain, with Caps Lock, with Num Lock, with both),
/// so the locks do not get in the way.
class HotKeyGrabber : public ShortcutKeyboardHold {
public:
    using Handler = std::function<void()>;

    /// Starts listening for presses of the grabbed combination; `handler` then
    /// runs on the main thread once per press, never for a held key's repeats,
    /// with the keyboard held from that press on. A later call replaces the
    /// handler. False when there is no X display.
    virtual bool installHandler(Handler handler) = 0;
    /// Releases any earlier grab, then grabs `keyCode` (a stored key code) with
    /// exactly `modifiers`. False when the code has no key, there is no X display,
    /// or the server refuses any variant (another client holds it); then nothing
    /// stays grabbed.
    virtual bool grab(quint16 keyCode, KeyModifiers modifiers) = 0;
    /// Releases the grab and drops any held keys; nothing when there is none.
    virtual void ungrab() = 0;
};

/// Grabs over the X connection of this process's Qt windows; where Qt does not
/// run on X11, every grab and every handler installation fails.
std::unique_ptr<HotKeyGrabber> createHotKeyGrabber();

} // namespace tovarine::hostkit
