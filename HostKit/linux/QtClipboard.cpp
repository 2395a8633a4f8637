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

#include "HostKit/linux/X11Handles.h"
#include "HostKit/linux/X11SelectionReader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tovarine::hostkit {

namespace {

// The toolkit's X11 clipboard gives up on an owner after a fixed five seconds and
// then answers with empty bytes, exactly like a refusal; a refusal comes back at
// once, so an empty answer that took this long means the owner never answered.
constexpr qint64 kUnansweredAfterMs = 1000;

// Our own reads of another client's content wait this long for each answer.
constexpr std::chrono::milliseconds kAnswerTimeout{3000};
// No answer larger than this is taken from another client: well above the
// largest image capture keeps, and text of this size is far past any use.
constexpr qint64 kMaximumAnswerBytes = qint64(256) << 20;

/// Targets that describe the selection rather than hold its content.
const std::array<QByteArray, 6> kMetaTargets{"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INCR"};

/// The text targets read as the one text name, best first.
const std::array<QByteArray, 5> kTextTargets{"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT"};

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
        // Other clients' content is read on a connection of our own: one request per
        // target, none through the toolkit's clipboard, whose reads cost several
        // round trips and waits each.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            m_reader =
                std::make_unique<x11::SelectionReader>(x11::qtDisplayName(), kAnswerTimeout, kMaximumAnswerBytes);
            if (!m_reader->isOpen())
                m_reader.reset();
        }
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &m_context, [this](QClipboard::Mode mode) {
            if (mode != QClipboard::Clipboard)
                return;
            ++m_changeCount;
            notifyChange();
        });
    }

    QtClipboard(const QtClipboard&) = delete;
    QtClipboard& operator=(const QtClipboard&) = delete;

    // The X server tells the toolkit of every new owner; elsewhere (Wayland, offscreen)
    // another application's copy may pass unannounced.
    bool announcesForeignChanges() const override { return QGuiApplication::platformName() == QLatin1String("xcb"); }
    qint64 changeCount() const override { return m_changeCount; }

    std::optional<QStringList> formats() override
    {
        assertMainThread();
        forgetEarlierChange();
        if (m_unanswered)
            return std::nullopt;
        if (m_formats)
            return withOneTextFormat(*m_formats);

        // Our own content is answered from memory, never asked of ourselves over the wire.
        m_readsForeign = m_reader && !QGuiApplication::clipboard()->ownsClipboard();
        if (m_readsForeign)
            return foreignFormats();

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
        if (m_readsForeign)
            return foreignData(format);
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

    /// The TARGETS of another client's content, in the owner's order, every text
    /// target as the one text name; the best text target is kept for reading.
    std::optional<QStringList> foreignFormats()
    {
        const std::optional<x11::SelectionReader::Answer> answer = m_reader->convert(m_reader->atom("TARGETS"));
        if (!answer) {
            m_unanswered = true;
            return std::nullopt;
        }
        QList<xcb_atom_t> atoms;
        if (answer->type == XCB_ATOM_ATOM) {
            atoms.resize(answer->bytes.size() / qsizetype(sizeof(xcb_atom_t)));
            std::memcpy(atoms.data(), answer->bytes.constData(), size_t(atoms.size()) * sizeof(xcb_atom_t));
        }
        const QList<QByteArray> names = m_reader->atomNames(atoms);
        QStringList formats;
        std::size_t textRank = kTextTargets.size();
        for (qsizetype index = 0; index < atoms.size(); ++index) {
            const QByteArray& name = names.at(index);
            if (name.isEmpty() || std::find(kMetaTargets.cbegin(), kMetaTargets.cend(), name) != kMetaTargets.cend())
                continue;
            const auto text = std::find(kTextTargets.cbegin(), kTextTargets.cend(), name);
            if (text != kTextTargets.cend()) {
                if (std::size_t(text - kTextTargets.cbegin()) < textRank) {
                    textRank = std::size_t(text - kTextTargets.cbegin());
                    m_foreignText = atoms.at(index);
                    m_foreignTextIsLatin1 = name == "STRING";
                }
                if (!formats.contains(kUtf8Text))
                    formats.append(kUtf8Text);
                continue;
            }
            const QString format = QString::fromLatin1(name);
            if (!formats.contains(format)) {
                formats.append(format);
                m_foreignTargets.insert(format, atoms.at(index));
            }
        }
        m_formats = formats;
        return formats;
    }

    /// One conversion of another client's content; text as UTF-8.
    std::optional<QByteArray> foreignData(const QString& format)
    {
        const bool text = format == kUtf8Text;
        const xcb_atom_t target = text ? m_foreignText : m_foreignTargets.value(format, XCB_ATOM_NONE);
        if (target == XCB_ATOM_NONE)
            return QByteArray();
        std::optional<x11::SelectionReader::Answer> answer = m_reader->convert(target);
        if (!answer) {
            m_unanswered = true;
            return std::nullopt;
        }
        if (!text)
            return std::move(answer->bytes);
        // Owners often end text with a NUL, which is no part of it.
        if (answer->bytes.endsWith('\0'))
            answer->bytes.chop(1);
        if (m_foreignTextIsLatin1 || answer->type == XCB_ATOM_STRING)
            return QString::fromLatin1(answer->bytes).toUtf8();
        return std::move(answer->bytes);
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
        m_readsForeign = false;
        m_foreignTargets.clear();
        m_foreignText = XCB_ATOM_NONE;
        m_foreignTextIsLatin1 = false;
    }

    QObject m_context;
    std::unique_ptr<x11::SelectionReader> m_reader;
    qint64 m_changeCount = 0;
    qint64 m_readCount = 0;
    std::optional<QStringList> m_formats;
    bool m_unanswered = false;
    /// Whether this change is another client's, read through `m_reader`, and its targets by format.
    bool m_readsForeign = false;
    QHash<QString, xcb_atom_t> m_foreignTargets;
    xcb_atom_t m_foreignText = XCB_ATOM_NONE;
    bool m_foreignTextIsLatin1 = false;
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
