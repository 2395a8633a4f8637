#include "presentation/ClipRowViewState.h"

#include "model/ClipTextLimits.h"
#include "model/TextRules.h"
#include "presentation/ClipDisplayTitle.h"
#include "services/PreviewTextFormatter.h"

namespace tovarine {

namespace {

/// The source's name cut as a new clip's is: names stored before that bound may be any length.
std::optional<QString> boundedSourceName(const std::optional<SourceApplication>& source)
{
    if (!source || !source->localizedName)
        return std::nullopt;
    return text::cappedCharacters(*source->localizedName, ClipTextLimits::sourceNameCodeUnits,
                                  ClipTextLimits::sourceNameCodeUnits)
        .value;
}

} // namespace

ClipRowViewState::ClipRowViewState(const ClipMetadata& clip,
                                   const std::optional<ExpansionShortcutAssignment>& expansionAssignment,
                                   const TextExpansionPreferences& preferences, int snippetLimit)
    : id(clip.id)
    , kind(clip.kind)
    // A row is one line, and no longer than a summary: a friendly title has no limit, and
    // titles stored before they had one in code units may be any length.
    , title(PreviewTextFormatter::cappedPreview(displayTitle(clip), ClipTextLimits::summaryCharacters,
                                                ClipTextLimits::summaryCodeUnits)
                .value)
    , snippet(ClipRowViewState::snippetText(clip.summary, snippetLimit))
    , expansionBadge(expansionAssignment ? expansionAssignment->safeBadgeDisplay(preferences) : std::nullopt)
    , sourceName(boundedSourceName(clip.sourceApplication))
    , createdAt(clip.createdAt)
    , isPinned(clip.pinnedAt.has_value())
    , deletionState(clip.deletionState)
    , category(clip.category)
    , imageMetadata(clip.imageMetadata)
{
}

QString ClipRowViewState::snippetText(const QString& summary, int limit)
{
    const QString line = text::collapsedWhiteSpace(summary);
    // Bounded in code units as a stored summary is, "..." included: summaries stored
    // before they had that bound may be any length.
    const QString ellipsis = QStringLiteral("...");
    const qsizetype bound = ClipTextLimits::summaryCodeUnits;
    if (!PreviewTextFormatter::cappedPreview(line, limit, bound).isTruncated)
        return line;
    return PreviewTextFormatter::cappedPreview(line, limit - 1, bound - ellipsis.size()).value + ellipsis;
}

} // namespace tovarine
