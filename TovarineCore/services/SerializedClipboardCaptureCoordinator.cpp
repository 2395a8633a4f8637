/*
 * Hands clipboard candidates from any thread to one worker that captures them in turn. An idle
 * submit fills the handed-over slot and wakes the worker; a submit during a capture fills the
 * pending slot, which the worker empties before it goes idle. All slots and flags are guarded by
 * one lock, which is released while a capture runs, so submitters do not wait for it.
 */
#include "services/SerializedClipboardCaptureCoordinator.h"

#include <QThread>

#include <exception>
#include <utility>

namespace tovarine {

using namespace std::chrono_literals;

SerializedClipboardCaptureCoordinator::SerializedClipboardCaptureCoordinator(PrivacyLogger logger, Capture capture,
                                                                             MonotonicClock clock)
    : m_logger(std::move(logger))
    , m_capture(std::move(capture))
    , m_clock(std::move(clock))
    , m_worker(QThread::create([this] { run(); }))
{
    // The name is set before the start because QThread applies it when the thread starts. Starting
    // in the body means the worker finds every member built.
    m_worker->setObjectName(QString::fromLatin1(queueLabel));
    m_worker->start();
}

SerializedClipboardCaptureCoordinator::~SerializedClipboardCaptureCoordinator()
{
    {
        // Set under the lock, so the worker cannot miss the stop between testing its condition and
        // going to sleep.
        const std::lock_guard lock(m_lock);
        m_stopping = true;
        m_handedOver.reset();
        m_pendingCandidate.reset();
    }
    m_wake.notify_all();
    // The worker uses the members until it returns, so they must outlive it.
    m_worker->wait();
}

void SerializedClipboardCaptureCoordinator::submit(const ClipboardCandidate& candidate)
{
    std::unique_lock lock(m_lock);
    // The flag is set here, not by the worker, so a second submit arriving before the worker wakes
    // goes to the pending slot instead of overwriting the first.
    if (!m_isCapturing) {
        m_isCapturing = true;
        m_handedOver = candidate;
        lock.unlock();
        m_wake.notify_one();
        return;
    }
    m_pendingCandidate = candidate;
    // Logging happens outside the lock. The message is written for each candidate that has to
    // wait, even when it replaces none.
    lock.unlock();
    m_logger.debug(
        [] { return QStringLiteral("Clipboard capture coalesced while previous work was active"); },
        AppLogCategory::Capture, QStringLiteral("capture-coalesced"),
        {{QStringLiteral("kind"), rawValue(candidate.kind)}, {QStringLiteral("count"), QStringLiteral("1")}});
}

void SerializedClipboardCaptureCoordinator::run()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        // The condition also covers a notice sent before the worker waits, and spurious wake-ups.
        m_wake.wait(lock, [this] { return m_stopping || m_handedOver; });
        if (m_stopping)
            return;
        ClipboardCandidate candidate = std::move(*m_handedOver);
        m_handedOver.reset();
        for (;;) {
            lock.unlock();
            captureOne(candidate);
            lock.lock();
            if (m_stopping)
                return;
            // Finding no pending candidate and clearing the flag happen under one hold of the
            // lock; otherwise a submit in between would leave its candidate waiting until a later
            // one.
            if (!m_pendingCandidate) {
                m_isCapturing = false;
                break;
            }
            candidate = std::move(*m_pendingCandidate);
            m_pendingCandidate.reset();
        }
    }
}

void SerializedClipboardCaptureCoordinator::captureOne(const ClipboardCandidate& candidate)
{
    const LogMetadata kind{{QStringLiteral("kind"), rawValue(candidate.kind)}};
    const auto started = m_clock();
    // An exception leaving the thread function would end the process, so both kinds of failure are
    // caught, logged and followed by the next candidate.
    try {
        m_capture(candidate);
    } catch (const std::exception& error) {
        m_logger.log(AppLogLevel::Error, AppLogCategory::Capture, QStringLiteral("capture-worker"),
                     QStringLiteral("Clipboard capture failed"), kind, &error);
        return;
    } catch (...) {
        m_logger.log(AppLogLevel::Error, AppLogCategory::Capture, QStringLiteral("capture-worker"),
                     QStringLiteral("Clipboard capture failed"), kind);
        return;
    }
    LogMetadata metadata = kind;
    metadata.emplace(QStringLiteral("durationBucket"), durationBucket(m_clock() - started));
    m_logger.debug([] { return QStringLiteral("Clipboard capture completed"); }, AppLogCategory::Capture,
                   QStringLiteral("capture-complete"), metadata);
}

QString SerializedClipboardCaptureCoordinator::durationBucket(std::chrono::steady_clock::duration elapsed)
{
    // Bounds are exclusive: exactly 100 ms is "under-500ms" and exactly 5 s is "5s-plus".
    if (elapsed < 100ms)
        return QStringLiteral("under-100ms");
    if (elapsed < 500ms)
        return QStringLiteral("under-500ms");
    if (elapsed < 1s)
        return QStringLiteral("under-1s");
    if (elapsed < 5s)
        return QStringLiteral("under-5s");
    return QStringLiteral("5s-plus");
}

} // namespace tovarine
