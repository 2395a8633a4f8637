/*
 * Renames a clip in two steps, a write to the clip repository and then an event for listeners,
 * after confirming that the clip is still active.
 */
#include "services/ClipRenamingService.h"

#include "foundation/PrivacySafeError.h"
#include "model/TextRules.h"
#include "services/ClipboardHistoryEvents.h"
#include "storage/repositories/ClipRepository.h"

namespace tovarine {

void LocalClipRenamingService::setFriendlyTitle(const ClipID& id, const std::optional<QString>& title)
{
    const auto clip = m_repository.find(id);
    if (!clip || clip->deletionState != ClipDeletionState::Active)
        throw PrivacySafeError::invalidState(QStringLiteral("rename-unavailable-clip"));
    // An empty value makes the repository clear the title, so a title that collapses to nothing is
    // treated like none.
    std::optional<QString> friendlyTitle;
    if (title) {
        QString collapsed = text::collapsedWhiteSpace(*title);
        if (!collapsed.isEmpty())
            friendlyTitle = std::move(collapsed);
    }
    m_repository.setFriendlyTitle(id, friendlyTitle, Date::now());
    m_eventPublisher.publish(ClipboardHistoryMutation::updated(id));
}

} // namespace tovarine
