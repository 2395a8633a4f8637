#pragma once

namespace tovarine {

/// Return and Enter press a window's default button on every desktop, never the button
/// or box that has the focus: the GTK desktops' key scheme has the focused button take
/// them, and a dialog hands its default to whichever push button the focus reaches,
/// so one Return could skip a flow or confirm a deletion. Space still presses the
/// focused button, as every scheme has it. Installed once for the whole application
/// (`prepareToolkit`); calling it again does nothing.
void keepReturnForDefaultButtons();

} // namespace tovarine
