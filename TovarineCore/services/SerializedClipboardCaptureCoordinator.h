#pragma once

#include "diagnostics/PrivacyLogger.h"
#include "model/ClipboardCandidate.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace tovarine {

/// Runs captures off the caller's thread, one at a time, on a worker thread of its own.
/// While a capture runs only the newest submitted candidate waits; older waiting ones are
/// dropped. A failed capture is logged with its kind only and the next one runs as usual.
class SerializedClipboardCaptureCoordinator final {
public:
    /// The work: stores one candidate, throwing on failure. It runs on the worker thread.
    using Capture = std::function<void(const ClipboardCandidate&)>;
    using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

    /// The worker thread's name.
    static constexpr char queueLabel[] = "com.hollbeck.tovarine.capture";

    SerializedClipboardCaptureCoordinator(PrivacyLogger logger, Capture capture,
                                          MonotonicClock clock = &std::chrono::steady_clock::now);
    /// Drops the waiting candidate, lets a running capture finish and ends the worker.
    ~SerializedClipboardCaptureCoordinator();
    SerializedClipboardCaptureCoordinator(const SerializedClipboardCaptureCoordinator&) = delete;
    SerializedClipboardCaptureCoordinator& operator=(const SerializedClipboardCaptureCoordinator&) = delete;

    /// Hands the candidate to the worker and returns at once; callable from any thread.
    /// While a capture runs it replaces any candidate already waiting. Never fails.
    void submit(const ClipboardCandidate& candidate);

    /// "under-100ms", "under-500ms", "under-1s", "under-5s" or "5s-plus".
    static QString durationBucket(std::chrono::steady_clock::duration elapsed);

private:
    void run();
    void captureOne(const ClipboardCandidate& candidate);

    PrivacyLogger m_logger;
    Capture m_capture;
    MonotonicClock m_clock;

    std::mutex m_lock;
    std::condition_variable m_wake;
    /// A candidate is handed over or being captured; only then may one wait.
    bool m_isCapturing = false;
    /// Handed over while idle, not yet taken by the worker.
    std::optional<ClipboardCandidate> m_handedOver;
    /// The one candidate waiting for the running capture.
    std::optional<ClipboardCandidate> m_pendingCandidate;
    bool m_stopping = false;

    std::unique_ptr<QThread> m_worker;
};

} // namespace tovarine
