#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tovarine {

/// What a clip holds.
enum class ClipKind { Text, Image, Link, Code, File, Group };

QString rawValue(ClipKind kind);
std::optional<ClipKind> clipKindFromRawValue(QStringView text);
/// Every kind in declaration order.
const QList<ClipKind>& allClipKinds();
QString displayName(ClipKind kind);

/// The kind may become an item of a grouped clip: text, image, link, code.
bool isSupportedGroupedChildKind(ClipKind kind);
/// The kind counts as a text item of a group: text, link, code.
bool isGroupTextLikeKind(ClipKind kind);
/// The text editor's case-changing actions apply: the same kinds as isGroupTextLikeKind.
inline bool supportsTextCasing(ClipKind kind)
{
    return isGroupTextLikeKind(kind);
}
/// A text-expansion shortcut may point at the kind: every kind but file.
bool isExpansionAssignableKind(ClipKind kind);

/// The kind of a copied text: `link` when the whole text, untrimmed and without
/// any white space, parses (tolerantly, as browsers do) as a URL with a scheme; else `code` when it contains
/// "{", "func " or "const " (case-sensitive); else `text`.
ClipKind copiedTextKind(const QString& text);

/// Whether a clip is in the history or in the trash.
enum class ClipDeletionState { Active, Deleted };

QString rawValue(ClipDeletionState state);
std::optional<ClipDeletionState> clipDeletionStateFromRawValue(QStringView text);

/// The built-in category of a clip.
enum class ClipCategory { Text, Prompts, Images, Links, Code, Files };

QString rawValue(ClipCategory category);
std::optional<ClipCategory> clipCategoryFromRawValue(QStringView text);
/// Every category in declaration order.
const QList<ClipCategory>& allClipCategories();
QString displayName(ClipCategory category);
/// The category a clip of `kind` receives at capture; no kind maps to prompts.
ClipCategory defaultCategory(ClipKind kind);
/// Clips are moved by hand only into a category that accepts them: text only.
bool acceptsManualTextClips(ClipCategory category);

/// Who chose a clip's category.
enum class ClipCategoryAssignmentSource { Automatic, Manual };

QString rawValue(ClipCategoryAssignmentSource source);
std::optional<ClipCategoryAssignmentSource> clipCategoryAssignmentSourceFromRawValue(QStringView text);

} // namespace tovarine
