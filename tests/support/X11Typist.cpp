/*
 * Types letters from a worker thread that sleeps until more keys are asked for than counted.
 * Callers raise the asked total, the worker sends one key at a time and records it, and finish()
 * waits for the two counts to meet. One mutex and one condition variable serve both directions.
 */
#include "support/X11Typist.h"

#include <algorithm>
#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tovarine::test {

X11Typist::X11Typist()
    : m_thread([this] { run(); })
{
}

X11Typist::~X11Typist()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under the mutex so the worker cannot miss it between testing its condition and going
        // to sleep. Keys still pending are dropped.
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void X11Typist::type(qsizetype keys)
{
    {
        const std::lock_guard lock(m_mutex);
        m_asked += keys;
    }
    m_changed.notify_all();
}

bool X11Typist::finish()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_count == m_asked || m_failed; });
    return !m_failed;
}

QString X11Typist::typed() const
{
    const std::lock_guard lock(m_mutex);
    return m_typed;
}

QString X11Typist::differenceFrom(const QString& received) const
{
    const QString sent = typed();
    if (received == sent)
        return {};
    qsizetype same = 0;
    while (same < std::min(received.size(), sent.size()) && received.at(same) == sent.at(same))
        ++same;
    // For "abcd" typed and "abd" received, `same` is 2 and the tails are "cd" and "d".
    return QStringLiteral("%1 keys typed, %2 in the field, the first at %3 apart: typed \"%4\", in the field \"%5\"")
        .arg(sent.size())
        .arg(received.size())
        .arg(same)
        .arg(sent.mid(same, 12), received.mid(same, 12));
}

bool X11Typist::failed() const
{
    const std::lock_guard lock(m_mutex);
    return m_failed;
}

void X11Typist::run()
{
    Display* display = XOpenDisplay(nullptr);
    std::unique_lock lock(m_mutex);
    m_failed = !display;
    m_changed.notify_all();
    for (;;) {
        m_changed.wait(lock, [this] { return m_count < m_asked || m_stopping || m_failed; });
        if (m_stopping || m_failed)
            break;
        const char letter = char('a' + m_count % 26);
        // Released for the server round trip, so type() and typed() need not wait for it.
        lock.unlock();
        const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(std::string(1, letter).c_str()));
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        // Waits until the server has processed both events; only then is the key counted.
        XSync(display, False);
        lock.lock();
        m_typed += QLatin1Char(letter);
        ++m_count;
        m_changed.notify_all();
    }
    if (display)
        XCloseDisplay(display);
}

} // namespace tovarine::test
