#include "services/PreviewImageRenderer.h"

#include "model/ClipboardCandidate.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tovarine {

namespace {

constexpr int kMaxPixels = PreviewPerformanceLimits::thumbnailMaxPixelDimension;
constexpr qint64 kByteBudget = PreviewPerformanceLimits::thumbnailEncodedByteBudget;
constexpr int kJpegQuality = 82;

// Qt's own content probe also asks handlers with weak checks (TGA, WBMP) that
// take arbitrary bytes for an image, so only the formats clipboard images come
// in are tried, each by its own signature check.
const char* const kReadableFormats[] = {"png", "jpeg", "gif", "tiff"};

/// The bytes open for reading, with a reader for the first format whose
/// signature matches them, or none.
class ImageSource final {
public:
    explicit ImageSource(const QByteArray& data)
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
    ImageSource(const ImageSource&) = delete;
    ImageSource& operator=(const ImageSource&) = delete;

    QImageReader* reader() const { return m_reader.get(); }

private:
    QBuffer m_buffer;
    std::unique_ptr<QImageReader> m_reader;
};

/// Bytes that are no readable image, or whose header gives no size, count as fitting.
bool fitsPixelBound(const QByteArray& data)
{
    const ImageSource source(data);
    if (!source.reader())
        return true;
    const QSize size = source.reader()->size();
    return !size.isValid() || std::max(size.width(), size.height()) <= kMaxPixels;
}

/// `size` with its longer side brought down to the bound, never up, keeping the aspect.
QSize bounded(const QSize& size)
{
    const int longer = std::max(size.width(), size.height());
    if (longer <= kMaxPixels)
        return size;
    const double scale = double(kMaxPixels) / longer;
    return {std::max(1, int(std::lround(size.width() * scale))), std::max(1, int(std::lround(size.height() * scale)))};
}

/// The image decoded once, upright and within the bound, or a null image.
QImage thumbnail(const QByteArray& data)
{
    const ImageSource source(data);
    QImageReader* reader = source.reader();
    if (!reader)
        return {};
    reader->setAutoTransform(true);
    // Scaling while reading lets the JPEG decoder skip most of the work; Qt's
    // allocation limit still refuses a declared size too large to decode.
    if (const QSize size = reader->size(); size.isValid() && bounded(size) != size)
        reader->setScaledSize(bounded(size));
    QImage image = reader->read();
    if (!image.isNull() && bounded(image.size()) != image.size())
        image = image.scaled(bounded(image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

std::optional<QByteArray> encoded(const QImage& image, const char* format, int quality)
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

} // namespace

std::optional<QByteArray> PreviewImageRenderer::boundedPreviewData(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    const bool withinBudget = data.size() <= kByteBudget;
    if (withinBudget && fitsPixelBound(data))
        return data;
    if (const QImage image = thumbnail(data); !image.isNull()) {
        if (auto jpeg = encoded(image, "jpeg", kJpegQuality))
            return jpeg;
        return encoded(image, "png", -1);
    }
    if (withinBudget)
        return data;
    return std::nullopt;
}

} // namespace tovarine
