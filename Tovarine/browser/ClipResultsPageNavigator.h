#pragma once

#include "model/Identifiers.h"

#include <QList>
#include <QListView>
#include <QObject>
#include <QPointer>

#include <optional>

// Page Up and Page Down over the result list, measured on the rows the list shows,
// and keeping the focused clip in view. Main thread only.
namespace tovarine {

class MainClipboardViewModel;

/// The rows meeting a list's viewport: the first one and how many.
struct VisibleRowRange {
    int first = 0;
    int count = 0;
};
VisibleRowRange visibleRows(const QListView& table);

/// Scrolls `row` to the top of the visible area; near the end the list stops at its end.
void revealTableRow(int row, QListView& table);

class ClipResultsPageNavigator final {
public:
    /// None until a reveal has found the list, and again once the list is gone.
    QListView* tableView() const { return m_tableView; }
    const QList<ClipID>& rowIDs() const { return m_rowIDs; }
    /// Written by the reveal only.
    void setTable(QListView* table, QList<ClipID> rowIDs);

    /// The row a page step lands on: the row just below the visible ones (down) or
    /// one visible range above (up), held inside the list. With no visible rows the
    /// step is one row from the focused clip (from row 0 without one).
    int targetRow(bool pagingDown, const std::optional<ClipID>& focusedClip, const QListView& table) const;

private:
    QPointer<QListView> m_tableView;
    QList<ClipID> m_rowIDs;
};

/// Keeps the focused clip's row in view: after the list has applied a change of the
/// focus or of its rows (an append at the end moves no row and counts as none), once
/// per turn of the main loop with the newest values, leaving the keyboard focus
/// where it was. It hands the list and its row order to the navigator, and the new
/// order after each append too.
class ClipSelectionVisibilityBridge final : public QObject {
    Q_OBJECT

public:
    ClipSelectionVisibilityBridge(MainClipboardViewModel& viewModel, QListView& table,
                                  ClipResultsPageNavigator& navigator, QObject* parent = nullptr);

    void scheduleRevealIfNeeded();
    /// Reveals done so far.
    int revealCount() const { return m_revealCount; }

private:
    void revealSelectedRow();
    void rowsMoved();
    QList<ClipID> listedIDs() const;

    MainClipboardViewModel& m_viewModel;
    QPointer<QListView> m_table;
    ClipResultsPageNavigator& m_navigator;
    bool m_pendingReveal = false;
    std::optional<ClipID> m_lastRevealedClipID;
    quint64 m_rowsGeneration = 0;
    quint64 m_lastRowsGeneration = 0;
    int m_revealCount = 0;
};

} // namespace tovarine
