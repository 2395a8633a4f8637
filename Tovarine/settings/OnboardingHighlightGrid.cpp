/*
 * Lays child widgets out in equal columns whose number depends on the width, without a QLayout.
 * Both the height queries and the resize handler go through arrange(), so the height promised to a
 * parent layout and the geometry set on the items come from the same arithmetic.
 */
#include "settings/OnboardingHighlightGrid.h"

#include <algorithm>

namespace tovarine {

OnboardingHighlightGrid::OnboardingHighlightGrid(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void OnboardingHighlightGrid::addItem(QWidget* item)
{
    item->setParent(this);
    m_items.append(item);
    // The parent layout may have cached the old height; this makes it ask again now that there is
    // one more cell.
    updateGeometry();
}

int OnboardingHighlightGrid::columnCount(int width)
{
    // One spacing is added to the width because n columns need only n - 1 gaps: 534 gives 546 /
    // 182 = 3 columns, 533 gives 2. Below 170 the quotient is 0, hence the floor of one.
    return std::max(1, (width + kColumnSpacing) / (kMinimumColumnWidth + kColumnSpacing));
}

int OnboardingHighlightGrid::heightForWidth(int width) const
{
    return arrange(width, false);
}

QSize OnboardingHighlightGrid::sizeHint() const
{
    const int width = 3 * kMinimumColumnWidth + 2 * kColumnSpacing;
    return {width, heightForWidth(width)};
}

QSize OnboardingHighlightGrid::minimumSizeHint() const
{
    return {kMinimumColumnWidth, heightForWidth(kMinimumColumnWidth)};
}

void OnboardingHighlightGrid::resizeEvent(QResizeEvent*)
{
    arrange(width(), true);
}

int OnboardingHighlightGrid::arrange(int width, bool place) const
{
    const int columns = columnCount(width);
    // Integer division leaves a remainder at the right edge: 401 wide gives two columns of 194 and
    // one spare pixel.
    const int columnWidth = std::max(1, (width - (columns - 1) * kColumnSpacing) / columns);
    int top = 0;
    for (qsizetype first = 0; first < m_items.size(); first += columns) {
        const qsizetype end = std::min<qsizetype>(first + columns, m_items.size());
        int rowHeight = 0;
        for (qsizetype index = first; index < end; ++index) {
            const QWidget* item = m_items[index];
            const int height =
                item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : item->sizeHint().height();
            rowHeight = std::max(rowHeight, height);
        }
        if (place) {
            for (qsizetype index = first; index < end; ++index) {
                const int column = static_cast<int>(index - first);
                m_items[index]->setGeometry(column * (columnWidth + kColumnSpacing), top, columnWidth, rowHeight);
            }
        }
        top += rowHeight + kRowSpacing;
    }
    // Each row added a spacing below itself, so the last one is taken off; an empty grid has none
    // to take off.
    return m_items.isEmpty() ? 0 : top - kRowSpacing;
}

} // namespace tovarine
