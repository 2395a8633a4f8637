#include "platform/ClipboardWriter.h"

#include "HostKit/Clipboard.h"
#include "HostKit/ImageDecodeSize.h"
#include "foundation/PrivacySafeError.h"
#include "model/FileListPayload.h"
#include "platform/PasteboardFormats.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMimeData>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace tovarine {

namespace {

const QString kWriteText = QStringLiteral("write-text-pasteboard");
const QString kWriteImage = QStringLiteral("write-image-pasteboard");
// Apart from the refusal of bytes that are no image, which the user is told in words.
const QString kWriteImageNotOwned = QStringLiteral("write-image-pasteboard-not-owned");
const QString kWriteFile = QStringLiteral("write-file-pasteboard");
const QString kWriteGroup = QStringLiteral("write-group-pasteboard");

/// A complete new clipboard content and the code to throw when it cannot be placed.
struct Content {
    std::unique_ptr<QMimeData> mime;
    QString failureCode;
};

Content textContent(const QString& text)
{
    auto mime = std::make_unique<QMimeData>();
    // The bare text name makes the toolkit offer every X text target as well.
    mime->setText(text);
    mime->setData(pasteboard::text, text.toUtf8());
    return {std::move(mime), kWriteText};
}

Content fileContent(const FileListPayload& list)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls(list.fileURLs());
    QByteArray copied = QByteArrayLiteral("copy");
    for (const QUrl& url : list.fileURLs())
        copied += '\n' + url.toEncoded();
    mime->setData(pasteboard::copiedFiles, copied);
    return {std::move(mime), kWriteFile};
}

/// The MIME type of image bytes of a format we keep, told by our own signature check and a
/// header read by that format's own reader (no pixel is decoded); none for other bytes.
/// The toolkit never guesses the format: its SVG reader opens the files an image names.
std::optional<QString> imageType(const QByteArray& bytes)
{
    const QByteArray format = hostkit::readableImageFormat(bytes);
    if (format.isEmpty() || !hostkit::imageHeaderSize(bytes, format).isValid())
        return std::nullopt;
    return hostkit::imageMimeType(format);
}

/// Everything that can fail is done here, before the clipboard is touched.
Content contentFor(const ClipPayload& payload, bool asPlainText)
{
    if (asPlainText && payload.plainText)
        return textContent(*payload.plainText);

    switch (payload.kind) {
    case ClipKind::Image: {
        // The stored bytes go out as they are: a reader of their own type gets
        // exactly what was copied, and our own next read finds the same clip.
        const std::optional<QString> type = imageType(payload.data);
        if (!type)
            throw PrivacySafeError::platformFailed(kWriteImage);
        auto mime = std::make_unique<QMimeData>();
        mime->setData(*type, payload.data);
        return {std::move(mime), kWriteImageNotOwned};
    }
    case ClipKind::File: {
        const FileListPayload list = FileListPayload::fromData(payload.data);
        return asPlainText ? textContent(list.displaySummary()) : fileContent(list);
    }
    case ClipKind::Group:
        // A grouped clip is pasted item by item, never written whole.
        throw PrivacySafeError::platformFailed(kWriteGroup);
    case ClipKind::Text:
    case ClipKind::Link:
    case ClipKind::Code:
        break;
    }
    const std::optional<QString> text = payload.textContent();
    if (!text)
        throw PrivacySafeError::platformFailed(kWriteText);
    return textContent(*text);
}

} // namespace

ClipboardWriter::ClipboardWriter(hostkit::Clipboard& clipboard, PasteReadWaitLimits readWaitLimits)
    : m_clipboard(clipboard)
    , m_readWaitLimits(readWaitLimits)
{
}

ClipboardWriter::~ClipboardWriter()
{
    for (const quint64 observer : std::as_const(m_lookObservers))
        m_clipboard.removeOwnContentReadObserver(observer);
}

quint64 ClipboardWriter::readMark() const
{
    return m_clipboard.ownContentReads();
}

PasteReadWaitLimits ClipboardWriter::readWaitLimits() const
{
    return m_clipboard.countsOwnContentReads() ? m_readWaitLimits : PasteReadWaitLimits{};
}

