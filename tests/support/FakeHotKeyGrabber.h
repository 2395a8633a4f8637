#pragma once

#include "HostKit/HotKeyGrabber.h"

#include <QList>

namespace tovarine::test {

/// Records handler installations, grabs and the ends of keyboard holds; can refuse
/// a grab or an installation, and presses on request (a press starts a hold).
class FakeHotKeyGrabber final : public hostkit::HotKeyGrabber {
public:
    struct Grab {
        quint16 keyCode = 0;
        hostkit::KeyModifiers modifiers = 0;

        friend bool operator==(const Grab&, const Grab&) = default;
    };

    bool refusesHandler = false;
    bool refusesGrab = false;
    int handlerInstallations = 0;
    /// The combination held now, if any.
    std::optional<Grab> grabbed;
    bool holding = false;
    /// Each end of a hold: whether its keys were to be delivered.
    QList<bool> releases;
    /// Runs at each end of a hold, before it is recorded.
    std::function<void(bool deliver)> onRelease;
    /// What the hold asks at its limit.
    std::function<bool()> limitHandOver;

    /// What a press of the grabbed combination does; nothing when none is held.
    void press()
    {
        if (!grabbed || !m_handler)
            return;
        holding = true;
        m_handler();
    }

    bool installHandler(Handler handler) override
    {
        ++handlerInstallations;
        if (refusesHandler)
            return false;
        m_handler = std::move(handler);
        return true;
    }
    bool grab(quint16 keyCode, hostkit::KeyModifiers modifiers) override
    {
        grabbed.reset();
        if (refusesGrab)
            return false;
        grabbed = Grab{keyCode, modifiers};
        return true;
    }
    void ungrab() override
    {
        releaseKeyboard(false);
        grabbed.reset();
    }
    bool isHoldingKeyboard() const override { return holding; }
    void releaseKeyboard(bool deliver) override
    {
        if (!holding)
            return;
        holding = false;
        if (onRelease)
            onRelease(deliver);
        releases.append(deliver);
    }
    void setLimitHandOver(std::function<bool()> takesKeys) override { limitHandOver = std::move(takesKeys); }

private:
    Handler m_handler;
};

} // namespace tovarine::test
