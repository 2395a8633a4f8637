#pragma once

#include <QFont>

#include <optional>

// The text styles the views name, as sizes relative to the application's font (which
// stands for the body style) and a default weight each.
namespace tovarine {

enum class TextStyle {
    Title,
    Headline,
    Body,
    Callout,
    Subheadline,
    Footnote,
    Caption,
    Caption2,
    Title2,
    Title3,
};

/// The font of `style` derived from `base`, in `weight` when given, else the style's own.
QFont textFont(TextStyle style, std::optional<QFont::Weight> weight, const QFont& base);

} // namespace tovarine
