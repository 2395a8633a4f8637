/*
 * Moves the focus and the multi-selection through the listed clips. Plain moves reduce the
 * selection to the target, while range moves select everything between a fixed anchor and the
 * moving focus. Selected IDs are stored apart from the rows, so the getters walk m_clips to return
 * them in row order. Where a focus change reports that the hub did not run, clicks and range moves
 * run it themselves.
 */
#include "main/MainClipboardViewModel.h"

#include <QSet>

namespace tovarine {

namespace {

// Gives -1 both for no ID and for a clip that is not listed.
qsizetype indexOf(const QList<ClipMetadata>& clips, const std::optional<ClipID>& id)
{
    if (!id)
        return -1;
    for (qsizetype index = 0; index < clips.size(); ++index) {
        if (clips[index].id == *id)
            return index;
    }
    return -1;
}

} // namespace

std::optional<ClipMetadata> MainClipboardViewModel::selectedClip() const
{
    const qsizetype index = indexOf(m_clips, m_selectedClipID);
    return index < 0 ? std::nullopt : std::optional(m_clips[index]);
}

QList<ClipID> MainClipboardViewModel::selectedClipIDsInVisibleOrder() const
{
    // Selected IDs without a row are left out: C, A and X selected in a list of A, B, C gives A,
    // C.
    const QSet<ClipID> selected(m_selectedClipIDs.cbegin(), m_selectedClipIDs.cend());
    QList<ClipID> ids;
    for (const ClipMetadata& clip : m_clips) {
        if (selected.contains(clip.id))
            ids.append(clip.id);
    }
    return ids;
}

QList<ClipMetadata> MainClipboardViewModel::selectedClipsInVisibleOrder() const
{
    const QSet<ClipID> selected(m_selectedClipIDs.cbegin(), m_selectedClipIDs.cend());
    QList<ClipMetadata> clips;
    for (const ClipMetadata& clip : m_clips) {
        if (selected.contains(clip.id))
            clips.append(clip);
    }
    return clips;
}

int MainClipboardViewModel::multiSelectionCount() const
{
    return int(selectedClipIDsInVisibleOrder().size());
}

bool MainClipboardViewModel::selectClip(const ClipID& id)
{
    if (indexOf(m_clips, id) < 0)
        return false;
    resetMultiSelection(id);
    // Choosing the focused row again still refreshes its preview and options.
    if (!changeFocus(id))
        selectedClipDidChange();
    return true;
}

void MainClipboardViewModel::selectPreviousClip()
{
    moveSelection(-1);
}

void MainClipboardViewModel::selectNextClip()
{
    moveSelection(1);
}

void MainClipboardViewModel::selectPreviousClipPage(int pageSize)
{
    // A page size of 0 or less counts as one row.
    moveSelection(-std::max(pageSize, 1));
}

void MainClipboardViewModel::selectNextClipPage(int pageSize)
{
    moveSelection(std::max(pageSize, 1));
}

void MainClipboardViewModel::moveSelection(int offset)
{
    if (m_clips.isEmpty()) {
        resetMultiSelection(std::nullopt);
        changeFocus(std::nullopt);
        return;
    }
    const qsizetype current = indexOf(m_clips, m_selectedClipID);
    // Without a listed focus the move lands on row 0 in either direction. In a list of 5, row 3
    // plus 10 stops at row 4.
    const qsizetype target = current < 0 ? 0 : std::clamp<qsizetype>(current + offset, 0, m_clips.size() - 1);
    const ClipID id = m_clips[target].id;
    resetMultiSelection(id);
    // The result is ignored, so pressing on at the first or last row does not run the hub again.
    changeFocus(id);
}

void MainClipboardViewModel::extendSelectionUp()
{
    extendRangeSelection(-1);
}

void MainClipboardViewModel::extendSelectionDown()
{
    extendRangeSelection(1);
}

void MainClipboardViewModel::extendRangeSelection(int direction)
{
    if (m_clips.isEmpty()) {
        moveSelection(direction);
        return;
    }
    const qsizetype current = std::max<qsizetype>(indexOf(m_clips, m_selectedClipID), 0);
    const qsizetype target = std::clamp<qsizetype>(current + direction, 0, m_clips.size() - 1);
    // The first extension anchors at the focused clip, and later ones keep that anchor.
    const ClipID anchor = m_rangeSelectionAnchorClipID.value_or(m_selectedClipID.value_or(m_clips[current].id));
    const qsizetype anchorIndex = indexOf(m_clips, anchor);
    if (anchorIndex < 0) {
        // The anchored clip left the list: a plain move.
        const ClipID id = m_clips[target].id;
        resetMultiSelection(id);
        changeFocus(id);
        return;
    }

    QList<ClipID> range;
    // Rebuilt from the anchor each time, so a range can shrink: anchor 2, focus 4 and direction -1
    // selects rows 2 to 3.
    for (qsizetype index = std::min(anchorIndex, target); index <= std::max(anchorIndex, target); ++index)
        range.append(m_clips[index].id);
    setSelectedClipIDs(std::move(range));
    m_rangeSelectionAnchorClipID = anchor;
    // Raised only around changeFocus, so code reached from it can tell this change from a plain
    // move.
    m_isUpdatingFocusedClipForRangeSelection = true;
    const bool hubRan = changeFocus(m_clips[target].id);
    m_isUpdatingFocusedClipForRangeSelection = false;
    if (!hubRan)
        selectedClipDidChange();
}

bool MainClipboardViewModel::canSelectVisibleClip(int displayNumber) const
{
    // Numbers count from 1, and only the first four rows can be chosen this way.
    return displayNumber >= 1 && displayNumber <= 4 && displayNumber <= m_clips.size() && !isShowingAttention();
}

bool MainClipboardViewModel::selectVisibleClip(int displayNumber)
{
    if (!canSelectVisibleClip(displayNumber))
        return false;
    return selectClip(m_clips[displayNumber - 1].id);
}

void MainClipboardViewModel::selectFilter(const ClipFilter& filter)
{
    resetMultiSelection(m_selectedClipID);
    setSelectedFilter(filter);
    // Passing false keeps the focused clip if the new filter still lists it.
    reloadFirstPage(m_queryText, filter, 0, false);
}

} // namespace tovarine
