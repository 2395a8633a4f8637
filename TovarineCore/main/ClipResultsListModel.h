#pragma once

#include "presentation/ClipRowViewState.h"

#include <QAbstractListModel>
#include <QPointer>

// The studio's result list as an item model: one row per clip the main view
// model lists, in its order. It follows the view model's ranged notices, so a
// landed page or a placed clip costs the rows it changes, and it builds each
// row's state only when a view asks for it.
namespace tovarine {

class MainClipboardViewModel;

class ClipResultsListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        /// The row's `ClipRowViewState`.
        RowStateRole = Qt::UserRole + 1,
        /// The row's clip id, as its text.
        ClipIDRole,
    };

    /// `viewModel` must outlive the adapter or be its parent.
    explicit ClipResultsListModel(MainClipboardViewModel& viewModel, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// The row's state; the index must be valid.
    ClipRowViewState rowState(int row) const;

private:
    MainClipboardViewModel& m_viewModel;
};

} // namespace tovarine
