#pragma once

#include <QList>
#include <QWidget>

namespace tovarine {

/// The welcome step's grid of highlights: as many columns as fit at a minimum
/// column width, the width shared out evenly, items in reading order, each row as
/// tall as its tallest item. Its height follows its width.
class OnboardingHighlightGrid final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumColumnWidth = 170;
    static constexpr int kColumnSpacing = 12;
    static constexpr int kRowSpacing = 12;

    explicit OnboardingHighlightGrid(QWidget* parent = nullptr);

    /// Takes `item` as the grid's next cell.
    void addItem(QWidget* item);
    /// The columns that fit in `width`, at least one.
    static int columnCount(int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Places the items for `width` when `place`; the height they take either way.
    int arrange(int width, bool place) const;

    QList<QWidget*> m_items;
};

} // namespace tovarine
