/*
 * Defines what each clip list filter is called, which filters form the fixed groups, and which
 * clips a filter lets through. A filter is a small value made of a kind and, for user categories,
 * an ID. The group lists, the type test and the count lookup therefore all rest on the equality
 * and hash in the header. Matching reads only the clip's metadata and leaves its deletion state to
 * the caller.
 */
#include "model/ClipFilter.h"

#include "model/ClipMetadata.h"

namespace tovarine {

const QList<ClipFilter>& ClipFilter::systemCases()
{
    // Built on the first call and kept, so the returned reference stays valid. User categories
    // can't be listed here because each needs an ID.
    static const QList<ClipFilter> cases{all(),   pinned(), prompts(), images(), text(),
                                         links(), code(),   files(),   trash()};
    return cases;
}

const QList<ClipFilter>& ClipFilter::libraryCases()
{
    static const QList<ClipFilter> cases{all(), pinned()};
    return cases;
}

const QList<ClipFilter>& ClipFilter::typeCases()
{
    static const QList<ClipFilter> cases{prompts(), images(), text(), links(), code(), files()};
    return cases;
}

QString ClipFilter::rawValue() const
{
    switch (m_kind) {
    case Kind::All:
        return QStringLiteral("all");
    case Kind::Pinned:
        return QStringLiteral("pinned");
    case Kind::Prompts:
        return QStringLiteral("prompts");
    case Kind::Images:
        return QStringLiteral("images");
    case Kind::Text:
        return QStringLiteral("text");
    case Kind::Links:
        return QStringLiteral("links");
    case Kind::Code:
        return QStringLiteral("code");
    case Kind::Files:
        return QStringLiteral("files");
    case Kind::Trash:
        return QStringLiteral("trash");
    case Kind::UserCategory:
        break;
    }
    // Only a user category gets here, and userCategory() is the one factory for that kind and
    // demands an ID, so the dereference holds. A new kind without a case above would arrive with
    // an empty ID.
    return QStringLiteral("user-category:") + m_userCategoryID->text();
}

QString ClipFilter::displayName() const
{
    switch (m_kind) {
    case Kind::All:
        return QStringLiteral("Recent");
    case Kind::Pinned:
        return QStringLiteral("Pinned");
    case Kind::Prompts:
        return QStringLiteral("Prompts");
    case Kind::Images:
        return QStringLiteral("Images");
    case Kind::Text:
        return QStringLiteral("Text");
    case Kind::Links:
        return QStringLiteral("Links");
    case Kind::Code:
        return QStringLiteral("Code");
    case Kind::Files:
        return QStringLiteral("Files");
    case Kind::Trash:
        return QStringLiteral("Trash");
    case Kind::UserCategory:
        break;
    }
    return QStringLiteral("Category");
}

bool ClipFilter::isTypeFilter() const
{
    return typeCases().contains(*this);
}

std::optional<qint64> SidebarCounts::count(const ClipFilter& filter) const
{
    // A lookup by iterator keeps a stored 0 apart from a missing entry, which value() would also
    // report as 0.
    const auto found = m_values.constFind(filter);
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}

bool filterAdmits(const ClipFilter& filter, const ClipMetadata& clip)
{
    switch (filter.kind()) {
    case ClipFilter::Kind::All:
    case ClipFilter::Kind::Trash:
        // An active clip passes the Trash filter and a deleted one passes All, so callers must
        // compare deletionState themselves.
        return true;
    case ClipFilter::Kind::Pinned:
        return clip.pinnedAt.has_value();
    case ClipFilter::Kind::Prompts:
        // Independent of the kind: a text clip with isPrompt set is admitted by both Prompts and
        // Text.
        return clip.isPrompt;
    // The type filters look at the kind, not the category: a group clip is none of them.
    case ClipFilter::Kind::Images:
        return clip.kind == ClipKind::Image;
    case ClipFilter::Kind::Text:
        return clip.kind == ClipKind::Text;
    case ClipFilter::Kind::Links:
        return clip.kind == ClipKind::Link;
    case ClipFilter::Kind::Code:
        return clip.kind == ClipKind::Code;
    case ClipFilter::Kind::Files:
        return clip.kind == ClipKind::File;
    case ClipFilter::Kind::UserCategory:
        // The filter's ID is always set here, so a clip without a user category never matches.
        return clip.userCategoryID == filter.userCategoryID();
    }
    return false;
}

} // namespace tovarine
