#pragma once

#include "model/Identifiers.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tovarine {

struct ClipMetadata;

/// Which part of the history the list shows. Nine fixed cases and one per
/// user category; there is no conversion from text back to a filter.
class ClipFilter final {
public:
    enum class Kind { All, Pinned, Prompts, Images, Text, Links, Code, Files, UserCategory, Trash };

    /// All: a filter carried in a QVariant (a view bound through the meta-object system) needs a default.
    ClipFilter()
        : ClipFilter(Kind::All)
    {
    }

    static ClipFilter all() { return ClipFilter(Kind::All); }
    static ClipFilter pinned() { return ClipFilter(Kind::Pinned); }
    static ClipFilter prompts() { return ClipFilter(Kind::Prompts); }
    static ClipFilter images() { return ClipFilter(Kind::Images); }
    static ClipFilter text() { return ClipFilter(Kind::Text); }
    static ClipFilter links() { return ClipFilter(Kind::Links); }
    static ClipFilter code() { return ClipFilter(Kind::Code); }
    static ClipFilter files() { return ClipFilter(Kind::Files); }
    static ClipFilter trash() { return ClipFilter(Kind::Trash); }
    static ClipFilter userCategory(UserClipCategoryID id) { return ClipFilter(Kind::UserCategory, id); }

    /// all, pinned, prompts, images, text, links, code, files, trash.
    static const QList<ClipFilter>& systemCases();
    /// all, pinned.
    static const QList<ClipFilter>& libraryCases();
    /// prompts, images, text, links, code, files.
    static const QList<ClipFilter>& typeCases();

    Kind kind() const { return m_kind; }
    /// The category of a userCategory filter; no value for every other case.
    const std::optional<UserClipCategoryID>& userCategoryID() const { return m_userCategoryID; }

    /// "all", "pinned", ... or "user-category:" and the upper-case UUID text.
    QString rawValue() const;
    /// The chip title; "Category" for every user category.
    QString displayName() const;
    bool isTypeFilter() const;

    friend bool operator==(const ClipFilter&, const ClipFilter&) = default;
    friend size_t qHash(const ClipFilter& filter, size_t seed = 0)
    {
        return filter.m_userCategoryID ? qHashMulti(seed, static_cast<int>(filter.m_kind), *filter.m_userCategoryID)
                                       : qHashMulti(seed, static_cast<int>(filter.m_kind));
    }

private:
    explicit ClipFilter(Kind kind, std::optional<UserClipCategoryID> id = std::nullopt)
        : m_kind(kind)
        , m_userCategoryID(id)
    {
    }

    Kind m_kind;
    std::optional<UserClipCategoryID> m_userCategoryID;
};

/// The number of clips each filter selects; a filter without an entry has no count.
class SidebarCounts final {
public:
    SidebarCounts() = default;
    explicit SidebarCounts(QHash<ClipFilter, qint64> values)
        : m_values(std::move(values))
    {
    }

    const QHash<ClipFilter, qint64>& values() const { return m_values; }
    /// The stored count, or no value when the filter has no entry (never zero for a missing one).
    std::optional<qint64> count(const ClipFilter& filter) const;

    friend bool operator==(const SidebarCounts&, const SidebarCounts&) = default;

private:
    QHash<ClipFilter, qint64> m_values;
};

/// Whether `clip` belongs under `filter`, its deletion state aside: the type filters look at
/// the kind, not the category, so a group clip is none of them.
bool filterAdmits(const ClipFilter& filter, const ClipMetadata& clip);

} // namespace tovarine
