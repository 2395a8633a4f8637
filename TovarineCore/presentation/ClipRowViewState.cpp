#include "presentation/ClipRowViewState.h"

#include "model/TextRules.h"
#include "presentation/ClipDisplayTitle.h"

#include <QTextBoundaryFinder>

namespace tovarine {

ClipRowViewState::ClipRowViewState(const ClipMetadata& clip,
                                   const std::optional<ExpansionShortcutAssignment>& expansionAssignment,
                                   const TextExpansionPreferences& preferences, int snippetLimit)
    : id(clip.id)
    , kind(clip.kind)
    , title(displayTitle(clip))
    , snippet(ClipRowViewState::snippetText(clip.summary, snippetLimit))
    , expansionBadge(expansionAssignment ? expansionAssignment->safeBadgeDisplay(preferences) : std::nullopt)
    , sourceName(clip.sourceApplication ? clip.sourceApplication->localizedName : std::nullopt)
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
    // Walk at most limit + 1 clusters: a long summary is never counted whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    qsizetype cutEnd = 0;
    qsizetype clusters = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        if (clusters == limit)
            return line.left(cutEnd) + QStringLiteral("...");
        ++clusters;
        if (clusters <= limit - 1)
            cutEnd = next;
    }
    if (clusters <= limit)
        return line;
    return line.left(cutEnd) + QStringLiteral("...");
}

} // namespace tovarine
