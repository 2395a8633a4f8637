#pragma once

#include <QAbstractButton>

#include <functional>

namespace tovarine {

/// A type filter above the clip list: its title on a small rounded plate, tinted with
/// the accent colour while selected. The selected state follows `setSelected` alone
/// (a press never changes it; it is reported to accessibility as checked), and the
/// action runs at every press, also on the selected chip.
class FilterChip final : public QAbstractButton {
    Q_OBJECT

public:
    FilterChip(const QString& title, bool isSelected, std::function<void()> action, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    std::function<void()> m_action;
};

/// The sign at one end of a chip row that shows more chips lie past that end: the row
/// fades out under it and a chevron points on. A press scrolls the row that way.
class FilterChipOverflowCue final : public QAbstractButton {
    Q_OBJECT

public:
    /// `edge` is Qt::RightEdge for the chips that follow, Qt::LeftEdge for those before.
    FilterChipOverflowCue(Qt::Edge edge, QColor background, QWidget* parent = nullptr);

    Qt::Edge edge() const { return m_edge; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Edge m_edge;
    QColor m_background;
};

} // namespace tovarine
