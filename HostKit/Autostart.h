#pragma once

#include <QByteArray>
#include <QString>

// An application's entry in the session's autostart folder: what the desktop
// starts after the user logs in. Plain file work, callable from any thread.
namespace tovarine::hostkit {

/// `$XDG_CONFIG_HOME/autostart` (an absolute value only), else `~/.config/autostart`.
/// Nothing is created.
QString autostartFolder();

/// What the session would make of the entry at a path.
enum class AutostartEntryState {
    /// No file there.
    Absent,
    /// "Hidden=true" or "X-GNOME-Autostart-enabled=false": the session skips it.
    Disabled,
    /// Unreadable, not a desktop entry of type "Application", or its "Exec"
    /// program is missing or not executable.
    Broken,
    Enabled,
};

AutostartEntryState readAutostartEntry(const QString& path);

/// "[Desktop Entry]" with "Type=Application", "Name=<name>" and "Exec=" the
/// program quoted as one argument: in double quotes with `"`, `` ` ``, `$` and `\`
/// escaped by a backslash and "%" written "%%", then escaped as a key-file value;
/// "Icon=" names the application's icon in the icon theme.
QByteArray autostartEntryText(const QString& name, const QString& program);

/// Creates the folder when missing, then writes the entry atomically as a 0600
/// file. On failure: false, whatever was there untouched, and `error`.
bool writeAutostartEntry(const QString& path, const QString& name, const QString& program, QString* error = nullptr);
/// Removes the entry; an absent one is success. On failure: false and `error`.
bool removeAutostartEntry(const QString& path, QString* error = nullptr);

} // namespace tovarine::hostkit
