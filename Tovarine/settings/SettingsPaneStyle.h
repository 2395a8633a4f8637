#pragma once

#include "style/Palette.h"
#include "style/TextStyles.h"

#include <QPixmap>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QButtonGroup;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The look every settings pane shares, and the onboarding sheet with them: a
// leading-aligned column inset from the pane's edges, related controls in a card
// on a faint rounded fill, headline group titles, secondary texts that wrap at
// their full height, and one message line under a card.
namespace tovarine::settingsstyle {

/// Between the blocks of a pane's column.
inline constexpr int kPaneSpacing = 16;
inline constexpr int kPaneHorizontalMargin = 24;
inline constexpr int kPaneVerticalMargin = 20;
/// Between a group's title and its card, and between the items of a group.
inline constexpr int kGroupSpacing = 12;
/// The inner margin of a card, and the side margin of a message line under it.
inline constexpr int kCardInset = 14;
inline constexpr qreal kCardCornerRadius = 10;
inline constexpr qreal kCardFillOpacity = 0.55;
/// The size of the symbols on the small buttons of the panes.
inline constexpr int kButtonSymbolSize = 14;

/// The card's fill: the quaternary colour at the card's opacity.
QColor cardFill(const QPalette& palette);

/// Lays `pane` out as a pane's column: margins and spacing as above, top-aligned.
QVBoxLayout* makePaneColumn(QWidget* pane);

/// Ends a pane's column with a flexible space, so its blocks sit at the top.
void finishPaneColumn(QVBoxLayout* column);

/// A card: a rounded rectangle on the card's fill holding one layout, inset on
/// every side unless told otherwise.
class SettingsCard final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsCard(QWidget* parent = nullptr);

    /// Gives the card `layout`, inset by `inset` on every side.
    void setCardLayout(QBoxLayout* layout, int inset = kCardInset);

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A label in `style` (the style's own weight unless given), in `color`; wrapped
/// labels keep the height their lines need at the width they get.
QLabel* makeText(const QString& text, TextStyle style, std::optional<QFont::Weight> weight, PaletteColor color,
                 bool wraps, QWidget* parent);

/// A group's title in the headline style.
QLabel* makeGroupTitle(const QString& text, QWidget* parent);

/// Shows `label`'s text in `color`.
void setTextColor(QLabel* label, PaletteColor color);

/// The one line under a card (footnote style, wrapping, inset like the card's
/// content). Hidden until it has a text.
QLabel* makeMessageLine(QWidget* parent);

/// Shows `message` in `color`, or hides the line when there is none.
void showMessage(QLabel* line, const std::optional<QString>& message, PaletteColor color);

/// A small button with a symbol and a title; `accessibleName` when the title alone
/// says too little. Never the dialog's default.
QPushButton* makeSymbolButton(const QString& symbol, const QString& title, const QString& accessibleName,
                              QWidget* parent);

/// A thin horizontal line inset from the leading edge.
QWidget* makeDivider(int leadingInset, QWidget* parent);

/// The application's window icon, else the bundled application symbol, `size`
/// points square and clipped to a square with corners of `cornerRadius`.
QPixmap roundedAppIcon(int size, qreal cornerRadius, qreal devicePixelRatio);

/// A row of exclusive segments, one per title, in order, each named by its title.
/// Choosing one emits `segmentChosen` with its index; `select` shows a value
/// without emitting.
class SegmentedPicker final : public QWidget {
    Q_OBJECT

public:
    /// Segments as wide as their titles at the leading edge, or sharing the row.
    enum class Width { Fitted, Filling };

    SegmentedPicker(const QStringList& titles, QWidget* parent = nullptr, Width width = Width::Fitted);

    void select(int index);
    int selectedIndex() const;
    QPushButton* segment(int index) const;

Q_SIGNALS:
    void segmentChosen(int index);

private:
    QButtonGroup* m_group;
};

} // namespace tovarine::settingsstyle
