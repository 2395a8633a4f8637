#include "services/PreviewImageRenderer.h"

#include "model/ClipboardCandidate.h"
#include "services/ImageSource.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace tovarine {

namespace {

constexpr int kMaxPixels = PreviewPerformanceLimits::thumbnailMaxPixelDimension;
constexpr qint64 kByteBudget = PreviewPerformanceLimits::thumbnailEncodedByteBudget;
constexpr int kJpegQuality = 82;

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

/// The image decoded once, upright and within the bound, or a null image; never
/// anything past the decode limit.
QImage thumbnail(const QByteArray& data)
{
    const ImageSource source(data);
    QImageReader* reader = source.reader();
    if (!reader || !source.fitsDecodeLimit())
        return {};
    reader->setAutoTransform(true);
    // Scaling while reading lets the JPEG decoder skip most of the work.
    if (const QSize size = source.decodeSize(); bounded(size) != size)
        reader->setScaledSize(bounded(size));
    QImage image = source.read();
    if (!image.isNull() && bounded(image.size()) != image.size())
        image = image.scaled(bounded(image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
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
        if (auto jpeg = encodedImage(image, "jpeg", kJpegQuality))
            return jpeg;
        return encodedImage(image, "png");
    }
    if (withinBudget)
        return data;
    return std::nullopt;
}

} // namespace tovarine
