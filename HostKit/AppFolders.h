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

/// Takes the group's and others' bits off the regular file at `path`, first making it, empty
/// and 0600, when `create` says so and it is missing. A link is followed, as the toolkit's
/// writes through QSettings follow it; those take the mode of the file they replace, so a
/// file kept private here stays so through them. False when it cannot be done, or with
/// `create` when the file cannot be made; a missing file without `create` is fine.
bool keepFilePrivate(const QString& path, bool create);

/// Takes the group's and others' bits off what lies in the private folder `path`, as versions
/// that made it with the umask's modes left it: each file in it, and each folder in it that is
/// open to others with all it holds. Such a folder is narrowed to 0700 only once all below it
/// is, so a folder found 0700 was made so or narrowed whole, and is not walked again: a store
/// narrowed before costs one status read per entry of `path`. Links are never followed. Best
/// effort: what cannot be narrowed stays as it is. Returns how many entries it narrowed.
int narrowPrivateFolderContents(const QString& path);

/// Writes `bytes` to `path` as a 0600 file through a temporary file renamed into
/// place, so no reader ever sees it half written. The mode is set on every write,
/// since a replaced file would otherwise pass its own mode on. The folder must
/// exist. On failure: false, the old file untouched, and `error`.
bool writePrivateFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace tovarine::hostkit
