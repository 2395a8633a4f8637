#pragma once

#include "model/Identifiers.h"
#include "presentation/ClipRowViewState.h"

#include <QListView>
#include <QPoint>
#include <QPointer>

#include <optional>

// The result list: rows painted by `ClipResultListRow`, uniform in height, with no
// selection of its own (the view model's focus and selection are drawn) and never
// the keyboard's focus. A press selects its row once, a double click pastes it, a
// secondary click or the row's "More actions" button opens its menu; a row drags
// its clip, and clip drops reorder in front of the row under them (below the last
// row: to the end). Rows coming into view ask the view model for the next page.
namespace tovarine {

class ClipListPresentationViewModel;
class ClipResultListRow;
class ClipResultsListModel;
class MainClipboardViewModel;

class ClipResultsListView final : public QListView {
    Q_OBJECT

public:
    ClipResultsListView(MainClipboardViewModel& viewModel, ClipListPresentationViewModel& presentation,
                        ClipResultsListModel& model, ClipResultListRow& rowDelegate, QWidget* parent = nullptr);

    /// The results pane's background, the list's included: the palette's base over its
    /// window at 0.62, opaque, so the list scrolls by moving what it shows and a repaint
    /// behind a child is one plain fill.
    static QColor paneBackground(const QPalette& palette);

    /// The "More actions" button of `row`, in viewport coordinates.
    QRect moreActionsRect(int row) const;
    /// The text-expansion badge of `row`, in viewport coordinates; none when the row shows no badge.
    std::optional<QRect> badgeRect(int row) const;
    /// Opens the menu of `row` under its "More actions" button, as a click on the button does.
    void openMoreActions(int row);
    /// What `row` shows.
    ClipRowViewState rowState(int row) const;
    /// Whether the clip of `row` is part of the view model's selection.
    bool isRowSelected(int row) const;
    /// Asks for the next page when the last row in view is near the end of the list.
    void loadMoreIfNeeded();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void scheduleLoadMoreCheck();
    void densityChanged();

    MainClipboardViewModel& m_viewModel;
    ClipListPresentationViewModel& m_presentation;
    ClipResultsListModel& m_model;
    ClipResultListRow& m_rowDelegate;
    QPoint m_pressPosition;
    std::optional<ClipID> m_pressedClipID;
    bool m_loadCheckPending = false;
};

} // namespace tovarine
