#pragma once

namespace tovarine {

/// The studio panel as the framework sees it. The application's panel controller
/// implements it and is held weakly (through a std::weak_ptr), so a released panel
/// reads as absent. Every call comes on the main thread.
class ClipboardStudioOverlayControlling {
public:
    virtual ~ClipboardStudioOverlayControlling() = default;

    /// True exactly while the panel is on screen.
    virtual bool isClipboardStudioOverlayVisible() const = 0;
    /// Puts the panel on screen ready for typing; called only while it is hidden,
    /// after the paste target was recorded.
    virtual void showClipboardStudioOverlay() = 0;
    /// Takes the panel off screen, before the previous application is activated again.
    virtual void hideClipboardStudioOverlay() = 0;
    /// Takes the panel off screen when it is visible and does nothing else (none of
    /// the reactions tied to an ordinary hide); called before the user is sent elsewhere.
    virtual void hideClipboardStudioOverlayForSystemAttention() = 0;
};

} // namespace tovarine
