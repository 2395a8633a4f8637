#pragma once

#include "model/ClipMetadata.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace tovarine {

/// Why a clipboard image was not captured.
enum class ClipboardImageCaptureSkipReason { EncodedByteLimit, PixelLimit };

/// "encodedByteLimit", "pixelLimit".
QString rawValue(ClipboardImageCaptureSkipReason reason);
std::optional<ClipboardImageCaptureSkipReason> clipboardImageCaptureSkipReasonFromRawValue(QStringView text);

/// The largest clipboard image that is captured, which bounds the work and
/// memory one copy can cost the capture queue.
class ClipboardImageCaptureLimits final {
public:
    /// Values below 1 are raised to 1.
    ClipboardImageCaptureLimits(qint64 maximumEncodedByteCount, qint64 maximumPixelCount);

    /// 16 MiB and 24,000,000 pixels: what the monitor applies.
    static ClipboardImageCaptureLimits defaults();

    qint64 maximumEncodedByteCount() const { return m_maximumEncodedByteCount; }
    qint64 maximumPixelCount() const { return m_maximumPixelCount; }

    /// The byte limit first; the pixel limit only when width and height are both
    /// known and positive (compared without overflow); otherwise no reason.
    std::optional<ClipboardImageCaptureSkipReason> skipReason(qint64 encodedByteCount,
                                                              const ClipImageMetadata& metadata) const;

    friend bool operator==(const ClipboardImageCaptureLimits&, const ClipboardImageCaptureLimits&) = default;

private:
    qint64 m_maximumEncodedByteCount;
    qint64 m_maximumPixelCount;
};

} // namespace tovarine
