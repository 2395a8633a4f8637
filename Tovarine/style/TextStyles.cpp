#include "style/TextStyles.h"

#include <algorithm>

namespace tovarine {

namespace {

struct StyleRow {
    /// Size relative to the body size.
    qreal scale;
    QFont::Weight weight;
};

StyleRow rowOf(TextStyle style)
{
    switch (style) {
    case TextStyle::Title:
        return {22.0 / 13.0, QFont::Normal};
    case TextStyle::Headline:
        return {1.0, QFont::DemiBold};
    case TextStyle::Body:
        return {1.0, QFont::Normal};
    case TextStyle::Callout:
        return {12.0 / 13.0, QFont::Normal};
    case TextStyle::Subheadline:
        return {11.0 / 13.0, QFont::Normal};
    case TextStyle::Footnote:
    case TextStyle::Caption:
        return {10.0 / 13.0, QFont::Normal};
    case TextStyle::Caption2:
        return {9.5 / 13.0, QFont::Normal};
    case TextStyle::Title2:
        return {17.0 / 13.0, QFont::Normal};
    case TextStyle::Title3:
        return {15.0 / 13.0, QFont::Normal};
    }
    return {1.0, QFont::Normal};
}

// Below this the small styles stop being readable on a low-resolution screen.
constexpr qreal kSmallestPointSize = 7.0;

} // namespace

QFont textFont(TextStyle style, std::optional<QFont::Weight> weight, const QFont& base)
{
    const StyleRow row = rowOf(style);
    QFont font = base;
    if (base.pointSizeF() > 0)
        font.setPointSizeF(std::max(kSmallestPointSize, base.pointSizeF() * row.scale));
    else if (base.pixelSize() > 0)
        font.setPixelSize(std::max(9, qRound(base.pixelSize() * row.scale)));
    font.setWeight(weight.value_or(row.weight));
    return font;
}

} // namespace tovarine
