#pragma once

#include "model/ClipActionOptions.h"
#include "model/ClipListPresentationPreferences.h"
#include "presentation/ClipRowViewState.h"

#include <QMenu>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

// One entry of the studio's result list: the delegate that paints a row (its card
// and the "More actions" button) without a widget per row, and the row's menu, the
// same from a secondary click and from the button. The menu is built each time it
// opens and goes when it closes, so its keys act only while it is open.
namespace tovarine {

class ClipListPresentationViewModel;
class MainClipboardViewModel;

class ClipResultListRow final : public QStyledItemDelegate {
    Q_OBJECT

public:
    struct Actions {
        /// Pastes one clip (a double click).
        std::function<void(const ClipID&)> pasteClip;
        /// Pastes the focused clip as plain text.
        std::function<void()> pasteAsPlainText;
        /// Saves one clip to a file.
        std::function<void(const ClipID&)> saveClip;
        /// Shows the share menu for the items, under the anchor or, without one, the active
        /// window; at `at` where given.
        std::function<void(const QList<ClipShareItem>&, QWidget* anchor, std::optional<QPoint> at)> presentShare;
    };

    static constexpr int moreActionsSize = 28;
    static constexpr int moreActionsSpacing = 8;

    ClipResultListRow(MainClipboardViewModel& viewModel, ClipListPresentationViewModel& presentation, Actions actions,
                      QObject* parent = nullptr);

    /// Space above and below each row: 4, 3 or 2 by density.
    static int verticalInset(ClipListDensity density);
    /// The card inside a row's rectangle.
    static QRect cardRect(const QRect& rowRect, ClipListDensity density, int cardHeight);
    /// The "More actions" button inside a row's rectangle.
    static QRect moreActionsRect(const QRect& rowRect, ClipListDensity density, int cardHeight);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    /// Shows the help of the part under the pointer: "More actions" on the button,
    /// "Text Expansion shortcut" on the badge.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    /// The help text of the part of the row at `index` (drawn into `rowRect`) under
    /// `position`; empty over the rest of the row.
    QString helpText(const QRect& rowRect, const QModelIndex& index, const QPoint& position, const QFont& font) const;

    /// Adds the row's entries to `menu`, read from the view model now.
    void fillMenu(QMenu& menu, const ClipRowViewState& row);
    /// Opens the row's menu at `globalPosition`; it is deleted once closed.
    QMenu* openMenu(const ClipRowViewState& row, const QPoint& globalPosition, QWidget* parent);
    /// The menu while it is open; null otherwise.
    QMenu* activeMenu() const { return m_menu; }

    /// The clip is pasted (a double click on its row).
    void pasteClip(const ClipID& id) const;

private:
    void share(const ClipID& id);

    MainClipboardViewModel& m_viewModel;
    ClipListPresentationViewModel& m_presentation;
    Actions m_actions;
    QPointer<QMenu> m_menu;
    /// Where the last menu opened, and over what: its Share opens there too.
    QPoint m_menuPosition;
    QPointer<QWidget> m_menuParent;
};

} // namespace tovarine
