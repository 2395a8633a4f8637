#pragma once

#include <QString>

#include <memory>

namespace tovarine::hostkit {

class DesktopApplications;

/// Shows a file to the user in the desktop's file manager. Callable from any
/// thread; a call may wait on the session bus (at most a few seconds), so keep it
/// off the main thread.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;

    /// Asks the file manager to show the file at the absolute `path` selected; where
    /// no file manager answers, opens the file's folder with the desktop's default
    /// application instead. False, with `error` (when given), when neither happened.
    virtual bool reveal(const QString& path, QString* error) = 0;
};

/// `org.freedesktop.FileManager1.ShowItems` on the session bus, else the folder
/// opened through `fallback`, which must outlive the revealer.
std::unique_ptr<FileRevealer> createFileRevealer(DesktopApplications& fallback);

} // namespace tovarine::hostkit
