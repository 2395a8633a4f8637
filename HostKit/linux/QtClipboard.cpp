#include "HostKit/Clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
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
            if (mode == QClipboard::Clipboard)
                ++m_changeCount;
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
            formats = content->formats();
            if (content->hasImage())
                formats += offeredImageFormats();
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
        if (!formats())
            return std::nullopt;
        const QMimeData* content = currentContent();
        if (!content)
            return QByteArray();
        if (content == m_written)
            return ownData(*content, format);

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

    bool replace(std::unique_ptr<QMimeData> content) override
    {
        assertMainThread();
        QMimeData* written = content.release();
        m_written = written;
        // The toolkit takes the content even when the X server refuses it the
        // selection, so ownership is read back from the server.
        QGuiApplication::clipboard()->setMimeData(written, QClipboard::Clipboard);
        return currentContent() == written;
    }

private:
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
    QPointer<QMimeData> m_written;
};

} // namespace

std::unique_ptr<Clipboard> makeSystemClipboard()
{
    return std::make_unique<QtClipboard>();
}

} // namespace tovarine::hostkit
