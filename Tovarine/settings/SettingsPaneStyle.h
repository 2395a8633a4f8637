#pragma once

#include "style/Palette.h"
#include "style/TextStyles.h"

#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QButtonGroup;
class QKeyEvent;
class QMessageBox;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The look every settings pane shares, and the onboarding sheet with them: a
// leading-aligned column inset from the pane's edges, related controls in a card
// on a faint rounded fill, headline group titles, secondary texts that wrap at
// their full height, and one message line under a card; and the parts the panes
// build from: capsule badges, symbol images, dividers, symbol buttons and the
// window-modal confirmation of a destructive action.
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

/// The size of a symbol button: compact buttons have the callout font and keep
/// their size; regular ones have the window's font and follow their layout.
enum class SymbolButtonSize { Compact, Regular };

/// A push button with the symbol before `title`, never the dialog's default; its
/// accessible name is `accessibleName` when the title alone says too little, else
/// the title.
QPushButton* makeSymbolButton(const QString& symbol, const QString& title, SymbolButtonSize size, QWidget* parent,
                              const QString& accessibleName = {});

/// How a divider draws: faint and one pixel high between the rows of a card, or
/// in the window's mid tone with a little room around it between blocks and in
/// tables.
enum class DividerTone { Faint, Mid };

/// A one-pixel line across (or, vertical, down) its space, inset at both ends.
QWidget* makeDivider(Qt::Orientation orientation, DividerTone tone, int leadingInset, int trailingInset,
                     QWidget* parent);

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

/// Leaves an arrow key to the window, which moves between the settings sections
/// with it: ignores the event and says so; any other key is left to the caller.
bool passArrowKeyToWindow(QKeyEvent* event);

/// A frameless vertical scroll view that leaves the arrow keys to its window, so
/// they can move between the settings sections.
class ArrowlessScrollArea final : public QScrollArea {
    Q_OBJECT

public:
    explicit ArrowlessScrollArea(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

/// A short text on a capsule of the quaternary fill at `fillOpacity`.
class CapsuleBadge final : public QLabel {
    Q_OBJECT

public:
    CapsuleBadge(const QString& text, qreal fillOpacity, int horizontalInset, int verticalInset,
                 QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_fillOpacity;
};

/// The symbol drawn `size` points square in `color`, in a label hidden from
/// accessibility (it has no name of its own).
QLabel* makeSymbolLabel(const QString& symbol, int size, PaletteColor color, QWidget* parent);

/// A borderless button showing only the symbol, with `help` as tooltip and
/// accessible name.
QToolButton* makeIconButton(const QString& symbol, const QString& help, QWidget* parent);

/// What a confirmation runs: `confirm` for the destructive button, `cancel` for
/// "Cancel" (Escape included), then `closed` however the dialog ended.
struct ConfirmationActions {
    std::function<void()> confirm;
    std::function<void()> cancel;
    std::function<void()> closed;
};

/// Opens a window-modal confirmation over `owner`'s window and returns at once:
/// `title` as its bold text and window title, `message` beneath, the destructive
/// button `destructiveText` when given and "Cancel". Deletes itself when closed.
QMessageBox* openConfirmation(QWidget* owner, const QString& title, const QString& message,
                              const std::optional<QString>& destructiveText, ConfirmationActions actions);

} // namespace tovarine::settingsstyle
