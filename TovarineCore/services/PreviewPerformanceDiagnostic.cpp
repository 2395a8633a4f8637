/*
 * Builds the one-line log text of a preview timing record and the labels that go into it. The free
 * functions derive size bucket, source and kind from a content, while the description only joins
 * what the record's fields already hold. The duration alone is converted there, through a guarded
 * rounding.
 */
#include "services/PreviewPerformanceDiagnostic.h"

#include <cmath>
#include <iterator>

namespace tovarine {

namespace {

QString durationText(double milliseconds)
{
    // Rounded before the range test, so the test sees the very value that is cast: 2.5 gives 3 and
    // -2.5 gives -3.
    const double rounded = std::round(milliseconds);
    // 2^63: the first value past the signed 64-bit range.
    constexpr double limit = 9223372036854775808.0;
    // Casting a double outside the qint64 range is undefined behaviour. The bounds differ because
    // -2^63 still fits while 2^63 does not.
    if (!std::isfinite(rounded) || rounded >= limit || rounded < -limit)
        return QStringLiteral("invalid");
    return QString::number(static_cast<qint64>(rounded));
}

// In the order of the content's cases.
const char* const kSources[] = {"metadata", "excerpt", "text",    "thumbnail",  "image",
                                "group",    "deleted", "missing", "unsupported"};
// A content case added without a label stops the build here; a mere change of order does not, so
// keep both lists in step.
static_assert(std::size(kSources) == std::variant_size_v<ClipPreviewContent::Value>);

} // namespace

QString PreviewPerformanceDiagnostic::description() const
{
    return QStringLiteral("preview kind=") + (kind ? rawValue(*kind) : QStringLiteral("unknown")) +
           QStringLiteral(" bytes=") + byteSizeBucket + QStringLiteral(" source=") + source + QStringLiteral(" ms=") +
           durationText(durationMilliseconds) + QStringLiteral(" cancelled=") +
           (wasCancelled ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" error=") +
           errorCategory.value_or(QStringLiteral("none"));
}

QString previewByteSizeBucket(qint64 byteSize)
{
    // Upper bounds are exclusive: 1023 is "lt_1kb", 1024 is "lt_128kb" and 1048576 is "gte_1mb".
    if (byteSize <= 0)
        return QStringLiteral("none");
    if (byteSize < 1024)
        return QStringLiteral("lt_1kb");
    if (byteSize < 131072)
        return QStringLiteral("lt_128kb");
    if (byteSize < 1048576)
        return QStringLiteral("lt_1mb");
    return QStringLiteral("gte_1mb");
}

QString previewSource(const ClipPreviewContent& content)
{
    return QString::fromLatin1(kSources[content.value.index()]);
}

std::optional<ClipKind> previewKind(const ClipPreviewContent& content)
{
    // Past this test the metadata pointer is dereferenced unchecked, so every other case must
    // carry metadata.
    if (content.as<ClipPreviewContent::MissingPayload>())
        return std::nullopt;
    return content.metadata()->kind;
}

} // namespace tovarine
