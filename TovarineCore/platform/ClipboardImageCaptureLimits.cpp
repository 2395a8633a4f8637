/*
 * Decides whether a clipboard image is small enough to capture, from its encoded size and the
 * dimensions in its metadata, without touching the image bytes. A refusal is a reason that
 * converts to and from fixed text through one table.
 */
#include "platform/ClipboardImageCaptureLimits.h"

#include "foundation/RawValue.h"
#include "model/ClipboardCandidate.h"

#include <algorithm>

namespace tovarine {

namespace {

const RawValueEntry<ClipboardImageCaptureSkipReason> kSkipReasons[] = {
    {ClipboardImageCaptureSkipReason::EncodedByteLimit, "encodedByteLimit"},
    {ClipboardImageCaptureSkipReason::PixelLimit, "pixelLimit"},
};

} // namespace

QString rawValue(ClipboardImageCaptureSkipReason reason)
{
    return rawValueIn(kSkipReasons, reason);
}

std::optional<ClipboardImageCaptureSkipReason> clipboardImageCaptureSkipReasonFromRawValue(QStringView text)
{
    return fromRawValueIn(kSkipReasons, text);
}

ClipboardImageCaptureLimits::ClipboardImageCaptureLimits(qint64 maximumEncodedByteCount, qint64 maximumPixelCount)
    : m_maximumEncodedByteCount(std::max<qint64>(maximumEncodedByteCount, 1))
    , m_maximumPixelCount(std::max<qint64>(maximumPixelCount, 1))
{
}

ClipboardImageCaptureLimits ClipboardImageCaptureLimits::defaults()
{
    return {16777216, ImageDecodeLimits::maximumPixelCount};
}

std::optional<ClipboardImageCaptureSkipReason>
ClipboardImageCaptureLimits::skipReason(qint64 encodedByteCount, const ClipImageMetadata& metadata) const
{
    // A size equal to the limit passes; only more is refused.
    if (encodedByteCount > m_maximumEncodedByteCount)
        return ClipboardImageCaptureSkipReason::EncodedByteLimit;
    const qint64 width = metadata.width.value_or(0);
    const qint64 height = metadata.height.value_or(0);
    // Dividing the limit avoids a product that could overflow, and rounding down loses nothing for
    // whole widths: with 24,000,000 pixels and height 4000 the quotient is 6000, so width 6000
    // passes and 6001 is refused.
    if (width > 0 && height > 0 && width > m_maximumPixelCount / height)
        return ClipboardImageCaptureSkipReason::PixelLimit;
    return std::nullopt;
}

} // namespace tovarine
