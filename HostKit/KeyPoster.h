#pragma once

#include "HostKit/KeyCodes.h"

#include <memory>

namespace tovarine::hostkit {

/// Posts synthetic key events to the focused window, as if typed.
class KeyPoster {
public:
    virtual ~KeyPoster() = default;

    /// One key event for a stored key code, delivered to the X server before
    /// returning. A key-down presses `modifiers` first; a key-up releases them
    /// after the key. False, with nothing left pressed, when the code has no key
    /// on the current keyboard or the server did not take the event.
    virtual bool postKey(quint16 keyCode, bool keyDown, KeyModifiers modifiers) = 0;
    /// The key's press and release, `modifiers` around them, sent to the server at once:
    /// a stall of this process between the two cannot make the server repeat the key.
    /// False as `postKey` is.
    virtual bool postKeystroke(quint16 keyCode, KeyModifiers modifiers)
    {
        return postKey(keyCode, true, modifiers) && postKey(keyCode, false, modifiers);
    }
};

/// XTEST on this process's display over a connection of its own, opened on
/// first use. Without an X display or XTEST it posts nothing and says false.
/// One thread at a time.
std::unique_ptr<KeyPoster> createKeyPoster();

} // namespace tovarine::hostkit
