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
#include "HostKit/linux/X11ShortcutHold.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

namespace tovarine::hostkit {

namespace {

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

/// How long before the hold's own deadline the main thread asks whether the focus
/// window takes the held keys: its answer then reaches the hold in time.
constexpr std::chrono::milliseconds kHandOverAhead{250};

// The key is grabbed, and the keyboard held from its press on, by an X11ShortcutHold:
// a connection and a thread of its own, so the hold ends at its deadline whatever
// this thread does. This side hears of the presses, runs the handler and hands the
// held keys to the focus window.
class X11HotKeyGrabber final : public HotKeyGrabber, private QAbstractNativeEventFilter {
public:
    X11HotKeyGrabber()
    {
        m_handOver.setSingleShot(true);
        m_handOver.callOnTimeout([this] {
            if (isHoldingKeyboard())
                releaseKeyboard(m_takesKeys && m_takesKeys());
        });
    }

    ~X11HotKeyGrabber() override
    {
        if (m_pendingPress)
            --g_pendingPresses;
        m_hold.reset();
        if (m_filterInstalled && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
        if (const auto* native = x11(); native && m_pressWindow) {
            xcb_destroy_window(native->connection(), m_pressWindow);
            xcb_flush(native->connection());
        }
    }

    bool installHandler(Handler handler) override
    {
        if (!x11())
            return false;
        m_handler = std::move(handler);
        if (!m_filterInstalled) {
            QCoreApplication::instance()->installNativeEventFilter(this);
            m_filterInstalled = true;
            QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &m_handOver,
                             [this] { sayWhereKeysGoAtTheLimit(); });
        }
        if (m_hold)
            m_hold->setHoldsOnPress(true);
        return true;
    }

    bool grab(quint16 keyCode, KeyModifiers modifiers) override
    {
        ungrab();
        const auto* native = x11();
        const std::optional<quint32> keysym = x11Keysym(keyCode);
        if (!native || !keysym || !openHold())
            return false;
        Display* display = native->display();
        const KeyCode key = XKeysymToKeycode(display, *keysym);
        if (key == 0)
            return false;
        if (!m_hold->grab(key, x11ModifierMask(modifiers), LockMask | numLockMask(display)))
            return false;
        m_grabbed = true;
        return true;
    }

    void ungrab() override
    {
        m_handOver.stop();
        if (m_hold)
            m_hold->ungrab();
        m_grabbed = false;
    }

    bool isHoldingKeyboard() const override { return m_hold && m_hold->holding(); }

    void releaseKeyboard(bool deliver) override
    {
        m_handOver.stop();
        if (!m_hold)
            return;
        const QWindow* focus = QGuiApplication::focusWindow();
        if (deliver && focus)
            m_hold->deliver(m_heardHold, focus->winId());
        else
            m_hold->drop(m_heardHold);
    }

    void setLimitHandOver(std::function<bool()> takesKeys) override { m_takesKeys = std::move(takesKeys); }

    /// Tells the hold ahead where its keys go at its limit, as this thread would then:
    /// late or blocked at the limit, it would otherwise lose them.
    void sayWhereKeysGoAtTheLimit()
    {
        if (!isHoldingKeyboard())
            return;
        const QWindow* focus = QGuiApplication::focusWindow();
        m_hold->deliverAtDeadline(m_heardHold, focus && m_takesKeys && m_takesKeys() ? focus->winId() : 0);
    }

private:
    static const QNativeInterface::QX11Application* x11()
    {
        const auto* native = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        return native && native->connection() && native->display() ? native : nullptr;
    }

    /// The hold, and the window of this thread's connection it tells presses to.
    bool openHold()
    {
        if (m_hold)
            return m_hold->isOpen();
        const auto* native = x11();
        if (!native)
            return false;
        xcb_connection_t* connection = native->connection();
        const QByteArray name = QByteArrayLiteral("_TOVARINE_SHORTCUT_PRESS");
        const x11::XcbPtr<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()), nullptr));
        if (!atom)
            return false;
        m_pressType = atom->atom;
        m_pressWindow = xcb_generate_id(connection);
        const xcb_window_t root = xcb_window_t(DefaultRootWindow(native->display()));
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_pressWindow, root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        // Created before the hold can name it.
        const x11::XcbPtr<xcb_get_input_focus_reply_t> sync(
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        m_hold = std::make_unique<x11::ShortcutHold>(x11::qtDisplayName(), m_pressWindow, m_pressType);
        m_hold->setHoldsOnPress(bool(m_handler));
        return m_hold->isOpen();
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
            return m_grabbed && focus->mode == XCB_NOTIFY_MODE_GRAB && focus->detail == XCB_NOTIFY_DETAIL_ANCESTOR;
        }
        if (type != XCB_CLIENT_MESSAGE || !m_pressWindow)
            return false;
        const auto* press = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (press->window != m_pressWindow || press->type != m_pressType)
            return false;
        if (m_grabbed)
            pressAfterWhatCameBefore(quint32(press->data.data32[1]));
        return true;
    }

    /// Keys typed before the press (an Escape at the studio) are read before its
    /// notice, and some still wait for the toolkit: they act first, so the press finds
    /// what they left. One that runs a loop of its own (a dialog) does not hold up the
    /// press until that loop ends: the press goes at the loop's first turn.
    void pressAfterWhatCameBefore(quint32 hold)
    {
        if (!m_pendingPress)
            ++g_pendingPresses;
        m_pendingPress = hold;
        // Bound to the grabber's life through its timer.
        QTimer::singleShot(0, &m_handOver, [this] { pendingPress(); });
        QWindowSystemInterface::flushWindowSystemEvents();
        pendingPress();
    }

    void pendingPress()
    {
        const std::optional<quint32> hold = std::exchange(m_pendingPress, std::nullopt);
        if (!hold)
            return;
        --g_pendingPresses;
        if (*hold != 0)
            m_heardHold = *hold;
        if (isHoldingKeyboard()) {
            const auto ahead = std::chrono::ceil<std::chrono::milliseconds>(m_hold->deadline() - kHandOverAhead -
                                                                            std::chrono::steady_clock::now());
            m_handOver.start(std::max<std::chrono::milliseconds>(ahead, std::chrono::milliseconds(0)));
        }
        if (m_handler) {
            // The handler may replace this grab or the handler itself.
            const Handler handler = m_handler;
            handler();
        }
        sayWhereKeysGoAtTheLimit();
    }

    Handler m_handler;
    std::function<bool()> m_takesKeys;
    bool m_filterInstalled = false;
    bool m_grabbed = false;
    xcb_window_t m_pressWindow = 0;
    xcb_atom_t m_pressType = 0;
    /// A press waiting for the keys read before it: the hold it began, 0 for none.
    std::optional<quint32> m_pendingPress;
    /// The hold of the latest press heard here.
    quint32 m_heardHold = 0;
    QTimer m_handOver;
    std::unique_ptr<x11::ShortcutHold> m_hold;
};

class NullHotKeyGrabber final : public HotKeyGrabber {
public:
    bool installHandler(Handler) override { return false; }
    bool grab(quint16, KeyModifiers) override { return false; }
    void ungrab() override {}
    bool isHoldingKeyboard() const override { return false; }
    void releaseKeyboard(bool) override {}
    void setLimitHandOver(std::function<bool()>) override {}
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