PasteReadWait ClipboardWriter::waitForReadSince(quint64 mark, quintptr receiverWindow,
                                                std::chrono::milliseconds timeout)
{
    if (!m_clipboard.countsOwnContentReads() || receiverWindow == 0)
        return {PasteboardReader::Receiver, {}};
    const auto readerSinceMark = [this, mark, receiverWindow] {
        return m_clipboard.lastOwnContentReadBy(receiverWindow) > mark ? PasteboardReader::Receiver
                                                                       : PasteboardReader::None;
    };
    QElapsedTimer elapsed;
    elapsed.start();
    PasteboardReader reader = readerSinceMark();
    if (reader == PasteboardReader::None && timeout.count() > 0) {
        QEventLoop loop;
        const quint64 token = m_clipboard.addOwnContentReadObserver([&loop, &readerSinceMark] {
            if (readerSinceMark() != PasteboardReader::None)
                loop.quit();
        });
        QTimer::singleShot(timeout, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        m_clipboard.removeOwnContentReadObserver(token);
        reader = readerSinceMark();
    }
    std::chrono::milliseconds waited(elapsed.elapsed());
    // A wait that found no read took its whole timeout, however the clock rounded it.
    if (reader == PasteboardReader::None)
        waited = std::max(waited, timeout);
    return {reader, waited};
}

bool ClipboardWriter::waitForReceiverToLook(quintptr receiverWindow, std::chrono::milliseconds timeout)
{
    if (!m_clipboard.countsOwnContentReads() || receiverWindow == 0)
        return false;
    if (!m_clipboard.ownContentAskedBy(receiverWindow) && timeout.count() > 0) {
        QEventLoop loop;
        const quint64 token = m_clipboard.addOwnContentReadObserver([this, &loop, receiverWindow] {
            if (m_clipboard.ownContentAskedBy(receiverWindow))
                loop.quit();
        });
        QTimer::singleShot(timeout, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        m_clipboard.removeOwnContentReadObserver(token);
    }
    return m_clipboard.ownContentAskedBy(receiverWindow);
}

void ClipboardWriter::afterReceiverLooked(quintptr receiverWindow, std::chrono::milliseconds timeout,
                                          std::function<void()> then)
{
    if (!m_clipboard.countsOwnContentReads() || receiverWindow == 0 || timeout.count() <= 0 ||
        m_clipboard.ownContentAskedBy(receiverWindow)) {
        then();
        return;
    }
    // The first of the answer and the timeout runs the work and ends the other.
    struct Wait {
        std::function<void()> then;
        quint64 observer = 0;
    };
    auto wait = std::make_shared<Wait>();
    wait->then = std::move(then);
    const auto finish = [this, wait] {
        if (!wait->then)
            return;
        m_clipboard.removeOwnContentReadObserver(wait->observer);
        m_lookObservers.removeOne(wait->observer);
        std::exchange(wait->then, nullptr)();
    };
    wait->observer = m_clipboard.addOwnContentReadObserver([this, receiverWindow, finish] {
        if (m_clipboard.ownContentAskedBy(receiverWindow))
            finish();
    });
    m_lookObservers.append(wait->observer);
    QTimer::singleShot(timeout, Qt::PreciseTimer, &m_context, finish);
}

void ClipboardWriter::write(const ClipPayload& payload, bool asPlainText)
{
    replace(payload, asPlainText, false);
}

void ClipboardWriter::writeTransient(const ClipPayload& payload)
{
    replace(payload, false, true);
}

void ClipboardWriter::writeTransientText(const QString& text)
{
    replace(ClipPayload{ClipID::random(), ClipKind::Text, text.toUtf8(), text}, false, true);
}

void ClipboardWriter::replace(const ClipPayload& payload, bool asPlainText, bool transient)
{
    Content content = contentFor(payload, asPlainText);
    if (transient)
        content.mime->setData(pasteboard::transientMarker, QByteArray());
    // Taking the clipboard can fail on X11; a paste would then insert the
    // earlier owner's content, so that must not pass as a completed write.
    if (!m_clipboard.replace(std::move(content.mime)))
        throw PrivacySafeError::platformFailed(content.failureCode);
}

} // namespace tovarine
