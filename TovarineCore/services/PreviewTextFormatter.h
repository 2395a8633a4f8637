#pragma once

#include <QString>

namespace tovarine {

/// A text cut to a number of characters.
struct CappedPreview final {
    QString value;
    /// Something was cut off.
    bool isTruncated = false;

    friend bool operator==(const CappedPreview&, const CappedPreview&) = default;
};

class PreviewTextFormatter final {
public:
    PreviewTextFormatter() = delete;

    /// The first `limit` user-perceived characters of `text`, truncated when the
    /// text is longer; never cuts inside a character. A limit of 0 keeps nothing,
    /// and a negative one keeps nothing and counts as truncated even for the
    /// empty text. Never fails.
    static CappedPreview cappedPreview(const QString& text, qsizetype limit);
};

} // namespace tovarine
