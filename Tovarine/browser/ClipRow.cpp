#include "browser/ClipRow.h"

#include "model/ClipKind.h"
#include "style/Palette.h"
#include "style/SymbolIcons.h"
#include "style/TextStyles.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <memory>

namespace tovarine {

namespace {

int densityHeight(ClipListDensity density, bool showsPreviewLine)
{
    switch (density) {
    case ClipListDensity::Comfortable:
        return 68;
    case ClipListDensity::Compact:
        return showsPreviewLine ? 66 : 58;
    case ClipListDensity::Condensed:
        return showsPreviewLine ? 54 : 44;
    }
    return 68;
}

QFont pixelFont(const QFont& base, int pixelSize, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

/// Draws `text` whole, never compressed, from `topLeft` on, vertically centred in `height`; the width used.
int drawWhole(QPainter& painter, QPoint topLeft, int height, const QString& text, const QFont& font,
              const QColor& color)
{
    painter.setFont(font);
    painter.setPen(color);
    const QRect bounds = QFontMetrics(font).boundingRect(QRect(topLeft, QSize(10'000, height)),
                                                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter.drawText(QRect(topLeft.x(), topLeft.y(), bounds.width() + 1, height),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
    return bounds.width() + 1;
}

/// Draws `text` elided at its tail into `area`, vertically centred; the width used.
int drawLine(QPainter& painter, const QRect& area, const QString& text, const QFont& font, const QColor& color)
{
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetrics metrics = painter.fontMetrics();
    const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(0, area.width()));
    // Drawn at its baseline: the rectangle form lays the text out again.
    const int baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
    painter.drawText(QPoint(area.left(), baseline), shown);
    return std::min(area.width(), metrics.horizontalAdvance(shown));
}

/// A text on a small rounded fill, never compressed; its width.
int drawChip(QPainter& painter, QPoint topLeft, const QString& text, const QFont& font, const QColor& textColor,
             const QColor& fill, int height)
{
    const QFontMetrics metrics(font);
    const QRect chip(topLeft, QSize(metrics.horizontalAdvance(text) + 12, height));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(chip, 5, 5);
    painter.setFont(font);
    painter.setPen(textColor);
    painter.drawText(chip, Qt::AlignCenter | Qt::TextSingleLine, text);
    return chip.width();
}

/// The fonts a card uses and their metrics, made once per base font: building fonts
/// and metrics for every row of every frame would cost more than the drawing.
struct CardFonts {
    explicit CardFonts(const QFont& base)
        : base(base)
        , caption(textFont(TextStyle::Caption, std::nullopt, base))
        , caption2(textFont(TextStyle::Caption2, std::nullopt, base))
        , badge(pixelFont(base, 11, QFont::DemiBold))
        , titles{pixelFont(base, 15, QFont::DemiBold), pixelFont(base, 14, QFont::DemiBold),
                 pixelFont(base, 13, QFont::DemiBold)}
    {
    }

    const QFont& title(int pixelSize) const { return titles[std::clamp(15 - pixelSize, 0, 2)]; }

    QFont base;
    QFont caption;
    QFont caption2;
    QFont badge;
    QFont titles[3];
};

const CardFonts& cardFonts(const QFont& base)
{
    // The main thread paints; one base font is in use at a time.
    static std::unique_ptr<CardFonts> fonts;
    if (!fonts || fonts->base != base)
        fonts = std::make_unique<CardFonts>(base);
    return *fonts;
}

} // namespace

int ClipRow::outerHeight(const ClipListPresentationPreferences& preferences)
{
    return densityHeight(preferences.density, preferences.metadataVisibility.showsPreviewLine);
}

ClipRowMetrics ClipRow::metrics(double cardWidth, const ClipRowViewState& row,
                                const ClipListPresentationPreferences& preferences)
{
    const ClipListMetadataVisibility& visible = preferences.metadataVisibility;
    const ClipRowLayoutDecision decision = ClipRowLayoutMetrics::decision(cardWidth, preferences.density);
    ClipRowMetrics m;
    m.mode = decision.mode;
    m.outerHeight = outerHeight(preferences);
    m.innerHeight = preferences.density == ClipListDensity::Comfortable && decision.mode == ClipRowLayoutMode::Compact
                        ? densityHeight(ClipListDensity::Compact, visible.showsPreviewLine)
                        : m.outerHeight;
    switch (decision.mode) {
    case ClipRowLayoutMode::Normal:
        m.spacing = 12;
        m.horizontalPadding = 12;
        m.iconFrame = QSize(52, 46);
        m.textSpacing = 4;
        m.titlePixelSize = 15;
        break;
    case ClipRowLayoutMode::Compact:
        m.spacing = 10;
        m.horizontalPadding = 10;
        m.iconFrame = QSize(44, 44);
        m.textSpacing = 3;
        m.titlePixelSize = 14;
        break;
    case ClipRowLayoutMode::Condensed:
        m.spacing = 8;
        m.horizontalPadding = 10;
        m.iconFrame = QSize(32, 32);
        m.textSpacing = 2;
        m.titlePixelSize = 13;
        break;
    }
    m.iconPixelSize = decision.mode == ClipRowLayoutMode::Condensed ? 14 : 16;
    const bool normal = decision.mode == ClipRowLayoutMode::Normal;
    m.showsTrailingTime = normal && visible.showsTime;
    m.showsPreviewLine = visible.showsPreviewLine;
    m.showsContentTypeChip = visible.showsContentType;
    m.showsMetadataTime = !normal && visible.showsTime;
    m.showsSourceName = visible.showsSourceApp && row.sourceName.has_value();
    const bool anyPart = m.showsContentTypeChip || m.showsMetadataTime || m.showsSourceName;
    m.showsMetadataLine = anyPart && !(decision.mode == ClipRowLayoutMode::Condensed && m.showsPreviewLine);
    if (!m.showsMetadataLine) {
        m.showsContentTypeChip = false;
        m.showsMetadataTime = false;
        m.showsSourceName = false;
    }
    m.showsBadge = row.expansionBadge.has_value();
    m.showsPin = row.isPinned;
    return m;
}

ClipRowFrameStyle ClipRow::frameStyle(bool isSelected, bool isFocused, const QPalette& palette)
{
    const QColor accent = paletteColor(PaletteColor::Accent, palette);
    QColor primary = palette.color(QPalette::WindowText);
    const QColor textBackground = withOpacity(palette.color(QPalette::Base), 0.62);
    const QColor focusBorder = withOpacity(accent, 0.9);
    const QColor plainBorder = withOpacity(primary, 0.07);
    if (isSelected && isFocused)
        return {withOpacity(accent, 0.18), focusBorder, 1.4};
    if (isSelected)
        return {withOpacity(accent, 0.11), plainBorder, 1.0};
    if (isFocused)
        return {textBackground, focusBorder, 1.4};
    return {textBackground, plainBorder, 1.0};
}

QString ClipRow::kindSymbol(ClipKind kind)
{
    switch (kind) {
    case ClipKind::Text:
        return QStringLiteral("textformat");
    case ClipKind::Image:
        return QStringLiteral("photo");
    case ClipKind::Link:
        return QStringLiteral("link");
    case ClipKind::Code:
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case ClipKind::File:
        return QStringLiteral("doc");
    case ClipKind::Group:
        return QStringLiteral("square.stack.3d.up");
    }
    return {};
}

QString ClipRow::timeText(const Date& createdAt)
{
    return QLocale().toString(createdAt.toDateTime().toLocalTime().time(), QLocale::ShortFormat);
}

void ClipRow::paint(QPainter& painter, const QRect& outer, const ClipRowViewState& row, bool isSelected, bool isFocused,
                    const ClipListPresentationPreferences& preferences, const QPalette& palette, const QFont& baseFont)
{
    const ClipRowMetrics m = metrics(outer.width(), row, preferences);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // The card sits at the top of the row's frame.
    const QRectF card(outer.x(), outer.y(), outer.width(), m.innerHeight);
    const ClipRowFrameStyle style = frameStyle(isSelected, isFocused, palette);
    QPainterPath shape;
    shape.addRoundedRect(card, cornerRadius, cornerRadius);
    painter.fillPath(shape, style.fill);
    const double inset = style.borderWidth / 2;
    QPen border(style.border, style.borderWidth);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card.adjusted(inset, inset, -inset, -inset), cornerRadius - inset, cornerRadius - inset);

    const QColor secondary = paletteColor(PaletteColor::Secondary, palette);
    const QColor tertiary = paletteColor(PaletteColor::Tertiary, palette);
    const QColor quaternary = paletteColor(PaletteColor::Quaternary, palette);
    const QColor primary = paletteColor(PaletteColor::Primary, palette);
    const CardFonts& fonts = cardFonts(baseFont);
    const QFont& caption = fonts.caption;
    const QFont& caption2 = fonts.caption2;

    int left = int(card.x()) + m.horizontalPadding;
    int right = int(card.right()) - m.horizontalPadding;
    const int centreY = int(card.y() + m.innerHeight / 2.0);

    // Kind icon on its rounded fill.
    const QRect iconFrame(QPoint(left, centreY - m.iconFrame.height() / 2), m.iconFrame);
    painter.setPen(Qt::NoPen);
    painter.setBrush(quaternary);
    painter.drawRoundedRect(iconFrame, 7, 7);
    const int glyph = m.iconPixelSize + 4;
    const QRect glyphRect(iconFrame.center() - QPoint(glyph / 2, glyph / 2), QSize(glyph, glyph));
    tintedSymbolIcon(kindSymbol(row.kind), paletteColor(PaletteColor::Blue, palette)).paint(&painter, glyphRect);
    left = iconFrame.right() + 1 + m.spacing;

    // Trailing pieces, right to left: the badge, then the time.
    if (m.showsBadge) {
        const QFont& badgeFont = fonts.badge;
        const int width = QFontMetrics(badgeFont).horizontalAdvance(*row.expansionBadge) + 12;
        const QPoint at(right - width, centreY - 9);
        drawChip(painter, at, *row.expansionBadge, badgeFont, secondary, withOpacity(quaternary, 0.85), 18);
        right = at.x() - m.spacing;
    }
    if (m.showsTrailingTime) {
        const QString time = timeText(row.createdAt);
        const int width = QFontMetrics(caption).horizontalAdvance(time) + 1;
        drawWhole(painter, QPoint(right - width, centreY - 10), 20, time, caption, secondary);
        right -= width + m.spacing;
    }

    // The text column, centred as a block.
    const QFont& titleFont = fonts.title(m.titlePixelSize);
    const QFont previewFont = m.mode == ClipRowLayoutMode::Compact ? caption2 : caption;
    const int titleHeight = QFontMetrics(titleFont).height();
    const int previewHeight = QFontMetrics(previewFont).height();
    const int metadataHeight = std::max(18, QFontMetrics(caption).height());
    int blockHeight = titleHeight;
    if (m.showsPreviewLine)
        blockHeight += m.textSpacing + previewHeight;
    if (m.showsMetadataLine)
        blockHeight += m.textSpacing + metadataHeight;
    int y = centreY - blockHeight / 2;
    const int columnWidth = std::max(0, right - left);

    int titleWidth = columnWidth;
    if (m.showsPin)
        titleWidth = std::max(0, columnWidth - 14 - 6);
    const int drawn = drawLine(painter, QRect(left, y, titleWidth, titleHeight), row.title, titleFont, primary);
    if (m.showsPin) {
        const QRect pin(left + drawn + 6, y + (titleHeight - 13) / 2, 13, 13);
        tintedSymbolIcon(u"pin.fill", paletteColor(PaletteColor::Teal, palette)).paint(&painter, pin);
    }
    y += titleHeight;
    if (m.showsPreviewLine) {
        y += m.textSpacing;
        drawLine(painter, QRect(left, y, columnWidth, previewHeight), row.snippet, previewFont, secondary);
        y += previewHeight;
    }
    if (m.showsMetadataLine) {
        y += m.textSpacing;
        int x = left;
        if (m.showsContentTypeChip) {
            x += drawChip(painter, QPoint(x, y), displayName(row.kind), caption2, secondary, quaternary, 18) + 6;
        }
        if (m.showsMetadataTime) {
            x += drawWhole(painter, QPoint(x, y), metadataHeight, timeText(row.createdAt), caption, secondary) + 6;
        }
        if (m.showsSourceName)
            drawLine(painter, QRect(x, y, std::max(0, left + columnWidth - x), metadataHeight), *row.sourceName,
                     caption2, tertiary);
    }
    painter.restore();
}

} // namespace tovarine
