/*
 * Opens image bytes whose signature is known, learns their decode size before any pixel is
 * decoded, and encodes images back to bytes. The constructor sets up buffer, reader and size;
 * fitsDecodeLimit() then gates both read() and isDecodable(). A null reader stands for an unknown
 * format.
 */
#include "services/ImageSource.h"

#include "HostKit/ImageDecodeSize.h"
#include "model/ClipboardCandidate.h"

#include <QImageWriter>

namespace tovarine {

namespace {

// The checks below use hostkit's limit while callers rely on ImageDecodeLimits, so the build stops
// if the two drift apart.
static_assert(hostkit::maximumDecodedPixelCount == ImageDecodeLimits::maximumPixelCount);

} // namespace

ImageSource::ImageSource(const QByteArray& data)
{
    const QByteArray format = hostkit::readableImageFormat(data);
    if (format.isEmpty())
        return;
    m_buffer.setData(data);
    m_buffer.open(QIODevice::ReadOnly);
    // The reader keeps a pointer to m_buffer, which therefore has to be declared before it and
    // destroyed after it.
    m_reader = std::make_unique<QImageReader>(&m_buffer, format);
    m_reader->setAutoDetectImageFormat(false);
    // A GIF's size query reports its frame, not the screen its decoder allocates.
    m_decodeSize = format == "gif" ? hostkit::imageDecodeSize(data, "gif", {}) : m_reader->size();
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
