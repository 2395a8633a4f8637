#pragma once

#include "model/ClipKind.h"
#include "model/ClipMetadata.h"
#include "foundation/Date.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tovarine {

/// One item read from the clipboard and not yet stored.
struct ClipboardCandidate {
    /// file for a file list; link, code or text for a string; image for an image.
    ClipKind kind;
    /// The future payload: the file-list JSON form, the string's UTF-8 bytes or the image bytes.
    QByteArray data;
    /// The file list's summary or the whole string; absent for an image.
    std::optional<QString> plainText = std::nullopt;
    /// For an image, the same image bytes; absent otherwise.
    std::optional<QByteArray> previewData = std::nullopt;
    /// The frontmost application when the clipboard was read, when known.
    std::optional<SourceApplication> sourceApplication = std::nullopt;
    Date capturedAt;
    /// For an image, its size facts; absent otherwise.
    std::optional<ClipImageMetadata> imageMetadata = std::nullopt;

    friend bool operator==(const ClipboardCandidate&, const ClipboardCandidate&) = default;
};

/// Bounds on the work and memory of previews.
struct PreviewPerformanceLimits {
    static constexpr int initialTextPreviewCharacters = 4000;
    /// The same text's bound in UTF-16 code units: one character may carry any
    /// number of combining marks, so a count of characters alone bounds nothing.
    static constexpr int initialTextPreviewCodeUnits = 16000;
    static constexpr int thumbnailMaxPixelDimension = 768;
    static constexpr qint64 thumbnailEncodedByteBudget = 524288;
    static constexpr int previewCacheMaximumItems = 48;
    static constexpr qint64 previewCacheMaximumBytes = 16777216;
    static constexpr int neighborPrefetchRadius = 2;
};

/// The largest image any of our decodes takes on: what capture admits, at up to
/// 8 bytes a pixel (16 bits a channel with alpha), which the toolkit's image
/// allocation limit must cover.
struct ImageDecodeLimits {
    static constexpr qint64 maximumPixelCount = 24000000;
    static constexpr qint64 maximumBytesPerPixel = 8;
    /// 24,000,000 pixels at 8 bytes fit in 256 MiB.
    static constexpr int allocationLimitMiB = 256;
    static_assert(maximumPixelCount * maximumBytesPerPixel <= qint64(allocationLimitMiB) * 1024 * 1024);
};

} // namespace tovarine
