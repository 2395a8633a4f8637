#pragma once

namespace tovarine {

/// Opens and closes the studio panel for the rest of the system. Nothing here
/// throws; calls from any thread run on the main thread, in the order received.
class AppCommandControlling {
public:
    virtual ~AppCommandControlling() = default;

    /// Shows the studio, or hides it (restoring the focus) when it is visible.
    virtual void showClipboardStudio() = 0;
    /// Hides the studio; with `restoreFocus` the application that was in front
    /// at the last show comes back.
    virtual void hideClipboardStudio(bool restoreFocus) = 0;
    /// Shows the studio, or brings it to the front when it is visible; never hides it
    /// (for flows that end in the studio).
    virtual void presentClipboardStudio() = 0;
};

/// Shows and hides nothing.
class DisabledAppCommandController final : public AppCommandControlling {
public:
    void showClipboardStudio() override {}
    void hideClipboardStudio(bool) override {}
    void presentClipboardStudio() override {}
};

} // namespace tovarine
