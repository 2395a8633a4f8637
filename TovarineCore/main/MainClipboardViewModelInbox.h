#pragma once

#include "main/MainClipboardViewModel.h"

#include <QCoreApplication>
#include <QPointer>

#include <functional>
#include <mutex>

namespace tovarine {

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
