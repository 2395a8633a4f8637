/*
 * Tells whether the caller is on the application's thread, and runs work there or on an object's
 * thread, directly when already on it.
 */
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QThread>

namespace tovarine {

bool isMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    // Without an application object the answer is false on every thread.
    return application && QThread::currentThread() == application->thread();
}

void runOnThreadOf(QObject* context, std::function<void()> work)
{
    if (QThread::currentThread() == context->thread()) {
        work();
        return;
    }
    // Returns before the work has run; the target thread needs a running event loop to reach it.
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

void runOnMainThreadAndWait(const std::function<void()>& work)
{
    QCoreApplication* application = QCoreApplication::instance();
    // A blocking call to the caller's own thread would deadlock, so the work runs directly.
    if (!application || QThread::currentThread() == application->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(application, work, Qt::BlockingQueuedConnection);
}

} // namespace tovarine
