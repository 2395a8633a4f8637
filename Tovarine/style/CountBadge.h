#pragma once

#include <QLabel>

namespace tovarine {

/// A number on a capsule: digits of one width (the fixed-pitch system font, for the
/// number only), so the badge does not jitter as the count changes, and never
/// narrower than it is high, so one digit still sits on rounded ends.
class CountBadge final : public QLabel {
    Q_OBJECT

public:
    /// `height` high with `horizontalInset` either side of the number; the text in
    /// the secondary colour over the quaternary fill.
    CountBadge(int height, int horizontalInset, const QFont& textFont, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_horizontalInset;
};

} // namespace tovarine
