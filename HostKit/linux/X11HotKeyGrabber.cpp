#include "HostKit/HotKeyGrabber.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>
#include <QSet>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <qpa/qwindowsysteminterface.h>

#include "HostKit/linux/X11Handles.h"
#include "HostKit/linux/X11KeyHoldLinks.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstring>
#include <optional>
#include <utility>

namespace tovarine::hostkit {

namespace {

// The modifier bits a key event's state carries (Shift, Lock, Control, Mod1 to Mod5);
// the keyboard group and pointer buttons above them play no part.
constexpr quint16 kModifierBits = 0xff;

/// Presses of the shortcut waiting for the keys read before them, over all grabbers.
int g_pendingPresses = 0;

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

// The shortcut's key is grabbed with the keyboard frozen at its press, so nothing
// typed right after it moves on before this process has seen the press: the press
// then takes the keyboard for a hold (which thaws it), or thaws it without one.
// While the main thread cannot run, keys wait in the server, not in another window.
class X11HotKeyGrabber final : public HotKeyGrabber, private QAbstractNativeEventFilter {
public:
    X11HotKeyGrabber()
    {
        m_holdLimit.setSingleShot(true);
        m_holdLimit.setInterval(holdLimitMs);
        m_holdLimit.callOnTimeout([this] {
            if (m_hold == Hold::Holding) {
                releaseKeyboard(true);
                return;
            }
            // The shortcut's key was never seen let go: taken as let go, rather than
            // keep the keyboard.
            m_keyDown = false;
            keyLetGo();
        });
    }

    ~X11HotKeyGrabber() override
    {
        if (m_pendingPress)
            --g_pendingPresses;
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
                                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC)));
            if (error) {
                release(connection, grab);
                return false;
            }
            grab.variants.append(variant);
        }
        m_root = grab.root;
        m_grab = std::move(grab);
        return true;
    }

    void ungrab() override
    {
        releaseKeyboard(false);
        if (!m_grab)
            return;
        if (const auto* native = x11()) {
            release(native->connection(), *m_grab);
            // A press still frozen would keep the whole keyboard waiting.
            thaw();
        }
        m_grab.reset();
        m_keyDown = false;
    }

    bool isHoldingKeyboard() const override { return m_hold == Hold::Holding; }

    void releaseKeyboard(bool deliver) override
    {
        if (m_hold == Hold::Idle || (m_hold == Hold::Delivering && deliver))
            return;
        m_holdLimit.stop();
        const QWindow* focus = QGuiApplication::focusWindow();
        if (m_hold == Hold::Holding && deliver && focus) {
            m_target = xcb_window_t(focus->winId());
            m_hold = Hold::Delivering;
            for (const xcb_key_press_event_t& key : std::as_const(m_held))
                forward(key);
            m_held.clear();
            if (m_inFlight == 0)
                finishDelivery();
            return;
        }
        m_held.clear();
        m_dropInFlight = m_inFlight > 0;
        m_deliverLate = false;
        // The window that opened is gone: the shortcut's key, still down, is let go over
        // another application, unseen here. Forgotten now, so the next press is a press.
        m_keyDown = false;
        letKeyboardGo();
    }

