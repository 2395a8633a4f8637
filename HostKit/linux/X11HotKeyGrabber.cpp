#include "HostKit/HotKeyGrabber.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>
#include <QtGui/qguiapplication_platform.h>

#include "HostKit/linux/X11Handles.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace tovarine::hostkit {

namespace {

// The modifier bits a key event's state carries (Shift, Lock, Control, Mod1 to Mod5);
// the keyboard group and pointer buttons above them play no part.
constexpr quint16 kModifierBits = 0xff;

/// The modifier that Num Lock sets on this keyboard; 0 when it has none.
quint16 numLockMask(Display* display)
{
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    const x11::ModifierKeymapPtr map(XGetModifierMapping(display));
    if (numLock == 0 || !map)
        return 0;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int slot = 0; slot < map->max_keypermod; ++slot) {
            if (map->modifiermap[modifier * map->max_keypermod + slot] == numLock)
                return quint16(1u << modifier);
        }
    }
    return 0;
}

class X11HotKeyGrabber final : public HotKeyGrabber, private QAbstractNativeEventFilter {
public:
    ~X11HotKeyGrabber() override
    {
        ungrab();
        if (m_filterInstalled && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool installHandler(Handler handler) override
    {
        if (!x11())
            return false;
        m_handler = std::move(handler);
        if (!m_filterInstalled) {
            QCoreApplication::instance()->installNativeEventFilter(this);
            m_filterInstalled = true;
        }
        return true;
    }

    bool grab(quint16 keyCode, KeyModifiers modifiers) override
    {
        ungrab();
        const auto* native = x11();
        const std::optional<quint32> keysym = x11Keysym(keyCode);
        if (!native || !keysym)
            return false;
        Display* display = native->display();
        xcb_connection_t* connection = native->connection();
        const KeyCode key = XKeysymToKeycode(display, *keysym);
        if (key == 0)
            return false;

        Grab grab;
        grab.root = xcb_window_t(DefaultRootWindow(display));
        grab.key = key;
        grab.modifiers = x11ModifierMask(modifiers);
        grab.locks = quint16(LockMask | numLockMask(display));
        for (const quint16 locks : {quint16(0), quint16(LockMask), quint16(grab.locks & ~LockMask), grab.locks}) {
            const quint16 variant = grab.modifiers | locks;
            if (grab.variants.contains(variant))
                continue;
            // Checked, so a refusal comes back here instead of to the toolkit's event queue.
            const x11::XcbPtr<xcb_generic_error_t> error(
                xcb_request_check(connection, xcb_grab_key_checked(connection, 0, grab.root, variant, key,
                                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
            if (error) {
                release(connection, grab);
                return false;
            }
            grab.variants.append(variant);
        }
        m_grab = std::move(grab);
        return true;
    }

    void ungrab() override
    {
        if (!m_grab)
            return;
        if (const auto* native = x11())
            release(native->connection(), *m_grab);
        m_grab.reset();
        m_keyDown = false;
    }

private:
    struct Grab {
        xcb_window_t root = 0;
        xcb_keycode_t key = 0;
        quint16 modifiers = 0;
        quint16 locks = 0;
        QList<quint16> variants;
    };

    static const QNativeInterface::QX11Application* x11()
    {
        const auto* native = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        return native && native->connection() && native->display() ? native : nullptr;
    }

    static void release(xcb_connection_t* connection, const Grab& grab)
    {
        for (const quint16 variant : grab.variants)
            xcb_ungrab_key(connection, grab.key, grab.root, variant);
        xcb_flush(connection);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (!m_grab || eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t type = event->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        // Press and release events share one layout.
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (key->event != m_grab->root || key->detail != m_grab->key)
            return false;
        if (type == XCB_KEY_RELEASE) {
            m_keyDown = false;
            m_lastReleaseTime = key->time;
            return true;
        }
        if ((key->state & kModifierBits & ~m_grab->locks) != m_grab->modifiers)
            return false;
        // A held key repeats as presses without releases, or as a release and a
        // press that carry the same time.
        const bool repeat = m_keyDown || (m_lastReleaseTime && *m_lastReleaseTime == key->time);
        m_keyDown = true;
        if (!repeat && m_handler) {
            // The handler may replace this grab or the handler itself.
            const Handler handler = m_handler;
            handler();
        }
        return true;
    }

    Handler m_handler;
    bool m_filterInstalled = false;
    std::optional<Grab> m_grab;
    bool m_keyDown = false;
    std::optional<xcb_timestamp_t> m_lastReleaseTime;
};

class NullHotKeyGrabber final : public HotKeyGrabber {
public:
    bool installHandler(Handler) override { return false; }
    bool grab(quint16, KeyModifiers) override { return false; }
    void ungrab() override {}
};

} // namespace

std::unique_ptr<HotKeyGrabber> createHotKeyGrabber()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::make_unique<NullHotKeyGrabber>();
    return std::make_unique<X11HotKeyGrabber>();
}

} // namespace tovarine::hostkit
