#pragma once

#include "HostKit/SoftwareUpdate.h"

#include <QStringList>

namespace tovarine::test {

/// An updater that does what the test says and records what it was asked:
/// "start", "check" (the updater's plain check) and "userCheck" (the
/// controller's action), in order.
class FakeUpdateFeedUpdater final : public hostkit::UpdateFeedUpdater {
public:
    double updateCheckInterval() const override { return interval; }
    void setUpdateCheckInterval(double seconds) override { interval = seconds; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool enabled) override { automatic = enabled; }
    std::optional<QDateTime> lastUpdateCheckDate() const override { return lastCheck; }

    bool start(hostkit::UpdaterError* error) override
    {
        calls << QStringLiteral("start");
        if (startError) {
            if (error)
                *error = *startError;
            return false;
        }
        started = true;
        return true;
    }
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override { calls << QStringLiteral("check"); }

    /// Sets the last check date and tells the observers.
    void completeCheck(const QDateTime& date)
    {
        lastCheck = date;
        notifyLastUpdateCheckDateChanged();
    }

    double interval = 0;
    bool automatic = false;
    std::optional<QDateTime> lastCheck;
    /// When set, every start fails with it.
    std::optional<hostkit::UpdaterError> startError;
    bool started = false;
    bool canCheck = true;
    QStringList calls;
};

class FakeStandardUpdaterController final : public hostkit::StandardUpdaterController {
public:
    hostkit::UpdateFeedUpdater& updater() override { return fakeUpdater; }
    void checkForUpdates() override { fakeUpdater.calls << QStringLiteral("userCheck"); }

    FakeUpdateFeedUpdater fakeUpdater;
};

} // namespace tovarine::test
