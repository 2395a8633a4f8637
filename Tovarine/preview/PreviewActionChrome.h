#pragma once

#include "style/Palette.h"

#include <QAbstractButton>
#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;
class QPalette;

// The shared look of the preview's action buttons: a rounded chrome whose colours
// follow the button's emphasis, whether it is enabled and whether it is pressed.
namespace tovarine {

enum class PreviewActionEmphasis {
    Standard,
    Primary,
};

/// One of the chrome's colours: a palette colour at an opacity.
struct PreviewChromeColor {
    PaletteColor color = PaletteColor::Primary;
    qreal opacity = 1.0;

    /// The colour over `palette`, its own alpha scaled by the opacity.
    QColor resolved(const QPalette& palette) const;
    bool operator==(const PreviewChromeColor&) const = default;
};

struct PreviewActionChrome {
    PreviewActionEmphasis emphasis = PreviewActionEmphasis::Standard;
    bool isEnabled = true;
    bool isPressed = false;

    PreviewChromeColor foreground() const;
    PreviewChromeColor fill() const;
    PreviewChromeColor border() const;

    /// The rounded shape the chrome fills and that takes the pointer's clicks.
    static QPainterPath shape(const QRectF& rect);
    /// The fill behind the content and the 1-point border inside the shape.
    void paint(QPainter& painter, const QRectF& rect, const QPalette& palette) const;

    static constexpr qreal kCornerRadius = 8.0;
};

/// The button style: its emphasis, with the enabled flag read from the button itself
/// (false also while a containing widget is disabled) and its pressed state.
struct PreviewActionButtonStyle {
    PreviewActionEmphasis emphasis = PreviewActionEmphasis::Standard;

    PreviewActionChrome chrome(const QAbstractButton& button) const;
};

/// A title beside its symbol, 13-point semibold, at least 86 wide and 32 high.
struct PreviewActionLabel {
    QString systemImage;
    QString title;
};

/// A symbol alone, 15-point semibold, in a 38 × 32 frame.
struct PreviewIconActionLabel {
    QString systemImage;
};

/// A button drawn with the preview's chrome around one of the two labels.
class PreviewActionButton : public QAbstractButton {
    Q_OBJECT

public:
    PreviewActionButton(const PreviewActionLabel& label, PreviewActionEmphasis emphasis, QWidget* parent = nullptr);
    PreviewActionButton(const PreviewIconActionLabel& label, PreviewActionEmphasis emphasis, QWidget* parent = nullptr);

    PreviewActionButtonStyle buttonStyle() const { return m_style; }
    PreviewActionChrome chrome() const { return m_style.chrome(*this); }
    bool isIconOnly() const { return m_iconOnly; }
    QString systemImage() const { return m_systemImage; }
    /// Changes the symbol (the pin follows the clip's state).
    void setSystemImage(const QString& systemImage);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    PreviewActionButton(PreviewActionEmphasis emphasis, bool iconOnly, QWidget* parent);

    PreviewActionButtonStyle m_style;
    bool m_iconOnly = false;
    QString m_systemImage;
};

} // namespace tovarine
