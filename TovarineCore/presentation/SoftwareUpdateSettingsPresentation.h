#pragma once

#include "foundation/Date.h"
#include "presentation/SoftwareUpdateManaging.h"

#include <QString>

#include <optional>

namespace tovarine {

/// The texts and switches of the General pane's update group, built from one
/// reading of the update manager. A plain value: build a new one at every redraw.
struct SoftwareUpdateSettingsPresentation {
    QString automaticStatusTitle;
    QString automaticCadenceText;
    /// Empty when the package manager delivers updates.
    QString lastCheckedText;
    QString statusMessage;
    bool isCheckNowEnabled = false;
    bool showsManualDownload = false;
    /// The status message shows a failure.
    bool isFailure = false;

    SoftwareUpdateSettingsPresentation() = default;
    SoftwareUpdateSettingsPresentation(const SoftwareUpdateAvailability& status,
                                       const std::optional<Date>& lastUpdateCheckDate,
                                       bool automaticallyChecksForUpdates);

    /// Reads the automatic flag, the last check date and the status, in that order.
    static SoftwareUpdateSettingsPresentation of(const SoftwareUpdateManaging& manager);

    /// "Last checked: Not yet", else the date in the user's locale, abbreviated,
    /// with the short time.
    static QString lastCheckedTextFor(const std::optional<Date>& date);

    friend bool operator==(const SoftwareUpdateSettingsPresentation&,
                           const SoftwareUpdateSettingsPresentation&) = default;
};

} // namespace tovarine
