#include "HostKit/KeyPoster.h"

#include <QGuiApplication>
#include <QList>

#include "HostKit/linux/X11Handles.h"
#include "HostKit/linux/X11KeyHoldLinks.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <optional>

namespace tovarine::hostkit {

namespace {

constexpr std::pair<KeyModifier, KeySym> kModifierKeys[] = {
    {CtrlKey, XK_Control_L},
    {AltKey, XK_Alt_L},
    {SuperKey, XK_Super_L},
    {ShiftKey, XK_Shift_L},
};

/// A key and the modifier keys pressed around it, as keycodes of the current keyboard.
struct Stroke {
    KeyCode key = 0;
    QList<KeyCode> modifierKeys;

    QList<x11::FakeKey> presses() const
    {
        QList<x11::FakeKey> events;
        for (const KeyCode modifierKey : modifierKeys)
            events.append({modifierKey, true});
        events.append({key, true});
        return events;
    }
    QList<x11::FakeKey> releases() const
    {
        QList<x11::FakeKey> events{{key, false}};
        events.append(modifierReleases());
        return events;
    }
    QList<x11::FakeKey> modifierReleases() const
    {
        QList<x11::FakeKey> events;
        for (auto it = modifierKeys.crbegin(); it != modifierKeys.crend(); ++it)
            events.append({*it, false});
        return events;
    }
};

std::optional<Stroke> strokeOf(Display* display, quint16 keyCode, KeyModifiers modifiers)
{
    const std::optional<quint32> keysym = x11Keysym(keyCode);
    if (!display || !keysym)
        return std::nullopt;
    Stroke stroke;
    stroke.key = XKeysymToKeycode(display, *keysym);
    for (const auto& [modifier, modifierKeysym] : kModifierKeys) {
        if (modifiers & modifier)
            stroke.modifierKeys.append(XKeysymToKeycode(display, modifierKeysym));
    }
    if (stroke.key == 0 || stroke.modifierKeys.contains(KeyCode(0)))
        return std::nullopt;
    return stroke;
}

class XTestKeyPoster final : public KeyPoster {
public:
    bool postKey(quint16 keyCode, bool keyDown, KeyModifiers modifiers) override
    {
        Display* display = connection();
        const std::optional<Stroke> stroke = strokeOf(display, keyCode, modifiers);
        if (!stroke)
            return false;
        if (!keyDown)
            return send(display, stroke->releases());
        const bool sent = send(display, stroke->presses());
        // A modifier left down would change every key typed afterwards.
        if (!sent)
            send(display, stroke->modifierReleases());
        return sent;
    }

    bool postKeystroke(quint16 keyCode, KeyModifiers modifiers) override
    {
        Display* display = connection();
        const std::optional<Stroke> stroke = strokeOf(display, keyCode, modifiers);
        if (!stroke)
            return false;
        // The server repeats a key down past its delay; sent apart, a stall of ours between
        // press and release would type it again (another Backspace, another paste).
        QList<x11::FakeKey> events = stroke->presses();
        events.append(stroke->releases());
        const bool sent = send(display, events);
        if (!sent)
            send(display, stroke->releases());
        return sent;
    }

private:
    /// Past this process's keyboard hold when one lives, so the keys still reach the window.
    static bool send(Display* display, const QList<x11::FakeKey>& events)
    {
        bool sent = false;
        if (x11::postPastHold(events, &sent))
            return sent;
        // Behind the shortcut's press they would reach the window it brings up, not the
        // one they are for.
        if (x11::shortcutPressPending())
            return false;
        x11::X11ErrorTrap trap(display);
        sent = true;
        for (const x11::FakeKey& event : events)
            sent = XTestFakeKeyEvent(display, event.keycode, event.press ? True : False, CurrentTime) != 0 && sent;
        // The trap's check waits for the server, so the events are queued there when this returns.
        return !trap.failed() && sent;
    }

    Display* connection()
    {
        if (!m_opened) {
            m_opened = true;
            m_display = x11::openDisplay(x11::qtDisplayName());
            int eventBase = 0;
            int errorBase = 0;
            int major = 0;
            int minor = 0;
            if (m_display && !XTestQueryExtension(m_display.get(), &eventBase, &errorBase, &major, &minor))
                m_display.reset();
        }
        return m_display.get();
    }

    bool m_opened = false;
    x11::DisplayPtr m_display;
};

class NullKeyPoster final : public KeyPoster {
public:
    bool postKey(quint16, bool, KeyModifiers) override { return false; }
};

} // namespace

std::unique_ptr<KeyPoster> createKeyPoster()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::make_unique<NullKeyPoster>();
    return std::make_unique<XTestKeyPoster>();
}

} // namespace tovarine::hostkit
