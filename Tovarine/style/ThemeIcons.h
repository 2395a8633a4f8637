#pragma once

#include <QIcon>
#include <QString>

namespace tovarine {

/// The current icon theme's icon called `name`, found as the desktop's icon theme rules
/// say (the theme, then those it inherits, then "hicolor", then the plain fallback
/// folders; the theme search paths of `QIcon`). Unlike `QIcon::fromTheme`, every file it
/// reads (each theme's index.theme, each icon file) is first checked to be a regular
/// file (links followed) of at most `kMaxThemeIconFileBytes`: a FIFO or device under the
/// name, in a folder the user owns, would otherwise hold the caller until some other
/// program writes to it. A null icon when there is none or each found file is refused.
/// Main thread only.
QIcon themeIcon(const QString& name);

/// Theme files (icons and index.theme) larger than this are not read.
inline constexpr qint64 kMaxThemeIconFileBytes = 8 * 1024 * 1024;

/// Whether `path` is a regular file (links followed) of at most `maxBytes`, checked
/// without opening it.
bool isBoundedRegularFile(const QString& path, qint64 maxBytes);

} // namespace tovarine
