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

} // namespace tovarine
