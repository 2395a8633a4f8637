#include "HostKit/KeyRepeats.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>

namespace tovarine::hostkit {

bool keyRepeatsComeAsPresses()
{
    // The flag belongs to the connection, which lives as long as the application.
    static const bool asPresses = [] {
        const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        Display* display = x11 ? x11->display() : nullptr;
        if (!display)
            return false;
        Bool supported = False;
        const Bool on = XkbSetDetectableAutoRepeat(display, True, &supported);
        return supported && on;
    }();
    return asPresses;
}

} // namespace tovarine::hostkit
