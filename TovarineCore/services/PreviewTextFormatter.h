#pragma once

#include "model/ClipboardCandidate.h"
#include "model/TextRules.h"

#include <QString>

namespace tovarine {

using CappedPreview = text::CappedText;

class PreviewTextFormatter final {
public:
    PreviewTextFormatter() = delete;

    /// The most UTF-16 code units one character of a shown preview keeps: no script
    /// needs more, and laying out a character of many marks costs far more than its length.
    static constexpr qsizetype shownCharacterCodeUnits = 32;

    /// `text::cappedCharacters`, bounded by default as a preview is.
    static CappedPreview cappedPreview(const QString& text, qsizetype limit,
                                       qsizetype codeUnitLimit = PreviewPerformanceLimits::initialTextPreviewCodeUnits);

    /// `text` with every user-perceived character longer than `codeUnitLimit` UTF-16
    /// code units cut to its first ones (never inside a surrogate pair); the text itself
    /// when none is. Laying out a character of many marks costs far more than its
    /// length, so a view lays out bounded ones. Never fails.
    static QString boundedCharacters(const QString& text, qsizetype codeUnitLimit = shownCharacterCodeUnits);
};

} // namespace tovarine
