/*
 * Checks the local search and sidebar count services against the store they read from, and the
 * page search that a service inherits when it implements only the plain search. Much of the code
 * concerns counts that are kept between reads: clip inserts are added from published events, while
 * other changes lead to a recount. CountedCounts sits between the count service and the store to
 * tell the two apart, and each test compares the kept counts with ones read directly from the
 * store. Rows are committed before their events are published, and several tests vary that gap on
 * purpose.
 */
#include "support/ServiceFixture.h"

#include "services/CategoryServices.h"
#include "services/DeletionServices.h"
#include "services/SearchServices.h"
#include "support/ErrorTesting.h"

#include <QTest>

#include <map>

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
        // Recorded before the failure is thrown, so a failed search still shows up in the list of
        // queries.
        queries.append(query);
        if (failure)
            throw *failure;
        return clips.mid(0, query.limit);
    }
};

/// The store's counts, counting how often they are recounted.
class CountedCounts final : public SidebarCountRepository {
public:
    // Only a reference is kept, so the wrapped repository has to outlive this object.
    explicit CountedCounts(SidebarCountRepository& inner)
        : m_inner(inner)
    {
    }

    int recounts = 0;

    // Goes through the snapshot, so a recount is registered whichever of the two calls a service
    // uses.
    SidebarCounts sidebarCounts() override { return sidebarCountSnapshot().counts; }
    Snapshot sidebarCountSnapshot() override
    {
        ++recounts;
        return m_inner.sidebarCountSnapshot();
    }
    // The two lookups below pass straight through without touching the counter: asking for them
    // does not count as a recount.
    QHash<ClipID, quint64> clipInsertOrder(const QList<ClipID>& ids) override { return m_inner.clipInsertOrder(ids); }
    QSet<UserClipCategoryID> countedUserCategoryIDs() override { return m_inner.countedUserCategoryIDs(); }

private:
    SidebarCountRepository& m_inner;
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
            // Storing a clip and indexing its text are separate calls. All five texts contain
            // "alpha", so the limits of 3 and 2 below decide the result sizes, not the matching.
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
        // Handing the first page's cursor back is what moves the search on; the two further items
        // must begin with a different clip.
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

