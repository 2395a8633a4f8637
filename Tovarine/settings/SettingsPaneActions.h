#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tovarine {

namespace hostkit {
class DesktopApplications;
class FileRevealer;
} // namespace hostkit

class OpenInApplicationPickerPresenting;

/// Asks the user for an application to exclude: the chosen desktop file's path,
/// none when the question was dismissed. Main thread; blocks while it asks.
using ExclusionApplicationChooser = std::function<std::optional<QString>()>;

/// Shows a file selected in the file manager. Returns at once; nothing is reported.
using FileRevealAction = std::function<void(const QString& path)>;

/// Offers every installed application, sorted by name, through `picker`; the chosen
/// one's desktop-file path, none when cancelled or when it has no file.
std::optional<QString> chooseApplicationToExclude(hostkit::DesktopApplications& applications,
                                                  OpenInApplicationPickerPresenting& picker);

/// The production chooser: the picker dialog titled "Choose App to Exclude" with an
/// "Add" button over the desktop's application registry.
ExclusionApplicationChooser makeExclusionApplicationChooser(std::shared_ptr<hostkit::DesktopApplications> applications);

/// Runs `revealer` on the thread pool, since a reveal may wait on the session bus;
/// the revealer lives as long as a reveal still runs.
FileRevealAction makeBackgroundFileReveal(std::shared_ptr<hostkit::FileRevealer> revealer);

/// The desktop's file manager, else the folder opened through `applications`.
FileRevealAction makeDesktopFileReveal(std::shared_ptr<hostkit::DesktopApplications> applications);

} // namespace tovarine
