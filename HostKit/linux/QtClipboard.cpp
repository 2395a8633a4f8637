#include "HostKit/Clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QThread>

namespace tovarine::hostkit {

namespace {

// The toolkit's X11 clipboard gives up on an owner after a fixed five seconds and
// then answers with empty bytes, exactly like a refusal; a refusal comes back at
// once, so an empty answer that took this long means the owner never answered.
constexpr qint64 kUnansweredAfterMs = 1000;

const QString kPlainText = QStringLiteral("text/plain");
const QString kUtf8Text = Clipboard::textFormat;
const QString kToolkitImage = QStringLiteral("application/x-qt-image");

/// The image formats other applications are offered for an image we put on the
/// clipboard, PNG first, as the toolkit offers them.
QStringList offeredImageFormats()
{
    QStringList formats;
    for (const QByteArray& type : QImageWriter::supportedMimeTypes())
        formats.append(QString::fromLatin1(type));
    formats.removeAll(QStringLiteral("image/png"));
    formats.prepend(QStringLiteral("image/png"));
    return formats;
}

QByteArray encodedImage(const QImage& image, const QString& mimeType)
{
    const QList<QByteArray> writers = QImageWriter::imageFormatsForMimeType(mimeType.toLatin1());
    if (image.isNull() || writers.isEmpty())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, writers.constFirst());
    return writer.write(image) ? bytes : QByteArray();
}

/// The image types whose bytes are offered as they are, best first.
const QStringList kStoredImageFormats{QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                      QStringLiteral("image/gif"), QStringLiteral("image/tiff")};

/// Image bytes offered under their own type, and under every other image type the
/// toolkit writes, converted when an application asks for one. The other formats
/// of the content (markers) are offered as they are.
class ConvertingImageContent final : public QMimeData {
public:
    ConvertingImageContent(std::unique_ptr<QMimeData> stored, QString imageFormat)
        : m_stored(std::move(stored))
        , m_imageFormat(std::move(imageFormat))
    {
        m_formats = m_stored->formats();
        for (const QString& format : offeredImageFormats()) {
            if (!m_formats.contains(format))
                m_formats.append(format);
        }
    }

    QStringList formats() const override { return m_formats; }
    bool hasFormat(const QString& format) const override { return m_formats.contains(format); }

    const QMimeData& stored() const { return *m_stored; }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override
    {
        if (m_stored->hasFormat(format))
            return m_stored->data(format);
        if (!m_formats.contains(format))
            return {};
        // Served on the main thread, like every request of another application:
        // only a request for a converted type decodes, once per type.
        if (const auto converted = m_converted.constFind(format); converted != m_converted.cend())
            return *converted;
        QByteArray source = m_stored->data(m_imageFormat);
        QBuffer buffer(&source);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        const QByteArray bytes = encodedImage(reader.read(), format);
        m_converted.insert(format, bytes);
        return bytes;
    }

private:
    std::unique_ptr<QMimeData> m_stored;
    QString m_imageFormat;
    QStringList m_formats;
    mutable QHash<QString, QByteArray> m_converted;
};

/// Every text target collapses into the one text name; order otherwise kept.
QStringList withOneTextFormat(const QStringList& formats)
{
    QStringList result;
    for (const QString& format : formats) {
        const QString name = format == kPlainText ? kUtf8Text : format;
        if (!result.contains(name))
            result.append(name);
    }
    return result;
}

class QtClipboard final : public Clipboard {
public:
    QtClipboard()
    {
        Q_ASSERT(QGuiApplication::instance());
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &m_context, [this](QClipboard::Mode mode) {
            if (mode != QClipboard::Clipboard)
                return;
            ++m_changeCount;
            notifyChange();
        });
    }

    QtClipboard(const QtClipboard&) = delete;
    QtClipboard& operator=(const QtClipboard&) = delete;

    qint64 changeCount() const override { return m_changeCount; }