    void keptCountsFollowEveryChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("recounts");
        for (const char* change : {"inserted", "inserted into a category", "inserted twice"})
            QTest::newRow(change) << QString::fromLatin1(change) << false;
        // Each of these changes must lead to a recount, in contrast to the plain inserts above,
        // which have to be added to the kept counts.
        for (const char* change : {"promoted", "renamed", "pinned", "moved", "deleted", "restored", "purged",
                                   "cleared keeping pinned", "cleared", "restored archive", "category created"})
            QTest::newRow(change) << QString::fromLatin1(change) << true;
    }

    void keptCountsFollowEveryChange()
    {
        QFETCH(QString, change);
        QFETCH(bool, recounts);
        test::ServiceStoreFixture store;
        const UserClipCategory work = store.clips.createUserCategory(QStringLiteral("Work"), Date::now());
        QList<ClipMetadata> clips;
        for (ClipKind kind : {ClipKind::Text, ClipKind::Link, ClipKind::Code, ClipKind::Image, ClipKind::File}) {
            ClipMetadata clip = makeClip(1718000000 + double(clips.size()), kind);
            // The clips differ in kind, and one each is a prompt, pinned, filed in a category and,
            // further down, trashed, so an error in one of these counts is not hidden by zeros.
            clip.isPrompt = kind == ClipKind::Text;
            clip.pinnedAt = kind == ClipKind::Link ? std::optional(Date::fromSecondsSince1970(5)) : std::nullopt;
            clip.userCategoryID = kind == ClipKind::Code ? std::optional(work.id) : std::nullopt;
            store.clips.insert(clip);
            clips.append(clip);
        }
        store.clips.markDeleted(clips.last().id, Date::now());
        // The expected values are read from store.clips directly and bypass this wrapper, so its
        // counter shows only what the service itself asked for.
        CountedCounts counted(store.clips);
        LocalSidebarCountService counts(counted, store.publisher);
        QCOMPARE(counts.sidebarCounts(), store.clips.sidebarCounts());
        // Nothing changed: the kept counts answer, as after every first page.
        QCOMPARE(counts.sidebarCounts(), store.clips.sidebarCounts());
        QCOMPARE(counted.recounts, 1);

        LocalDeletionService deletion(store.clips, store.payloads, store.search, &store.assignments, store.transactions,
                                      store.publisher);
        LocalPinService pins(store.clips, store.publisher);
        LocalCategoryService categories(store.clips, store.publisher);
        // Commits the row first and announces it second, the order in which the service sees an
        // ordinary insert.
        const auto insert = [&](ClipKind kind, std::optional<UserClipCategoryID> category) {
            ClipMetadata clip = makeClip(1719000000 + double(store.events.size()), kind);
            clip.userCategoryID = category;
            store.clips.insert(clip);
            store.publisher.publish(ClipboardHistoryMutation::inserted(clip));
        };
        const ClipID text = clips.first().id;
        if (change == QLatin1String("inserted")) {
            insert(ClipKind::Image, std::nullopt);
        } else if (change == QLatin1String("inserted into a category")) {
            insert(ClipKind::Code, work.id);
        } else if (change == QLatin1String("inserted twice")) {
            insert(ClipKind::Text, std::nullopt);
            insert(ClipKind::Link, std::nullopt);
        } else if (change == QLatin1String("promoted")) {
            store.clips.promote(clips[2].id, Date::now());
            store.publisher.publish(ClipboardHistoryMutation::updated(clips[2].id));
        } else if (change == QLatin1String("renamed")) {
            store.clips.setFriendlyTitle(text, QStringLiteral("Named"), Date::now());
            store.publisher.publish(ClipboardHistoryMutation::updated(text));
        } else if (change == QLatin1String("pinned")) {
            pins.setPinned(text, true);
        } else if (change == QLatin1String("moved")) {
            categories.moveClip(text, work.id);
        } else if (change == QLatin1String("deleted")) {
            deletion.deleteClip(clips[1].id);
        } else if (change == QLatin1String("restored")) {
            // Raw SQL tells the service nothing, so the event published next is its only notice of
            // the restored clip.
            store.execute(QStringLiteral("UPDATE clips SET deletion_state = 'active' WHERE id = ?"),
                          {clips.last().id.text()});
            store.publisher.publish(ClipboardHistoryMutation::updated(clips.last().id));
        } else if (change == QLatin1String("purged")) {
            deletion.emptyTrash();
        } else if (change == QLatin1String("cleared keeping pinned")) {
            deletion.clearHistory(true);
        } else if (change == QLatin1String("cleared")) {
            deletion.clearHistory(false);
        } else if (change == QLatin1String("restored archive")) {
            store.execute(QStringLiteral("DELETE FROM clips"));
            store.clips.insert(makeClip(1717000000, ClipKind::Code));
            // One event stands for the whole replacement; the new clip gets no insert event, so
            // only a full recount can find it.
            store.publisher.publish(ClipboardHistoryMutation::cleared(false));
        } else if (change == QLatin1String("category created")) {
            // No clip changes, but the counts gain an entry.
            store.clips.createUserCategory(QStringLiteral("Home"), Date::now());
        }
        // Read before the next query, so the difference shows whether that query recounted. In the
        // category case no event was published above, and the service still has to notice the
        // change.
        const int before = counted.recounts;
        const SidebarCounts kept = counts.sidebarCounts();
        QCOMPARE(kept, store.clips.sidebarCounts());
        QCOMPARE(counted.recounts > before, recounts);
        QCOMPARE(counts.sidebarCounts(), kept);

        // An insert whose event arrives after a recount that already saw its row counts once.
        store.publisher.publish(ClipboardHistoryMutation::updated(text));
        // The update just published makes the kept counts stale. This row is committed before the
        // next read, so that read's recount already includes it, and the insert event sent
        // afterwards must add nothing.
        ClipMetadata late = makeClip(1720000000, ClipKind::Text);
        store.clips.insert(late);
        QCOMPARE(counts.sidebarCounts(), store.clips.sidebarCounts());
        store.publisher.publish(ClipboardHistoryMutation::inserted(late));
        QCOMPARE(counts.sidebarCounts(), store.clips.sidebarCounts());
        store.publisher.publish(ClipboardHistoryMutation::ignoredDuplicate(ClipKind::Text));
        // Taken after the duplicate event: the read that follows must answer from the kept counts,
        // because an ignored duplicate changes no row.
        const int settled = counted.recounts;
        QCOMPARE(counts.sidebarCounts(), store.clips.sidebarCounts());
        QCOMPARE(counted.recounts, settled);
    }

    void keptCountsFollowTheOrderOfCommits_data()
    {
        // "+x" commits clip x's insert, "!x" announces it, "-x" trashes x (committed and
        // announced), "r" announces a change that is not an insert. Clip c is older than a
        // and b, so its row lies below theirs whenever it commits.
        QTest::addColumn<QStringList>("steps");
        // b is committed after a but announced before it. Remembering just the newest row counted
        // would make a's late notice look like old news and lose it.
        QTest::newRow("later row announced first") << QStringList{"+a", "+b", "!b", "!a"};
        QTest::newRow("three announced in reverse") << QStringList{"+a", "+b", "+d", "!d", "!b", "!a"};
        // c commits after the recount although its creation time, start + 5, is earlier than a's
        // start + 10. Judging by creation time would wrongly treat it as already counted.
        QTest::newRow("older clip committed after a recount") << QStringList{"+a", "!a", "r", "+c", "!c"};
        // The recount at "r" already includes a, so its later notice must not count it a second
        // time.
        QTest::newRow("recount saw the clip before its notice") << QStringList{"+a", "r", "!a"};
        QTest::newRow("reversed notices after a delete")
            << QStringList{"+a", "!a", "+b", "!b", "-b", "+c", "+d", "!d", "!c"};
        // The notice for a carries metadata from before it was trashed. Adding it as an active
        // clip would be wrong, since the recount after "-a" has already seen it in the trash; the
        // insert of e must still be added.
        QTest::newRow("trashed before its notice") << QStringList{"+a", "+b", "!b", "-a", "!a", "+e", "!e"};
        // c is covered by the recount and must be skipped, while e, b and d are committed after it
        // and must each be added once, even with b and d announced in reverse.
        QTest::newRow("notices on both sides of a recount")
            << QStringList{"+a", "!a", "+c", "r", "+e", "!e", "!c", "+b", "+d", "!d", "!b"};
    }

    void keptCountsFollowTheOrderOfCommits()
    {
        QFETCH(QStringList, steps);
        test::ServiceStoreFixture store;
        const UserClipCategory work = store.clips.createUserCategory(QStringLiteral("Work"), Date::now());
        const double start = 1718000000;
        QList<ClipMetadata> base;
        for (ClipKind kind : {ClipKind::Text, ClipKind::Image, ClipKind::Code}) {
            base.append(makeClip(start + double(base.size()), kind));
            store.clips.insert(base.last());
        }
        CountedCounts counted(store.clips);
        LocalSidebarCountService counts(counted, store.publisher);
        QCOMPARE(counts.sidebarCounts(), store.clips.sidebarCounts());
        LocalDeletionService deletion(store.clips, store.payloads, store.search, &store.assignments, store.transactions,
                                      store.publisher);

        const auto clipFor = [&](QChar name) {
            struct Shape {
                ClipKind kind;
                double age;
            };
            // The ages are added to the start time, giving the creation order c, a, e, b, d, all
            // later than the three base clips. The steps commit them in other orders.
            const QHash<QChar, Shape> shapes{{u'a', {ClipKind::Text, 10}},
                                             {u'b', {ClipKind::Image, 20}},
                                             {u'c', {ClipKind::Link, 5}},
                                             {u'd', {ClipKind::Code, 30}},
                                             {u'e', {ClipKind::File, 15}}};
            ClipMetadata clip = makeClip(start + shapes[name].age, shapes[name].kind);
            // The prompt flag on a and the category on d make their inserts change more than the
            // count of their kind.
            clip.isPrompt = name == u'a';
            if (name == u'd')
                clip.userCategoryID = work.id;
            return clip;
        };
        // Keeps the very metadata that "+" stored, so that "!" and "-" refer to the same clip. A
        // step that names a clip without an earlier "+" makes at() throw.
        std::map<QChar, ClipMetadata> committed;
        QSet<QChar> unannounced;
        int changes = 0;
        for (const QString& step : steps) {
            // The last character names the clip. For "r" it is the r itself, which that branch
            // does not use.
            const QChar name = step.back();
            switch (step.front().toLatin1()) {
            case '+':
                committed.insert_or_assign(name, clipFor(name));
                store.clips.insert(committed.at(name));
                unannounced.insert(name);
                break;
            case '!':
                store.publisher.publish(ClipboardHistoryMutation::inserted(committed.at(name)));
                unannounced.remove(name);
                break;
            case '-':
                deletion.deleteClip(committed.at(name).id);
                ++changes;
                break;
            case 'r':
                store.publisher.publish(ClipboardHistoryMutation::updated(base.first().id));
                ++changes;
                break;
            }
            // Read after every step, even when the result is not compared, so that each change
            // causes its own recount. Without this, two changes in a row could share one, and the
            // total checked at the end would be wrong.
            const SidebarCounts kept = counts.sidebarCounts();
            // Until every committed insert is announced the kept counts may lag the store.
            if (unannounced.isEmpty())
                QCOMPARE(kept, store.clips.sidebarCounts());
        }
        // Inserts alone never recount, whatever order they come in.
        QCOMPARE(counted.recounts, 1 + changes);
    }

    void theDefaultPageSearchAnswersTheFirstPage_data()
    {
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<bool>("hasMore");
        QTest::newRow("a full page") << 5 << 3 << true;
        // A full page reports more even when nothing is left, since a search limited to the page
        // size cannot tell the two cases apart. The request after it then ends the list.
        QTest::newRow("exactly the page size") << 3 << 3 << true;
        QTest::newRow("fewer than the page size") << 2 << 3 << false;
        // Zero items also equal a page size of 0, but an empty page has no last item to build a
        // cursor from, so it must not claim more.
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
        // When three clips are available this is also the last item of the page, so that row
        // checks that the cursor carries a set category order of 2.5.
        service.clips.last().categoryOrder = 2.5;

        const ClipFilter filter = ClipFilter::code();
        const SearchPage page = service.searchPage(PagedSearchQuery{QStringLiteral("word"), filter, pageSize});
        // Exactly one search is made, with the page size as its limit and no extra item asked for
        // to look ahead.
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
        // Four clips and a page of 2 make a full first page, so a cursor exists. The check below
        // guards against testing a first page twice by mistake.
        query.cursor = service.searchPage(query).nextCursor;
        QVERIFY(query.cursor);
        // Answering the first page again would make a list that pages on repeat it for ever.
        QCOMPARE(service.searchPage(query), SearchPage());
    }

    void theDefaultPageSearchRethrows()
    {
        SearchOnlyService service;
        // The default page search has to let this error through with its type and content intact,
        // not turn it into an empty page that looks like a search without matches.
        service.failure = PrivacySafeError::persistenceFailed(QStringLiteral("startup"));
        QCOMPARE(test::failureOf([&] {
                     service.searchPage(PagedSearchQuery{QString(), ClipFilter::all(), 10});
                 }),
                 test::persistenceFailed("startup"));
    }
};

QTEST_GUILESS_MAIN(TestSearchServices)
#include "TestSearchServices.moc"
