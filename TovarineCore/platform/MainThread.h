#pragma once

#include <functional>

class QObject;

namespace tovarine {

/// Whether the caller runs on the thread of the application object (the main
/// thread). False while there is no application object.
bool isMainThread();

/// Runs `work` at once when called on `context`'s thread; otherwise queues it
/// there and returns without waiting. Queued work is dropped with `context`.
void runOnThreadOf(QObject* context, std::function<void()> work);

/// Runs `work` on the main thread and returns once it has run there; at once
/// when called there or while there is no application object.
void runOnMainThreadAndWait(const std::function<void()>& work);

} // namespace tovarine
