/*
 * Works out the column count from the width, then walks the items row by row in `arrange`, which
 * either only measures or also places them. heightForWidth and setGeometry share that walk, so the
 * height asked for matches the height used.
 */
#include "settings/AdaptiveGridLayout.h"

#include <QWidget>

#include <algorithm>

namespace tovarine {

AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumnWidth, int columnSpacing, int rowSpacing, QWidget* parent)
    : QLayout(parent)
    , m_minimumColumnWidth(minimumColumnWidth)
    , m_columnSpacing(columnSpacing)
    , m_rowSpacing(rowSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGridLayout::~AdaptiveGridLayout()
{
    qDeleteAll(m_items);
}

int AdaptiveGridLayout::columnCount(int width) const
{
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    // n columns take n widths but only n - 1 gaps, so one gap is added to the inner width before
    // dividing. With 150 and 8, an inner width of 307 gives 315 / 158 = 1 and 308 gives 316 / 158
    // = 2.
    return std::max(1, (inner + m_columnSpacing) / (m_minimumColumnWidth + m_columnSpacing));
}

void AdaptiveGridLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

// The caller owns the item it gets back; the destructor deletes just those still in the list.
QLayoutItem* AdaptiveGridLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    invalidate();
    return m_items.takeAt(index);
}

int AdaptiveGridLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize AdaptiveGridLayout::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int width = m_minimumColumnWidth + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize AdaptiveGridLayout::minimumSize() const
{
    return sizeHint();
}

void AdaptiveGridLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int AdaptiveGridLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int columns = columnCount(rect.width());
    // The division drops the remainder: at 480 wide, three columns with gaps of 8 get (480 - 16) /
    // 3 = 154 each and 2 pixels stay free on the right.
    const int columnWidth = std::max(0, (area.width() - (columns - 1) * m_columnSpacing) / columns);
    int y = area.y();
    for (qsizetype first = 0; first < m_items.size(); first += columns) {
        const qsizetype last = std::min<qsizetype>(first + columns, m_items.size());
        int rowHeight = 0;
        for (qsizetype index = first; index < last; ++index)
            rowHeight = std::max(rowHeight, m_items[index]->sizeHint().height());
        if (apply) {
            for (qsizetype index = first; index < last; ++index) {
                const int x = area.x() + int(index - first) * (columnWidth + m_columnSpacing);
                m_items[index]->setGeometry(QRect(x, y, columnWidth, rowHeight));
            }
        }
        y += rowHeight + (last < m_items.size() ? m_rowSpacing : 0);
    }
    const QMargins margins = contentsMargins();
    return y - area.y() + margins.top() + margins.bottom();
}

} // namespace tovarine
