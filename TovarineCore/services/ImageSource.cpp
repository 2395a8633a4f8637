#include "services/ImageSource.h"

#include <QImage>
#include <QImageWriter>

namespace tovarine {

namespace {

// Qt's own content probe also asks handlers with weak checks (TGA, WBMP) that
// take arbitrary bytes for an image, so only the formats clipboard images come
// in are tried, each by its own signature check.
const char* const kReadableFormats[] = {"png", "jpeg", "gif", "tiff"};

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
            return;
        }
    }
}

bool ImageSource::isDecodable(const QByteArray& data)
{
    if (data.isEmpty())
        return false;
    const ImageSource source(data);
    if (!source.reader())
        return false;
    const QSize size = source.reader()->size();
    return size.isValid() && !size.isEmpty();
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
