#include "HostKit/KeysReleased.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

// Xlib's macros clash with Qt's names: after every Qt header.
#include "HostKit/linux/X11Handles.h"

#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <array>

namespace tovarine::hostkit {

namespace {

/// Whether keys are still down; drains the releases heard so far.
bool keysDown(Display* display)
{
    // A release read in with a reply would never wake a notifier: drain, then ask.
    do {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        std::array<char, 32> down{};
        XQueryKeymap(display, down.data());
        if (std::all_of(down.cbegin(), down.cend(), [](char bits) { return bits == 0; }))
            return false;
    } while (XEventsQueued(display, QueuedAlready) > 0);
    return true;
}

/// A connection of its own that hears each key let go, whoever holds the keyboard.
class ReleaseWatch final : public QObject {
public:
    ReleaseWatch(x11::DisplayPtr display, int limitMs, std::function<void()> then)
        : QObject(QCoreApplication::instance())
        , m_display(std::move(display))
        , m_then(std::move(then))
        , m_notifier(ConnectionNumber(m_display.get()), QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { check(); });
        QTimer::singleShot(limitMs, this, [this] { finish(); });
    }

private:
    void check()
    {
        if (!keysDown(m_display.get()))
            finish();
    }

    void finish()
    {
        if (!m_then)
            return;
        m_notifier.setEnabled(false);
        const std::function<void()> then = std::move(m_then);
        m_then = nullptr;
        deleteLater();
        then();
    }

    x11::DisplayPtr m_display;
    std::function<void()> m_then;
    QSocketNotifier m_notifier;
};

} // namespace

void afterKeysReleased(int limitMs, std::function<void()> then)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        then();
        return;
    }
    x11::DisplayPtr display = x11::openDisplay(x11::qtDisplayName());
    int opcode = 0;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 0;
    if (!display || !XQueryExtension(display.get(), "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(display.get(), &major, &minor) != Success) {
        then();
        return;
    }
    // Raw events come whoever holds the keyboard. Selected before the keyboard is read,
    // so no release falls between the two.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(display.get(), DefaultRootWindow(display.get()), &mask, 1);
    XSync(display.get(), False);
    if (!keysDown(display.get())) {
        then();
        return;
    }
    new ReleaseWatch(std::move(display), limitMs, std::move(then));
}

} // namespace tovarine::hostkit
