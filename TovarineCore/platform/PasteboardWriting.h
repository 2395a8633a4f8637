#pragma once

#include "model/ClipPayload.h"

#include <QString>

#include <chrono>
#include <functional>

namespace tovarine {

/// How long a sequence paste waits for the application it pastes into to read each item
/// before the next write replaces it.
struct PasteReadWaitLimits {
    /// One item's wait for a read by the application that made the receiver's window
    /// (an application slow once, starting cold, still gets every item in order). Once
    /// an item's wait passes with no read by it, the receiver is taken to read in a way
    /// that cannot be seen, and later items wait only their pauses: one that never
    /// reads costs this once.
    std::chrono::milliseconds receiverRead{0};
};

/// Whose read ended a wait for a receiver's read.
enum class PasteboardReader {
    /// Nobody's within the wait.
    None,
    /// The application that made the receiver's window, or there was nothing to wait for.
    Receiver,
};

/// How a wait for a receiver's read ended.
struct PasteReadWait {
    PasteboardReader reader = PasteboardReader::Receiver;
    std::chrono::milliseconds waited{0};
};

/// Puts clip content on the clipboard, replacing whatever was there.
///
/// Each write builds the whole new content first and then replaces the
/// clipboard once, so a write that throws leaves the earlier content untouched.
/// A write that completes has been checked to own the clipboard. Errors are
/// `PrivacySafeError` platformFailed codes, except the file-list decoder's own
/// errors for file data that is no file list. Main thread only; nothing is logged.
class PasteboardWriting {
public:
    virtual ~PasteboardWriting() = default;

    /// An ordinary copy, which the clipboard monitor takes as a new copy. With
    /// `asPlainText` and a plain text in the payload only that text is written.
    virtual void write(const ClipPayload& payload, bool asPlainText) = 0;
    /// As `write` without plain text, marked transient in the same content so
    /// that it never becomes history.
    virtual void writeTransient(const ClipPayload& payload) = 0;
    /// `text` as a new text clip's content, written as by `writeTransient`.
    virtual void writeTransientText(const QString& text) = 0;
    /// Whether a write that returned is already what other applications read: it was
    /// checked to own the clipboard and serves the content itself, so a paste may
    /// follow at once. False where the content may land later.
    virtual bool confirmsOwnership() const { return false; }
    /// How far applications have read what this process put on the clipboard, for
    /// `waitForReadSince`; 0 where the clipboard does not tell.
    virtual quint64 readMark() const { return 0; }
    /// How long a sequence paste may wait for its receiver's reads; nothing where the
    /// clipboard does not tell who reads.
    virtual PasteReadWaitLimits readWaitLimits() const { return {}; }
    /// Turns the main loop until a read of our content since `mark` by the application
    /// that made `receiverWindow`, for at most `timeout`. Other readers (a clipboard tool,
    /// a client polling the clipboard) end no wait. Answers whose read ended it, or none
    /// after the whole timeout, and the time it took; the receiver at once where there is
    /// nothing to wait for (no receiver window, a clipboard that does not tell readers
    /// apart).
    virtual PasteReadWait waitForReadSince(quint64 mark, quintptr receiverWindow, std::chrono::milliseconds timeout)
    {
        Q_UNUSED(mark);
        Q_UNUSED(receiverWindow);
        Q_UNUSED(timeout);
        return {};
    }
    /// Turns the main loop until the application that made `receiverWindow` has been
    /// answered whatever it asked of the last write (a toolkit that looks at each new
    /// owner's formats drops a paste key that comes while it waits for them), for at
    /// most `timeout`. Whether it asked; false at once where the clipboard does not tell.
    virtual bool waitForReceiverToLook(quintptr receiverWindow, std::chrono::milliseconds timeout)
    {
        Q_UNUSED(receiverWindow);
        Q_UNUSED(timeout);
        return false;
    }
    /// As `waitForReceiverToLook` without turning the loop here: runs `then` once on the
    /// main thread, when the receiver has asked or `timeout` has passed; at once where the
    /// clipboard does not tell. A writer destroyed first runs nothing.
    virtual void afterReceiverLooked(quintptr receiverWindow, std::chrono::milliseconds timeout,
                                     std::function<void()> then)
    {
        Q_UNUSED(receiverWindow);
        Q_UNUSED(timeout);
        then();
    }
};

} // namespace tovarine
