#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace tovarine::hostkit {

/// Asks the window manager to keep the top-level window `windowId` on every workspace
/// and out of the taskbar and the pager. Call it at each show, after the window was
/// shown: a window manager forgets both when the window is unmapped. On a window it
/// has taken on, only what it does not hold already is asked for. Does nothing
/// without an X11 connection of the application's own. Main thread only.
void keepOnAllWorkspacesOffTaskbar(quintptr windowId);

/// Puts the top-level window `windowId` into the window manager's layer of windows kept
/// above others (`_NET_WM_STATE_ABOVE`), or takes it out with `above` false: on a
/// window not yet shown, in the property the window manager reads when it maps it;
/// on a shown one, as a request. Leaves the toolkit's own window flags alone.
/// Does nothing without an X11 connection of the application's own. Main thread only.
void keepAbove(quintptr windowId, bool above);

/// Tells the window manager that the top-level window `windowId`, already shown,
/// stands on the top-level window `ownerId` (`WM_TRANSIENT_FOR`): it keeps it over that
/// window and gives it the keyboard in that window's place. The toolkit writes this only
/// as it shows a window. Does nothing without an X11 connection of the application's own.
/// Main thread only.
void standOn(quintptr windowId, quintptr ownerId);

/// Asks the window manager to give the keyboard to the top-level window `windowId`,
/// already shown (`_NET_ACTIVE_WINDOW`), stamped with the application's last user input.
/// Unlike the toolkit's own activation, which sets the focus itself while it counts a
/// window standing on `windowId` focused, this always goes through the window manager.
/// Does nothing without an X11 connection of the application's own. Main thread only.
void askForKeyboard(quintptr windowId);

/// What a native event of the toolkit says of the keyboard focus of the top-level
/// window `windowId`: true when the window system gave it the focus, false when it
/// took the focus away, nothing for any other event. Told at once, where the toolkit
/// waits a while before it believes a focus has left.
std::optional<bool> keyboardFocusChange(const QByteArray& eventType, const void* message, quintptr windowId);

} // namespace tovarine::hostkit
