#include "platform/ClipboardMonitor.h"

#include "HostKit/ImageDecodeSize.h"
#include "HostKit/Clipboard.h"
#include "model/FileListPayload.h"
#include "model/TextRules.h"
#include "platform/MainThread.h"
#include "platform/PasteboardFormats.h"

#include <QPointer>

#include <memory>

#include <utility>

namespace tovarine {

/// The reads of one change, each bounded by what capture takes of its kind.
class ClipboardMonitor::ChangeReader final {
public:
    explicit ChangeReader(hostkit::ClipboardChangeReads& reads)
        : m_reads(reads)
    {
    }

    std::optional<hostkit::ClipboardReadFailure> failure() const { return m_reads.failure(); }
    bool areOwnContent() const { return m_reads.areOwnContent(); }

    bool has(QLatin1String format)
    {
        const std::optional<QStringList> formats = m_reads.formats();
        return formats && formats->contains(format);
    }

    /// The bytes of a listed format, at most `maximumBytes`; empty when it is not listed or not read.
    QByteArray data(QLatin1String format, qint64 maximumBytes)
    {
        if (!has(format))
            return {};
        return m_reads.data(format, maximumBytes).value_or(QByteArray());
    }

    /// The listed formats; none when they were not read.
    QStringList formats() { return m_reads.formats().value_or(QStringList()); }

