/*
 * Works out the colours of the preview's action buttons from emphasis, enabled and pressed state,
 * and draws the buttons with them. On each paint the button's style takes a snapshot of its state
 * as a PreviewActionChrome, which paints fill and border; the button then draws its symbol and
 * title in the chrome's foreground. The same rounded shape serves painting and hit testing, so
 * what is seen and what can be clicked agree. Size hint and painting share the font and the
 * spacing constants and have to change together.
 */
#include "preview/PreviewActionChrome.h"

#include "style/SymbolIcons.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace tovarine {

namespace {

constexpr int kHeight = 32;
constexpr int kLabelMinimumWidth = 86;
constexpr int kLabelMargin = 12;
constexpr int kLabelSpacing = 6;
constexpr int kIconWidth = 38;

// Sizes are set in pixels on purpose: symbolSide() reads pixelSize(), which Qt reports as -1 for a
// font sized in points.
QFont labelFont(const QFont& base, bool iconOnly)
{
    QFont font = base;
    font.setPixelSize(iconOnly ? 15 : 13);
    font.setWeight(QFont::DemiBold);
    return font;
}

/// The symbol's side: the font's cap height region, as a symbol beside text is.
int symbolSide(const QFont& font)
{
    // A 13-pixel title font gives a symbol of 14, the 15-pixel icon font one of 16.
    return font.pixelSize() + 1;
}

} // namespace

QColor PreviewChromeColor::resolved(const QPalette& palette) const
{
    QColor base = paletteColor(color, palette);
    // Scales the alpha instead of replacing it: a palette colour at alpha 0.5 with opacity 0.5
    // ends at 0.25.
    base.setAlphaF(static_cast<float>(base.alphaF() * opacity));
    return base;
}

PreviewChromeColor PreviewActionChrome::foreground() const
{
    // The disabled test comes first here and in fill() and border(), so a disabled primary button
    // loses its accent colour too.
    if (!isEnabled)
        return {PaletteColor::Secondary, 0.55};
    if (emphasis == PreviewActionEmphasis::Primary)
        return {PaletteColor::Accent, 1.0};
    return {PaletteColor::Primary, 0.9};
}

PreviewChromeColor PreviewActionChrome::fill() const
{
    // Returning early also means a button disabled while held down shows no pressed fill.
    if (!isEnabled)
        return {PaletteColor::Primary, 0.045};
    if (emphasis == PreviewActionEmphasis::Primary)
        return {PaletteColor::Accent, isPressed ? 0.20 : 0.13};
    return {PaletteColor::Primary, isPressed ? 0.13 : 0.075};
}

PreviewChromeColor PreviewActionChrome::border() const
{
    // The border is painted on top of the fill, so the two translucent layers add up along the
    // edge.
    if (!isEnabled)
        return {PaletteColor::Primary, 0.045};
    if (emphasis == PreviewActionEmphasis::Primary)
        return {PaletteColor::Accent, 0.22};
    return {PaletteColor::Primary, 0.07};
}

QPainterPath PreviewActionChrome::shape(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, kCornerRadius, kCornerRadius);
    return path;
}

void PreviewActionChrome::paint(QPainter& painter, const QRectF& rect, const QPalette& palette) const
{
    // Pen, brush and render hint are put back by the restore at the end, so the caller can go on
    // drawing with its own settings.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape(rect), fill().resolved(palette));
    // A 1-point line inside the shape: inset by half its width.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(border().resolved(palette), 1.0));
    painter.setBrush(Qt::NoBrush);
    // The outline runs half a point inside the shape, so its radius shrinks by the same half, 8 to
    // 7.5, and the curves stay concentric.
    painter.drawRoundedRect(inner, kCornerRadius - 0.5, kCornerRadius - 0.5);
    painter.restore();
}

PreviewActionChrome PreviewActionButtonStyle::chrome(const QAbstractButton& button) const
{
    return {emphasis, button.isEnabled(), button.isDown()};
}

PreviewActionButton::PreviewActionButton(PreviewActionEmphasis emphasis, bool iconOnly, QWidget* parent)
    : QAbstractButton(parent)
    , m_style{emphasis}
    , m_iconOnly(iconOnly)
{
    // Set before anything measures: sizeHint() and paintEvent() both derive the symbol's side and
    // the text width from this font.
    setFont(labelFont(font(), iconOnly));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);
}

PreviewActionButton::PreviewActionButton(const PreviewActionLabel& label, PreviewActionEmphasis emphasis,
                                         QWidget* parent)
    : PreviewActionButton(emphasis, false, parent)
{
    m_systemImage = label.systemImage;
    setText(label.title);
    setAccessibleName(label.title);
}

PreviewActionButton::PreviewActionButton(const PreviewIconActionLabel& label, PreviewActionEmphasis emphasis,
                                         QWidget* parent)
    : PreviewActionButton(emphasis, true, parent)
{
    m_systemImage = label.systemImage;
}

void PreviewActionButton::setSystemImage(const QString& systemImage)
{
    // The pane sets it on every published change; only a new symbol is drawn again.
    if (systemImage == m_systemImage)
        return;
    m_systemImage = systemImage;
    // A repaint is enough, since the size hint depends on the font and the title and not on which
    // symbol is shown.
    update();
}

QSize PreviewActionButton::sizeHint() const
{
    if (m_iconOnly)
        return {kIconWidth, kHeight};
    const QFontMetrics metrics(font());
    // With the 14-wide symbol, a title 40 wide needs 14 + 6 + 40 + 24 = 84 and gets the minimum of
    // 86; one 60 wide needs 104 and gets it.
    const int content = symbolSide(font()) + kLabelSpacing + metrics.horizontalAdvance(text());
    return {std::max(kLabelMinimumWidth, content + 2 * kLabelMargin), kHeight};
}

QSize PreviewActionButton::minimumSizeHint() const
{
    return sizeHint();
}

bool PreviewActionButton::hitButton(const QPoint& position) const
{
    // Clicks in the corners outside the rounding miss the button.
    return PreviewActionChrome::shape(QRectF(rect())).contains(QPointF(position));
}

void PreviewActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const PreviewActionChrome look = chrome();
    look.paint(painter, QRectF(rect()), palette());

    const QColor foreground = look.foreground().resolved(palette());
    const int side = symbolSide(font());
    // Rendered at the screen's pixel ratio and drawn into a rectangle in logical units, which
    // keeps the symbol sharp on dense displays.
    const QPixmap symbol = tintedSymbolIcon(m_systemImage, foreground).pixmap(QSize(side, side), devicePixelRatioF());
    if (m_iconOnly) {
        const QRect area((width() - side) / 2, (height() - side) / 2, side, side);
        painter.drawPixmap(area, symbol);
        return;
    }
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    const int content = side + kLabelSpacing + textWidth;
    // Centred, but never into the margins: a narrower button elides the title.
    const int left = std::max(kLabelMargin, (width() - content) / 2);
    painter.drawPixmap(QRect(left, (height() - side) / 2, side, side), symbol);
    // The title gets what remains up to the right margin. At width 86 with a title 40 wide,
    // content is 60, left is 13, the text starts at 33 and has 41 to fill, so nothing is elided.
    const QRect textArea(left + side + kLabelSpacing, 0, width() - kLabelMargin - (left + side + kLabelSpacing),
                         height());
    painter.setPen(foreground);
    painter.setFont(font());
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(text(), Qt::ElideRight, textArea.width()));
}

} // namespace tovarine
