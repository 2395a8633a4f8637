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
    /// Turns the main loop until an application has read our content since `mark`
    /// was taken, for at most the writer's read wait; returns at once where the
    /// clipboard does not tell of reads. A sequence paste waits so before its next
    /// write, so that a receiver slow to read one item still gets that item.
    virtual void waitForReadSince(quint64 mark) { Q_UNUSED(mark); }
};

} // namespace tovarine
