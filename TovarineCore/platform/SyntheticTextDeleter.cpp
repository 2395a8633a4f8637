#include "platform/SyntheticTextDeleter.h"

#include "HostKit/KeyPoster.h"
#include "foundation/PrivacySafeError.h"
#include "platform/SystemKeyPoster.h"

namespace tovarine {

SyntheticTextDeleter::SyntheticTextDeleter(int maximumDeleteCount, KeyEventPoster keyEventPoster)
    : m_keyEventPoster(keyEventPoster ? std::move(keyEventPoster) : KeyEventPoster(&defaultKeyEventPoster))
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

bool SyntheticTextDeleter::defaultKeyEventPoster(quint16 keyCode, bool keyDown)
{
    return systemKeyPoster().postKey(keyCode, keyDown, 0);
}

} // namespace tovarine
