#include "HostKit/WindowHints.h"

#include "X11Handles.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tovarine::hostkit {

namespace {

constexpr unsigned long kAllDesktops = 0xFFFFFFFFUL;
constexpr long kNetWmStateAdd = 1;

void sendToRoot(Display* display, Window window, Atom type, long first, long second)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = 1; // from an application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

} // namespace

bool showOnAllWorkspaces(quintptr windowId)
{
    using namespace x11;
    const DisplayPtr display = openDisplay(qtDisplayName());
    if (!display || windowId == 0)
        return false;
    X11ErrorTrap trap(display.get());
    const auto window = static_cast<Window>(windowId);
    const Atom desktop = XInternAtom(display.get(), "_NET_WM_DESKTOP", False);
    const Atom state = XInternAtom(display.get(), "_NET_WM_STATE", False);
    const Atom sticky = XInternAtom(display.get(), "_NET_WM_STATE_STICKY", False);
    // The property serves a window not yet mapped; the messages one the manager already manages.
    const unsigned long all = kAllDesktops;
    XChangeProperty(display.get(), window, desktop, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&all), 1);
    sendToRoot(display.get(), window, desktop, static_cast<long>(kAllDesktops), 0);
    sendToRoot(display.get(), window, state, kNetWmStateAdd, static_cast<long>(sticky));
    XSync(display.get(), False);
    return !trap.failed();
}

} // namespace tovarine::hostkit
