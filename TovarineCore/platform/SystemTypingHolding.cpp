/*
 * Takes hold of the keyboard through the host layer and presents that hold as a TypingHold.
 * holdTyping() first checks the keys typed before the hold took effect, then hands ownership of
 * the hold to a KeyboardTypingHold, which forwards each call and translates the release result. A
 * throw on the way destroys the hold.
 */
#include "platform/SystemTypingHolding.h"

#include "HostKit/KeyboardHold.h"
#include "foundation/PrivacySafeError.h"

namespace tovarine {

namespace {

class KeyboardTypingHold final : public TypingHold {
public:
    KeyboardTypingHold(std::unique_ptr<hostkit::KeyboardHold> hold, int charactersBeforeHold)
        : m_hold(std::move(hold))
        , m_charactersBeforeHold(charactersBeforeHold)
    {
    }

    HeldTyping release() override
    {
        switch (m_hold->release()) {
        case hostkit::HeldKeys::Typed:
            return HeldTyping::Typed;
        case hostkit::HeldKeys::TypedAtLimit:
            return HeldTyping::TypedAtTimeLimit;
        case hostkit::HeldKeys::DroppedWindowClosed:
            return HeldTyping::DroppedWindowClosed;
        case hostkit::HeldKeys::DroppedWindowLeftFront:
            return HeldTyping::DroppedWindowLeftFront;
        }
        // Reached only for a value outside the listed ones, which then counts as plainly typed.
        return HeldTyping::Typed;
    }
    std::chrono::milliseconds timeLeft() const override { return m_hold->timeLeft(); }
    void renew() override { m_hold->renew(); }
    bool refusedKeys() const override { return m_hold->refusedPosts(); }
    int charactersBeforeHold() const override { return m_charactersBeforeHold; }
    void retypeCharactersBeforeHold() override { m_hold->retypeKeysBeforeHold(); }

private:
    std::unique_ptr<hostkit::KeyboardHold> m_hold;
    int m_charactersBeforeHold;
};

} // namespace

std::unique_ptr<TypingHold> SystemTypingHolding::holdTyping()
{
    // Preset so that a missing hold with no reason filled in returns null like an unavailable one;
    // other reasons throw.
    hostkit::KeyboardHoldFailure failure = hostkit::KeyboardHoldFailure::Unavailable;
    std::unique_ptr<hostkit::KeyboardHold> hold = hostkit::holdKeyboard(&failure);
    if (!hold) {
        if (failure == hostkit::KeyboardHoldFailure::Unavailable)
            return nullptr;
        throw PrivacySafeError::platformFailed(QStringLiteral("expansion-keyboard-unavailable"));
    }
    // Shift is not among the refused modifiers: "a" then Shift+B gives 2, while Ctrl+V throws.
    // With no earlier keys the count stays 0.
    int characters = 0;
    for (const hostkit::KeyDown& key : hold->keysBeforeHold()) {
        // Only a typed character is taken back by one BackSpace and typed again the same;
        // a shortcut or a moving key may have done anything. The hold ends on the way out.
        if (key.characters.isEmpty() || (key.modifiers & (hostkit::CtrlKey | hostkit::AltKey | hostkit::SuperKey)) != 0)
            throw PrivacySafeError::platformFailed(QStringLiteral("expansion-typing-interrupted"));
        ++characters;
    }
    return std::make_unique<KeyboardTypingHold>(std::move(hold), characters);
}

} // namespace tovarine
