#pragma once

#include "presentation/SoftwareUpdateManaging.h"

namespace tovarine {

/// The update manager of a build or launch that cannot check: it shows the status
/// it was given, never checks, contacts nothing and has no last check. A check
/// request shows that updates are unavailable here. Main thread only.
class DisabledSoftwareUpdateController final : public SoftwareUpdateManaging {
    Q_OBJECT

public:
    /// The status of a build without a feed or key, and of a check request.
    static QString unavailableInThisLaunchText()
    {
        return QStringLiteral("Updates are unavailable in this launch context. Download the latest build manually.");
    }
    /// The status after the local services failed to start.
    static QString unavailableUntilServicesStartText()
    {
        return QStringLiteral("Updates are unavailable until local services start successfully.");
    }

    /// The two pages may be empty: the General pane then hides their links.
    DisabledSoftwareUpdateController(SoftwareUpdateAvailability status, QUrl releaseNotesURL, QUrl manualDownloadURL,
                                     QObject* parent = nullptr);

    bool automaticallyChecksForUpdates() const override { return m_automaticallyChecks; }
    /// Only kept: nothing checks here.
    void setAutomaticallyChecksForUpdates(bool checks) override { m_automaticallyChecks = checks; }
    std::optional<Date> lastUpdateCheckDate() const override { return std::nullopt; }
    SoftwareUpdateAvailability status() const override { return m_status; }
    QUrl releaseNotesURL() const override { return m_releaseNotesURL; }
    QUrl manualDownloadURL() const override { return m_manualDownloadURL; }
    /// Shows `unavailableInThisLaunchText()`, unless the status is checking or
    /// delivered by the package manager; `changed()` only when the status changed.
    void checkForUpdates() override;

private:
    SoftwareUpdateAvailability m_status;
    const QUrl m_releaseNotesURL;
    const QUrl m_manualDownloadURL;
    bool m_automaticallyChecks = false;
};

} // namespace tovarine
