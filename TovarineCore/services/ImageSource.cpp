#include "services/ImageSource.h"

#include "model/ClipboardCandidate.h"

#include <QImageWriter>

namespace tovarine {

namespace {

// Qt's own content probe also asks handlers with weak checks (TGA, WBMP) that
// take arbitrary bytes for an image, so only the formats clipboard images come
// in are tried, each by its own signature check.
const char* const kReadableFormats[] = {"png", "jpeg", "gif", "tiff"};

bool fitsPixelLimit(const QSize& size)
{
    return size.isValid() && !size.isEmpty() &&
           qint64(size.width()) <= ImageDecodeLimits::maximumPixelCount / size.height();
}

/// The size the toolkit decodes a GIF at: its logical screen, when that is not empty
/// and the first frame lies within it. Otherwise the decoder grows the screen to
/// whatever the frame or the other header claims, unseen by a size query; such a file
/// gets no size and is never decoded.
QSize gifDecodeSize(const QByteArray& data)
{
    const auto byteAt = [&](qsizetype at) { return quint8(data.at(at)); };
    const auto wordAt = [&](qsizetype at) { return int(byteAt(at) | (byteAt(at + 1) << 8)); };
    constexpr qsizetype kScreenEnd = 13;
    if (data.size() < kScreenEnd)
        return {};
    const QSize screen(wordAt(6), wordAt(8));
    const quint8 flags = byteAt(10);
    qsizetype at = kScreenEnd;
    if (flags & 0x80)
        at += 3 * (qsizetype(1) << ((flags & 0x07) + 1)); // the global colour table
    while (at < data.size()) {
        const quint8 block = byteAt(at);
        if (block == 0x2C) { // image descriptor: left, top, width, height
            if (at + 9 > data.size())
                return {};
            const int left = wordAt(at + 1), top = wordAt(at + 3), width = wordAt(at + 5), height = wordAt(at + 7);
            if (screen.isEmpty() || left + width > screen.width() || top + height > screen.height())
                return {};
            return screen;
        }
        if (block != 0x21 || at + 2 > data.size()) // not an extension: nothing to decode
            return {};
        at += 2; // introducer and label, then data sub-blocks up to an empty one
        while (at < data.size() && byteAt(at) != 0)
            at += 1 + byteAt(at);
        ++at;
    }
    return {};
}

} // namespace

ImageSource::ImageSource(const QByteArray& data)
{
    m_buffer.setData(data);
    m_buffer.open(QIODevice::ReadOnly);
    for (const char* format : kReadableFormats) {
        // Some checks read rather than peek (GIF's does): every check and the read start at the beginning.
        m_buffer.seek(0);
        auto reader = std::make_unique<QImageReader>(&m_buffer, format);
        reader->setAutoDetectImageFormat(false);
        const bool readable = reader->canRead();
        m_buffer.seek(0);
        if (readable) {
            m_reader = std::move(reader);
            m_decodeSize = m_reader->format() == "gif" ? gifDecodeSize(data) : m_reader->size();
            return;
        }
    }
}

bool ImageSource::fitsDecodeLimit() const
{
    return m_reader && fitsPixelLimit(m_decodeSize);
}

QImage ImageSource::read() const
{
    if (!fitsDecodeLimit())
        return {};
    QImage image = m_reader->read();
    // Checked again: a decoder that grew the image past its header is not believed.
    if (image.isNull() || !fitsPixelLimit(image.size()))
        return {};
    return image;
}

bool ImageSource::isDecodable(const QByteArray& data)
{
    if (data.isEmpty())
        return false;
    return ImageSource(data).fitsDecodeLimit();
}

std::optional<QByteArray> encodedImage(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace tovarine
