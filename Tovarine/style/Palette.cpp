/*
 * Derives the views' colours from a palette: text colour at a set opacity, the highlight, or a
 * fixed colour in a light or dark variant.
 */
#include "style/Palette.h"

namespace tovarine {

namespace {

QColor withAlpha(QColor color, qreal alpha)
{
    // Replaces the colour's own alpha; it does not multiply it.
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

} // namespace

bool isDarkPalette(const QPalette& palette)
{
    // Lightness runs from 0 to 255: a window grey of 40 is dark, one of 128 already light.
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor paletteColor(PaletteColor color, const QPalette& palette)
{
    const bool dark = isDarkPalette(palette);
    const QColor text = palette.color(QPalette::WindowText);
    switch (color) {
    case PaletteColor::Primary:
        return withAlpha(text, 0.85);
    case PaletteColor::Secondary:
        return withAlpha(text, dark ? 0.55 : 0.5);
    case PaletteColor::Tertiary:
        return withAlpha(text, dark ? 0.25 : 0.26);
    case PaletteColor::Quaternary:
        return withAlpha(text, 0.1);
    case PaletteColor::Accent:
        return palette.color(QPalette::Highlight);
    case PaletteColor::Orange:
        return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
    case PaletteColor::Red:
        return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
    case PaletteColor::Green:
        return dark ? QColor(48, 209, 88) : QColor(40, 167, 69);
    case PaletteColor::Blue:
        return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
    case PaletteColor::Teal:
        return dark ? QColor(64, 200, 224) : QColor(48, 176, 199);
    }
    // Reached only by a value outside the enumeration, since every named colour returns above.
    return text;
}

} // namespace tovarine
