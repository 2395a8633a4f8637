/*
 * Refuses each operation here by throwing an invalidState error whose code names what is
 * unavailable. No argument is looked at, so even an empty list of clips throws, and callers must
 * be ready to catch. Both combine operations share one code.
 */
#include "main/NoopMainServices.h"

#include "foundation/PrivacySafeError.h"

namespace tovarine {

ExpansionShortcutAssignment NoopTextExpansionAssignmentService::assignShortcut(const QString&, const ClipID&, Date)
{
    throw PrivacySafeError::invalidState(QStringLiteral("assign-expansion-shortcut-unavailable"));
}

ExpansionShortcutAssignment NoopTextExpansionAssignmentService::setAssignmentEnabled(const ClipID&, bool, Date)
{
    throw PrivacySafeError::invalidState(QStringLiteral("update-expansion-shortcut-unavailable"));
}

void NoopClipCombineService::pasteCombinedText(const QList<ClipID>&)
{
    throw PrivacySafeError::invalidState(QStringLiteral("combine-unavailable"));
}

ClipMetadata NoopClipCombineService::createCombinedTextClip(const QList<ClipID>&)
{
    throw PrivacySafeError::invalidState(QStringLiteral("combine-unavailable"));
}

} // namespace tovarine