private:
    struct Grab {
        xcb_window_t root = 0;
        xcb_keycode_t key = 0;
        quint16 modifiers = 0;
        quint16 locks = 0;
        QList<quint16> variants;
    };

    /// Holding: typed keys are kept. Delivering: they go to the target as sent
    /// events, the keyboard still taken, until every one has come back and the
    /// shortcut's key is let go (its release would otherwise reach the target, and the
    /// next press pass for a repeat); only then is it let go, so no key typed later can
    /// overtake them.
    enum class Hold { Idle, Holding, Delivering };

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

    static void thaw()
    {
        if (const auto* native = x11()) {
            xcb_allow_events(native->connection(), XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
            xcb_flush(native->connection());
        }
    }

    /// Takes the keyboard at `time`, the press's, which also thaws it; only thaws
    /// when the server refuses.
    void holdKeyboard(xcb_timestamp_t time)
    {
        const auto* native = x11();
        if (!native)
            return;
        xcb_connection_t* connection = native->connection();
        const x11::XcbPtr<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
            connection, xcb_grab_keyboard(connection, 0, m_root, time, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr));
        if (!reply || reply->status != XCB_GRAB_STATUS_SUCCESS) {
            thaw();
            return;
        }
        m_hold = Hold::Holding;
        m_held.clear();
        m_pressedInHold.clear();
        m_deliverLate = false;
        m_holdLimit.start();
    }

    void ungrabKeyboard() const
    {
        if (const auto* native = x11()) {
            xcb_ungrab_keyboard(native->connection(), XCB_CURRENT_TIME);
            xcb_flush(native->connection());
        }
    }

    void forward(xcb_key_press_event_t key)
    {
        const auto* native = x11();
        if (!native)
            return;
        key.event = m_target;
        key.child = XCB_NONE;
        // The toolkit reads a sent key with the modifiers it carries, not the
        // keyboard's state when it arrives.
        char event[32] = {};
        static_assert(sizeof key == sizeof event);
        std::memcpy(event, &key, sizeof key);
        xcb_send_event(native->connection(), 0, m_target, XCB_EVENT_MASK_NO_EVENT, event);
        xcb_flush(native->connection());
        ++m_inFlight;
    }

    void finishDelivery()
    {
        m_deliverLate = true;
        if (m_keyDown) {
            // Keys typed on still go to the target meanwhile.
            waitForTheKeyLetGo();
            return;
        }
        letKeyboardGo();
    }

    /// Keeps the keyboard, delivering, until the shortcut's key is let go, for the
    /// hold's limit at most.
    void waitForTheKeyLetGo()
    {
        m_hold = Hold::Delivering;
        if (!m_holdLimit.isActive())
            m_holdLimit.start();
    }

    /// The shortcut's key is up: a delivery waiting for that ends.
    void keyLetGo()
    {
        if (m_hold == Hold::Delivering && m_inFlight == 0)
            letKeyboardGo();
    }

    void letKeyboardGo()
    {
        m_holdLimit.stop();
        m_hold = Hold::Idle;
        ungrabKeyboard();
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_FOCUS_OUT) {
            // A grab of the whole keyboard on the root (the shortcut's or a hold's)
            // moves no focus: the window that has it keeps it. Its end is let through,
            // as it says truly where the focus is.
            const auto* focus = reinterpret_cast<const xcb_focus_out_event_t*>(event);
            return m_grab && focus->mode == XCB_NOTIFY_MODE_GRAB && focus->detail == XCB_NOTIFY_DETAIL_ANCESTOR;
        }
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        // Press and release events share one layout.
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        if (event->response_type & 0x80)
            return sentKeyArrived(*key);
        if (!m_root || key->event != m_root)
            return false;
        if (m_grab && key->detail == m_grab->key) {
            if (type == XCB_KEY_PRESS && (key->state & kModifierBits & ~m_grab->locks) == m_grab->modifiers) {
                pressAfterWhatCameBefore(*key);
                return true;
            }
            if (type == XCB_KEY_RELEASE && m_keyDown) {
                m_keyDown = false;
                m_lastReleaseTime = key->time;
                keyLetGo();
                return true;
            }
        }
        return typedKey(type, *key);
    }

    /// Keys read with the press but typed before it (an Escape at the studio) still
    /// wait for the toolkit: they act first, so the press finds what they left. One
    /// that runs a loop of its own (a dialog) does not hold up the press, and with it
    /// the frozen keyboard, until that loop ends: the press goes at the loop's first turn.
    void pressAfterWhatCameBefore(const xcb_key_press_event_t& key)
    {
        if (!m_pendingPress)
            ++g_pendingPresses;
        m_pendingPress = key;
        // Bound to the grabber's life through its timer.
        QTimer::singleShot(0, &m_holdLimit, [this] { pendingPress(); });
        QWindowSystemInterface::flushWindowSystemEvents();
        pendingPress();
    }

    void pendingPress()
    {
        if (const std::optional<xcb_key_press_event_t> press = std::exchange(m_pendingPress, std::nullopt)) {
            --g_pendingPresses;
            hotKeyPressed(*press);
        }
    }

    void hotKeyPressed(const xcb_key_press_event_t& key)
    {
        // A held key repeats as presses without releases, or as a release and a
        // press that carry the same time.
        const bool repeat = m_keyDown || (m_lastReleaseTime && *m_lastReleaseTime == key.time);
        m_keyDown = true;
        if (m_hold == Hold::Idle) {
            if (!repeat && m_handler)
                holdKeyboard(key.time);
            else
                thaw();
        }
        if (!repeat && m_handler) {
            // The handler may replace this grab or the handler itself.
            const Handler handler = m_handler;
            handler();
        }
    }

    /// A key the root reports: typed under the shortcut's grab or a hold.
    bool typedKey(uint8_t type, xcb_key_press_event_t& key)
    {
        // The release of a key pressed before the hold (the shortcut's modifiers)
        // belongs to no key the hold hands on.
        if (type == XCB_KEY_PRESS)
            m_pressedInHold.insert(key.detail);
        else if (!m_pressedInHold.remove(key.detail))
            return true;
        switch (m_hold) {
        case Hold::Holding:
            m_held.append(key);
            return true;
        case Hold::Delivering:
            forward(key);
            return true;
        case Hold::Idle:
            break;
        }
        // Typed before the hold ended and read after: nothing typed later can be
        // ahead of it, so it goes to the focus window at once.
        const QWindow* focus = QGuiApplication::focusWindow();
        if (!m_deliverLate || !focus)
            return true;
        key.event = xcb_window_t(focus->winId());
        key.child = XCB_NONE;
        return false;
    }

    bool sentKeyArrived(const xcb_key_press_event_t& key)
    {
        if (m_inFlight == 0 || key.event != m_target)
            return false;
        const bool drop = m_dropInFlight;
        if (--m_inFlight == 0) {
            m_dropInFlight = false;
            if (m_hold == Hold::Delivering)
                finishDelivery();
        }
        return drop;
    }

    Handler m_handler;
    bool m_filterInstalled = false;
    std::optional<Grab> m_grab;
    xcb_window_t m_root = 0;
    bool m_keyDown = false;
    std::optional<xcb_timestamp_t> m_lastReleaseTime;
    /// A press waiting for the keys read before it.
    std::optional<xcb_key_press_event_t> m_pendingPress;

    Hold m_hold = Hold::Idle;
    QTimer m_holdLimit;
    QList<xcb_key_press_event_t> m_held;
    QSet<xcb_keycode_t> m_pressedInHold;
    xcb_window_t m_target = 0;
    int m_inFlight = 0;
    bool m_dropInFlight = false;
    bool m_deliverLate = false;
};

class NullHotKeyGrabber final : public HotKeyGrabber {
public:
    bool installHandler(Handler) override { return false; }
    bool grab(quint16, KeyModifiers) override { return false; }
    void ungrab() override {}
    bool isHoldingKeyboard() const override { return false; }
    void releaseKeyboard(bool) override {}
};

} // namespace

bool x11::shortcutPressPending()
{
    return g_pendingPresses > 0;
}

std::unique_ptr<HotKeyGrabber> createHotKeyGrabber()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::make_unique<NullHotKeyGrabber>();
    return std::make_unique<X11HotKeyGrabber>();
}

} // namespace tovarine::hostkit
