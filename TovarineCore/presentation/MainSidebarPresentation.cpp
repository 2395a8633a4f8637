/*
 * Turns filters and user categories into plain sidebar values: items first, then the groups that
 * hold them, with nothing kept between calls but the shared default layout.
 */
#include "presentation/MainSidebarPresentation.h"

namespace tovarine::MainSidebarPresentation {

namespace {

// No title override is set, so each of these items shows its filter's own display name.
QList<MainSidebarItem> itemsOf(const QList<ClipFilter>& filters)
{
    QList<MainSidebarItem> items;
    for (const ClipFilter& filter : filters)
        items.append({filter, std::nullopt, false});
    return items;
}

} // namespace

QList<MainSidebarSection> sections(const QList<UserClipCategory>& userCategories, bool includesTypes)
{
    QList<MainSidebarItem> categoryItems;
    for (const UserClipCategory& category : userCategories)
        categoryItems.append({ClipFilter::userCategory(category.id), category.name, true});

    // With types left out, the TYPES group stays in the list without items, so the trash group
    // keeps index 3 either way.
    return {
        {QStringLiteral("LIBRARY"), itemsOf(ClipFilter::libraryCases()), false, false},
        {QStringLiteral("CATEGORIES"), categoryItems, false, false},
        {QStringLiteral("TYPES"), includesTypes ? itemsOf(ClipFilter::typeCases()) : QList<MainSidebarItem>(), false,
         true},
        {std::nullopt, itemsOf({ClipFilter::trash()}), true, false},
    };
}

const QList<MainSidebarSection>& defaultSections()
{
    static const QList<MainSidebarSection> result = sections({}, true);
    return result;
}

} // namespace tovarine::MainSidebarPresentation
