/*
 * Pins down the behaviour of clip filters and of the value types used for sidebar counts and
 * searching. Filters are checked through raw values, display names, the type flag, equality and
 * hashing, against expectations written out by hand. The count and search tests then use those
 * filters as keys and as query members. Equality is the common thread: values that differ in one
 * member, even in whether an optional is set, must not compare equal. The tests share two category
 * IDs and a clip builder, and pass no state to one another.
 */
#include "model/ClipFilter.h"
#include "model/SearchQuery.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace tovarine;

namespace {

// Both IDs are spelt in lower case here, while the raw value of a user category filter is expected
// in upper case, so the table row for kWork also covers that conversion.
const UserClipCategoryID kWork(QUuid(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d")));
const UserClipCategoryID kHome(QUuid(QStringLiteral("ffeeddcc-bbaa-4988-8776-655443322110")));

// Gives the clip a fresh random ID, so two results differ even when built from the same date. The
// one date fills both required date members.
ClipMetadata clip(Date createdAt)
{
    return ClipMetadata(ClipID::random(), ClipKind::Text, QStringLiteral("t"), QStringLiteral("s"), std::nullopt,
                        std::nullopt, createdAt, createdAt, std::nullopt, ClipDeletionState::Active,
                        QStringLiteral("00"), std::nullopt, ClipCategoryAssignmentSource::Automatic, std::nullopt,
                        std::nullopt, false, std::nullopt, std::nullopt);
}

} // namespace

// QTest runs the private slots as separate tests. A slot ending in _data fills a table first, and
// the slot of the same name then runs once for each of its rows.
class TestClipFilter final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cases_data()
    {
        QTest::addColumn<ClipFilter>("filter");
        QTest::addColumn<QString>("rawValue");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<bool>("isType");
        QTest::newRow("all") << ClipFilter::all() << "all"
                             << "Recent" << false;
        QTest::newRow("pinned") << ClipFilter::pinned() << "pinned"
                                << "Pinned" << false;
        QTest::newRow("prompts") << ClipFilter::prompts() << "prompts"
                                 << "Prompts" << true;
        QTest::newRow("images") << ClipFilter::images() << "images"
                                << "Images" << true;
        QTest::newRow("text") << ClipFilter::text() << "text"
                              << "Text" << true;
        QTest::newRow("links") << ClipFilter::links() << "links"
                               << "Links" << true;
        QTest::newRow("code") << ClipFilter::code() << "code"
                              << "Code" << true;
        QTest::newRow("files") << ClipFilter::files() << "files"
                               << "Files" << true;
        QTest::newRow("trash") << ClipFilter::trash() << "trash"
                               << "Trash" << false;
        QTest::newRow("user category") << ClipFilter::userCategory(kWork)
                                       << "user-category:0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"
                                       << "Category" << false;
    }

    void cases()
    {
        QFETCH(ClipFilter, filter);
        QFETCH(QString, rawValue);
        QFETCH(QString, displayName);
        QFETCH(bool, isType);
        QCOMPARE(filter.rawValue(), rawValue);
        QCOMPARE(filter.displayName(), displayName);
        QCOMPARE(filter.isTypeFilter(), isType);
    }

    void caseLists()
    {
        QStringList system;
        for (const ClipFilter& filter : ClipFilter::systemCases())
            system << filter.rawValue();
        QCOMPARE(system,
                 (QStringList{"all", "pinned", "prompts", "images", "text", "links", "code", "files", "trash"}));
        QCOMPARE(ClipFilter::libraryCases(), (QList<ClipFilter>{ClipFilter::all(), ClipFilter::pinned()}));
        // Skipping two entries and taking six gives indexes 2 to 7, prompts to files, so the type
        // filters must stay together and in this order within systemCases.
        QCOMPARE(ClipFilter::typeCases(), ClipFilter::systemCases().mid(2, 6));
        // The ID is random, so its shape is checked instead of its value: 8, three times 4, then
        // 12 upper-case hex digits. The anchors rule out braces or trailing text.
        QVERIFY(QRegularExpression(QStringLiteral("^user-category:[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(ClipFilter::userCategory(UserClipCategoryID::random()).rawValue())
                    .hasMatch());
    }

    void equalityAndHashing()
    {
        // The second ID is a separate object rebuilt from the same UUID, which shows that equality
        // rests on the value held.
        QCOMPARE(ClipFilter::userCategory(kWork), ClipFilter::userCategory(UserClipCategoryID(kWork.rawValue())));
        QVERIFY(ClipFilter::userCategory(kWork) != ClipFilter::userCategory(kHome));
        QVERIFY(ClipFilter::all() != ClipFilter::userCategory(kWork));
        QVERIFY(ClipFilter::trash() != ClipFilter::userCategory(kWork));
        QCOMPARE(ClipFilter::userCategory(kWork).userCategoryID(), std::optional<UserClipCategoryID>(kWork));
        QCOMPARE(ClipFilter::text().userCategoryID(), std::nullopt);

        QSet<ClipFilter> set(ClipFilter::systemCases().cbegin(), ClipFilter::systemCases().cend());
        // The work category goes in twice and must be stored once: nine system cases plus two
        // categories make 11. This needs equal filters to hash alike.
        set << ClipFilter::userCategory(kWork) << ClipFilter::userCategory(kHome) << ClipFilter::userCategory(kWork);
        QCOMPARE(set.size(), 11);
    }

    void sidebarCounts()
    {
        const SidebarCounts counts(
            {{ClipFilter::all(), 7}, {ClipFilter::trash(), 0}, {ClipFilter::userCategory(kWork), 2}});
        // A count of zero and a missing count are different answers: trash was given as 0 and
        // returns 0, while pinned was never given and returns no value.
        QCOMPARE(counts.count(ClipFilter::all()), std::optional<qint64>(7));
        QCOMPARE(counts.count(ClipFilter::trash()), std::optional<qint64>(0));
        QCOMPARE(counts.count(ClipFilter::userCategory(kWork)), std::optional<qint64>(2));
        QCOMPARE(counts.count(ClipFilter::userCategory(kHome)), std::nullopt);
        QCOMPARE(counts.count(ClipFilter::pinned()), std::nullopt);
        QCOMPARE(SidebarCounts().count(ClipFilter::all()), std::nullopt);
        QCOMPARE(counts, SidebarCounts(counts.values()));
        QVERIFY(!(counts == SidebarCounts({{ClipFilter::all(), 7}})));
    }

    void searchValues()
    {
        const Date created = Date::fromSecondsSince1970(1700000000.5);
        const ClipID id = ClipID::random();
        const SearchPageCursor cursor{id, std::nullopt, std::nullopt, created};
        // An optional holding 0.0 is not the same as an empty one, so these two cursors must
        // differ.
        QVERIFY(!(cursor == SearchPageCursor{id, std::nullopt, 0.0, created}));
        QVERIFY(!(cursor == SearchPageCursor{id, created, std::nullopt, created}));
        QCOMPARE(cursor, (SearchPageCursor{ClipID(id.rawValue()), std::nullopt, std::nullopt, created}));

        // The query keeps zero and negative page sizes as given, without clamping, so code that
        // reads pageSize can't assume it is positive.
        for (int pageSize : {0, -3}) {
            const PagedSearchQuery query{QStringLiteral("x"), ClipFilter::text(), pageSize};
            QCOMPARE(query.pageSize, pageSize);
            QCOMPARE(query.cursor, std::nullopt);
        }
        QVERIFY(!(PagedSearchQuery{QString(), ClipFilter::text(), 30, cursor} ==
                  PagedSearchQuery{QString(), ClipFilter::text(), 30}));
        QVERIFY(!(SearchQuery{QStringLiteral("a"), ClipFilter::all(), 30} ==
                  SearchQuery{QStringLiteral("a"), ClipFilter::userCategory(kWork), 30}));

        const QList<ClipMetadata> items{clip(created), clip(created.addingSeconds(-1))};
        QCOMPARE((SearchPage{items, cursor, true}), (SearchPage{items, cursor, true}));
        QVERIFY(!(SearchPage{items, cursor, true} == SearchPage{items, cursor, false}));
        // Cuts the list to its first clip while cursor and flag stay equal, so the items alone
        // must make the pages differ.
        QVERIFY(!(SearchPage{items, cursor, true} == SearchPage{items.mid(0, 1), cursor, true}));
    }
};

QTEST_GUILESS_MAIN(TestClipFilter)
#include "TestClipFilter.moc"
