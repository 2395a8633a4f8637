#pragma once

#include "HostKit/HotKeyGrabber.h"

#include <QList>

namespace tovarine::test {

/// Records handler installations and grabs; can refuse either, and presses on request.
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

    /// What a press of the grabbed combination does; nothing when none is held.
    void press()
    {
        if (grabbed && m_handler)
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
    void ungrab() override { grabbed.reset(); }

private:
    Handler m_handler;
};

} // namespace tovarine::test
