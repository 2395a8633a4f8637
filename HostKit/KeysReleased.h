#pragma once

#include <functional>

namespace tovarine::hostkit {

/// Runs `then` on the main thread once no key of the keyboard is down, or `limitMs`
/// after the call, whichever comes first: before returning when none is down, or
/// when the keyboard cannot be watched here (no X display, no XInput 2). Main thread.
void afterKeysReleased(int limitMs, std::function<void()> then);

} // namespace tovarine::hostkit
