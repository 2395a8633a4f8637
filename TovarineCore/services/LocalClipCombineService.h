#pragma once

namespace tovarine {

class LocalClipCombineService final {
public:
    /// The pause between the steps of a sequence paste. Nothing for an interval
    /// of 0 or below (or not a number). On the main thread the event loop keeps
    /// running (timers, queued calls, the dispatcher's re-checks, serving our
    /// clipboard to the application pasting it); elsewhere the thread sleeps.
    static void waitForPasteSequenceInterval(double seconds);
};

} // namespace tovarine
