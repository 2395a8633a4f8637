#include "browser/ClipResultListRow.h"

#include "browser/ClipRow.h"
#include "main/ClipResultsListModel.h"
#include "main/MainClipboardViewModel.h"
#include "presentation/PreferenceSettingsViewModels.h"
#include "style/MenuEntryKeys.h"
#include "style/Palette.h"
#include "style/SymbolIcons.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QToolTip>

namespace tovarine {

ClipResultListRow::ClipResultListRow(MainClipboardViewModel& viewModel, ClipListPresentationViewModel& presentation,
                                     Actions actions, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_viewModel(viewModel)
    , m_presentation(presentation)
    , m_actions(std::move(actions))
{
}

int ClipResultListRow::verticalInset(ClipListDensity density)
{
    switch (density) {
    case ClipListDensity::Comfortable:
        return 4;
    case ClipListDensity::Compact:
        return 3;
    case ClipListDensity::Condensed:
        return 2;
    }
    return 4;
}

QRect ClipResultListRow::cardRect(const QRect& rowRect, ClipListDensity density, int cardHeight)
{
    const int inset = verticalInset(density);
    return QRect(rowRect.x(), rowRect.y() + inset, std::max(0, rowRect.width() - moreActionsSize - moreActionsSpacing),
                 cardHeight);
}

QRect ClipResultListRow::moreActionsRect(const QRect& rowRect, ClipListDensity density, int cardHeight)
{
    const QRect card = cardRect(rowRect, density, cardHeight);
    return QRect(rowRect.right() + 1 - moreActionsSize, card.center().y() - moreActionsSize / 2 + 1, moreActionsSize,
                 moreActionsSize);
}

QSize ClipResultListRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const ClipListPresentationPreferences& preferences = m_presentation.preferences();
    return QSize(option.rect.width(), ClipRow::outerHeight(preferences) + 2 * verticalInset(preferences.density));
}

void ClipResultListRow::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ClipResultsListModel*>(index.model());
    if (!model)
        return;
    const ClipRowViewState row = model->rowState(index.row());
    const ClipListPresentationPreferences& preferences = m_presentation.preferences();
    const int height = ClipRow::outerHeight(preferences);
    const bool focused = m_viewModel.selectedClipID() == row.id;
    const bool selected = m_viewModel.selectedClipIDs().contains(row.id);
    // A character of many marks draws far above its line: a row paints only itself.
    painter->save();
    painter->setClipRect(option.rect, Qt::IntersectClip);
    ClipRow::paint(*painter, cardRect(option.rect, preferences.density, height), row, selected, focused, preferences,
                   option.palette, option.font);
    const QRect more = moreActionsRect(option.rect, preferences.density, height);
    const QRect glyph(more.center() - QPoint(8, 8), QSize(16, 16));
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(glyph, tintedSymbolPixmap(u"ellipsis", paletteColor(PaletteColor::Secondary, option.palette),
                                                  glyph.width(), ratio));
    painter->restore();
}

QString ClipResultListRow::helpText(const QRect& rowRect, const QModelIndex& index, const QPoint& position,
                                    const QFont& font) const
{
    const auto* model = qobject_cast<const ClipResultsListModel*>(index.model());
    if (!model)
        return {};
    const ClipListPresentationPreferences& preferences = m_presentation.preferences();
    const int height = ClipRow::outerHeight(preferences);
    if (moreActionsRect(rowRect, preferences.density, height).contains(position))
        return QStringLiteral("More actions");
    const std::optional<QRect> badge = ClipRow::badgeRect(cardRect(rowRect, preferences.density, height),
                                                          model->rowState(index.row()), preferences, font);
    if (badge && badge->contains(position))
        return QStringLiteral("Text Expansion shortcut");
    return {};
}

bool ClipResultListRow::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !view)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString help = helpText(option.rect, index, event->pos(), option.font);
    if (help.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    QToolTip::showText(event->globalPos(), help, view->viewport(), option.rect);
    return true;
}

