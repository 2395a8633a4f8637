#pragma once

#include "main/MainClipboardViewModel.h"

#include <QCoreApplication>
#include <QPointer>

#include <chrono>
#include <functional>
#include <limits>
#include <mutex>

namespace tovarine {

/// A debounce as a timer interval, rounded to the nearest millisecond: under half
/// a millisecond only yields one turn of the event loop.
inline std::chrono::milliseconds debounceInterval(quint64 nanoseconds)
{
    const quint64 milliseconds = nanoseconds / 1'000'000 + (nanoseconds % 1'000'000 >= 500'000 ? 1 : 0);
    return std::chrono::milliseconds(std::min<quint64>(milliseconds, quint64(std::numeric_limits<int>::max())));
}

/// The one way back to the model from other threads. Workers and the history
/// handler hold it by `shared_ptr`; they touch only the queue under its lock.
/// `model` is set and read on the main thread only, so a call that runs after
/// the model's destruction finds it null and does nothing.
struct MainClipboardViewModel::Inbox {
    QPointer<MainClipboardViewModel> model;
    std::mutex mutex;
    QList<ClipboardHistoryMutation> pendingEvents;
    bool drainPosted = false;

    /// Queues `work` on the main thread; without an application object nothing runs.
    static void post(std::function<void()> work)
    {
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
    }
};

} // namespace tovarine
