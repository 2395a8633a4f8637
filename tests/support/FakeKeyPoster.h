#pragma once

#include "HostKit/KeyPoster.h"

#include <QList>

namespace tovarine::test {

struct PostedKey {
    quint16 keyCode = 0;
    bool keyDown = false;
    hostkit::KeyModifiers modifiers = 0;

    friend bool operator==(const PostedKey&, const PostedKey&) = default;
};

/// Records every key it is asked to post; can be told to fail from some event on.
class FakeKeyPoster final : public hostkit::KeyPoster {
public:
    /// The events posted, failed ones left out.
    const QList<PostedKey>& postedKeys() const { return m_posted; }
    /// Every event from the `index`th (0-based, counting all calls) on fails.
    void failFrom(int index) { m_failFrom = index; }
    /// Every call, failed ones included.
    int calls() const { return m_calls; }

    bool postKey(quint16 keyCode, bool keyDown, hostkit::KeyModifiers modifiers) override
    {
        const bool fails = m_failFrom >= 0 && m_calls >= m_failFrom;
        ++m_calls;
        if (fails)
            return false;
        m_posted.append({keyCode, keyDown, modifiers});
        return true;
    }

private:
    QList<PostedKey> m_posted;
    int m_failFrom = -1;
    int m_calls = 0;
};

} // namespace tovarine::test
