#pragma once

#include "model/ClipPayload.h"

#include <QString>

namespace tovarine {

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
    /// Turns the main loop until the application that made `receiverWindow` has read
    /// our content since `mark` was taken, for at most the writer's read wait; other
    /// readers (a clipboard tool, a client polling the clipboard) do not end it. A
    /// sequence paste waits so before its next write, so that a receiver slow to read
    /// one item still gets that item. False only when the whole wait passed without
    /// that read; true at once where there is nothing to wait for (no receiver
    /// window, a clipboard that does not tell readers apart).
    virtual bool waitForReadSince(quint64 mark, quintptr receiverWindow)
    {
        Q_UNUSED(mark);
        Q_UNUSED(receiverWindow);
        return true;
    }
};

} // namespace tovarine
