#include "HostKit/KeyPoster.h"

#include <QGuiApplication>
#include <QList>

#include "HostKit/linux/X11Handles.h"
#include "HostKit/linux/X11KeyHoldLinks.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tovarine::hostkit {

namespace {

constexpr std::pair<KeyModifier, KeySym> kModifierKeys[] = {
    {CtrlKey, XK_Control_L},
    {AltKey, XK_Alt_L},
    {SuperKey, XK_Super_L},
    {ShiftKey, XK_Shift_L},
};

class XTestKeyPoster final : public KeyPoster {
public:
    bool postKey(quint16 keyCode, bool keyDown, KeyModifiers modifiers) override
    {
        Display* display = connection();
        const std::optional<quint32> keysym = x11Keysym(keyCode);
        if (!display || !keysym)
            return false;
        const KeyCode key = XKeysymToKeycode(display, *keysym);
        QList<KeyCode> modifierKeys;
        for (const auto& [modifier, modifierKeysym] : kModifierKeys) {
            if (modifiers & modifier)
                modifierKeys.append(XKeysymToKeycode(display, modifierKeysym));
        }
        if (key == 0 || modifierKeys.contains(KeyCode(0)))
            return false;

        QList<x11::FakeKey> events;
        if (keyDown) {
            for (const KeyCode modifierKey : std::as_const(modifierKeys))
                events.append({modifierKey, true});
            events.append({key, true});
        } else {
            events.append({key, false});
            for (auto it = modifierKeys.crbegin(); it != modifierKeys.crend(); ++it)
                events.append({*it, false});
        }
        const bool sent = send(display, events);
        // A modifier left down would change every key typed afterwards.
        if (!sent && keyDown) {
            QList<x11::FakeKey> releases;
            for (auto it = modifierKeys.crbegin(); it != modifierKeys.crend(); ++it)
                releases.append({*it, false});
            send(display, releases);
        }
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
