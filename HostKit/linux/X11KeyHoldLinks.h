#pragma once

// What the Linux key monitor, keyboard hold, shortcut grabber and key poster tell each
// other; for the Linux implementations only.

#include "HostKit/GlobalKeyMonitor.h"

#include <QList>

#include <memory>
#include <optional>

namespace tovarine::hostkit::x11 {

/// One key press as the server processed it.
struct RecordedPress {
    unsigned int keycode = 0;
    unsigned int state = 0;
    /// As the monitor's handler hears it; none for the presses it never hears (a
    /// modifier alone, a key without a symbol).
    std::optional<KeyDown> key;
};

/// The presses a key monitor recorded, as a hold asks for them.
class RecordedPresses {
public:
    virtual ~RecordedPresses() = default;

    /// From now until `await` or `disarm`, a press of `marker` is noted instead of
    /// being handed on. Main thread, inside the monitor's handler.
    virtual void arm(unsigned int marker) = 0;
    virtual void disarm() = 0;
    /// Waits at most `timeoutMs` for the armed marker's press, then disarms. The
    /// presses recorded after the key being handled when `arm` ran and before the
    /// marker, in order; none when the marker did not come.
    virtual std::optional<QList<RecordedPress>> await(int timeoutMs) = 0;
};

/// The recorded presses of the monitor whose handler runs now; null outside of
/// handlers. Main thread.
std::shared_ptr<RecordedPresses> handlingMonitorPresses();

/// One synthetic key event.
struct FakeKey {
    unsigned int keycode = 0;
    bool press = false;
};

/// Whether a press of the shortcut waits for the keys read before it, the keyboard
/// frozen by its grab: keys posted then would queue behind it and go where it sends
/// what follows it. Main thread.
bool shortcutPressPending();

/// Posts `keys` past the keyboard hold of this process when one lives, setting
/// `*sent` (false, nothing posted, once the hold's limit ended it); false, leaving
/// `*sent` alone, when none lives. Main thread.
bool postPastHold(const QList<FakeKey>& keys, bool* sent);

} // namespace tovarine::hostkit::x11
