#pragma once

#include "style/Palette.h"

#include <QLabel>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <optional>

class QMessageBox;
class QPushButton;
class QToolButton;

// What the later settings panes share beside the common pane look: capsule
// badges, symbol images, inset dividers, small symbol buttons and the
// window-modal confirmation of a destructive action.
namespace tovarine::settingsparts {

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

/// A one-pixel line across (or, vertical, down) its space, inset at both ends.
QWidget* makeDivider(Qt::Orientation orientation, int leadingInset, int trailingInset, QWidget* parent);

/// A small push button with the symbol before its text; its accessible name is the text.
QPushButton* makeSymbolButton(const QString& text, const QString& symbol, QWidget* parent);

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

} // namespace tovarine::settingsparts
