#include "browser/FilterChip.h"

#include "style/Palette.h"
#include "style/SymbolIcons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tovarine {

namespace {

constexpr int kFontSize = 13;
constexpr int kHorizontalInset = 12;
constexpr int kHeight = 28;
constexpr qreal kCornerRadius = 8;
constexpr qreal kSelectedFillOpacity = 0.18;
constexpr qreal kSelectedLineOpacity = 0.35;
constexpr qreal kFillOpacity = 0.65;
constexpr qreal kLineOpacity = 0.08;
constexpr int kCueWidth = 40;
constexpr int kCueSymbolSize = 12;
constexpr int kCueSolidWidth = 18;

QColor scaled(QColor color, qreal opacity)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

} // namespace

FilterChip::FilterChip(const QString& title, bool isSelected, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_action(std::move(action))
{
    QFont chipFont = font();
    chipFont.setPixelSize(kFontSize);
    chipFont.setWeight(QFont::DemiBold);
    setFont(chipFont);
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setChecked(isSelected);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void FilterChip::setSelected(bool selected)
{
    setChecked(selected);
}

void FilterChip::nextCheckState()
{
    // The owner says which chip is selected; a press only runs the action.
}

QSize FilterChip::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(text()) + 2 * kHorizontalInset, kHeight);
}

void FilterChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    const QColor accent = paletteColor(PaletteColor::Accent, palette());
    const QColor fill = selected ? scaled(accent, kSelectedFillOpacity)
                                 : scaled(paletteColor(PaletteColor::Quaternary, palette()), kFillOpacity);
    const QColor line =
        selected ? scaled(accent, kSelectedLineOpacity) : scaled(palette().color(QPalette::WindowText), kLineOpacity);
    // The line is drawn inside the shape: half a point in from its edge.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, kCornerRadius, kCornerRadius);
    painter.fillPath(path, fill);
    painter.setPen(QPen(line, 1));
    painter.drawPath(path);
    painter.setPen(paletteColor(selected ? PaletteColor::Primary : PaletteColor::Secondary, palette()));
    painter.drawText(rect().adjusted(kHorizontalInset, 0, -kHorizontalInset, 0), Qt::AlignCenter, text());
}

FilterChipOverflowCue::FilterChipOverflowCue(Qt::Edge edge, QColor background, QWidget* parent)
    : QAbstractButton(parent)
    , m_edge(edge)
    , m_background(std::move(background))
{
    const QString help = edge == Qt::RightEdge ? QStringLiteral("More filters") : QStringLiteral("Earlier filters");
    setToolTip(help);
    setAccessibleName(help);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize FilterChipOverflowCue::sizeHint() const
{
    return QSize(kCueWidth, kHeight);
}

void FilterChipOverflowCue::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Solid under the chevron, fading towards the chips.
    const bool trailing = m_edge == Qt::RightEdge;
    QColor clear = m_background;
    clear.setAlpha(0);
    const qreal fadeEnd = qreal(width() - kCueSolidWidth) / width();
    QLinearGradient fade(0, 0, width(), 0);
    fade.setColorAt(trailing ? 0 : 1, clear);
    fade.setColorAt(trailing ? fadeEnd : 1 - fadeEnd, m_background);
    fade.setColorAt(trailing ? 1 : 0, m_background);
    painter.fillRect(rect(), fade);
    const QColor tint = paletteColor(isDown() ? PaletteColor::Primary : PaletteColor::Secondary, palette());
    const QString symbol = trailing ? QStringLiteral("chevron.right") : QStringLiteral("chevron.left");
    const int x = trailing ? width() - kCueSymbolSize - 2 : 2;
    painter.drawPixmap(QRect(x, (height() - kCueSymbolSize) / 2, kCueSymbolSize, kCueSymbolSize),
                       tintedSymbolPixmap(symbol, tint, kCueSymbolSize, devicePixelRatioF()));
}

} // namespace tovarine
