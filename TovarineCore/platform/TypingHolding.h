#pragma once

#include <chrono>
#include <memory>

namespace tovarine {

/// What became of the typing a hold kept.
enum class HeldTyping {
    /// Typed where it was typed (or there was none).
    Typed,
    /// Typed where it was typed, but when the time limit ended the hold: ahead of
    /// what the expansion typed after that.
    TypedAtTimeLimit,
    /// Dropped: the window it was typed in had closed.
    DroppedWindowClosed,
    /// Dropped: another window was in front.
    DroppedWindowLeftFront,
};

/// The user's typing kept from the application they type in while an expansion
/// types there itself, for a bounded time whatever the main thread does. Main thread.
class TypingHold {
public:
    /// Ends the hold as `release()` does. Never fails.
    virtual ~TypingHold() = default;

    /// Ends the hold, unless its time limit ended it already: what the user typed
    /// meanwhile lands after everything the expansion typed, in the order typed,
    /// only in the window it was typed in; closed or behind another, it is dropped.
    /// Says which. Never fails.
    virtual HeldTyping release() = 0;
    /// How much longer the hold lasts at the most; 0 once its time limit ended it.
    virtual std::chrono::milliseconds timeLeft() const = 0;
    /// Starts its time limit afresh, unless it ended: for typing seen to arrive. A stall
    /// of ours renews nothing, so the limit still bounds it. Never fails.
    virtual void renew() = 0;

    /// Whether a key of this process was refused because the time limit had ended the
    /// hold: nothing of ours goes after the typing it let go. Never fails.
    virtual bool refusedKeys() const = 0;

    /// Characters typed after the code that reached the application before the hold
    /// began; they sit after the code and go with it.
    virtual int charactersBeforeHold() const = 0;
    /// Just before they are deleted: those the deletion took are typed again when the
    /// hold ends, before what it held.
    virtual void retypeCharactersBeforeHold() = 0;
};

class TypingHolding {
public:
    virtual ~TypingHolding() = default;

    /// Holds the typing from now on; null where typing cannot be held (no X11
    /// display with XTEST), and the caller goes on without. Throws
    /// `PrivacySafeError` platformFailed "expansion-keyboard-unavailable" when
    /// another application holds the keyboard, and "expansion-typing-interrupted"
    /// when a key that is not a plain character reached the application between the
    /// code and the hold; nothing is held then.
    virtual std::unique_ptr<TypingHold> holdTyping() = 0;
};

/// Holds nothing; never fails.
class NoopTypingHolding final : public TypingHolding {
public:
    std::unique_ptr<TypingHold> holdTyping() override { return nullptr; }
};

} // namespace tovarine
