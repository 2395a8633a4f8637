#include "platform/NSPasteboardMonitor.h"

#include "HostKit/Clipboard.h"
#include "model/FileListPayload.h"
#include "model/TextRules.h"
#include "platform/MainThread.h"
#include "platform/PasteboardFormats.h"

#include <QBuffer>
#include <QImageReader>

#include <utility>

namespace tovarine {

/// The reads of one change. The first read its owner leaves unanswered ends
/// them all: every later one gives nothing at once.
class NSPasteboardMonitor::ChangeReader final {
public:
    explicit ChangeReader(hostkit::Clipboard& clipboard)
        : m_clipboard(clipboard)
    {
    }

    bool unanswered() const { return m_unanswered; }

    bool has(QLatin1String format)
    {
        if (!m_formats) {
            std::optional<QStringList> formats = m_clipboard.formats();
            m_unanswered = !formats;
            m_formats = formats.value_or(QStringList());
        }
        return m_formats->contains(format);
    }

    /// The bytes of a listed format; empty when it is not listed or not answered.
    QByteArray data(QLatin1String format)
    {
        if (!has(format) || m_unanswered)
            return {};
        std::optional<QByteArray> bytes = m_clipboard.data(format);
        m_unanswered = !bytes;
        return bytes.value_or(QByteArray());
    }

