#pragma once

#include "model/ClipboardCandidate.h"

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

    /// The most UTF-16 code units one character of a shown preview keeps: no script
    /// needs more, and laying out a character of many marks costs far more than its length.
    static constexpr qsizetype shownCharacterCodeUnits = 32;

    /// The first `limit` user-perceived characters of `text`, and at most
    /// `codeUnitLimit` UTF-16 code units of them, truncated when the text is longer.
    /// The cut falls between characters, except in a character longer than the
    /// code-unit bound on its own, which is cut inside at the bound, keeping its base
    /// character (never inside a surrogate pair). A limit of 0 keeps nothing, and a negative one keeps nothing and
    /// counts as truncated even for the empty text. Reads at most the first `codeUnitLimit` code units and a few
    /// beyond; never fails.
    static CappedPreview cappedPreview(const QString& text, qsizetype limit,
                                       qsizetype codeUnitLimit = PreviewPerformanceLimits::initialTextPreviewCodeUnits);

    /// `text` with every user-perceived character longer than `codeUnitLimit` UTF-16
    /// code units cut to its first ones (never inside a surrogate pair); the text itself
    /// when none is. Laying out a character of many marks costs far more than its
    /// length, so a view lays out bounded ones. Never fails.
    static QString boundedCharacters(const QString& text, qsizetype codeUnitLimit = shownCharacterCodeUnits);
};

} // namespace tovarine
