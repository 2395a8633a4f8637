/*
 * Checks category changes on clips, stores them and announces them. Each clip operation follows
 * the same order: refuse what does not fit, write through the repository, then publish the update,
 * so listeners hear of a change only after it is stored. The user category services are thinner:
 * one forwards to its repository with the current time, the other builds unsaved values.
 */
#include "services/CategoryServices.h"

#include "foundation/PrivacySafeError.h"
#include "services/ClipboardHistoryEvents.h"
#include "storage/repositories/ClipRepository.h"
#include "storage/repositories/UserClipCategoryRepository.h"

namespace tovarine {

namespace {

// Being noreturn matters to the callers: code after a refused check may dereference the clip,
// since an empty result never gets past it.
[[noreturn]] void refuse(const char* code)
{
    throw PrivacySafeError::invalidState(QString::fromLatin1(code));
}

} // namespace

void LocalCategoryService::moveClip(const ClipID& id, ClipCategory category)
{
    if (category != ClipCategory::Text)
        refuse("move-incompatible-category");
    // A trashed text clip moves like an active one.
    const auto clip = m_repository.find(id);
    if (!clip || clip->kind != ClipKind::Text)
        refuse("move-non-text-to-category");
    m_repository.moveToCategory(id, ClipCategory::Text, ClipCategoryAssignmentSource::Manual, Date::now());
    m_eventPublisher.publish(ClipboardHistoryMutation::updated(id));
}

void LocalCategoryService::moveClip(const ClipID& id, const UserClipCategoryID& userCategory)
{
    // Clips of every kind may join a user category.
    const auto clip = m_repository.find(id);
    // Asking for Active, not for "not deleted", refuses every other state as well.
    if (!clip || clip->deletionState != ClipDeletionState::Active)
        refuse("move-unavailable-clip-to-category");
    m_repository.assignUserCategory(clip->id, userCategory, Date::now());
    m_eventPublisher.publish(ClipboardHistoryMutation::updated(id));
}

void LocalCategoryService::reorderClip(const ClipID& id, const std::optional<ClipID>& after,
                                       const std::optional<ClipID>& before, ClipCategory category)
{
    if (category != ClipCategory::Text)
        refuse("reorder-incompatible-category");
    const auto clip = m_repository.find(id);
    // Kind and category are separate conditions: a clip of kind Text that sits in another category
    // is refused until moveClip has put it into `Text`.
    if (!clip || clip->kind != ClipKind::Text || clip->category != ClipCategory::Text)
        refuse("reorder-non-category-clip");
    // Only the moved clip was checked above; the neighbours are passed on as given.
    m_repository.reorder(id, after, before, ClipCategory::Text, Date::now());
    m_eventPublisher.publish(ClipboardHistoryMutation::updated(id));
}

QList<UserClipCategory> LocalUserClipCategoryService::categories()
{
    return m_repository.userCategories();
}

UserClipCategory LocalUserClipCategoryService::createCategory(const QString& name)
{
    return m_repository.createUserCategory(name, Date::now());
}

UserClipCategory LocalUserClipCategoryService::renameCategory(const UserClipCategoryID& id, const QString& name)
{
    return m_repository.renameUserCategory(id, name, Date::now());
}

UserClipCategory NoopUserClipCategoryService::createCategory(const QString& name)
{
    // Shares the name check with renaming. Two calls with the same name both succeed under
    // different ids, as nothing is stored to compare with.
    return renameCategory(UserClipCategoryID::random(), name);
}

UserClipCategory NoopUserClipCategoryService::renameCategory(const UserClipCategoryID& id, const QString& name)
{
    // Read once so that both times in the result are equal.
    const Date now = Date::now();
    return UserClipCategory::validated(id, name, 0, now, now);
}

} // namespace tovarine
