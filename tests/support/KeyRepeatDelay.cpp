/*
 * Saves the X server's core keyboard repeat rate, replaces it, and puts the saved one back on
 * destruction.
 */
#include "support/KeyRepeatDelay.h"

#include <X11/XKBlib.h>

namespace tovarine::test {

KeyRepeatDelay::KeyRepeatDelay(unsigned int delayMs)
    : m_display(XOpenDisplay(nullptr))
{
    if (!m_display)
        return;
    XkbGetAutoRepeatRate(m_display, XkbUseCoreKbd, &m_delay, &m_interval);
    XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, delayMs, 1);
    // Xlib buffers requests: without this, keys sent over another connection could arrive before
    // the new rate.
    XSync(m_display, False);
}

KeyRepeatDelay::~KeyRepeatDelay()
{
    if (!m_display)
        return;
    XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, m_delay, m_interval);
    XCloseDisplay(m_display);
}

} // namespace tovarine::test
