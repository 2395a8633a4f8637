#pragma once

#include "platform/TypedTextDeleting.h"

#include <QtGlobal>

#include <functional>

namespace tovarine {

namespace hostkit {
class TextFieldBackspaces;
}

/// Deletes typed text with Backspace keystrokes, each a key-down and a key-up
/// without modifiers, all posted before the call returns so that whatever is
/// posted next arrives after them. Runs on the caller's thread.
class SyntheticTextDeleter final : public TypedTextDeleting {
public:
    /// Posts one event (stored key code, key-down or key-up); false when it could not.
    using KeyEventPoster = std::function<bool(quint16 keyCode, bool keyDown)>;

    static constexpr quint16 deleteKeyCode = 51;

    /// Without a poster, `defaultKeyEventPoster`. The maximum is kept as given.
    /// With `fields` (which outlives the deleter), a typed sequence is deleted as the
    /// active window's toolkit deletes; without, one Backspace per code point.
    explicit SyntheticTextDeleter(int maximumDeleteCount, KeyEventPoster keyEventPoster = {},
                                  hostkit::TextFieldBackspaces* fields = nullptr);

    /// Counts below 1 or above the maximum fail. A failed keystroke stops the
    /// deletion: the caller must not paste after part of the typed text.
    void deleteLastCharacters(int count) override;
    /// Matches without their typed text (made by the matcher alone) fall back to the
    /// code point count.
    int deleteTypedSequence(const TextExpansionMatch& match) override;

    int maximumDeleteCount() const { return m_maximumDeleteCount; }

    /// The key through the process's key poster (`systemKeyPoster`): a press goes with the
    /// release that follows it.
    static bool defaultKeyEventPoster(quint16 keyCode, bool keyDown);

private:
    KeyEventPoster m_keyEventPoster;
    hostkit::TextFieldBackspaces* m_fields;
    int m_maximumDeleteCount;
};

} // namespace tovarine
