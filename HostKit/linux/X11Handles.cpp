// Qt's headers go before Xlib's, whose macros (Bool, Status) they cannot stand.
#include <QFile>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include "HostKit/linux/X11Handles.h"

#include <X11/extensions/record.h>

#include <mutex>
#include <vector>

namespace tovarine::hostkit::x11 {

struct X11ErrorTrap::State {
    Display* display = nullptr;
    unsigned long firstSerial = 0;
    bool failed = false;
};

namespace {

// Xlib's error handler is one per process: traps on any thread register here and
// the handler hands every other error to whatever handler was installed before.
std::mutex g_trapMutex;
std::vector<X11ErrorTrap::State*> g_traps;
XErrorHandler g_previousHandler = nullptr;

int onXError(Display* display, XErrorEvent* event)
{
    {
        std::lock_guard lock(g_trapMutex);
        for (X11ErrorTrap::State* trap : g_traps) {
            if (trap->display == display && event->serial >= trap->firstSerial) {
                trap->failed = true;
                return 0;
            }
        }
    }
    return g_previousHandler ? g_previousHandler(display, event) : 0;
}

/// Waits for the server to have handled every request sent so far, unless it
/// already has: an error comes back before the reply of a later request, so once
/// the last request's reply is in, every error there is has been handed over.
void syncUnlessAnswered(Display* display)
{
    if (LastKnownRequestProcessed(display) != NextRequest(display) - 1)
        XSync(display, False);
}

} // namespace

DisplayPtr openDisplay(const QString& name)
{
    const QByteArray encoded = QFile::encodeName(name);
    return DisplayPtr(XOpenDisplay(name.isEmpty() ? nullptr : encoded.constData()));
}

QString qtDisplayName()
{
    if (const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (Display* display = x11->display())
            return QString::fromLocal8Bit(DisplayString(display));
    }
    return qEnvironmentVariable("DISPLAY");
}

X11ErrorTrap::X11ErrorTrap(Display* display)
    : m_state(std::make_unique<State>())
{
    m_state->display = display;
    m_state->firstSerial = NextRequest(display);
    std::lock_guard lock(g_trapMutex);
    if (g_traps.empty())
        g_previousHandler = XSetErrorHandler(onXError);
    g_traps.push_back(m_state.get());
}

X11ErrorTrap::~X11ErrorTrap()
{
    // Errors of our own requests may still be on their way.
    syncUnlessAnswered(m_state->display);
    std::lock_guard lock(g_trapMutex);
    std::erase(g_traps, m_state.get());
    if (g_traps.empty())
        XSetErrorHandler(g_previousHandler);
}

bool X11ErrorTrap::failed()
{
    syncUnlessAnswered(m_state->display);
    std::lock_guard lock(g_trapMutex);
    return m_state->failed;
}

Atom atom(Display* display, const char* name)
{
    return XInternAtom(display, name, False);
}

Property readProperty(Display* display, Window window, Atom property, Atom type, long maxLongs)
{
    Property result;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(display, window, property, 0, maxLongs, False, type == 0 ? AnyPropertyType : type,
                           &result.type, &result.format, &result.count, &remaining, &data);
    result.data.reset(data);
    if (status != Success || (type != 0 && result.type != type))
        return {};
    return result;
}

unsigned long firstCardinal(const Property& property)
{
    if (property.isEmpty() || property.format != 32)
        return 0;
    // Xlib hands 32-bit property items over as longs.
    return reinterpret_cast<const unsigned long*>(property.data.get())[0];
}

RecordContext::~RecordContext()
{
    if (m_context != 0) {
        XRecordFreeContext(m_display, m_context);
        XSync(m_display, False);
    }
}

} // namespace tovarine::hostkit::x11