    bool isMarkedPrivate()
    {
        return has(pasteboard::transientMarker) || has(pasteboard::concealedMarker) ||
               data(pasteboard::passwordManagerHint, qsizetype(sizeof pasteboard::passwordManagerSecret)) ==
                   pasteboard::passwordManagerSecret;
    }

private:
    hostkit::ClipboardChangeReads& m_reads;
};

/// Why image bytes of a copy made no clip, for its log line and the user's notice.
struct ClipboardMonitor::ImageRefusal {
    QString reason;
    QString message;
    /// The image types offered, where the reason is theirs.
    QString types;
    QString notice;
};

/// What the reads of one change came to.
struct ClipboardMonitor::ReadOutcome {
    std::optional<ClipboardCandidate> candidate;
    std::optional<ClipboardImageCaptureSkipReason> skippedImage;
    /// Why the copy was given up, and the kind of content being read then.
    std::optional<hostkit::ClipboardReadFailure> failure;
    ClipKind failedKind = ClipKind::Text;
    /// Image bytes or types were offered and none made a clip: the first reason found.
    std::optional<ImageRefusal> imageRefusal;
    /// The copy the reads saw, where known.
    std::optional<hostkit::ClipboardCopyMark> copyMark;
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

/// Each entry of a URI list in order; comments and blank lines are skipped.
template <class Visit> void forEachEntry(const QByteArray& uriList, Visit visit)
{
    for (qsizetype start = 0; start < uriList.size();) {
        qsizetype end = uriList.indexOf('\n', start);
        if (end < 0)
            end = uriList.size();
        const QByteArray entry = uriList.sliced(start, end - start).trimmed();
        start = end + 1;
        if (!entry.isEmpty() && !entry.startsWith('#'))
            visit(entry);
    }
}

/// The file URLs of a URI list in order; other URLs are skipped. No value when it
/// has more than `maximumCount` entries, which are counted before any is parsed.
std::optional<QList<QUrl>> fileURLs(const QByteArray& uriList, qsizetype maximumCount)
{
    qsizetype count = 0;
    forEachEntry(uriList, [&count](const QByteArray&) { ++count; });
    if (count > maximumCount)
        return std::nullopt;
    QList<QUrl> urls;
    urls.reserve(count);
    forEachEntry(uriList, [&urls](const QByteArray& entry) {
        if (std::optional<QUrl> url = fileURL(entry))
            urls.append(std::move(*url));
    });
    return urls;
}

/// The metadata of image bytes offered under `type` when they are an image of the format
/// the type names, by its signature and a header its own reader reads; none for any other
/// bytes (an SVG document offered as a PNG), which no copy or paste could give back. The
/// size is read from the header alone: the size a decode allocates where that differs from
/// what the size query says (a GIF's screen, not its frame).
std::optional<ClipImageMetadata> imageOfType(const QByteArray& bytes, QLatin1String type)
{
    // Only the formats clipboard images come in, each by its own check: a probe by
    // content would let an SVG reader open the files the bytes name.
    const QByteArray format = hostkit::readableImageFormat(bytes);
    if (format.isEmpty() || format != hostkit::imageFormatOfMimeType(QString(type)))
        return std::nullopt;
    const QSize header = hostkit::imageHeaderSize(bytes, format);
    if (!header.isValid())
        return std::nullopt;
    QSize size = hostkit::imageDecodeSize(bytes, format, header);
    if (!size.isValid())
        size = header;
    return ClipImageMetadata{size.width(), size.height(), bytes.size()};
}

} // namespace

ClipboardMonitor::ClipboardMonitor(hostkit::Clipboard& clipboard, ActiveApplicationProviding& activeApplicationProvider,
                                   std::chrono::milliseconds interval, PrivacyLogger logger)
    : m_clipboard(clipboard)
    , m_activeApplicationProvider(activeApplicationProvider)
    , m_interval(interval)
    , m_logger(std::move(logger))
    , m_lastChangeCount(clipboard.changeCount())
{
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
}

ClipboardMonitor::~ClipboardMonitor()
{
    stop();
}

void ClipboardMonitor::start()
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

void ClipboardMonitor::postTick()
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

void ClipboardMonitor::stop()
{
    ++m_generation;
    m_timer.stop();
    m_clipboard.removeChangeObserver(std::exchange(m_changeObserver, 0));
}

void ClipboardMonitor::requestStop()
{
    runOnThreadOf(&m_timer, [this] { stop(); });
}

void ClipboardMonitor::requestStart()
{
    runOnThreadOf(&m_timer, [this] { start(); });
}

void ClipboardMonitor::tick()
{
    if (m_reading) {
        // One read at a time: the change is looked at once this one ends.
        m_changedWhileReading = true;
        return;
    }
    const qint64 changeCount = m_clipboard.changeCount();
    if (changeCount == m_lastChangeCount)
        return;
    // A change is looked at once, whatever comes of it.
    m_lastChangeCount = changeCount;
    m_reading = true;
    m_changedWhileReading = false;
    auto outcome = std::make_shared<ReadOutcome>();
    const QPointer<QTimer> alive(&m_timer);
    const quint64 generation = m_generation;
    // The read may run on the clipboard's own thread: it touches nothing of the monitor.
    m_clipboard.readChange(
        [outcome, lastMark = m_lastCopyMark](hostkit::ClipboardChangeReads& reads) {
            const std::optional<hostkit::ClipboardCopyMark> mark = reads.copyMark();
            // Another notice of the copy the last read saw (a second announcement, or one
            // that came while it was read) costs no second read.
            if (!mark || mark != lastMark) {
                ChangeReader reader(reads);
                *outcome = read(reader);
            }
            outcome->copyMark = mark;
        },
        [this, alive, outcome, generation] {
            if (alive)
                finishRead(*outcome, generation);
        });
}

void ClipboardMonitor::finishRead(ReadOutcome& outcome, quint64 generation)
{
    m_reading = false;
    // A stop since the read began drops what it found.
    if (generation == m_generation) {
        m_lastCopyMark = outcome.copyMark;
        if (outcome.failure)
            logSkippedCopy(*outcome.failure, outcome.failedKind);
        // A refusal is worth a line only where nothing else came of the copy.
        if (outcome.imageRefusal && !outcome.candidate && !outcome.skippedImage)
            logImageRefusal(*outcome.imageRefusal);
        if (outcome.skippedImage && m_onSkippedImage)
            m_onSkippedImage(*outcome.skippedImage);
        if (m_skippedCopyNotice && !outcome.candidate) {
            if (const QString notice = skippedCopyNotice(outcome); !notice.isEmpty())
                m_skippedCopyNotice(notice);
        }
        if (outcome.candidate)
            handOver(std::move(*outcome.candidate));
    }
    // A stopped monitor reads nothing: a change heard of meanwhile waits for the next start.
    if (std::exchange(m_changedWhileReading, false) && isRunning())
        tick();
}

QString ClipboardMonitor::skippedCopyNotice(const ReadOutcome& outcome)
{
    if (outcome.skippedImage) {
        return *outcome.skippedImage == ClipboardImageCaptureSkipReason::PixelLimit
                   ? QStringLiteral("The copied image was not kept: it is over 24 megapixels, the most kept for an "
                                    "image.")
                   : QStringLiteral("The copied image was not kept: it is over 16 MiB, the most kept for an image.");
    }
    if (outcome.failure == hostkit::ClipboardReadFailure::TooLarge) {
        switch (outcome.failedKind) {
        case ClipKind::File:
            return QStringLiteral("The copied files were not kept: they are over 10,000 files or 1 MiB of names, "
                                  "the most kept for a list of files.");
        case ClipKind::Image:
            return QStringLiteral("The copied image was not kept: it is over 16 MiB, the most kept for an image.");
        default:
            return QStringLiteral("The copied text was not kept: it is over 1 MiB, the most kept for a text.");
        }
    }
    if (outcome.imageRefusal && !outcome.failure)
        return outcome.imageRefusal->notice;
    return {};
}

void ClipboardMonitor::logSkippedCopy(hostkit::ClipboardReadFailure failure, ClipKind kind) const
{
    if (failure == hostkit::ClipboardReadFailure::Unanswered) {
        m_logger.log(AppLogLevel::Warning, AppLogCategory::Capture, QStringLiteral("clipboard-owner-unanswered"),
                     QStringLiteral("Clipboard owner did not answer; the copy was skipped"),
                     {{QStringLiteral("reason"), QStringLiteral("owner-unanswered")}});
        return;
    }
    // A slow owner is worth a warning; a copy over a limit is the limit working.
    const bool slow = failure == hostkit::ClipboardReadFailure::TooSlow;
    m_logger.log(slow ? AppLogLevel::Warning : AppLogLevel::Notice, AppLogCategory::Capture,
                 QStringLiteral("clipboard-copy-skipped"),
                 slow ? QStringLiteral("Clipboard owner sent the copy too slowly; the copy was skipped")
                      : QStringLiteral("Clipboard copy skipped by capture size limit"),
                 {{QStringLiteral("reason"), slow ? QStringLiteral("copy-too-slow") : QStringLiteral("copy-too-large")},
                  {QStringLiteral("kind"), rawValue(kind)}});
}

void ClipboardMonitor::logImageRefusal(const ImageRefusal& refusal) const
{
    LogMetadata metadata{{QStringLiteral("reason"), refusal.reason},
                         {QStringLiteral("kind"), rawValue(ClipKind::Image)}};
    if (!refusal.types.isEmpty())
        metadata.emplace(QStringLiteral("types"), refusal.types);
    m_logger.log(AppLogLevel::Notice, AppLogCategory::Capture, QStringLiteral("clipboard-copy-skipped"),
                 refusal.message, metadata);
}

std::optional<ClipboardCandidate> ClipboardMonitor::fileListCandidate(hostkit::Clipboard& clipboard,
                                                                      const std::optional<SourceApplication>& source)
{
    hostkit::ClipboardDirectReads reads(clipboard);
    ChangeReader reader(reads);
    ReadOutcome outcome;
    return fileListCandidate(reader, source, outcome);
}

std::optional<ClipboardCandidate> ClipboardMonitor::fileListCandidate(ChangeReader& reader,
                                                                      const std::optional<SourceApplication>& source,
                                                                      ReadOutcome& outcome)
{
    if (reader.has(pasteboard::transientMarker) || reader.has(pasteboard::concealedMarker))
        return std::nullopt;
    const QByteArray uriList = reader.data(pasteboard::uriList, maximumFileListBytes);
    std::optional<QList<QUrl>> urls = fileURLs(uriList, maximumFileCount);
    if (!urls) {
        outcome.failure = hostkit::ClipboardReadFailure::TooLarge;
    } else if (!urls->isEmpty()) {
        const FileListPayload payload(*urls);
        return ClipboardCandidate{ClipKind::File, payload.encodedData(), payload.displaySummary(), std::nullopt, source,
                                  Date::now(),    std::nullopt};
    }
    if (reader.failure())
        outcome.failure = reader.failure();
    if (outcome.failure)
        outcome.failedKind = ClipKind::File;
    return std::nullopt;
}

ClipboardMonitor::ReadOutcome ClipboardMonitor::read(ChangeReader& reader)
{
    ReadOutcome outcome;
    if (reader.isMarkedPrivate() || reader.failure()) {
        outcome.failure = reader.failure();
        return outcome;
    }

    outcome.candidate = fileListCandidate(reader, std::nullopt, outcome);
    if (outcome.candidate || outcome.failure)
        return outcome;

    QByteArray textBytes = reader.data(pasteboard::text, maximumTextBytes);
    std::optional<QString> text = text::utf8Text(textBytes);
    if (reader.failure()) {
        outcome.failure = reader.failure();
        outcome.failedKind = ClipKind::Text;
        return outcome;
    }
    if (text && !text->isEmpty()) {
        // Valid UTF-8 reads back as itself but for a leading byte-order mark, which reading drops:
        // otherwise the bytes read are the payload as they are, with no second copy of them.
        QByteArray data = textBytes.startsWith("\xEF\xBB\xBF") ? text->toUtf8() : std::move(textBytes);
        const ClipKind kind = copiedTextKind(*text);
        outcome.candidate = ClipboardCandidate{kind,         std::move(data), std::move(text), std::nullopt,
                                               std::nullopt, Date::now(),     std::nullopt};
        return outcome;
    }
    textBytes = QByteArray(); // not text: not held while an image is read

    const ClipboardImageCaptureLimits limits = ClipboardImageCaptureLimits::defaults();
    const auto refuse = [&outcome](ImageRefusal refusal) {
        // Another type of the same copy may still hold the image; the first reason is logged if none does.
        if (!outcome.imageRefusal)
            outcome.imageRefusal = std::move(refusal);
    };
    for (QLatin1String format : pasteboard::imageFormats) {
        // One byte past the limit tells a copy at the limit from one over it.
        QByteArray image = reader.data(format, limits.maximumEncodedByteCount() + 1);
        if (reader.failure() == hostkit::ClipboardReadFailure::TooLarge) {
            outcome.skippedImage = ClipboardImageCaptureSkipReason::EncodedByteLimit;
            return outcome;
        }
        if (reader.failure()) {
            outcome.failure = reader.failure();
            outcome.failedKind = ClipKind::Image;
            return outcome;
        }
        if (image.isEmpty())
            continue;
        // The byte limit is checked before any reader sees the data.
        if (image.size() > limits.maximumEncodedByteCount()) {
            outcome.skippedImage = ClipboardImageCaptureSkipReason::EncodedByteLimit;
            return outcome;
        }
        const std::optional<ClipImageMetadata> metadata = imageOfType(image, format);
        if (!metadata) {
            refuse(
                {QStringLiteral("image-not-its-type"),
                 QStringLiteral("Clipboard copy skipped: its image data is not the image its type names"),
                 {},
                 QStringLiteral("The copied image was not kept: its data is not the kind of image it claims to be.")});
            continue;
        }
        if (const auto reason = limits.skipReason(image.size(), *metadata)) {
            outcome.skippedImage = reason;
            return outcome;
        }
        // A header alone is no image: bytes cut short would make a clip nothing can show or give back.
        // Decoded only within the limits, on the reading thread; our own content, read on the main
        // thread, is a clip that passed this when it was taken.
        if (!reader.areOwnContent() && !hostkit::decodesImage(image, hostkit::imageFormatOfMimeType(QString(format)))) {
            refuse({QStringLiteral("image-unreadable"),
                    QStringLiteral("Clipboard copy skipped: its image data cannot be read as a whole image"),
                    {},
                    QStringLiteral("The copied image was not kept: it is cut short or damaged.")});
            continue;
        }
        outcome.candidate =
            ClipboardCandidate{ClipKind::Image, image, std::nullopt, image, std::nullopt, Date::now(), *metadata};
        return outcome;
    }
    if (!outcome.imageRefusal) {
        // Image types this app does not keep (BMP, WebP) are still a copy the user made: say why it is not kept.
        QStringList others;
        for (const QString& type : reader.formats()) {
            if (type.startsWith(QLatin1String("image/")))
                others.append(type);
        }
        if (!others.isEmpty())
            refuse({QStringLiteral("image-type-not-kept"),
                    QStringLiteral("Clipboard copy skipped: its image types are not among those kept "
                                   "(PNG, TIFF, JPEG, HEIC, GIF)"),
                    others.join(QLatin1Char(' ')),
                    QStringLiteral("The copied image was not kept: only PNG, TIFF, JPEG, HEIC and GIF images are "
                                   "kept.")});
    }
    return outcome;
}

void ClipboardMonitor::handOver(ClipboardCandidate candidate)
{
    if (!m_onCandidate)
        return;
    // Asked as soon as the read is back: a later copy would change the owner.
    candidate.sourceApplication = m_activeApplicationProvider.copyingApplication();
    m_onCandidate(candidate);
}

} // namespace tovarine
