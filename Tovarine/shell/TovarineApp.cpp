/*
 * Creates the delegate and the runtime, tears them down in a fixed order, and passes a repeated
 * start on to the delegate.
 */
#include "shell/TovarineApp.h"

#include "shell/AppDelegate.h"
#include "shell/AppRuntime.h"

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace tovarine {

TovarineApp::TovarineApp()
    : m_delegate(std::make_unique<AppDelegate>())
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    m_runtime = std::make_unique<AppRuntime>();
    // Set before the event loop can run the delegate's launch step below.
    AppRuntimeRegistry::current = m_runtime.get();
    // Launching finishes once the event loop turns.
    QTimer::singleShot(0, m_delegate.get(),
                       [delegate = m_delegate.get()] { delegate->applicationDidFinishLaunching(); });
}

TovarineApp::~TovarineApp()
{
    m_delegate.reset();
    m_runtime.reset();
}

void TovarineApp::reopen() const
{
    // Any visible top-level widget counts, dialogs included; with none, the delegate receives
    // false.
    const QWidgetList windows = QApplication::topLevelWidgets();
    const bool visibleWindows =
        std::any_of(windows.cbegin(), windows.cend(), [](const QWidget* window) { return window->isVisible(); });
    m_delegate->handleReopen(visibleWindows);
}

} // namespace tovarine
