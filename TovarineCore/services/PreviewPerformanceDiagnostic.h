#pragma once

#include "model/ClipKind.h"
#include "model/ClipPreviewContent.h"

#include <QString>

#include <optional>

namespace tovarine {

/// One timing record of a preview hydration, logged as one line.
struct PreviewPerformanceDiagnostic final {
    /// None when the preview has no known clip.
    std::optional<ClipKind> kind;
    /// previewByteSizeBucket() of the measured size.
    QString byteSizeBucket;
    /// previewSource() of the content.
    QString source;
    double durationMilliseconds = 0;
    bool wasCancelled = false;
    std::optional<QString> errorCategory;

    /// "preview kind=… bytes=… source=… ms=… cancelled=… error=…", the duration
    /// rounded half away from zero; "unknown" for no kind, "none" for no error
    /// category, and "invalid" for a duration with no integer form.
    QString description() const;

    /// Field by field, so a not-a-number duration equals nothing.
    friend bool operator==(const PreviewPerformanceDiagnostic&, const PreviewPerformanceDiagnostic&) = default;
};

/// "none" for 0 bytes (or fewer), then "lt_1kb", "lt_128kb", "lt_1mb" and "gte_1mb".
QString previewByteSizeBucket(qint64 byteSize);
/// Where a content came from: "metadata", "excerpt" (a capped text preview),
/// "text", "thumbnail", "image", "group", "deleted", "missing", "unsupported".
QString previewSource(const ClipPreviewContent& content);
/// The kind of the metadata a content carries; none for a missing payload, even with metadata.
std::optional<ClipKind> previewKind(const ClipPreviewContent& content);

} // namespace tovarine
