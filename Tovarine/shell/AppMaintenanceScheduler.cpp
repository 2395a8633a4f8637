#include "shell/AppMaintenanceScheduler.h"

#include "HostKit/WakeSource.h"
#include "assembly/AppContainer.h"
#include "backup/BackupRecoveryViewModel.h"

namespace tovarine {

AppMaintenanceScheduler::AppMaintenanceScheduler(WakeSourceFactory makeWakeSource, std::function<Date()> clock,
                                                 std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent)
    , m_makeWakeSource(std::move(makeWakeSource))
    , m_clock(std::move(clock))
    , m_interval(interval)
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
        m_timer->start();
        runMaintenance();
    });
    m_timer->start();
}

void AppMaintenanceScheduler::stop()
{
    m_wakeSource.reset();
    delete m_timer;
    m_timer = nullptr;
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

} // namespace tovarine
