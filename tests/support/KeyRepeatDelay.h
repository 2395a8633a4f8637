#pragma once

struct _XDisplay;

namespace tovarine::test {

/// The server's key repeat delay, set for the object's life on a connection of its own:
/// at a delay of a millisecond, any key whose release reaches the server apart from its
/// press types again.
class KeyRepeatDelay {
public:
    explicit KeyRepeatDelay(unsigned int delayMs);
    ~KeyRepeatDelay();
    KeyRepeatDelay(const KeyRepeatDelay&) = delete;
    KeyRepeatDelay& operator=(const KeyRepeatDelay&) = delete;

    bool isSet() const { return m_display != nullptr; }

private:
    _XDisplay* m_display;
    unsigned int m_delay = 0;
    unsigned int m_interval = 0;
};

} // namespace tovarine::test
