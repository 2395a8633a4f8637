#include "platform/SyntheticTextDeleter.h"

#include "HostKit/KeyPoster.h"
#include "HostKit/TextFieldBackspaces.h"
#include "foundation/PrivacySafeError.h"
#include "platform/SystemKeyPoster.h"

namespace tovarine {

SyntheticTextDeleter::SyntheticTextDeleter(int maximumDeleteCount, KeyEventPoster keyEventPoster,
                                           hostkit::TextFieldBackspaces* fields)
    : m_keyEventPoster(keyEventPoster ? std::move(keyEventPoster) : KeyEventPoster(&defaultKeyEventPoster))
    , m_fields(fields)
    , m_maximumDeleteCount(maximumDeleteCount)
{
}

void SyntheticTextDeleter::deleteLastCharacters(int count)
{
    if (count < 1 || count > m_maximumDeleteCount)
        throw PrivacySafeError::platformFailed(QStringLiteral("delete-expansion-trigger-bounds"));
    for (int index = 0; index < count; ++index) {
        if (!m_keyEventPoster(deleteKeyCode, true) || !m_keyEventPoster(deleteKeyCode, false))
            throw PrivacySafeError::platformFailed(QStringLiteral("delete-expansion-trigger"));
    }
}

void SyntheticTextDeleter::deleteTypedSequence(const TextExpansionMatch& match)
{
    if (!m_fields || match.typedSequence.isEmpty() ||
        m_fields->activeWindowToolkit() != hostkit::TextFieldToolkit::Gtk) {
        TypedTextDeleting::deleteTypedSequence(match);
        return;
    }
    // A GTK field takes a flag, an emoji with its modifiers or a letter with its
    // accents in one Backspace: one per code point would eat into the user's text.
    const std::optional<int> count = m_fields->gtkBackspaceCount(match.typedBefore, match.typedSequence);
    if (!count)
        throw PrivacySafeError::platformFailed(QStringLiteral("expansion-code-not-deletable"));
    deleteLastCharacters(*count);
}

bool SyntheticTextDeleter::defaultKeyEventPoster(quint16 keyCode, bool keyDown)
{
    return systemKeyPoster().postKey(keyCode, keyDown, 0);
}

} // namespace tovarine
