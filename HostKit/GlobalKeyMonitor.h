#pragma once

#include "HostKit/KeyCodes.h"

#include <QString>

#include <functional>
#include <memory>

namespace tovarine::hostkit {

/// A key pressed in any client of the display.
struct KeyDown {
    /// The code of every key without one of the stored codes below.
    static constexpr quint16 otherKey = 0xFFFF;

    /// Stored codes for the keys that end or edit typing: Return and keypad Enter 36,
    /// Tab 48, BackSpace 51, Escape 53, the arrows 123 to 126; `otherKey` for the rest.
    quint16 keyCode = otherKey;
    /// Ctrl, Alt, Super and Shift as held; Caps Lock, Num Lock and AltGr leave no bit.
    KeyModifiers modifiers = 0;
    /// What the key types under the current layout and the held modifiers; empty for
    /// keys that type no printable text.
    QString characters;

    friend bool operator==(const KeyDown&, const KeyDown&) = default;
};

/// Hears key presses while it lives. Pressing a modifier key alone is no key-down.
class GlobalKeyMonitor {
public:
    using Handler = std::function<void(const KeyDown&)>;

    /// Ends the watch and waits for its thread.
    virtual ~GlobalKeyMonitor() = default;
};

/// Watches this process's X display with RECORD, over connections and a thread of
/// its own; `handler` runs on the main thread, once per key-down, in the order typed.
/// Null where Qt does not run on "xcb", no display answers or it lacks RECORD.
/// Main thread.
std::unique_ptr<GlobalKeyMonitor> createGlobalKeyMonitor(GlobalKeyMonitor::Handler handler);

} // namespace tovarine::hostkit
