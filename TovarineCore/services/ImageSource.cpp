#include "services/ImageSource.h"

#include "HostKit/ImageDecodeSize.h"
#include "model/ClipboardCandidate.h"

#include <QImageWriter>

namespace tovarine {

namespace {

// Qt's own content probe also asks handlers with weak checks (TGA, WBMP) that
// take arbitrary bytes for an image, so only the formats clipboard images come
// in are tried, each by its own signature check.
const char* const kReadableFormats[] = {"png", "jpeg", "gif", "tiff"};

static_assert(hostkit::maximumDecodedPixelCount == ImageDecodeLimits::maximumPixelCount);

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
            // A GIF's size query reports its frame, not the screen its decoder allocates.
            m_decodeSize = m_reader->format() == "gif" ? hostkit::imageDecodeSize(data, "gif", {}) : m_reader->size();
            return;
        }
    }
}

bool ImageSource::fitsDecodeLimit() const
{
    return m_reader && hostkit::fitsDecodeLimit(m_decodeSize);
}

QImage ImageSource::read() const
{
    if (!fitsDecodeLimit())
        return {};
    QImage image = m_reader->read();
    // Checked again: a decoder that grew the image past its header is not believed.
    if (image.isNull() || !hostkit::fitsDecodeLimit(image.size()))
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
