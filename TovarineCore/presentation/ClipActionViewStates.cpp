/*
 * Builds a move target from a user category; one constructor delegates to the other, so the name
 * is redacted in a single place.
 */
#include "presentation/ClipActionViewStates.h"

#include "diagnostics/PrivacyLogger.h"

namespace tovarine {

ClipCategoryMoveTargetViewState::ClipCategoryMoveTargetViewState(UserClipCategoryID id, const QString& displayName)
    : id(std::move(id))
    , displayName(PrivacyLogger::redact(displayName))
{
}

ClipCategoryMoveTargetViewState::ClipCategoryMoveTargetViewState(const UserClipCategory& category)
    : ClipCategoryMoveTargetViewState(category.id, category.name)
{
}

} // namespace tovarine
