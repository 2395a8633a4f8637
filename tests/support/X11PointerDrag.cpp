/*
 * Plays pointer input into the X server through XTest, over a connection opened for each drag or
 * click. A drag runs on the object's own thread: press, a short travel near the start, the travel
 * to the target, then release, with pauses for other clients to react. Two atomics carry its
 * outcome to the owner, while a click blocks its caller.
 */
#include "support/X11PointerDrag.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tovarine::test {

namespace {

using namespace std::chrono_literals;

constexpr int kStepPixels = 8;

void moveTo(Display* display, QPoint point)
{
    XTestFakeMotionEvent(display, -1, point.x(), point.y(), CurrentTime);
    // Nothing here waits for a reply, so without the flush the request could sit in Xlib's buffer
    // through the sleep.
    XFlush(display);
    std::this_thread::sleep_for(15ms);
}

/// From `from` to `to` in steps, so every client sees the pointer travel.
void travel(Display* display, QPoint from, QPoint to)
{
    const QPoint distance = to - from;
    // The longer axis sets the count, at least 1 so a zero distance still moves once. For (30,
    // 30), 30 / 8 gives 3 steps, at 10, 20 and 30 pixels, the last exactly on `to`.
    const int steps = std::max(1, std::max(std::abs(distance.x()), std::abs(distance.y())) / kStepPixels);
    for (int step = 1; step <= steps; ++step)
        moveTo(display, from + distance * step / steps);
}

bool drag(QPoint from, QPoint to)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    moveTo(display, from);
    std::this_thread::sleep_for(150ms);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(150ms);
    // Past the drag distance first, inside the source, then over to the target.
    const QPoint started = from + QPoint(30, 30);
    travel(display, from, started);
    std::this_thread::sleep_for(300ms);
    travel(display, started, to);
    // Lets the source and the target agree on the drop before the release.
    std::this_thread::sleep_for(500ms);
    moveTo(display, to + QPoint(2, 2));
    std::this_thread::sleep_for(300ms);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(200ms);
    XCloseDisplay(display);
    return true;
}

} // namespace

bool clickThroughXTest(QPoint at, unsigned int button)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    moveTo(display, at);
    std::this_thread::sleep_for(300ms);
    const bool posted = XTestFakeButtonEvent(display, button, True, CurrentTime) &&
                        XTestFakeButtonEvent(display, button, False, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(200ms);
    XCloseDisplay(display);
    return posted;
}

X11PointerDrag::X11PointerDrag(QPoint from, QPoint to)
    : m_thread([this, from, to] {
        m_succeeded = drag(from, to);
        // Set last, so a caller that sees finished() true reads the final result.
        m_finished = true;
    })
{
}

X11PointerDrag::~X11PointerDrag()
{
    m_thread.join();
}

} // namespace tovarine::test
