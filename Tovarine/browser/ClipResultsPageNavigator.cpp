/*
 * Works out which rows of a list are on screen, turns a page step into a target row, and scrolls
 * the focused clip into view when the focus or the rows change. A signal from the view model
 * reaches the bridge, which queues one reveal for the next turn of the event loop. That reveal
 * scrolls the list and hands the table and its clip IDs to the navigator. Page steps count against
 * that stored order, so they depend on a reveal or an append having run first.
 */
#include "browser/ClipResultsPageNavigator.h"

#include "main/MainClipboardViewModel.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace tovarine {

namespace {

int indexOfClip(const QList<ClipID>& ids, const std::optional<ClipID>& id)
{
    return id ? int(ids.indexOf(*id)) : -1;
}

} // namespace

VisibleRowRange visibleRows(const QListView& table)
{
    const QAbstractItemModel* model = table.model();
    const int rows = model ? model->rowCount() : 0;
    const QRect viewport = table.viewport()->rect();
    if (rows == 0 || viewport.isEmpty())
        return {};
    const QModelIndex first = table.indexAt(QPoint(viewport.center().x(), viewport.top()));
    if (!first.isValid())
        return {};
    const QModelIndex last = table.indexAt(QPoint(viewport.center().x(), viewport.bottom()));
    // Nothing under the bottom edge means the rows end above it, so the range runs to the last
    // row: three rows in a tall viewport give {0, 3}.
    const int lastRow = last.isValid() ? last.row() : rows - 1;
    return {first.row(), lastRow - first.row() + 1};
}

void revealTableRow(int row, QListView& table)
{
    const QAbstractItemModel* model = table.model();
    if (!model || row < 0 || row >= model->rowCount())
        return;
    QScrollBar* bar = table.verticalScrollBar();
    const int limit = std::max(0, bar->maximum());
    // `visualRect` is relative to the viewport, so adding the scroll value gives the place in the
    // whole content: a row drawn at -40 with the bar at 200 starts at 160. This needs a list that
    // scrolls by pixels, not by items.
    const int top = std::max(0, table.visualRect(model->index(row, 0)).top() + bar->value());
    bar->setValue(std::min(limit, top));
}

void ClipResultsPageNavigator::setTable(QListView* table, QList<ClipID> rowIDs)
{
    m_tableView = table;
    m_rowIDs = std::move(rowIDs);
}

int ClipResultsPageNavigator::targetRow(bool pagingDown, const std::optional<ClipID>& focusedClip,
                                        const QListView& table) const
{
    VisibleRowRange range = visibleRows(table);
    if (range.count <= 0) {
        range.count = 1;
        range.first = std::max(0, indexOfClip(m_rowIDs, focusedClip));
    }
    // With rows 10 to 14 visible, down gives 15 and up gives 5; in a list of 12 rows, down from 8
    // to 11 stays at 11. An empty `m_rowIDs` gives -1 here, which the caller has to reject.
    if (pagingDown)
        return std::min(int(m_rowIDs.size()) - 1, range.first + range.count);
    return std::max(0, range.first - range.count);
}

ClipSelectionVisibilityBridge::ClipSelectionVisibilityBridge(MainClipboardViewModel& viewModel, QListView& table,
                                                             ClipResultsPageNavigator& navigator, QObject* parent)
    : QObject(parent)
    , m_viewModel(viewModel)
    , m_table(&table)
    , m_navigator(navigator)
{
    using VM = MainClipboardViewModel;
    connect(&viewModel, &VM::selectedClipIDChanged, this, &ClipSelectionVisibilityBridge::scheduleRevealIfNeeded);
    connect(&viewModel, &VM::clipsReset, this, &ClipSelectionVisibilityBridge::rowsMoved);
    connect(&viewModel, &VM::clipsRemoved, this, &ClipSelectionVisibilityBridge::rowsMoved);
    connect(&viewModel, &VM::clipsInserted, this, [this](qsizetype, qsizetype last) {
        // Rows added after every listed one move none of them: no reveal, so the list
        // stays where the user scrolled, but page steps must reach the new rows.
        if (last != m_viewModel.clips().size() - 1)
            rowsMoved();
        else if (m_table)
            m_navigator.setTable(m_table, listedIDs());
    });
    // The list as first shown counts as an update.
    scheduleRevealIfNeeded();
}

QList<ClipID> ClipSelectionVisibilityBridge::listedIDs() const
{
    QList<ClipID> ids;
    ids.reserve(m_viewModel.clips().size());
    for (const ClipMetadata& clip : m_viewModel.clips())
        ids.append(clip.id);
    return ids;
}

void ClipSelectionVisibilityBridge::rowsMoved()
{
    // Marks the rows as moved, so the reveal runs even though the focused clip is still the same
    // one.
    ++m_rowsGeneration;
    scheduleRevealIfNeeded();
}

void ClipSelectionVisibilityBridge::scheduleRevealIfNeeded()
{
    if (m_pendingReveal)
        return;
    const std::optional<ClipID>& focused = m_viewModel.selectedClipID();
    if (!focused) {
        // With the last clip forgotten, focusing that same clip again later counts as a change and
        // reveals it.
        m_lastRevealedClipID.reset();
        m_lastRowsGeneration = m_rowsGeneration;
        return;
    }
    if (focused == m_lastRevealedClipID && m_rowsGeneration == m_lastRowsGeneration)
        return;
    m_pendingReveal = true;
    // On the next turn: after the list has applied the change, with the newest values.
    QTimer::singleShot(0, this, [this] {
        m_pendingReveal = false;
        revealSelectedRow();
    });
}

void ClipSelectionVisibilityBridge::revealSelectedRow()
{
    const std::optional<ClipID> focused = m_viewModel.selectedClipID();
    if (!focused || !m_table)
        return;
    const QList<ClipID> ids = listedIDs();
    const int row = indexOfClip(ids, focused);
    // Leaving here keeps the recorded clip and generation as they were, so the next signal can
    // schedule another try.
    if (row < 0 || !m_table->model() || row >= m_table->model()->rowCount())
        return;
    m_navigator.setTable(m_table, ids);

    QPointer<QWidget> focusBefore = QApplication::focusWidget();
    m_table->scrollTo(m_table->model()->index(row, 0), QAbstractItemView::EnsureVisible);
    // Focus is given back only within the list's own window, and only if the scroll moved it.
    if (focusBefore && focusBefore->window() == m_table->window() && QApplication::focusWidget() != focusBefore)
        focusBefore->setFocus(Qt::OtherFocusReason);
    m_lastRevealedClipID = focused;
    m_lastRowsGeneration = m_rowsGeneration;
    ++m_revealCount;
}

} // namespace tovarine
