#pragma once

#include <QColor>
#include <QPalette>

// The colours the views name. The hierarchical ones are the palette's text colour at
// falling strengths, so they follow a light or dark palette; the named ones have a
// light and a dark variant, picked by the palette's window colour.
namespace tovarine {

enum class PaletteColor {
    /// Text and symbols of first rank.
    Primary,
    /// Captions and secondary labels.
    Secondary,
    Tertiary,
    /// Faint fills such as a banner's background.
    Quaternary,
    /// The palette's highlight.
    Accent,
    Orange,
    Red,
    Green,
    Blue,
    Teal,
};

/// `color` over `palette`.
QColor paletteColor(PaletteColor color, const QPalette& palette);

/// Whether `palette` is a dark one (its window colour is dark).
bool isDarkPalette(const QPalette& palette);

} // namespace tovarine
