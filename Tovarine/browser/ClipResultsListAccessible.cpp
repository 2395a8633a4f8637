#include "browser/ClipResultsListAccessible.h"

#include "browser/ClipResultsListView.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace tovarine {

namespace {

int rowCountOf(const ClipResultsListView* view)
{
    return view && view->model() ? view->model()->rowCount() : 0;
}

QRect onScreen(const ClipResultsListView& view, const QRect& inViewport)
{
    return QRect(view.viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
}

/// Drops the interfaces of rows (or parts) that are gone.
void forgetFrom(QHash<int, QAccessible::Id>& ids, int count)
{
    for (auto it = ids.begin(); it != ids.end();) {
        if (it.key() >= count) {
            QAccessible::deleteAccessibleInterface(it.value());
            it = ids.erase(it);
        } else {
            ++it;
        }
    }
}

void forgetAll(QHash<int, QAccessible::Id>& ids)
{
    forgetFrom(ids, 0);
}

/// The row's interface for `index`, made and registered on first use.
template <typename Make> QAccessibleInterface* cached(QHash<int, QAccessible::Id>& ids, int index, Make make)
{
    if (const auto found = ids.constFind(index); found != ids.constEnd()) {
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(*found))
            return known;
    }
    QAccessibleInterface* made = make();
    ids.insert(index, QAccessible::registerAccessibleInterface(made));
    return made;
}

/// A painted part of a row: the "More actions" button or the expansion badge.
/// Reads the row as it is now, so a part outlives no change of the list.
class RowPartAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    enum class Kind { MoreActions, Badge };
    static constexpr int moreActionsIndex = 0;
    static constexpr int badgeIndex = 1;

    RowPartAccessible(ClipResultsListView* view, int row, Kind kind)
        : m_view(view)
        , m_row(row)
        , m_kind(kind)
    {
    }

    bool isValid() const override
    {
        return m_row < rowCountOf(m_view) && (m_kind == Kind::MoreActions || m_view->badgeRect(m_row).has_value());
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(m_view.data());
        return list ? list->child(m_row) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        const bool button = m_kind == Kind::MoreActions;
        switch (kind) {
        case QAccessible::Name:
            return button ? QStringLiteral("More actions") : QStringLiteral("Text Expansion shortcut");
        case QAccessible::Value:
            return button ? QString() : m_view->rowState(m_row).expansionBadge.value_or(QString());
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect shown =
            m_kind == Kind::MoreActions ? m_view->moreActionsRect(m_row) : m_view->badgeRect(m_row).value_or(QRect());
        return onScreen(*m_view, shown);
    }
    QAccessible::Role role() const override
    {
        return m_kind == Kind::MoreActions ? QAccessible::Button : QAccessible::StaticText;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            state.invalid = true;
        else if (m_kind == Kind::MoreActions)
            state.hasPopup = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface && m_kind == Kind::MoreActions)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override
    {
        return m_kind == Kind::MoreActions && isValid() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && m_kind == Kind::MoreActions && isValid())
            m_view->openMoreActions(m_row);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<ClipResultsListView> m_view;
    int m_row;
    Kind m_kind;
};

/// One row: named by its clip's title, selected with the view model's selection;
/// its children are the "More actions" button, then the badge when the row shows one.
class RowAccessible final : public QAccessibleInterface {
public:
    RowAccessible(ClipResultsListView* view, int row)
        : m_view(view)
        , m_row(row)
    {
    }
    ~RowAccessible() override { forgetAll(m_parts); }

    bool isValid() const override { return m_row < rowCountOf(m_view); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }

    int childCount() const override
    {
        if (!isValid())
            return 0;
        return m_view->badgeRect(m_row) ? 2 : 1;
    }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        forgetFrom(m_parts, childCount());
        const auto kind = index == RowPartAccessible::moreActionsIndex ? RowPartAccessible::Kind::MoreActions
                                                                       : RowPartAccessible::Kind::Badge;
        return cached(m_parts, index, [this, kind] { return new RowPartAccessible(m_view, m_row, kind); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int index = 0; index < childCount(); ++index) {
            if (this->child(index) == child)
                return index;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int index = 0; index < childCount(); ++index) {
            QAccessibleInterface* part = child(index);
            if (part->rect().contains(x, y))
                return part;
        }
        return nullptr;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name || !isValid())
            return {};
        return m_view->rowState(m_row).title;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        return isValid() ? onScreen(*m_view, m_view->visualRect(m_view->model()->index(m_row, 0))) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.selected = m_view->isRowSelected(m_row);
        state.offscreen = !m_view->viewport()->rect().intersects(m_view->visualRect(m_view->model()->index(m_row, 0)));
        return state;
    }

private:
    QPointer<ClipResultsListView> m_view;
    int m_row;
    mutable QHash<int, QAccessible::Id> m_parts;
};

/// The list: its rows are its children (Qt's own form would give the painted parts none).
class ListAccessible final : public QAccessibleWidget {
public:
    explicit ListAccessible(ClipResultsListView* view)
        : QAccessibleWidget(view, QAccessible::List)
    {
    }
    ~ListAccessible() override { forgetAll(m_rows); }

    int childCount() const override { return rowCountOf(list()); }
    QAccessibleInterface* child(int index) const override
    {
        const int count = childCount();
        forgetFrom(m_rows, count);
        if (index < 0 || index >= count)
            return nullptr;
        return cached(m_rows, index, [this, index] { return new RowAccessible(list(), index); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child || child->role() != QAccessible::ListItem)
            return -1;
        for (auto it = m_rows.constBegin(); it != m_rows.constEnd(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key() < childCount() ? it.key() : -1;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

private:
    ClipResultsListView* list() const { return static_cast<ClipResultsListView*>(widget()); }

    mutable QHash<int, QAccessible::Id> m_rows;
};

QAccessibleInterface* listFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(ClipResultsListView::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new ListAccessible(static_cast<ClipResultsListView*>(object));
    return nullptr;
}

} // namespace

void installClipResultsListAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(listFactory);
        return true;
    }();
    Q_UNUSED(installed)
}

} // namespace tovarine
