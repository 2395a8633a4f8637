/*
 * Wraps a text into a limited number of lines and paints them. `layoutLines` is the one place
 * where lines are broken; height, line count, the cut flag and painting all call it afresh with a
 * width, so they agree as long as the width and font are the same.
 */
#include "style/LineLimitedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace tovarine {

namespace {

// Narrower than this the text would break into single words.
constexpr int kMinimumWidthInCharacters = 16;

} // namespace

LineLimitedLabel::LineLimitedLabel(QString text, int maximumLines, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_maximumLines(std::max(1, maximumLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Reads the member because the parameter `text` has already been moved from.
    setAccessibleName(m_text);
}

void LineLimitedLabel::setColor(const QColor& color)
{
    m_color = color;
    update();
}

LineLimitedLabel::Lines LineLimitedLabel::layoutLines(int width) const
{
    Lines lines;
    // No lines at all here; `heightForWidth` still reserves the height of one.
    if (width <= 0 || m_text.isEmpty())
        return lines;
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With a limit of 3, two lines wrap normally and the third takes all that is left.
        if (lines.texts.size() == m_maximumLines - 1) {
            // The last line allowed takes the rest of the text, elided when it does not fit.
            const QString rest = m_text.mid(line.textStart());
            const QFontMetrics metrics(font());
            const QString shown = metrics.elidedText(rest.simplified(), Qt::ElideRight, width);
            // Compared with the simplified text, so collapsed spaces alone do not count as a cut.
            lines.cut = shown != rest.simplified();
            lines.texts.append(shown);
            break;
        }
        lines.texts.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int LineLimitedLabel::lineCount(int width) const
{
    return int(layoutLines(width).texts.size());
}

int LineLimitedLabel::heightForWidth(int width) const
{
    const QFontMetrics metrics(font());
    return std::max(1, lineCount(width)) * metrics.lineSpacing();
}

QSize LineLimitedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The whole text on one line; the extra pixel leaves room for a width rounded down.
    return {metrics.horizontalAdvance(m_text) + 1, metrics.lineSpacing()};
}

QSize LineLimitedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    // With characters 7 wide on average the minimum is 112, or less for a text that is shorter;
    // the height is the one needed at that width.
    const int width = std::min(sizeHint().width(), metrics.averageCharWidth() * kMinimumWidthInCharacters);
    return {width, heightForWidth(width)};
}

void LineLimitedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    const Lines lines = layoutLines(width());
    // Centred vertically when the layout gives more height than the lines need.
    int y = std::max(0, (height() - int(lines.texts.size()) * metrics.lineSpacing()) / 2);
    for (const QString& line : lines.texts) {
        painter.drawText(QRect(0, y, width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}

void LineLimitedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        // Another font changes both the wrapping and the line height, so the layout has to ask for
        // the sizes again.
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace tovarine
