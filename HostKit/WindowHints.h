#pragma once

#include <QtGlobal>

// Hints to the window manager about one of the application's own windows.
namespace tovarine::hostkit {

/// Asks the window manager to show the window on every workspace. The window may be
/// shown or not yet; false when there is no X display or the request failed.
bool showOnAllWorkspaces(quintptr windowId);

} // namespace tovarine::hostkit
