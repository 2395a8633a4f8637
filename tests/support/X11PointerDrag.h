#pragma once

#include <QPoint>

#include <atomic>
#include <thread>

namespace tovarine::test {

/// Drags with the test display's core pointer through XTest: presses at `from`, moves
/// in small steps to `to` and releases there (screen coordinates). It runs on a thread
/// of its own with its own display connection, so this process's event loop, and the
/// nested one a drag runs, keep turning meanwhile.
class X11PointerDrag final {
public:
    X11PointerDrag(QPoint from, QPoint to);
    /// Waits for the release.
    ~X11PointerDrag();

    X11PointerDrag(const X11PointerDrag&) = delete;
    X11PointerDrag& operator=(const X11PointerDrag&) = delete;

    /// Whether the button has been released (or the display could not be opened).
    bool finished() const { return m_finished.load(); }
    /// Whether every step was sent.
    bool succeeded() const { return m_succeeded.load(); }

private:
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_succeeded{false};
    std::thread m_thread;
};

/// A plain click of `button` (1 the left, 3 the right) at `at` (screen coordinates)
/// through XTest, the pointer moved there first so the window under it has seen it come
/// in. False without an X display. Blocks for about half a second.
bool clickThroughXTest(QPoint at, unsigned int button = 1);

} // namespace tovarine::test
