/*
 * Holds update state in memory behind one mutex, so a test can change it on one thread while the
 * code under test reads it on another. Getters return copies taken under the lock. `setStatus` and
 * `setLastUpdateCheckDate` store first and signal afterwards, so a directly connected slot reads
 * the new value.
 */
#pragma once

#include "presentation/SoftwareUpdateManaging.h"

#include <mutex>

namespace tovarine::test {

/// An update manager whose state the test sets, from any thread; every set
/// emits `changed()` on the calling thread, as a real manager may. Counts checks.
class RecordingSoftwareUpdateManager final : public SoftwareUpdateManaging {
public:
    bool automaticallyChecksForUpdates() const override
    {
        const std::lock_guard lock(m_mutex);
        return m_automaticChecks;
    }
    void setAutomaticallyChecksForUpdates(bool checks) override
    {
        const std::lock_guard lock(m_mutex);
        m_automaticChecks = checks;
    }
    std::optional<Date> lastUpdateCheckDate() const override
    {
        const std::lock_guard lock(m_mutex);
        return m_lastCheck;
    }
    SoftwareUpdateAvailability status() const override
    {
        const std::lock_guard lock(m_mutex);
        return m_status;
    }
    QUrl releaseNotesURL() const override { return QUrl(QStringLiteral("https://example.com/releases")); }
    QUrl manualDownloadURL() const override { return QUrl(QStringLiteral("https://example.com/download")); }
    void checkForUpdates() override
    {
        // Only counts the request: status and last check date stay as the test set them, and
        // nothing is emitted.
        const std::lock_guard lock(m_mutex);
        ++m_checks;
    }

    int checks() const
    {
        const std::lock_guard lock(m_mutex);
        return m_checks;
    }
    void setStatus(const SoftwareUpdateAvailability& status)
    {
        {
            // The inner scope releases the lock before the signal. A directly connected slot that
            // calls `status()` would otherwise lock the non-recursive mutex twice on one thread.
            const std::lock_guard lock(m_mutex);
            m_status = status;
        }
        Q_EMIT changed();
    }
    void setLastUpdateCheckDate(std::optional<Date> date)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_lastCheck = date;
        }
        Q_EMIT changed();
    }

private:
    // Mutable so that the const getters can lock it.
    mutable std::mutex m_mutex;
    bool m_automaticChecks = true;
    std::optional<Date> m_lastCheck;
    SoftwareUpdateAvailability m_status;
    int m_checks = 0;
};

} // namespace tovarine::test