void ClipResultListRow::fillMenu(QMenu& menu, const ClipRowViewState& row)
{
    MainClipboardViewModel& model = m_viewModel;
    const ClipID id = row.id;
    const bool deleted = row.deletionState == ClipDeletionState::Deleted;
    const auto add = [&menu](const QString& title, const QKeySequence& keys, bool enabled,
                             std::function<void()> action) {
        QAction* entry = menu.addAction(title);
        entry->setShortcut(keys);
        entry->setEnabled(enabled);
        QObject::connect(entry, &QAction::triggered, &menu, [action = std::move(action)] { action(); });
        return entry;
    };
    // The list's Delete key is Backspace on this platform's keyboards.
    const QKeySequence deleteKey(Qt::Key_Backspace);

    if (model.hasMultiSelection()) {
        add(QStringLiteral("Group Selected Clips"), QKeySequence(Qt::CTRL | Qt::Key_G), model.canCombineSelectedClips(),
            [&model] { model.createCombinedClipFromSelection(); });
        add(model.selectedDeleteActionTitle(), deleteKey, true, [&model] { model.deleteSelected(); });
        menu.addSeparator();
    }
    // The menu outlives list reloads; an entry whose clip has left the list acts on
    // nothing rather than on whatever clip holds the focus now.
    add(QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_Return), true, [&model, id] {
        if (model.selectClip(id))
            model.copySelected();
    });
    add(QStringLiteral("Paste as Plain Text"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), true, [this, id] {
        if (m_viewModel.selectClip(id) && m_actions.pasteAsPlainText)
            m_actions.pasteAsPlainText();
    });
    add(QStringLiteral("Save Clip As..."), QKeySequence(Qt::CTRL | Qt::Key_S), !deleted, [this, id] {
        if (m_actions.saveClip)
            m_actions.saveClip(id);
    });
    const bool shareable = !deleted && (row.kind == ClipKind::Text || row.kind == ClipKind::Image);
    add(QStringLiteral("Share"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), shareable, [this, id] { share(id); });
    add(QStringLiteral("Rename..."), QKeySequence(Qt::CTRL | Qt::Key_R), model.canRenameClip(id),
        [&model, id] { model.requestRenameClip(id); });
    add(model.expansionShortcutMenuTitle(id), QKeySequence(), model.canAssignExpansionShortcut(id),
        [&model, id] { model.requestExpansionShortcutAssignment(id); });
    add(row.isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"), QKeySequence(Qt::CTRL | Qt::Key_P), true,
        [&model, id] {
            if (model.selectClip(id))
                model.togglePinSelected();
        });

    QMenu* categories = menu.addMenu(QStringLiteral("Move to Category"));
    categories->menuAction()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    const QList<UserClipCategory> userCategories = model.userCategories();
    if (userCategories.isEmpty()) {
        categories->addAction(QStringLiteral("No Categories"))->setEnabled(false);
    } else {
        for (const UserClipCategory& category : userCategories) {
            // The name as typed: an ampersand is no mnemonic here.
            QString title = category.name;
            title.replace(QLatin1Char('&'), QStringLiteral("&&"));
            QAction* entry = categories->addAction(title);
            entry->setEnabled(model.canMoveClip(id, category.id));
            QObject::connect(entry, &QAction::triggered, &menu,
                             [&model, id, target = category.id] { model.moveClip(id, target); });
        }
    }

    if (!model.hasMultiSelection()) {
        QAction* remove = add(QStringLiteral("Delete"), deleteKey, true, [&model, id] {
            if (model.selectClip(id))
                model.deleteSelected();
        });
        remove->setProperty("destructive", true);
    }
}

QMenu* ClipResultListRow::openMenu(const ClipRowViewState& row, const QPoint& globalPosition, QWidget* parent)
{
    if (m_menu)
        m_menu->close();
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu, row);
    letEntryKeysActWhileOpen(*menu);
    m_menu = menu;
    m_menuPosition = globalPosition;
    m_menuParent = parent;
    menu->popup(globalPosition);
    return menu;
}

void ClipResultListRow::pasteClip(const ClipID& id) const
{
    if (m_actions.pasteClip)
        m_actions.pasteClip(id);
}

void ClipResultListRow::share(const ClipID& id)
{
    if (!m_viewModel.selectClip(id))
        return;
    const QList<ClipShareItem> items = m_viewModel.shareItemsForSelectedClip();
    if (items.isEmpty() || !m_actions.presentShare)
        return;
    try {
        // Where the menu was, not at a corner of the studio.
        m_actions.presentShare(items, m_menuParent, m_menuParent ? std::optional(m_menuPosition) : std::nullopt);
    } catch (const std::exception& error) {
        m_viewModel.reportSharePresentationError(error);
        return;
    }
    m_viewModel.clearActionError();
}

} // namespace tovarine
