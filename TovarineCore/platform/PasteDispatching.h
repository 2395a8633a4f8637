#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace tovarine {

/// An application that can receive a paste. Implementations are shared, so
/// pending re-checks can hold one weakly. Main thread only.
class PasteTargetApplication {
public:
    virtual ~PasteTargetApplication() = default;

    virtual std::optional<QString> bundleIdentifier() const = 0;
    virtual bool isTerminated() const = 0;
    virtual bool isActive() const = 0;
    /// Asks for the application to come to the front; it may not.
    virtual void activateForPaste() = 0;
    /// Whether both name the same running application (the same window of the same process).
    virtual bool isSameTarget(const PasteTargetApplication& other) const = 0;
    /// The window it is held through, which tells its reads of the clipboard from
    /// other readers'; 0 where none is known.
    virtual quintptr windowId() const { return 0; }
    /// The process showing its window; 0 where none is known.
    virtual qint64 processIdentifier() const { return 0; }
    /// The class of its window (`WM_CLASS`); empty where none is known.
    virtual QString windowClass() const { return {}; }
    /// Whether its application's desktop entry lists it among terminal emulators.
    virtual bool hasTerminalEntry() const { return false; }
};

using PasteTargetApplicationPtr = std::shared_ptr<PasteTargetApplication>;

/// Delivers pastes into the application the user worked in before the studio
/// came forward: re-activates it and posts the paste keystroke there.
class PasteDispatching {
public:
    virtual ~PasteDispatching() = default;

    /// Records the frontmost application as the paste target unless it is this
    /// one. From another thread it waits for the main thread. Never fails.
    virtual void capturePreviouslyActiveApplication() = 0;
    /// Throws `PrivacySafeError` platformFailed "paste-automation-permission" when
    /// synthetic keystrokes may not be posted (nothing is activated); otherwise
    /// the paste is tried on a later turn of the main loop. A paste that then
    /// cannot be delivered is logged, never thrown.
    virtual void dispatchPasteToPreviouslyActiveApplication() = 0;
    /// As `dispatchPasteToPreviouslyActiveApplication`, except that on the main
    /// thread the first attempt is made before returning.
    virtual void dispatchPasteToPreviouslyActiveApplicationImmediately()
    {
        dispatchPasteToPreviouslyActiveApplication();
    }
    /// As `dispatchPasteToPreviouslyActiveApplicationImmediately`, for the first item of
    /// a group of `itemCount` that is the only one on the clipboard: a paste not
    /// delivered then tells the user that the other items were not pasted.
    virtual void dispatchFirstGroupItemToPreviouslyActiveApplicationImmediately(qsizetype itemCount)
    {
        Q_UNUSED(itemCount);
        dispatchPasteToPreviouslyActiveApplicationImmediately();
    }
    /// Brings the recorded target back to the front on a later turn of the main
    /// loop; nothing when there is none or it quit, or when a capture came in between
    /// (the studio shown again).
    virtual void restorePreviouslyActiveApplication() = 0;
    /// Whether a target is recorded, lives and is the active window, so a paste
    /// dispatched now lands without bringing anything forward. Asks the display;
    /// main thread.
    virtual bool isPreviouslyActiveApplicationInFront() const = 0;
    /// The recorded target, which a dispatch starting now pastes into; none when
    /// none is recorded.
    virtual PasteTargetApplicationPtr previouslyActiveApplication() const { return nullptr; }
    /// Whether the recorded target pastes at a key this dispatcher knows: false for a
    /// terminal whose paste key is not known, which no paste posts a key to.
    virtual bool knowsPasteKeyOfPreviouslyActiveApplication() const { return true; }
    /// Whether the recorded target asks each new clipboard owner for its formats and
    /// drops a paste key that comes before the answer: a paste right after a write
    /// waits for that question (`PasteboardWriting::waitForReceiverToLook`).
    virtual bool previouslyActiveApplicationAsksEachNewClipboardOwner() const { return false; }
};

/// Records, pastes and restores nothing; never fails.
class NoopPasteDispatcher final : public PasteDispatching {
public:
    void capturePreviouslyActiveApplication() override {}
    void dispatchPasteToPreviouslyActiveApplication() override {}
    void restorePreviouslyActiveApplication() override {}
    bool isPreviouslyActiveApplicationInFront() const override { return false; }
};

} // namespace tovarine
