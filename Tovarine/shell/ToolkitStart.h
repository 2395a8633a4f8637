#pragma once

namespace tovarine {

/// Sets the toolkit up for this tray application: closing its last window does not end
/// it, the toolkit's own icon lookup opens none of the desktop's files while its windows
/// and dialogs still show the desktop theme's icons (`handToolkitDesktopIcons`), Return
/// presses a window's default button whatever the desktop's key scheme
/// (`keepReturnForDefaultButtons`), and every window carries the application's icon.
/// Called once by the program, right after the QApplication is made and before any window.
void prepareToolkit();

} // namespace tovarine
