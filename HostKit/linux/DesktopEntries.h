#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace tovarine::hostkit {

/// Finds the desktop entry of a window class through GIO, for the Linux
/// implementations only. Answers are kept per class until GIO reports that the
/// installed applications changed. Main thread only.
class DesktopEntries final {
public:
    struct Entry {
        /// The desktop-file id exactly as GIO gives it, ".desktop" included.
        QString id;
        QString name;
    };

    DesktopEntries();
    ~DesktopEntries();
    DesktopEntries(const DesktopEntries&) = delete;
    DesktopEntries& operator=(const DesktopEntries&) = delete;

    /// The entry named after `windowClass` (as written, then in lower case), else
    /// the first whose "StartupWMClass" equals it; none when neither exists.
    std::optional<Entry> entryForWindowClass(const QString& windowClass);

private:
    struct Monitor;
    std::unique_ptr<Monitor> m_monitor;
    QHash<QString, std::optional<Entry>> m_cache;
};

} // namespace tovarine::hostkit
