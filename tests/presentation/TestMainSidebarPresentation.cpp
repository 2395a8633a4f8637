/*
 * Checks the sidebar's layout as plain data: which sections appear, in what order, with which
 * items, and what title an item shows. The rows vary only the user's categories and whether types
 * are included, while the expected list fixes the rest, so a change to any section has to be
 * repeated here.
 */
#include "presentation/MainSidebarPresentation.h"

#include <QTest>

using namespace tovarine;

namespace {

// Wraps built-in filters as items without a name of their own, with the last field false; items
// for user categories carry a name and true.
QList<MainSidebarItem> plain(const QList<ClipFilter>& filters)
{
    QList<MainSidebarItem> items;
    for (const ClipFilter& filter : filters)
        items.append({filter, std::nullopt, false});
    return items;
}

// Every call draws a new random ID, so two categories with the same name are still different ones.
UserClipCategory category(const QString& name)
{
    return UserClipCategory::validated(UserClipCategoryID::random(), name, 0, {}, {});
}

} // namespace

class TestMainSidebarPresentation final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sections_data()
    {
        QTest::addColumn<QList<UserClipCategory>>("categories");
        QTest::addColumn<bool>("includesTypes");
        QTest::addColumn<QList<MainSidebarItem>>("categoryItems");
        QTest::addColumn<QList<MainSidebarItem>>("typeItems");

        QTest::newRow("nothing to show") << QList<UserClipCategory>() << true << QList<MainSidebarItem>()
                                         << plain(ClipFilter::typeCases());
        // Leaving out the types empties their section but does not remove it, as the fixed list in
        // sections shows.
        QTest::newRow("types collapsed") << QList<UserClipCategory>() << false << QList<MainSidebarItem>()
                                         << QList<MainSidebarItem>();

        // Same names are neither merged nor sorted: two entries, two identities, caller's order.
        const UserClipCategory first = category(QStringLiteral("Work"));
        const UserClipCategory second = category(QStringLiteral("Work"));
        // Sorting by name would move this entry to the front; it has to stay last.
        const UserClipCategory third = category(QStringLiteral("Another"));
        QTest::newRow("categories in given order")
            << QList<UserClipCategory>{first, second, third} << true
            << QList<MainSidebarItem>{{ClipFilter::userCategory(first.id), QStringLiteral("Work"), true},
                                      {ClipFilter::userCategory(second.id), QStringLiteral("Work"), true},
                                      {ClipFilter::userCategory(third.id), QStringLiteral("Another"), true}}
            << plain(ClipFilter::typeCases());
    }

    void sections()
    {
        QFETCH(QList<UserClipCategory>, categories);
        QFETCH(bool, includesTypes);
        QFETCH(QList<MainSidebarItem>, categoryItems);
        QFETCH(QList<MainSidebarItem>, typeItems);

        // Four sections come back in this order even when one has no items. Only the last has no
        // heading.
        const QList<MainSidebarSection> expected{
            {QStringLiteral("LIBRARY"), plain({ClipFilter::all(), ClipFilter::pinned()}), false, false},
            {QStringLiteral("CATEGORIES"), categoryItems, false, false},
            {QStringLiteral("TYPES"), typeItems, false, true},
            {std::nullopt, plain({ClipFilter::trash()}), true, false},
        };
        QCOMPARE(MainSidebarPresentation::sections(categories, includesTypes), expected);
    }

    void itemTitles()
    {
        const auto sections = MainSidebarPresentation::defaultSections();
        QCOMPARE(sections, MainSidebarPresentation::sections({}, true));
        // Positions follow the section order: 0 is LIBRARY, whose first filter, all, is titled
        // Recent, and 3 is the section holding the trash.
        QCOMPARE(sections.at(0).items.at(0).title(), QStringLiteral("Recent"));
        QCOMPARE(sections.at(3).items.at(0).title(), QStringLiteral("Trash"));

        const UserClipCategory work = category(QStringLiteral("Work"));
        const MainSidebarItem item{ClipFilter::userCategory(work.id), work.name, true};
        QCOMPARE(item.title(), QStringLiteral("Work"));
        QCOMPARE(item.id(), ClipFilter::userCategory(work.id));
        // Equality includes the name, so a renamed category makes a different item although its
        // id, the filter, is the same.
        QVERIFY(!(item == MainSidebarItem{ClipFilter::userCategory(work.id), std::nullopt, true}));
        // Without a name, a category item falls back to a general title.
        QCOMPARE((MainSidebarItem{ClipFilter::userCategory(work.id), std::nullopt, true}).title(),
                 QStringLiteral("Category"));
    }
};

QTEST_GUILESS_MAIN(TestMainSidebarPresentation)
#include "TestMainSidebarPresentation.moc"
