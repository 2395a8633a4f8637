#pragma once

#include "HostKit/KeyCodes.h"

#include <functional>
#include <memory>

namespace tovarine::hostkit {

/// One key combination held for this process on the whole display: its presses
/// reach this process whichever window has the focus. Main thread only.
///
/// Over X11 the key is grabbed on the root window of the application's own X
/// connection in four variants (plain, with Caps Lock, with Num Lock, with both),
/// so the locks do not get in the way.
class HotKeyGrabber {
public:
    using Handler = std::function<void()>;

    virtual ~HotKeyGrabber() = default;

    /// Starts listening for presses of the grabbed combination; `handler` then
    /// runs on the main thread once per press, never for a held key's repeats.
    /// A later call replaces the handler. False when there is no X display.
    virtual bool installHandler(Handler handler) = 0;
    /// Releases any earlier grab, then grabs `keyCode` (a stored key code) with
    /// exactly `modifiers`. False when the code has no key, there is no X display,
    /// or the server refuses any variant (another client holds it); then nothing
    /// stays grabbed.
    virtual bool grab(quint16 keyCode, KeyModifiers modifiers) = 0;
    /// Releases the grab; nothing when there is none.
    virtual void ungrab() = 0;
};

/// Grabs over the X connection of this process's Qt windows; where Qt does not
/// run on X11, every grab and every handler installation fails.
std::unique_ptr<HotKeyGrabber> createHotKeyGrabber();

} // namespace tovarine::hostkit
