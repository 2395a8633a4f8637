/*
 * Asks an X server whether it offers XTEST and RECORD, over a short-lived connection to a named
 * display or, once per process, to the one Qt runs on.
 */
#include "HostKit/InputExtensions.h"

#include <QGuiApplication>

#include "HostKit/linux/X11Handles.h"

namespace tovarine::hostkit {

namespace {

bool hasExtension(Display* display, const char* name)
{
    int opcode = 0;
    int event = 0;
    int error = 0;
    return XQueryExtension(display, name, &opcode, &event, &error) != False;
}

} // namespace

InputExtensions probeInputExtensions(const QString& displayName)
{
    const x11::DisplayPtr display = x11::openDisplay(displayName);
    if (!display)
        return {};
    return {hasExtension(display.get(), "XTEST"), hasExtension(display.get(), "RECORD")};
}

InputExtensions sessionInputExtensions()
{
    // Tested before the static below, so a call under another platform leaves no remembered
    // answer.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    // Runs on the first call that gets here; a display that failed to open then is remembered too,
    // never retried.
    static const InputExtensions answer = [] {
        const QString name = x11::qtDisplayName();
        return name.isEmpty() ? InputExtensions{} : probeInputExtensions(name);
    }();
    return answer;
}

} // namespace tovarine::hostkit
