#pragma once

#include "model/UserClipCategory.h"
#include "model/ClipFilter.h"

#include <QList>
#include <QString>

#include <optional>

namespace tovarine {

/// One entry of the sidebar, identified by its filter.
struct MainSidebarItem {
    ClipFilter filter;
    /// Shown instead of the filter's display name (a user category's name).
    std::optional<QString> titleOverride = std::nullopt;
    /// Only user categories offer renaming.
    bool canRename = false;

    const ClipFilter& id() const { return filter; }
    QString title() const { return titleOverride.value_or(filter.displayName()); }

    friend bool operator==(const MainSidebarItem&, const MainSidebarItem&) = default;
};

/// One group of sidebar entries.
struct MainSidebarSection {
    std::optional<QString> title;
    QList<MainSidebarItem> items;
    /// A divider sets the group apart from the groups above it.
    bool isSeparated = false;
    /// The header collapses and expands the group.
    bool isCollapsible = false;

    friend bool operator==(const MainSidebarSection&, const MainSidebarSection&) = default;
};

/// The sidebar layout.
namespace MainSidebarPresentation {

/// Always four groups: LIBRARY, CATEGORIES (the given categories in the given
/// order), TYPES (empty unless `includesTypes`) and an untitled trash group.
QList<MainSidebarSection> sections(const QList<UserClipCategory>& userCategories, bool includesTypes);

/// sections() for no user categories with the types shown, built once.
const QList<MainSidebarSection>& defaultSections();

} // namespace MainSidebarPresentation

} // namespace tovarine