    std::optional<QStringList> formats() override
    {
        assertMainThread();
        forgetEarlierChange();
        if (m_unanswered)
            return std::nullopt;
        if (m_formats)
            return withOneTextFormat(*m_formats);

        const QMimeData* content = currentContent();
        QStringList formats;
        if (content && content == m_written) {
            formats = m_writtenFormats;
        } else if (content) {
            QElapsedTimer elapsed;
            elapsed.start();
            formats = content->formats();
            if (formats.isEmpty() && elapsed.elapsed() >= kUnansweredAfterMs) {
                m_unanswered = true;
                return std::nullopt;
            }
        }
        formats.removeAll(kToolkitImage);
        m_formats = formats;
        return withOneTextFormat(formats);
    }

    std::optional<QByteArray> data(const QString& format) override
    {
        std::optional<QByteArray> bytes = anyData(format);
        // Whichever text target served the text, bytes that are not UTF-8 are
        // kept as U+FFFD, as the toolkit itself does for UTF8_STRING.
        if (bytes && format == kUtf8Text)
            *bytes = QString::fromUtf8(*bytes).toUtf8();
        return bytes;
    }

    bool replace(std::unique_ptr<QMimeData> content) override
    {
        assertMainThread();
        m_writtenFormats = content->formats();
        if (content->hasImage())
            m_writtenFormats += offeredImageFormats();
        QMimeData* written = content.get();
        m_ownStored = written;
        if (const auto imageFormat = storedImageFormat(*content)) {
            written = new ConvertingImageContent(std::move(content), *imageFormat);
        } else {
            written = content.release();
        }
        m_written = written;
        // The toolkit takes the content even when the X server refuses it the
        // selection, so ownership is read back from the server.
        QGuiApplication::clipboard()->setMimeData(written, QClipboard::Clipboard);
        return currentContent() == written;
    }

private:
    /// The first image type whose bytes `content` holds as they are, unless it holds a decoded image.
    static std::optional<QString> storedImageFormat(const QMimeData& content)
    {
        if (content.hasImage())
            return std::nullopt;
        for (const QString& format : kStoredImageFormats) {
            if (content.hasFormat(format))
                return format;
        }
        return std::nullopt;
    }

    std::optional<QByteArray> anyData(const QString& format)
    {
        if (!formats())
            return std::nullopt;
        const QMimeData* content = currentContent();
        if (!content)
            return QByteArray();
        if (content == m_written)
            return ownData(*m_ownStored, format);

        // Text listed under the bare name is fetched through it, so the toolkit picks
        // the owner's best text target and hands it back as UTF-8.
        const QString request = format == kUtf8Text && !m_formats->contains(kUtf8Text) ? kPlainText : format;
        QElapsedTimer elapsed;
        elapsed.start();
        QByteArray bytes = content->data(request);
        if (bytes.isEmpty() && elapsed.elapsed() >= kUnansweredAfterMs) {
            m_unanswered = true;
            return std::nullopt;
        }
        return bytes;
    }

    static void assertMainThread() { Q_ASSERT(QThread::currentThread() == QGuiApplication::instance()->thread()); }

    static const QMimeData* currentContent() { return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard); }

    /// Our own content answers as other applications would see it.
    static QByteArray ownData(const QMimeData& content, const QString& format)
    {
        if (format == kUtf8Text && !content.hasFormat(kUtf8Text))
            return content.hasText() ? content.text().toUtf8() : QByteArray();
        if (format.startsWith(QLatin1String("image/")) && !content.hasFormat(format) && content.hasImage())
            return encodedImage(qvariant_cast<QImage>(content.imageData()), format);
        return content.data(format);
    }

    void forgetEarlierChange()
    {
        if (m_readCount == m_changeCount)
            return;
        m_readCount = m_changeCount;
        m_formats.reset();
        m_unanswered = false;
    }

    QObject m_context;
    qint64 m_changeCount = 0;
    qint64 m_readCount = 0;
    std::optional<QStringList> m_formats;
    bool m_unanswered = false;
    /// Our own content as the toolkit holds it, and the content written into it:
    /// the same but for images converted on request.
    QPointer<QMimeData> m_written;
    const QMimeData* m_ownStored = nullptr;
    QStringList m_writtenFormats;
};

} // namespace

std::unique_ptr<Clipboard> makeSystemClipboard()
{
    return std::make_unique<QtClipboard>();
}

} // namespace tovarine::hostkit
