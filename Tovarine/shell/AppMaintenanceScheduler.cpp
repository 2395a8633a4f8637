/*
 * Drives one maintenance routine from two triggers, a wake report and a timer that re-arms itself,
 * and a narrower payload sweep from a second timer that fires once. The main timer doubles as the
 * armed state: it exists between start and stop, and the routine tests it. A wake report passes
 * through the event queue and may arrive after a stop, so the routine checks the armed state and
 * the owner before it touches the target's raw pointers.
 */
#include "shell/AppMaintenanceScheduler.h"

#include "HostKit/WakeSource.h"
#include "assembly/AppContainer.h"
#include "backup/BackupRecoveryViewModel.h"

namespace tovarine {

AppMaintenanceScheduler::AppMaintenanceScheduler(WakeSourceFactory makeWakeSource, std::function<Date()> clock,
                                                 std::chrono::milliseconds interval, QObject* parent,
                                                 std::chrono::milliseconds startupSweepDelay)
    : QObject(parent)
    , m_makeWakeSource(std::move(makeWakeSource))
    , m_clock(std::move(clock))
    , m_interval(interval)
    , m_startupSweepDelay(startupSweepDelay)
{
}

AppMaintenanceScheduler::~AppMaintenanceScheduler() = default;

void AppMaintenanceScheduler::start(Target target)
{
    if (isArmed())
        return;
    m_target = std::move(target);
    m_wakeSource = m_makeWakeSource ? m_makeWakeSource() : nullptr;
    if (m_wakeSource) {
        // Queued, so the check never runs inside the bus or timer callback that reported the wake.
        m_wakeSource->start([this] {
            QMetaObject::invokeMethod(this, &AppMaintenanceScheduler::runMaintenance, Qt::QueuedConnection);
        });
    }
    // One shot to each due time, armed again when it fires: nothing runs in between.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(m_interval);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Re-armed before the work, so the time the maintenance takes is not added to the
        // interval.
        m_timer->start();
        runMaintenance();
    });
    m_timer->start();
    if (m_target.container && m_target.sweepAfterStart) {
        m_startupSweep = new QTimer(this);
        m_startupSweep->setSingleShot(true);
        connect(m_startupSweep, &QTimer::timeout, this, &AppMaintenanceScheduler::sweepAfterStart);
        m_startupSweep->start(m_startupSweepDelay);
    }
}

void AppMaintenanceScheduler::stop()
{
    m_wakeSource.reset();
    delete m_timer;
    m_timer = nullptr;
    delete m_startupSweep;
    m_startupSweep = nullptr;
    m_target = {};
}

void AppMaintenanceScheduler::runMaintenance()
{
    if (!isArmed() || !m_target.owner)
        return;
    const Date now = m_clock();
    if (m_target.backup)
        m_target.backup->runAutomaticBackupIfNeeded(now);
    if (m_target.container) {
        m_target.container->pruneOpenInTemporaryFiles(now);
        m_target.container->startExternalPayloadSweep(now);
    }
}

void AppMaintenanceScheduler::sweepAfterStart()
{
    // Deleted later, because this slot runs inside the timer's own signal. The pointer is cleared
    // at once, so a stop that follows leaves the timer alone.
    m_startupSweep->deleteLater();
    m_startupSweep = nullptr;
    if (isArmed() && m_target.owner && m_target.container)
        m_target.container->startExternalPayloadSweep(m_clock());
}

} // namespace tovarine
