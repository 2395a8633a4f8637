/*
 * Turns the clip enums into text and back, and holds the rules that depend on a clip's kind or
 * category. One table per enum serves both directions of the raw-value conversion, and the lists
 * of all kinds and categories are drawn from the same tables. Copied text is sorted into link,
 * code or text here, and defaultCategory then maps a kind to a built-in category.
 */
#include "model/ClipKind.h"

#include "foundation/RawValue.h"
#include "model/TextRules.h"

#include <QUrl>

#include <algorithm>

namespace tovarine {

namespace {

// ClipMetadata writes these words to JSON and requires them when reading, so changing one makes
// clips already written unreadable. Keep the rows in the enum's order, which allClipKinds
// promises.
const RawValueEntry<ClipKind> kKinds[] = {
    {ClipKind::Text, "text"}, {ClipKind::Image, "image"}, {ClipKind::Link, "link"},
    {ClipKind::Code, "code"}, {ClipKind::File, "file"},   {ClipKind::Group, "group"},
};

const RawValueEntry<ClipDeletionState> kDeletionStates[] = {
    {ClipDeletionState::Active, "active"},
    {ClipDeletionState::Deleted, "deleted"},
};

// Several words differ from the kind's only by the plural, such as "images" against "image", so
// the two tables can't stand in for each other.
const RawValueEntry<ClipCategory> kCategories[] = {
    {ClipCategory::Text, "text"},   {ClipCategory::Prompts, "prompts"}, {ClipCategory::Images, "images"},
    {ClipCategory::Links, "links"}, {ClipCategory::Code, "code"},       {ClipCategory::Files, "files"},
};

const RawValueEntry<ClipCategoryAssignmentSource> kAssignmentSources[] = {
    {ClipCategoryAssignmentSource::Automatic, "automatic"},
    {ClipCategoryAssignmentSource::Manual, "manual"},
};

} // namespace

QString rawValue(ClipKind kind)
{
    return rawValueIn(kKinds, kind);
}

std::optional<ClipKind> clipKindFromRawValue(QStringView text)
{
    return fromRawValueIn(kKinds, text);
}

const QList<ClipKind>& allClipKinds()
{
    static const QList<ClipKind> cases = casesIn(kKinds);
    return cases;
}

QString displayName(ClipKind kind)
{
    switch (kind) {
    case ClipKind::Text:
        return QStringLiteral("Text");
    case ClipKind::Image:
        return QStringLiteral("Image");
    case ClipKind::Link:
        return QStringLiteral("Link");
    case ClipKind::Code:
        return QStringLiteral("Code");
    case ClipKind::File:
        return QStringLiteral("File");
    case ClipKind::Group:
        return QStringLiteral("Group");
    }
    return {};
}

// The order of the tests decides: "note:abc" is a link because "note" parses as a scheme, while
// "note: abc" contains a space, skips the URL parse and ends as text. A link that also contains
// "{" stays a link. Empty text has no scheme and no code marker, so it is text.
ClipKind copiedTextKind(const QString& text)
{
    // Every white-space character lies in the BMP, so the UTF-16 units are tested as
    // they are; the URL parse, the costly part, runs only for text without any.
    const bool hasWhiteSpace =
        std::any_of(text.cbegin(), text.cend(), [](QChar unit) { return text::isWhiteSpace(unit.unicode()); });
    if (!hasWhiteSpace) {
        const QUrl url(text);
        // Validity alone is too weak, since a single word such as "hello" is a valid relative URL;
        // only the scheme makes it a link.
        if (url.isValid() && !url.scheme().isEmpty())
            return ClipKind::Link;
    }
    if (text.contains(QLatin1Char('{')) || text.contains(QLatin1String("func ")) ||
        text.contains(QLatin1String("const ")))
        return ClipKind::Code;
    return ClipKind::Text;
}

bool isSupportedGroupedChildKind(ClipKind kind)
{
    // Groups are excluded, so they can't be nested. Because this names the exceptions, a newly
    // added kind would be accepted unless it is listed here.
    return kind != ClipKind::File && kind != ClipKind::Group;
}

bool isGroupTextLikeKind(ClipKind kind)
{
    // supportsTextCasing forwards to this test, so a kind added here also gains the case-changing
    // actions.
    return kind == ClipKind::Text || kind == ClipKind::Link || kind == ClipKind::Code;
}

bool isExpansionAssignableKind(ClipKind kind)
{
    // Groups pass. ClipMetadata::isExpansionAssignableTarget repeats this kind test and adds the
    // active state, so change both together.
    return kind != ClipKind::File;
}

QString rawValue(ClipDeletionState state)
{
    return rawValueIn(kDeletionStates, state);
}

std::optional<ClipDeletionState> clipDeletionStateFromRawValue(QStringView text)
{
    return fromRawValueIn(kDeletionStates, text);
}

QString rawValue(ClipCategory category)
{
    return rawValueIn(kCategories, category);
}

std::optional<ClipCategory> clipCategoryFromRawValue(QStringView text)
{
    return fromRawValueIn(kCategories, text);
}

const QList<ClipCategory>& allClipCategories()
{
    static const QList<ClipCategory> cases = casesIn(kCategories);
    return cases;
}

QString displayName(ClipCategory category)
{
    switch (category) {
    case ClipCategory::Text:
        return QStringLiteral("Text");
    case ClipCategory::Prompts:
        return QStringLiteral("Prompts");
    case ClipCategory::Images:
        return QStringLiteral("Images");
    case ClipCategory::Links:
        return QStringLiteral("Links");
    case ClipCategory::Code:
        return QStringLiteral("Code");
    case ClipCategory::Files:
        return QStringLiteral("Files");
    }
    return {};
}

ClipCategory defaultCategory(ClipKind kind)
{
    switch (kind) {
    case ClipKind::Image:
        return ClipCategory::Images;
    case ClipKind::Link:
        return ClipCategory::Links;
    case ClipKind::Code:
        return ClipCategory::Code;
    case ClipKind::File:
        return ClipCategory::Files;
    // A group has no category of its own and lands in Text. The category therefore can't tell a
    // group from a text clip; only the kind can.
    case ClipKind::Text:
    case ClipKind::Group:
        break;
    }
    return ClipCategory::Text;
}

bool acceptsManualTextClips(ClipCategory category)
{
    return category == ClipCategory::Text;
}

QString rawValue(ClipCategoryAssignmentSource source)
{
    return rawValueIn(kAssignmentSources, source);
}

std::optional<ClipCategoryAssignmentSource> clipCategoryAssignmentSourceFromRawValue(QStringView text)
{
    return fromRawValueIn(kAssignmentSources, text);
}

} // namespace tovarine
