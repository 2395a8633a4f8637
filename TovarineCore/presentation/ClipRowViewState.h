#pragma once

#include "model/ClipMetadata.h"
#include "model/ExpansionShortcut.h"
#include "model/TextExpansionPreferences.h"

#include <QString>

#include <optional>

namespace tovarine {

/// What one row of the list renders.
struct ClipRowViewState {
    /// The limit the list's rows use.
    static constexpr int defaultSnippetLimit = 120;

    /// The summary becomes one line of at most `snippetLimit` characters (grapheme
    /// clusters) and as many UTF-16 units as a stored summary may hold; a longer one keeps
    /// `snippetLimit - 1` of them, within that bound, followed by "...".
    /// The badge is the assignment's under `preferences`, none without one.
    ClipRowViewState(const ClipMetadata& clip, const std::optional<ExpansionShortcutAssignment>& expansionAssignment,
                     const TextExpansionPreferences& preferences, int snippetLimit);

    ClipID id;
    ClipKind kind;
    /// The clip's display title, cut to the characters and UTF-16 units a summary may hold.
    QString title;
    QString snippet;
    std::optional<QString> expansionBadge;
    /// The source application's name as stored; none without an application or name.
    std::optional<QString> sourceName;
    Date createdAt;
    bool isPinned;
    ClipDeletionState deletionState;
    ClipCategory category;
    std::optional<ClipImageMetadata> imageMetadata;

    /// `summary` with every run of white space made one space, none at either end,
    /// cut as described above.
    static QString snippetText(const QString& summary, int limit);

    friend bool operator==(const ClipRowViewState&, const ClipRowViewState&) = default;
};

} // namespace tovarine
