#pragma once

#include "foundation/Date.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace tovarine {

namespace hostkit {
class WakeSource;
}

class AppContainer;
class BackupRecoveryViewModel;

/// Runs the maintenance once an hour and after each wake from sleep: the automatic
/// backup check (which returns at once: the backup runs on the view model's worker)
/// and, when the store started, the pruning of old open-in files and a sweep of
/// orphaned payload files on the container's worker. When the last run left files
/// behind, one more sweep comes shortly after the start. Main thread only.
class AppMaintenanceScheduler final : public QObject {
    Q_OBJECT

public:
    /// What the maintenance acts on. Both objects belong to `owner`: once it is gone,
    /// a trigger does nothing.
    struct Target {
        QPointer<QObject> owner;
        BackupRecoveryViewModel* backup = nullptr;
        /// None after a failed start.
        AppContainer* container = nullptr;
        /// Whether files outliving their rows are likely (the last run did not end cleanly):
        /// they are then swept once, `startupSweepDelay` after the start, not an hour later.
        bool sweepAfterStart = false;
    };

    using WakeSourceFactory = std::function<std::unique_ptr<hostkit::WakeSource>()>;

    /// `makeWakeSource` is asked once, at the first `start`. The start-up sweep waits
    /// `startupSweepDelay`, so it holds the store after the studio's first page, not before.
    explicit AppMaintenanceScheduler(WakeSourceFactory makeWakeSource, std::function<Date()> clock = &Date::now,
                                     std::chrono::milliseconds interval = std::chrono::hours(1),
                                     QObject* parent = nullptr,
                                     std::chrono::milliseconds startupSweepDelay = std::chrono::seconds(10));
    ~AppMaintenanceScheduler() override;

    /// Arms the wake source and the timer, a single shot to each due time one interval
    /// apart; the first comes one interval later. A second start while armed changes nothing.
    void start(Target target);
    /// Disarms both triggers and a start-up sweep still to come; `start` may arm them again.
    void stop();
    bool isArmed() const { return m_timer != nullptr; }

private:
    void runMaintenance();
    void sweepAfterStart();

    WakeSourceFactory m_makeWakeSource;
    std::function<Date()> m_clock;
    std::chrono::milliseconds m_interval;
    std::chrono::milliseconds m_startupSweepDelay;
    Target m_target;
    std::unique_ptr<hostkit::WakeSource> m_wakeSource;
    QTimer* m_timer = nullptr;
    QTimer* m_startupSweep = nullptr;
};

} // namespace tovarine
