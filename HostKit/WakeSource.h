#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Notice of the machine waking from sleep. Two sources: logind's PrepareForSleep(false)
// on the system bus, and, where that bus or logind is missing, the kernel's notice that
// the real-time clock jumped (given at each resume) checked against the time the machine
// spent suspended (the boot-time clock runs on through a suspend, the monotonic one
// does not). Neither wakes the process between notices.
namespace tovarine::hostkit {

class WakeSource {
public:
    virtual ~WakeSource() = default;

    /// From now on, `onWake` runs on the calling (main) thread after each wake, until
    /// the source is destroyed. Call once.
    virtual void start(std::function<void()> onWake) = 0;
};

/// logind on the bus at `busAddress` (empty: the system bus). Null when that bus cannot
/// be reached or no one owns "org.freedesktop.login1" on it.
std::unique_ptr<WakeSource> createLogindWakeSource(const QString& busAddress = {});

/// The nanoseconds the machine has spent suspended since boot: CLOCK_BOOTTIME less CLOCK_MONOTONIC.
qint64 suspendedNanoseconds();

/// Reads `suspendedTime` at the start and at each notice; a reading `threshold` or more
/// above the one before is a wake. `notice`: a descriptor readable at each notice, read
/// once each time (the caller's, kept open while the source lives); -1: the kernel's
/// notice of a jump of the real-time clock. Without a notice to be had it never wakes.
std::unique_ptr<WakeSource> createClockGapWakeSource(std::function<qint64()> suspendedTime = suspendedNanoseconds,
                                                     std::chrono::milliseconds threshold = std::chrono::seconds(5),
                                                     int notice = -1);

/// logind on the system bus, else the clock gap.
std::unique_ptr<WakeSource> createWakeSource();

} // namespace tovarine::hostkit