    bool isMarkedPrivate()
    {
        return has(pasteboard::transientMarker) || has(pasteboard::concealedMarker) ||
               data(pasteboard::passwordManagerHint) == pasteboard::passwordManagerSecret;
    }

private:
    hostkit::Clipboard& m_clipboard;
    std::optional<QStringList> m_formats;
    bool m_unanswered = false;
};

namespace {

/// The file an entry of a URI list names, as "file:///path": only a "file" URL of
/// this machine (no host, or "localhost") with an absolute path free of NUL.
std::optional<QUrl> fileURL(const QByteArray& entry)
{
    const QUrl url(QString::fromUtf8(entry));
    if (!url.isValid() || url.scheme() != QLatin1String("file"))
        return std::nullopt;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

/// The file URLs of a URI list in order; comments, blank lines and other URLs are skipped.
QList<QUrl> fileURLs(const QByteArray& uriList)
{
    QList<QUrl> urls;
    for (const QByteArray& line : uriList.split('\n')) {
        const QByteArray entry = line.trimmed();
        if (entry.isEmpty() || entry.startsWith('#'))
            continue;
        if (std::optional<QUrl> url = fileURL(entry))
            urls.append(std::move(*url));
    }
    return urls;
}

/// Width and height from the image header alone; unreadable data gives neither.
ClipImageMetadata imageMetadata(const QByteArray& bytes)
{
    ClipImageMetadata metadata;
    metadata.byteSize = bytes.size();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer).size();
    if (size.isValid()) {
        metadata.width = size.width();
        metadata.height = size.height();
    }
    return metadata;
}

} // namespace

NSPasteboardMonitor::NSPasteboardMonitor(hostkit::Clipboard& clipboard,
                                         ActiveApplicationProviding& activeApplicationProvider,
                                         std::chrono::milliseconds interval, PrivacyLogger logger)
    : m_clipboard(clipboard)
    , m_activeApplicationProvider(activeApplicationProvider)
    , m_interval(interval)
    , m_logger(std::move(logger))
    , m_lastChangeCount(clipboard.changeCount())
{
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
}

NSPasteboardMonitor::~NSPasteboardMonitor()
{
    stop();
}

void NSPasteboardMonitor::start()
{
    // Where every copy is announced the notice alone reads it; a timer would only wake the process.
    if (!m_clipboard.announcesForeignChanges())
        m_timer.start(m_interval);
    if (m_changeObserver != 0)
        return;
    // Notices come from within our own writes too: the read waits for the event loop,
    // and notices that arrive before it are one read.
    m_changeObserver = m_clipboard.addChangeObserver([this] { postTick(); });
    // What was copied while stopped is one change, read on the next turn as the timer's
    // first tick would read it.
    postTick();
}

void NSPasteboardMonitor::postTick()
{
    if (std::exchange(m_tickPosted, true))
        return;
    QMetaObject::invokeMethod(
        &m_timer,
        [this] {
            m_tickPosted = false;
            if (m_changeObserver != 0)
                tick();
        },
        Qt::QueuedConnection);
}

void NSPasteboardMonitor::stop()
{
    m_timer.stop();
    m_clipboard.removeChangeObserver(std::exchange(m_changeObserver, 0));
}

void NSPasteboardMonitor::requestStop()
{
    runOnThreadOf(&m_timer, [this] { stop(); });
}

void NSPasteboardMonitor::requestStart()
{
    runOnThreadOf(&m_timer, [this] { start(); });
}

void NSPasteboardMonitor::tick()
{
    const qint64 changeCount = m_clipboard.changeCount();
    if (changeCount == m_lastChangeCount)
        return;
    // A change is looked at once, whatever comes of it.
    m_lastChangeCount = changeCount;
    ChangeReader reader(m_clipboard);
    read(reader);
    if (reader.unanswered())
        m_logger.log(AppLogLevel::Warning, AppLogCategory::Capture, QStringLiteral("clipboard-owner-unanswered"),
                     QStringLiteral("Clipboard owner did not answer; the copy was skipped"));
}

std::optional<ClipboardCandidate> NSPasteboardMonitor::fileListCandidate(hostkit::Clipboard& clipboard,
                                                                         const std::optional<SourceApplication>& source)
{
    ChangeReader reader(clipboard);
    return fileListCandidate(reader, source);
}

std::optional<ClipboardCandidate> NSPasteboardMonitor::fileListCandidate(ChangeReader& reader,
                                                                         const std::optional<SourceApplication>& source)
{
    if (reader.has(pasteboard::transientMarker) || reader.has(pasteboard::concealedMarker))
        return std::nullopt;
    const QList<QUrl> urls = fileURLs(reader.data(pasteboard::uriList));
    if (urls.isEmpty())
        return std::nullopt;
    const FileListPayload payload(urls);
    return ClipboardCandidate{ClipKind::File, payload.encodedData(), payload.displaySummary(), std::nullopt, source,
                              Date::now(),    std::nullopt};
}

void NSPasteboardMonitor::read(ChangeReader& reader)
{
    if (reader.isMarkedPrivate() || reader.unanswered())
        return;

    if (auto candidate = fileListCandidate(reader, std::nullopt)) {
        handOver(std::move(*candidate));
        return;
    }

    if (const std::optional<QString> text = text::utf8Text(reader.data(pasteboard::text)); text && !text->isEmpty()) {
        handOver(ClipboardCandidate{copiedTextKind(*text), text->toUtf8(), *text, std::nullopt, std::nullopt,
                                    Date::now(), std::nullopt});
        return;
    }

    QByteArray image;
    for (QLatin1String format : pasteboard::imageFormats) {
        image = reader.data(format);
        if (!image.isEmpty() || reader.unanswered())
            break;
    }
    if (image.isEmpty())
        return;

    const ClipboardImageCaptureLimits limits = ClipboardImageCaptureLimits::defaults();
    // The byte limit is checked before any decoder sees the data.
    const ClipImageMetadata metadata = image.size() > limits.maximumEncodedByteCount()
                                           ? ClipImageMetadata{std::nullopt, std::nullopt, image.size()}
                                           : imageMetadata(image);
    if (const auto reason = limits.skipReason(image.size(), metadata)) {
        if (m_onSkippedImage)
            m_onSkippedImage(*reason);
        return;
    }
    handOver(ClipboardCandidate{ClipKind::Image, image, std::nullopt, image, std::nullopt, Date::now(), metadata});
}

void NSPasteboardMonitor::handOver(ClipboardCandidate candidate)
{
    if (!m_onCandidate)
        return;
    // Asked right after the read: a later copy would change the owner.
    candidate.sourceApplication = m_activeApplicationProvider.copyingApplication();
    m_onCandidate(candidate);
}

} // namespace tovarine
