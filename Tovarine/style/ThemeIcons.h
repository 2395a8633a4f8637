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
/// program writes to it. Each file is read once, when first drawn, and every size is
/// drawn from those bytes. A null icon when there is none or each found file is refused.
/// Found icons and names not found are remembered until the theme or its folders change.
/// Main thread only.
QIcon themeIcon(const QString& name);

/// Keeps the toolkit's own icon lookups (`QIcon::fromTheme`, the styles' standard icons,
/// the file dialogs' file icons), which open files unchecked, off the desktop's icon
/// folders: its search paths become the application's resources alone, and `themeIcon`
/// goes on reading the folders the toolkit had. Called once at start, before any window.
void confineToolkitIconLookup();

/// Theme files (icons and index.theme) larger than this are not read.
inline constexpr qint64 kMaxThemeIconFileBytes = 8 * 1024 * 1024;

/// Whether `path` is a regular file (links followed) of at most `maxBytes`, checked
/// without opening it.
bool isBoundedRegularFile(const QString& path, qint64 maxBytes);

} // namespace tovarine
