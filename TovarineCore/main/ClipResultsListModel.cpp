/*
 * Adapts the main view model's clip list to Qt's item model interface without keeping a copy of
 * it. Row counts and data are read from the view model on demand, while its paired before and
 * after signals are passed on as Qt's begin and end calls, so attached views stay in step.
 */
#include "main/ClipResultsListModel.h"

#include "main/MainClipboardViewModel.h"

namespace tovarine {

ClipResultsListModel::ClipResultsListModel(MainClipboardViewModel& viewModel, QObject* parent)
    : QAbstractListModel(parent)
    , m_viewModel(viewModel)
{
    using VM = MainClipboardViewModel;
    // Each begin call must run before the clips change and its end call after, so these slots rely
    // on direct delivery, with both objects in the same thread.
    connect(&viewModel, &VM::clipsAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&viewModel, &VM::clipsReset, this, [this] { endResetModel(); });
    // Qt counts both ends as part of the range: three clips added behind ten existing ones must
    // arrive as 10 and 12.
    connect(&viewModel, &VM::clipsAboutToBeInserted, this, [this](qsizetype first, qsizetype last) {
        beginInsertRows({}, static_cast<int>(first), static_cast<int>(last));
    });
    connect(&viewModel, &VM::clipsInserted, this, [this] { endInsertRows(); });
    connect(&viewModel, &VM::clipsAboutToBeRemoved, this, [this](qsizetype first, qsizetype last) {
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
    });
    connect(&viewModel, &VM::clipsRemoved, this, [this] { endRemoveRows(); });
    connect(&viewModel, &VM::clipRowsUpdated, this, [this](qsizetype first, qsizetype last) {
        Q_EMIT dataChanged(index(static_cast<int>(first)), index(static_cast<int>(last)));
    });
}

int ClipResultsListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_viewModel.clips().size());
}

QVariant ClipResultsListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_viewModel.clipRow(index.row()).title;
    case RowStateRole:
        return QVariant::fromValue(m_viewModel.clipRow(index.row()));
    case ClipIDRole:
        return m_viewModel.clips().at(index.row()).id.text();
    default:
        return {};
    }
}

QHash<int, QByteArray> ClipResultsListModel::roleNames() const
{
    // Starts from the base class's names so that the standard roles, such as "display", stay
    // available beside the two added here.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(RowStateRole, "rowState");
    names.insert(ClipIDRole, "clipID");
    return names;
}

ClipRowViewState ClipResultsListModel::rowState(int row) const
{
    return m_viewModel.clipRow(row);
}

} // namespace tovarine
