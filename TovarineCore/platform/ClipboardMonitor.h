#pragma once

#include "HostKit/Clipboard.h"
#include "diagnostics/PrivacyLogger.h"
#include "platform/ActiveApplicationProviding.h"
#include "platform/ClipboardImageCaptureLimits.h"
#include "platform/PasteboardMonitoring.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace tovarine {

/// Reads the clipboard when it announces a change, with a main-thread timer
/// polling its change count only where other applications' copies go unannounced
/// (Wayland, offscreen), and turns each new copy into one
/// candidate: a file list first, then text (a link, code or text), then an
/// image, named after the application that owns the clipboard (the frontmost
/// one when the owner cannot be told). Content marked transient or concealed,
/// and whatever the clipboard holds when the monitor is built, is never taken.
///
/// An unchanged count costs one comparison and no request to any application.
/// A change is read once, however it was heard of: the format list, then only
/// the formats the steps need, each bounded by the limits below. Another
/// application's content is read on the clipboard's own thread, one change at a
/// time; changes during a read are looked at once it ends. Where the clipboard
/// marks each copy (each taking of it by an owner), a notice of the copy the last
/// read saw reads nothing. When the owner does
/// not answer, the change is dropped with one warning ("clipboard-owner-unanswered");
/// a copy sent too slowly or larger than a limit is dropped with one
/// "clipboard-copy-skipped" event ("copy-too-slow", "copy-too-large"); an image
/// over its limits goes to `onSkippedImage`. A copy dropped for its size, or image
/// bytes refused (not the image their type names, cut short, or of a type not kept),
/// is told in the user's words to the skipped-copy notice. The next change is read as usual.
class ClipboardMonitor final : public PasteboardMonitoring {
public:
    using SkippedImageHandler = std::function<void(ClipboardImageCaptureSkipReason)>;

    /// The largest text taken, in UTF-8 bytes.
    static constexpr qint64 maximumTextBytes = qint64(1) << 20;
    /// The largest file list taken: its URI list's bytes and its entries.
    static constexpr qint64 maximumFileListBytes = qint64(1) << 20;
    static constexpr qsizetype maximumFileCount = 10000;

    ClipboardMonitor(hostkit::Clipboard& clipboard, ActiveApplicationProviding& activeApplicationProvider,
                     std::chrono::milliseconds interval, PrivacyLogger logger = PrivacyLogger::noop());

    ~ClipboardMonitor() override;
    ClipboardMonitor(const ClipboardMonitor&) = delete;
    ClipboardMonitor& operator=(const ClipboardMonitor&) = delete;

    const CandidateHandler& onCandidate() const override { return m_onCandidate; }
    void setOnCandidate(CandidateHandler handler) override { m_onCandidate = std::move(handler); }
    void start() override;
    void stop() override;
    /// Whether the monitor listens. Main thread.
    bool isRunning() const { return m_changeObserver != 0; }
    /// Whether its timer runs: only where the clipboard does not announce every copy.
    bool isPolling() const { return m_timer.isActive(); }
    /// Whether a change's read is under way. Main thread.
    bool isReading() const { return m_reading; }
    /// From any thread: `stop()` or `start()` on the monitor's thread, queued without
    /// waiting (at once when called there); dropped when the monitor goes first. A worker
    /// that waited here could wait for ever on a main thread that waits for the worker.
    void requestStop();
    void requestStart();

    /// Told when an image is refused by the limits. Empty until set.
    const SkippedImageHandler& onSkippedImage() const { return m_onSkippedImage; }
    void setOnSkippedImage(SkippedImageHandler handler) { m_onSkippedImage = std::move(handler); }
    /// Told, on the monitor's thread, why a copy was not kept, in words for the user. Empty until set.
    void setSkippedCopyNotice(std::function<void(const QString& message)> notice)
    {
        m_skippedCopyNotice = std::move(notice);
    }

    /// One look at the change count, as a change notice or the timer runs it. A
    /// change of another application's content is handed over later, on this thread.
    void tick();

    /// The file candidate of the current content: the file URLs of its URI list
    /// in order, or none (no list, no file URL in it, a marked or unanswered change).
    static std::optional<ClipboardCandidate> fileListCandidate(hostkit::Clipboard& clipboard,
                                                               const std::optional<SourceApplication>& source);

private:
    class ChangeReader;
    struct ReadOutcome;
    static std::optional<ClipboardCandidate>
    fileListCandidate(ChangeReader& reader, const std::optional<SourceApplication>& source, ReadOutcome& outcome);
    /// Any thread: it touches nothing of the monitor.
    static ReadOutcome read(ChangeReader& reader);
    void finishRead(ReadOutcome& outcome, quint64 generation);
    void logSkippedCopy(hostkit::ClipboardReadFailure failure, ClipKind kind) const;
    /// Why the copy read was not kept, for the user; empty where nothing is told.
    static QString skippedCopyNotice(const ReadOutcome& outcome);
    struct ImageRefusal;
    void logImageRefusal(const ImageRefusal& refusal) const;
    /// One tick on the next turn of the event loop; ticks asked for meanwhile are that one.
    void postTick();
    /// Hands `candidate` over, named after the application that made the copy.
    void handOver(ClipboardCandidate candidate);

    hostkit::Clipboard& m_clipboard;
    ActiveApplicationProviding& m_activeApplicationProvider;
    std::chrono::milliseconds m_interval;
    PrivacyLogger m_logger;
    CandidateHandler m_onCandidate;
    SkippedImageHandler m_onSkippedImage;
    std::function<void(const QString& message)> m_skippedCopyNotice;
    QTimer m_timer;
    qint64 m_lastChangeCount;
    /// The change observer while started; 0 while stopped.
    quint64 m_changeObserver = 0;
    bool m_tickPosted = false;
    bool m_reading = false;
    bool m_changedWhileReading = false;
    /// The copy the last read that was kept saw, where the clipboard tells copies apart.
    std::optional<hostkit::ClipboardCopyMark> m_lastCopyMark;
    /// Moves at each stop: a read begun before drops what it found.
    quint64 m_generation = 0;
};

} // namespace tovarine
