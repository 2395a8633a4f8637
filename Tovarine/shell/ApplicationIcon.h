#pragma once

#include <QIcon>
#include <QString>

namespace tovarine {

/// The application's own icon in the sizes a desktop asks for (16 to 256 pixels).
/// Built into the program, so it never fails to load.
QIcon ownApplicationIcon();

/// The icon's name in the desktop's icon theme, as desktop entries name it.
QString applicationIconName();

/// Makes `ownApplicationIcon()` the icon of every window of the application. Call once,
/// after the QApplication exists, on the main thread.
void installApplicationIcon();

} // namespace tovarine
