/*
 * Makes the changes to the listed clips and announces each one to the view. Every change to
 * m_clips is enclosed by a signal before and a signal after it, with inclusive row ranges, and
 * m_listedClipIDs is updated in between so that it matches the rows. Callers finish with
 * announceClipsChanged, once per operation even if several runs of rows were removed.
 */
#include "main/MainClipboardViewModel.h"

#include "services/LocalTextExpansionAssignmentService.h"

namespace tovarine {

void MainClipboardViewModel::announceClipsChanged()
{
    Q_EMIT clipsChanged();
    Q_EMIT clipRowsChanged();
}

void MainClipboardViewModel::resetClips(QList<ClipMetadata> clips)
{
    // The same page again (a refresh) keeps the list, and with it the view's scroll position.
    if (clips == m_clips)
        return;
    Q_EMIT clipsAboutToBeReset();
    m_clips = std::move(clips);
    m_listedClipIDs.clear();
    m_listedClipIDs.reserve(m_clips.size());
    for (const ClipMetadata& clip : std::as_const(m_clips))
        m_listedClipIDs.insert(clip.id);
    Q_EMIT clipsReset();
    announceClipsChanged();
}

// Two passes, because the first signal needs the exact number of new rows. With 50 rows listed and
// 3 new clips, it announces rows 50 to 52.
void MainClipboardViewModel::appendClips(const QList<ClipMetadata>& page)
{
    QList<ClipID> ids;
    QSet<ClipID> added;
    ids.reserve(page.size());
    for (const ClipMetadata& clip : page) {
        if (!m_listedClipIDs.contains(clip.id) && !added.contains(clip.id)) {
            added.insert(clip.id);
            ids.append(clip.id);
        }
    }
    if (ids.isEmpty())
        return;
    // The new rows' badges are read before they are announced, so they arrive whole.
    refreshExpansionAssignmentBadges(ids);

    const qsizetype first = m_clips.size();
    const qsizetype last = first + ids.size() - 1;
    Q_EMIT clipsAboutToBeInserted(first, last);
    for (const ClipMetadata& clip : page) {
        // remove succeeds once per id, so a clip that occurs twice in the page is appended once.
        if (added.remove(clip.id)) {
            m_clips.append(clip);
            m_listedClipIDs.insert(clip.id);
        }
    }
    Q_EMIT clipsInserted(first, last);
    announceClipsChanged();
}

// The caller must pass an index from 0 to the list's size and a clip that is not yet listed;
// neither is checked here.
void MainClipboardViewModel::insertClip(qsizetype index, const ClipMetadata& clip)
{
    Q_EMIT clipsAboutToBeInserted(index, index);
    m_clips.insert(index, clip);
    m_listedClipIDs.insert(clip.id);
    Q_EMIT clipsInserted(index, index);
    announceClipsChanged();
}

// Works from the end upwards, so a removal never shifts rows still to be visited. Matches at rows
// 1, 2 and 4 are removed as 4 to 4, then 1 to 2.
void MainClipboardViewModel::removeClipsWithIDs(const QSet<ClipID>& ids)
{
    if (ids.isEmpty())
        return;
    bool removed = false;
    qsizetype index = m_clips.size() - 1;
    while (index >= 0) {
        if (!ids.contains(m_clips[index].id)) {
            --index;
            continue;
        }
        const qsizetype last = index;
        while (index > 0 && ids.contains(m_clips[index - 1].id))
            --index;
        removeRows(index, last);
        removed = true;
        --index;
    }
    if (removed)
        announceClipsChanged();
}

void MainClipboardViewModel::truncateClips(qsizetype first)
{
    const qsizetype last = m_clips.size() - 1;
    if (first > last)
        return;
    removeRows(first, last);
    announceClipsChanged();
}

// Drops ids and badges while the rows still exist to be read. It leaves the closing announcement
// to its callers.
void MainClipboardViewModel::removeRows(qsizetype first, qsizetype last)
{
    Q_EMIT clipsAboutToBeRemoved(first, last);
    for (qsizetype row = first; row <= last; ++row) {
        m_listedClipIDs.remove(m_clips[row].id);
        m_expansionAssignmentsByClipID.remove(m_clips[row].id);
    }
    m_clips.remove(first, last - first + 1);
    Q_EMIT clipsRemoved(first, last);
}

void MainClipboardViewModel::announceUpdatedRows(const QSet<ClipID>& ids)
{
    bool any = false;
    for (const ClipID& id : ids) {
        if (m_listedClipIDs.contains(id)) {
            any = true;
            break;
        }
    }
    if (!any)
        return;
    qsizetype runStart = -1;
    // Runs one step past the last row so that a run reaching the end is closed too. Updated rows
    // 2, 3 and 5 are announced as 2 to 3 and 5 to 5.
    for (qsizetype index = 0; index <= m_clips.size(); ++index) {
        const bool updated = index < m_clips.size() && ids.contains(m_clips[index].id);
        if (updated && runStart < 0)
            runStart = index;
        else if (!updated && runStart >= 0) {
            Q_EMIT clipRowsUpdated(runStart, index - 1);
            runStart = -1;
        }
    }
    Q_EMIT clipRowsChanged();
}

} // namespace tovarine
