#pragma once

#include <QByteArray>

#include <optional>

namespace tovarine {

class PreviewImageRenderer final {
public:
    PreviewImageRenderer() = delete;

    /// A preview of at most 768 pixels on the longer side for image bytes (PNG,
    /// JPEG, GIF, TIFF). Bytes within the 524,288-byte budget that already fit
    /// come back unchanged, read only as far as their header. Anything else is
    /// decoded once, upright, into a thumbnail encoded as JPEG (quality 82), PNG
    /// when JPEG fails; the thumbnail's size is not checked again. Bytes that
    /// cannot be decoded come back unchanged within the budget and give no value
    /// beyond it; empty bytes give no value. Never throws.
    static std::optional<QByteArray> boundedPreviewData(const QByteArray& data);
};

} // namespace tovarine
