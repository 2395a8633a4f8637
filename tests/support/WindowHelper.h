#pragma once

#include <QList>
#include <QProcess>
#include <QString>

// Another application's window for tests labelled x11: the helper program runs in
// a process of its own on the test display.
namespace tovarine::test {

class WindowHelper final {
public:
    /// Starts the helper and waits, turning the event loop, until its window is
    /// exposed; `windowId()` is 0 when it never was.
    WindowHelper(const QString& windowClass, const QString& title);
    ~WindowHelper();
    WindowHelper(const WindowHelper&) = delete;
    WindowHelper& operator=(const WindowHelper&) = delete;

    quintptr windowId() const { return m_windowId; }
    qint64 processId() const { return m_process.processId(); }
    /// Ends the process at once (SIGKILL) and waits for it.
    void kill();

private:
    QProcess m_process;
    quintptr m_windowId = 0;
};

/// The client windows of the test display's window manager, bottom to top.
QList<quintptr> clientStackingOrder();

/// Whether `lower` is below `upper` in the window manager's stacking order.
bool isStackedBelow(quintptr lower, quintptr upper);

} // namespace tovarine::test
