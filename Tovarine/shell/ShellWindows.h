#pragma once

class QWidget;

namespace tovarine {

/// Keeps `window`'s size and centres it on the visible area of the primary screen,
/// else of its own screen; with neither, Qt places it. Main thread only.
void centerWindowOnMainScreen(QWidget& window);

/// Hides every top-level window that is a placeholder ("com.hollbeck.tovarine.bootstrap-window"
/// or titled "Tovarine Bootstrap") or a stale studio panel ("TovarineClipboardStudioPanel"),
/// except `currentPanel`. Other windows are left alone. Main thread only.
void hideBootstrapWindows(const QWidget* currentPanel);

} // namespace tovarine
