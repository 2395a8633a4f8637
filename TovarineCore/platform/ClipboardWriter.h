#pragma once

#include "platform/PasteboardWriting.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <memory>

class QMimeData;

namespace tovarine {

namespace hostkit {
class Clipboard;
}

/// Writes over one clipboard, shared with its other writers and the monitor.
///
/// What a write offers: text as UTF-8 text; an image's stored bytes under their
/// own type, told from the header without decoding ("image/png", "image/jpeg",
/// "image/gif", "image/tiff"; the clipboard converts them for other image types
/// when an application asks); a file list as "text/uri-list" and
/// "x-special/gnome-copied-files" (legacy file-name data stays in the payload
/// only). Codes: "write-text-pasteboard" (a text-like clip with neither plain
/// text nor UTF-8 data), "write-image-pasteboard" (image bytes whose header no
/// reader knows), "write-group-pasteboard" (a grouped clip without
/// plain text written whole); when the clipboard stays with another
/// application the code of what was being written: text,
/// "write-image-pasteboard-not-owned" for an image, or "write-file-pasteboard"
/// for file items.
class ClipboardWriter final : public PasteboardWriting {
public:
    /// A receiver that never reads costs this once per sequence.
    static constexpr PasteReadWaitLimits defaultReadWaitLimits{std::chrono::milliseconds(2000)};

    explicit ClipboardWriter(hostkit::Clipboard& clipboard, PasteReadWaitLimits readWaitLimits = defaultReadWaitLimits);
    ~ClipboardWriter() override;
    ClipboardWriter(const ClipboardWriter&) = delete;
    ClipboardWriter& operator=(const ClipboardWriter&) = delete;

    void write(const ClipPayload& payload, bool asPlainText) override;
    void writeTransient(const ClipPayload& payload) override;
    void writeTransientText(const QString& text) override;
    /// True: a write returns only once this process owns the clipboard.
    bool confirmsOwnership() const override { return true; }
    quint64 readMark() const override;
    /// The given limits where the clipboard tells readers apart; nothing elsewhere.
    PasteReadWaitLimits readWaitLimits() const override;
    PasteReadWait waitForReadSince(quint64 mark, quintptr receiverWindow, std::chrono::milliseconds timeout) override;
    bool waitForReceiverToLook(quintptr receiverWindow, std::chrono::milliseconds timeout) override;
    void afterReceiverLooked(quintptr receiverWindow, std::chrono::milliseconds timeout,
                             std::function<void()> then) override;

private:
    void replace(const ClipPayload& payload, bool asPlainText, bool transient);

    hostkit::Clipboard& m_clipboard;
    PasteReadWaitLimits m_readWaitLimits;
    /// The read observers of `afterReceiverLooked` still waiting.
    QList<quint64> m_lookObservers;
    /// Ends the timers of those waits with the writer.
    QObject m_context;
};

} // namespace tovarine
