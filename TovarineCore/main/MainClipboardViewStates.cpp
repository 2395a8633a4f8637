/*
 * Builds the small values behind the banner, sheets and feedback capsule from a clip or from raw
 * texts, and maps the feedback outcome to its text and back. Each value copies what it needs when
 * it is built, so later changes to the clip do not reach it.
 */
#include "main/MainClipboardViewStates.h"

#include "diagnostics/PrivacyLogger.h"
#include "foundation/RawValue.h"
#include "presentation/ClipDisplayTitle.h"

namespace tovarine {

namespace {

// Both directions of the conversion read this one table, so an outcome added here can be written
// and read back.
const RawValueEntry<ShortcutFeedbackOutcome> kOutcomes[] = {{ShortcutFeedbackOutcome::Completed, "completed"},
                                                            {ShortcutFeedbackOutcome::Unavailable, "unavailable"},
                                                            {ShortcutFeedbackOutcome::Failed, "failed"}};

} // namespace

// The caller may pass the raw text, since it is redacted on the way in.
PasteRecoveryViewState::PasteRecoveryViewState(ClipID clipID, const QString& message)
    : clipID(std::move(clipID))
    , message(PrivacyLogger::redact(message))
{
}

ClipRenameViewState::ClipRenameViewState(const ClipMetadata& clip)
    : clipID(clip.id)
    , fallbackTitle(displayTitle(clip))
    , existingFriendlyTitle(clip.friendlyTitle)
{
}

ExpansionShortcutEditorViewState::ExpansionShortcutEditorViewState(
    const ClipMetadata& clip, std::optional<ExpansionShortcutAssignment> assignment)
    : clipID(clip.id)
    , clipTitle(displayTitle(clip))
    , existingAssignment(std::move(assignment))
{
}

// Tests the same optional as the action title, so heading and button agree; a new case has to be
// added to both.
QString ExpansionShortcutEditorViewState::title() const
{
    return existingAssignment ? QStringLiteral("Edit Expansion Shortcut") : QStringLiteral("Assign Expansion Shortcut");
}

QString ExpansionShortcutEditorViewState::actionTitle() const
{
    return existingAssignment ? QStringLiteral("Save") : QStringLiteral("Assign");
}

QString rawValue(ShortcutFeedbackOutcome outcome)
{
    return rawValueIn(kOutcomes, outcome);
}

std::optional<ShortcutFeedbackOutcome> shortcutFeedbackOutcomeFromRawValue(QStringView text)
{
    return fromRawValueIn(kOutcomes, text);
}

ShortcutFeedbackViewState::ShortcutFeedbackViewState(qint64 id, const QString& shortcut, const QString& message,
                                                     ShortcutFeedbackOutcome outcome,
                                                     const std::optional<QString>& guidance)
    : id(id)
    , shortcut(PrivacyLogger::redact(shortcut))
    , message(PrivacyLogger::redact(message))
    , guidance(guidance ? std::optional<QString>(PrivacyLogger::redact(*guidance)) : std::nullopt)
    , outcome(outcome)
{
}

} // namespace tovarine
