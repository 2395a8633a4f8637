/*
 * Draws a count centred on a filled capsule whose width follows the text and whose height is fixed
 * at construction.
 */
#include "style/CountBadge.h"

#include "style/Palette.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tovarine {

CountBadge::CountBadge(int height, int horizontalInset, const QFont& textFont, QWidget* parent)
    : QLabel(parent)
    , m_horizontalInset(horizontalInset)
{
    // The size and weight of the text style; the digits of the fixed-pitch font.
    QFont number = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A font sized in points reports a pixel size of -1, so the size is copied in whichever unit
    // `textFont` was given.
    if (textFont.pixelSize() > 0)
        number.setPixelSize(textFont.pixelSize());
    else
        number.setPointSizeF(textFont.pointSizeF());
    number.setWeight(textFont.weight());
    setFont(number);
    setTextFormat(Qt::PlainText);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CountBadge::sizeHint() const
{
    const int width = fontMetrics().horizontalAdvance(text()) + 2 * m_horizontalInset;
    // At height 18 and inset 4, a digit 8 wide needs 16 and gets 18, a circle; a number 24 wide
    // gets 32.
    return QSize(std::max(width, height()), height());
}

void CountBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    const qreal radius = area.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(area, radius, radius);
    painter.fillPath(capsule, paletteColor(PaletteColor::Quaternary, palette()));
    painter.setPen(paletteColor(PaletteColor::Secondary, palette()));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace tovarine
