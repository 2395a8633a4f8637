#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tovarine::hostkit {

/// The application's folder name under every base folder.
inline constexpr char kAppFolderName[] = "com.hollbeck.tovarine";

/// The app's data folder: `$XDG_DATA_HOME` (else ~/.local/share), then the app's
/// folder, created 0700 with missing parents. On failure: no value, and `error`
/// (when given) says why.
std::optional<QString> appDataFolder(QString* error = nullptr);

/// The app's private per-user temporary folder: `$XDG_RUNTIME_DIR/<app>` when the
/// runtime folder is ours, else `<system temp>/<app>-<uid>`. Created 0700; an
/// existing folder must be a real directory (never a symlink) owned by this user,
/// or the call fails. On failure: no value and `error`.
std::optional<QString> privateTemporaryFolder(QString* error = nullptr);

/// `<system temp>/<app>-<uid>`, made private as above, for what must outlive the
/// session (the runtime folder is emptied at logout). On failure: no value and `error`.
std::optional<QString> privateSystemTemporaryFolder(QString* error = nullptr);

/// `$XDG_CONFIG_HOME` (else ~/.config), then the app's folder (created 0700) and
/// "Tovarine.conf". The file itself is not created. On failure: no value and `error`.
std::optional<QString> configFilePath(QString* error = nullptr);

/// Makes `path` a folder private to this user: missing parents are created 0700,
/// the folder itself is created 0700, and an existing one must be a directory
/// (not a symlink) owned by this user and is narrowed to 0700. On failure: false
/// and `error`.
bool ensurePrivateFolder(const QString& path, QString* error = nullptr);

/// Writes `bytes` to `path` as a 0600 file through a temporary file renamed into
/// place, so no reader ever sees it half written. The mode is set on every write,
/// since a replaced file would otherwise pass its own mode on. The folder must
/// exist. On failure: false, the old file untouched, and `error`.
bool writePrivateFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace tovarine::hostkit
