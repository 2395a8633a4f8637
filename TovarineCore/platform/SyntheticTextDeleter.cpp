#include "platform/SyntheticTextDeleter.h"

#include "HostKit/KeyPoster.h"
#include "HostKit/TextFieldBackspaces.h"
#include "foundation/PrivacySafeError.h"
#include "platform/SystemKeyPoster.h"

#include <algorithm>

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
        // The caller tells the user what is left of their text.
        if (!m_keyEventPoster(deleteKeyCode, true) || !m_keyEventPoster(deleteKeyCode, false))
            throw TypedTextDeletionStopped(index, count);
    }
}

int SyntheticTextDeleter::deleteTypedSequence(const TextExpansionMatch& match)
{
    using hostkit::TextFieldToolkit;
    const TextFieldToolkit toolkit =
        m_fields && !match.typedSequence.isEmpty() ? m_fields->activeWindowToolkit() : TextFieldToolkit::Other;
    std::optional<int> count;
    switch (toolkit) {
    case TextFieldToolkit::Other:
        return TypedTextDeleting::deleteTypedSequence(match);
    case TextFieldToolkit::Gtk:
        // A GTK field takes a flag, an emoji with its modifiers or a letter with its
        // accents in one Backspace: one per code point would eat into the user's text.
        count = m_fields->gtkBackspaceCount(match.typedBefore, match.typedSequence);
        // A one-line entry may split at a joiner what a text view keeps whole, and which
        // kind has the keyboard cannot be told: a code they delete apart stays.
        if (count && m_fields->gtkEntryBackspaceCount(match.typedBefore, match.typedSequence) != count)
            throw PrivacySafeError::platformFailed(QStringLiteral("expansion-code-gtk-fields-differ"));
        break;
    case TextFieldToolkit::LineEditor:
        count = m_fields->lineEditorBackspaceCount(match.typedSequence);
        break;
    case TextFieldToolkit::UndecidedTerminal:
        // Some of its programs take a mark with the character before, some alone.
        count = m_fields->lineEditorBackspaceCount(match.typedSequence);
        if (count != match.typedSequenceLength)
            throw PrivacySafeError::platformFailed(QStringLiteral("expansion-code-deletion-unknown"));
        break;
    case TextFieldToolkit::NonUtf8Terminal:
        // A Backspace there takes a byte, and a letter it could not type never arrived whole.
        if (std::any_of(match.typedSequence.cbegin(), match.typedSequence.cend(),
                        [](QChar unit) { return unit.unicode() > 0x7f; }))
            throw PrivacySafeError::platformFailed(QStringLiteral("expansion-code-terminal-not-utf8"));
        count = int(match.typedSequence.size());
        break;
    }
    if (!count)
        throw PrivacySafeError::platformFailed(QStringLiteral("expansion-code-not-deletable"));
    deleteLastCharacters(*count);
    return *count;
}

bool SyntheticTextDeleter::defaultKeyEventPoster(quint16 keyCode, bool keyDown)
{
    // Each press is followed at once by its release: both go with the release, or a
    // stall of ours between them lets the server repeat the Backspace into the user's text.
    if (keyDown)
        return true;
    return systemKeyPoster().postKeystroke(keyCode, 0);
}

} // namespace tovarine
