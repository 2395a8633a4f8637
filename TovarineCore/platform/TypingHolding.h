#pragma once

#include <memory>

namespace tovarine {

/// The user's typing kept from the application they type in while an expansion
/// types there itself. Main thread.
class TypingHold {
public:
    /// Ends the hold: what the user typed meanwhile lands after everything the
    /// expansion typed, in the order typed. Never fails.
    virtual ~TypingHold() = default;

    /// Characters typed after the code that reached the application before the hold
    /// began; they sit after the code and go with it.
    virtual int charactersBeforeHold() const = 0;
    /// Once they are deleted: typed again when the hold ends, before what it held.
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
