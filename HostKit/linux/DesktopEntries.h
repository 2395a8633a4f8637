#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace tovarine::hostkit {

/// Finds the desktop entry of a window's claim or class through GIO, for the
/// Linux implementations only. Answers are kept per question until GIO reports
/// that the installed applications changed. Main thread only.
class DesktopEntries final {
public:
    struct Entry {
        /// The desktop-file id exactly as GIO gives it, ".desktop" included.
        QString id;
        QString name;
        /// Its categories name it a terminal emulator ("TerminalEmulator").
        bool terminalEmulator = false;
    };

    DesktopEntries();
    ~DesktopEntries();
    DesktopEntries(const DesktopEntries&) = delete;
    DesktopEntries& operator=(const DesktopEntries&) = delete;

    /// The entry named after `windowClass` (as written, then in lower case), else
    /// the first whose "StartupWMClass" equals it; none when neither exists.
    std::optional<Entry> entryForWindowClass(const QString& windowClass);
    /// The entry whose desktop-file id is `applicationId` + ".desktop" (or
    /// `applicationId` itself when it ends so), as a window claims its
    /// application; none when GIO knows no such entry.
    std::optional<Entry> entryForApplicationId(const QString& applicationId);

    using Cache = QHash<QString, std::optional<Entry>>;

private:
    struct Monitor;
    std::unique_ptr<Monitor> m_monitor;
    /// By window class, and by claimed id under a prefix no class can have.
    Cache m_cache;
};

} // namespace tovarine::hostkit
