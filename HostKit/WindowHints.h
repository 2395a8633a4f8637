#pragma once

#include <QtGlobal>

namespace tovarine::hostkit {

/// Asks the window manager to keep the top-level window `windowId` on every workspace
/// and out of the taskbar and the pager. Call it at each show, after the window was
/// shown: a window manager forgets both when the window is unmapped. Does nothing
/// without an X11 connection of the application's own. Main thread only.
void keepOnAllWorkspacesOffTaskbar(quintptr windowId);

} // namespace tovarine::hostkit
