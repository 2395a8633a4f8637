#include "support/ServiceFixture.h"

#include "services/SearchServices.h"
#include "support/ErrorTesting.h"

#include <QTest>

using namespace tovarine;
using test::makeClip;

namespace {

/// A service that implements only `search`, over a fixed list, so it pages through the default.
class SearchOnlyService final : public SearchServicing {
public:
    QList<ClipMetadata> clips;
    QList<SearchQuery> queries;
    std::optional<PrivacySafeError> failure;

    QList<ClipMetadata> search(const SearchQuery& query) override
    {
        queries.append(query);
        if (failure)
            throw *failure;
        return clips.mid(0, query.limit);
    }
};

} // namespace

class TestSearchServices final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void localServicesAnswerWhatTheStoreAnswers()
    {
        test::ServiceStoreFixture store;
        for (int i = 0; i < 5; ++i) {
            ClipMetadata clip = makeClip(100 + i);
            if (i == 1)
                clip.pinnedAt = Date::fromSecondsSince1970(200);
            store.clips.insert(clip);
            store.search.index(clip, i % 2 ? QStringLiteral("alpha beta") : QStringLiteral("alpha"));
        }
        store.clips.createUserCategory(QStringLiteral("Work"), Date::now());
        LocalSearchService service(store.search);

        const SearchQuery query{QStringLiteral("alp"), ClipFilter::all(), 3};
        QCOMPARE(service.search(query), store.search.search(query));
        QCOMPARE(service.search(query).size(), 3);
        PagedSearchQuery pageQuery{QStringLiteral("alpha"), ClipFilter::text(), 2};
        const SearchPage first = service.searchPage(pageQuery);
        QCOMPARE(first, store.search.searchPage(pageQuery));
        QVERIFY(first.hasMore);
        pageQuery.cursor = first.nextCursor;
        const SearchPage second = service.searchPage(pageQuery);
        QCOMPARE(second, store.search.searchPage(pageQuery));
        QCOMPARE(second.items.size(), 2);
        QVERIFY(second.items.first().id != first.items.first().id);

        LocalSidebarCountService counts(store.clips);
        QCOMPARE(counts.sidebarCounts(), store.clips.sidebarCounts());
        QCOMPARE(counts.sidebarCounts().count(ClipFilter::pinned()), qint64(1));
        QCOMPARE(NoopSidebarCountService().sidebarCounts().values().size(), 0);
    }

    void theDefaultPageSearchAnswersTheFirstPage_data()
    {
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<bool>("hasMore");
        QTest::newRow("a full page") << 5 << 3 << true;
        QTest::newRow("exactly the page size") << 3 << 3 << true;
        QTest::newRow("fewer than the page size") << 2 << 3 << false;
        QTest::newRow("a page size of 0") << 2 << 0 << false;
    }

    void theDefaultPageSearchAnswersTheFirstPage()
    {
        QFETCH(int, available);
        QFETCH(int, pageSize);
        QFETCH(bool, hasMore);
        SearchOnlyService service;
        for (int i = 0; i < available; ++i)
            service.clips.append(makeClip(100 - i));
        service.clips.first().pinnedAt = Date::fromSecondsSince1970(1);
        service.clips.last().categoryOrder = 2.5;

        const ClipFilter filter = ClipFilter::code();
        const SearchPage page = service.searchPage(PagedSearchQuery{QStringLiteral("word"), filter, pageSize});
        QCOMPARE(service.queries, QList<SearchQuery>{(SearchQuery{QStringLiteral("word"), filter, pageSize})});
        QCOMPARE(page.items, service.clips.mid(0, pageSize));
        QCOMPARE(page.hasMore, hasMore);
        if (hasMore) {
            const ClipMetadata& last = page.items.last();
            QCOMPARE(page.nextCursor, (SearchPageCursor{last.id, last.pinnedAt, last.categoryOrder, last.createdAt}));
        } else {
            QCOMPARE(page.nextCursor, std::nullopt);
        }
    }

    void theDefaultPageSearchEndsAfterTheFirstPage()
    {
        SearchOnlyService service;
        for (int i = 0; i < 4; ++i)
            service.clips.append(makeClip(100 - i));
        PagedSearchQuery query{QString(), ClipFilter::all(), 2};
        query.cursor = service.searchPage(query).nextCursor;
        QVERIFY(query.cursor);
        // Answering the first page again would make a list that pages on repeat it for ever.
        QCOMPARE(service.searchPage(query), SearchPage());
    }

    void theDefaultPageSearchRethrows()
    {
        SearchOnlyService service;
        service.failure = PrivacySafeError::persistenceFailed(QStringLiteral("startup"));
        QCOMPARE(test::failureOf([&] {
                     service.searchPage(PagedSearchQuery{QString(), ClipFilter::all(), 10});
                 }),
                 test::persistenceFailed("startup"));
    }
};

QTEST_GUILESS_MAIN(TestSearchServices)
#include "TestSearchServices.moc"
