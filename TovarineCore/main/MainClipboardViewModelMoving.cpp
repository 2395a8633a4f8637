/*
 * Moves clips between categories and changes their order within Text. The canMove overloads hold
 * the rules, and the menu queries, the picker and moveClip all rely on them, so what is offered
 * and what is accepted agree. A picker choice goes from confirmMoveSelected to moveClip, which
 * checks again, calls the category service and reloads the first page. Reordering takes its
 * neighbours from the visible rows, so it depends on m_clips showing the Text filter.
 */
#include "main/MainClipboardViewModel.h"

#include "foundation/PrivacySafeError.h"
#include "services/CategoryServices.h"

namespace tovarine {

bool MainClipboardViewModel::canMove(const ClipMetadata& clip, ClipCategory category) const
{
    // The one built-in move: a text clip filed elsewhere going back to Text.
    return clip.deletionState == ClipDeletionState::Active && category == ClipCategory::Text &&
           clip.kind == ClipKind::Text && clip.category != ClipCategory::Text;
}

// Accepts a category only if m_userCategories lists it and the clip is not already in it. A
// category missing from that list is refused, whatever the store holds.
bool MainClipboardViewModel::canMove(const ClipMetadata& clip, const UserClipCategoryID& category) const
{
    if (clip.deletionState != ClipDeletionState::Active || clip.userCategoryID == category)
        return false;
    return std::any_of(m_userCategories.cbegin(), m_userCategories.cend(),
                       [&](const UserClipCategory& listed) { return listed.id == category; });
}

// A clip that is not among the loaded rows cannot be moved by id, even if it exists in the store.
bool MainClipboardViewModel::canMoveClip(const ClipID& id, ClipCategory category) const
{
    for (const ClipMetadata& clip : m_clips) {
        if (clip.id == id)
            return canMove(clip, category);
    }
    return false;
}

bool MainClipboardViewModel::canMoveClip(const ClipID& id, const UserClipCategoryID& category) const
{
    for (const ClipMetadata& clip : m_clips) {
        if (clip.id == id)
            return canMove(clip, category);
    }
    return false;
}

bool MainClipboardViewModel::canMoveSelected(ClipCategory category) const
{
    const std::optional<ClipMetadata> clip = selectedClip();
    return clip && canMove(*clip, category);
}

bool MainClipboardViewModel::canMoveSelected(const UserClipCategoryID& category) const
{
    const std::optional<ClipMetadata> clip = selectedClip();
    return clip && canMove(*clip, category);
}

// Keeps the order of m_userCategories, which is therefore the order of the picker's targets.
QList<UserClipCategory> MainClipboardViewModel::movableUserCategories(const ClipMetadata& clip) const
{
    QList<UserClipCategory> movable;
    for (const UserClipCategory& category : m_userCategories) {
        if (canMove(clip, category.id))
            movable.append(category);
    }
    return movable;
}

bool MainClipboardViewModel::canMoveSelectedToAnyCategory() const
{
    const std::optional<ClipMetadata> clip = selectedClip();
    return clip && !movableUserCategories(*clip).isEmpty();
}

void MainClipboardViewModel::setMoveCategoryPicker(std::optional<ClipCategoryMovePickerViewState> picker)
{
    publish(m_moveCategoryPicker, std::move(picker), &MainClipboardViewModel::moveCategoryPickerChanged);
}

void MainClipboardViewModel::requestMoveSelectedCategoryPicker()
{
    if (isShowingAttention())
        return;
    const std::optional<ClipMetadata> clip = selectedClip();
    // No selected clip and no possible target end the same way: an open picker is closed and none
    // is shown. Past this check the clip is known to exist, so reading its id is valid.
    const QList<UserClipCategory> movable = clip ? movableUserCategories(*clip) : QList<UserClipCategory>();
    if (movable.isEmpty()) {
        setMoveCategoryPicker(std::nullopt);
        return;
    }
    ClipCategoryMovePickerViewState picker{clip->id, {}};
    for (const UserClipCategory& category : movable)
        picker.targets.append(ClipCategoryMoveTargetViewState(category));
    setMoveCategoryPicker(std::move(picker));
}

void MainClipboardViewModel::cancelMoveCategoryPicker()
{
    setMoveCategoryPicker(std::nullopt);
}

void MainClipboardViewModel::confirmMoveSelected(const UserClipCategoryID& category)
{
    if (!m_moveCategoryPicker || isShowingAttention())
        return;
    // The id comes from the picker, not from the current selection, so the clip the picker was
    // opened for is the one moved. It is copied because the next line empties the picker.
    const ClipID id = m_moveCategoryPicker->clipID;
    // Closed before the move, so the picker is gone even when moveClip refuses or fails.
    setMoveCategoryPicker(std::nullopt);
    moveClip(id, category);
}

void MainClipboardViewModel::refuseIncompatibleMove()
{
    setErrorMessage(PrivacyLogger::redact(PrivacyLogger::userFacingDescription(
        PrivacySafeError::invalidState(QStringLiteral("move-incompatible-category")))));
}

// An attention that is already showing stops the move silently, while a move against the rules is
// answered with an error message.
void MainClipboardViewModel::moveClip(const ClipID& id, ClipCategory category)
{
    if (isShowingAttention())
        return;
    if (!canMoveClip(id, category)) {
        refuseIncompatibleMove();
        return;
    }
    performViewModelAction([&] {
        m_categoryService.moveClip(id, category);
        reloadFirstPage(m_queryText, m_selectedFilter, 0, false);
    });
}

void MainClipboardViewModel::moveClip(const ClipID& id, const UserClipCategoryID& category)
{
    if (isShowingAttention())
        return;
    if (!canMoveClip(id, category)) {
        refuseIncompatibleMove();
        return;
    }
    performViewModelAction([&] {
        m_categoryService.moveClip(id, category);
        // Unlike the built-in move, this one also refreshes the user categories and the sidebar
        // counts. All of it follows the service call, so none of it runs if that call throws.
        refreshUserCategories();
        scheduleSidebarCountsRefresh();
        reloadFirstPage(m_queryText, m_selectedFilter, 0, false);
    });
}

void MainClipboardViewModel::moveSelected(ClipCategory category)
{
    if (m_selectedClipID)
        moveClip(*m_selectedClipID, category);
}

void MainClipboardViewModel::moveSelected(const UserClipCategoryID& category)
{
    if (m_selectedClipID)
        moveClip(*m_selectedClipID, category);
}

void MainClipboardViewModel::orderUnorderedClipsAbove(const QList<ClipID>& candidates)
{
    // The store places a clip between neighbours by their orders, and a clip with an
    // order sorts before every clip without one: the clips above the drop point get
    // orders in their visible sequence first, or the dragged clip would jump to the top.
    QHash<ClipID, const ClipMetadata*> listed;
    // The pointers refer into m_clips, so the list must not change until the loop is done.
    // reorderClip keeps to this by reloading only afterwards.
    for (const ClipMetadata& clip : std::as_const(m_clips))
        listed.insert(clip.id, &clip);
    std::optional<ClipID> previous;
    for (const ClipID& id : candidates) {
        const ClipMetadata* clip = listed.value(id);
        // Unlisted clips and those that are not text clips filed under Text are passed over, and
        // they do not become the predecessor of the next one.
        if (!clip || clip->category != ClipCategory::Text || clip->kind != ClipKind::Text)
            continue;
        // Given A with an order and B and C without, B is placed after A and C after B. A is not
        // rewritten but still serves as the predecessor.
        if (!clip->categoryOrder)
            m_categoryService.reorderClip(id, previous, std::nullopt, ClipCategory::Text);
        previous = id;
    }
}

// Drops the dragged clip in front of `before`, or at the end of the loaded rows when there is
// none. It works only under the Text filter, and otherwise returns without a message.
void MainClipboardViewModel::reorderClip(const ClipID& id, const std::optional<ClipID>& before)
{
    if (m_selectedFilter != ClipFilter::text() || isShowingAttention())
        return;
    const ClipMetadata* dragged = nullptr;
    // The list's size stands both for "not found yet" and for a drop at the end.
    qsizetype dropIndex = m_clips.size();
    for (qsizetype index = 0; index < m_clips.size(); ++index) {
        if (!dragged && m_clips[index].id == id)
            dragged = &m_clips[index];
        if (before && dropIndex == m_clips.size() && m_clips[index].id == *before)
            dropIndex = index;
    }
    if (!dragged || dragged->category != ClipCategory::Text)
        return;
    // Copied out because `dragged` points into m_clips, whose contents the reload may replace.
    const ClipCategory category = dragged->category;

    // The rows above the drop point without the dragged clip itself, which must not become its own
    // neighbour. In A, B, C, D, dragging D before B leaves only A, so A becomes `after`; dragging
    // B to the end leaves A, C, D and makes it D.
    QList<ClipID> candidates;
    for (qsizetype index = 0; index < dropIndex; ++index) {
        if (m_clips[index].id != id)
            candidates.append(m_clips[index].id);
    }
    const std::optional<ClipID> after = candidates.isEmpty() ? std::nullopt : std::optional(candidates.last());
    performViewModelAction([&] {
        // Comes before the actual move, so that the clips above already have orders when the
        // dragged one is placed below them.
        orderUnorderedClipsAbove(candidates);
        m_categoryService.reorderClip(id, after, before, category);
        reloadFirstPage(m_queryText, m_selectedFilter, 0, false);
    });
}

} // namespace tovarine
