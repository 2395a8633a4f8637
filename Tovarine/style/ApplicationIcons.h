#pragma once

#include <QIcon>
#include <QString>

namespace tovarine {

/// The icon a desktop entry names: a themed icon's name, or an icon file's absolute
/// path. A path is read only when it names a regular file (links followed) of at most
/// `kMaxApplicationIconFileBytes`: a FIFO or device there would hold the caller until
/// some other program writes to it; it is drawn as `checkedFileIcon` draws. A name is looked up by `themeIcon`, which
/// reads theme files under the same rule. A null icon when there is none or it is refused. Main thread only.
QIcon applicationIcon(const QString& icon);

/// Icon files larger than this are not read.
inline constexpr qint64 kMaxApplicationIconFileBytes = 8 * 1024 * 1024;

} // namespace tovarine
