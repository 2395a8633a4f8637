/*
 * Tests the paging, ordering, filtering and text matching of the SQLite search repository against
 * a real store. Clips go in through the clip repository, optional search text goes in through the
 * search repository, and results are mostly compared as ordered lists of ids. Paging is checked in
 * two ways: against expected lists worked out in the test, and page by page against a reference
 * query on the same database. Several tests also ask for the difference between the stored clips
 * and the search mirror, which must be empty after the writes they make.
 */
#include "support/ReferencePage.h"
#include "support/SearchMirror.h"
#include "support/StoreFixture.h"

#include "foundation/PrivacySafeError.h"
#include "storage/repositories/ClipRows.h"
#include "storage/repositories/SQLiteClipRepository.h"
#include "storage/repositories/SQLiteSearchRepository.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using namespace tovarine;
using tovarine::test::makeClip;

namespace {

Date at(double seconds)
{
    return Date::fromSecondsSince1970(seconds);
}

// Keeps the order of the clips, so comparing two id lists checks sorting as well as membership.
QList<ClipID> idsOf(const QList<ClipMetadata>& clips)
{
    QList<ClipID> ids;
    for (const auto& clip : clips)
        ids.append(clip.id);
    return ids;
}

} // namespace

// Qt Test calls init before and cleanup after each test function, and once per data row, so no row
// sees clips left by another. A slot ending in _data supplies the rows for the slot of the same
// name without that ending.
class TestSQLiteSearchRepository final : public QObject {
    Q_OBJECT

private:
    // The repositories are built on this store's database, so it is declared first and is
    // therefore destroyed last if the members go down without cleanup.
    std::unique_ptr<test::StoreFixture> m_store;
    std::unique_ptr<SQLiteClipRepository> m_clips;
    std::unique_ptr<SQLiteSearchRepository> m_search;

    // Returns the clip as it was passed in, so later comparisons use the caller's values rather
    // than what the store holds. Without search text, index is not called at all, which differs
    // from calling it with an empty optional.
    ClipMetadata add(ClipMetadata clip, const std::optional<QString>& searchText = std::nullopt)
    {
        m_clips->insert(clip);
        if (searchText)
            m_search->index(clip, searchText);
        return clip;
    }

    // The limit of 100 is above the number of clips in the tests that call this, the largest of
    // which adds 40, so the lists they compare are not cut short.
    QList<ClipID> find(const QString& text, const ClipFilter& filter = ClipFilter::all())
    {
        return idsOf(m_search->search(SearchQuery{text, filter, 100}));
    }

    /// Every page of the query, following the cursors. A last page with a cursor, a page
    /// with more but no cursor, or paging that does not end fails the test.
    QList<ClipID> walk(const QString& text, const ClipFilter& filter, int pageSize)
    {
        QList<ClipID> seen;
        std::optional<SearchPageCursor> cursor;
        // The guard turns a cursor that never advances into a failure instead of a hang. The
        // longest walk here is 60 clips in pages of one, far below 1000 pages.
        for (int guard = 0; guard < 1000; ++guard) {
            const SearchPage page = m_search->searchPage(PagedSearchQuery{text, filter, pageSize, cursor});
            seen += idsOf(page.items);
            // qFail records the failure but does not leave the function. If a page claims more
            // without a cursor, the loop goes back to the first page and runs until the guard
            // stops it.
            if (page.hasMore != page.nextCursor.has_value())
                QTest::qFail("a page's cursor disagrees with hasMore", __FILE__, __LINE__);
            if (!page.hasMore)
                return seen;
            cursor = page.nextCursor;
        }
        QTest::qFail("paging did not end", __FILE__, __LINE__);
        return seen;
    }

    /// A store of every kind of row the order has to handle, built at random from a fixed seed:
    /// pins, manual orders, prompts, user categories, trashed clips, equal creation times,
    /// clips inserted out of order, promoted, overwritten, and crowded between two neighbours.
    QList<ClipFilter> randomStore(quint32 seed)
    {
        // All random choices below draw from this one generator in sequence, so adding or removing
        // a draw changes everything drawn after it.
        QRandomGenerator random(seed);
        // The words share beginnings on purpose: "al" matches three of them and "bet" matches
        // beta, better and bet, so prefix queries return several pages. None begins with "x",
        // which one query relies on to match none of these words.
        const QStringList words{QStringLiteral("alpha"), QStringLiteral("alpine"), QStringLiteral("alps"),
                                QStringLiteral("beta"),  QStringLiteral("better"), QStringLiteral("bet"),
                                QStringLiteral("gamma"), QStringLiteral("gam"),    QStringLiteral("delta"),
                                QStringLiteral("echo"),  QStringLiteral("eco"),    QStringLiteral("zulu")};
        // Joins between zero and the given number of words, because bounded excludes its upper
        // limit: phrase(2) draws 0, 1 or 2. The result can be empty and can repeat a word.
        const auto phrase = [&](int most) {
            QStringList picked;
            for (int i = int(random.bounded(most + 1)); i > 0; --i)
                picked.append(words[random.bounded(words.size())]);
            return picked.join(QLatin1Char(' '));
        };
        // The base times are only thirty steps, from 1700000000.0 to 1700000002.9, so the 140
        // clips made below must share creation times and fall back on the id to settle their
        // order.
        const auto time = [&] { return 1700000000.0 + random.bounded(30) * 0.1 + (random.bounded(4) == 0 ? 1e-7 : 0); };
        // Text fills three of the eight places, so it is drawn most often. The draw in
        // makeRandomClip uses the literal 8, which must match this length.
        const ClipKind kinds[] = {ClipKind::Text, ClipKind::Text,  ClipKind::Text, ClipKind::Link,
                                  ClipKind::Code, ClipKind::Image, ClipKind::File, ClipKind::Group};
        // The value 1 is listed twice to make equal manual orders likely, and -1 checks that an
        // order below zero sorts ahead of the others. The draw below uses the literal 5 for this
        // length.
        const double orders[] = {0.5, 1, 1, 2, -1};
        QList<UserClipCategoryID> categories;
        for (const QString& name : {QStringLiteral("Work"), QStringLiteral("Home")})
            categories.append(m_clips->createUserCategory(name, at(1)).id);

        QList<ClipMetadata> clips;
        // Written in a few transactions (each commit costs a sync), some clips indexed in the one
        // that inserts them, some later.
        const auto makeRandomClip = [&] {
            ClipMetadata clip = makeClip(time(), kinds[random.bounded(8)], QStringLiteral("Clip ") + phrase(2));
            clip.summary = phrase(3);
            if (random.bounded(10) == 0)
                clip.friendlyTitle = phrase(1);
            if (random.bounded(8) == 0)
                clip.pinnedAt = at(time());
            if (random.bounded(8) == 0)
                clip.categoryOrder = orders[random.bounded(5)];
            clip.isPrompt = random.bounded(10) == 0;
            if (random.bounded(5) == 0)
                clip.userCategoryID = categories[random.bounded(2)];
            if (random.bounded(7) == 0)
                clip.deletionState = ClipDeletionState::Deleted;
            return clip;
        };
        // Seven batches of twenty make 140 clips. About one in five gets no search text when it is
        // inserted.
        for (int batch = 0; batch < 7; ++batch) {
            m_store->database->transaction([&] {
                for (int i = 0; i < 20; ++i)
                    clips.append(
                        add(makeRandomClip(), random.bounded(5) == 0 ? std::nullopt : std::optional(phrase(4))));
            });
            // Search text given in a later write than the clip.
            m_search->index(clips.last(), phrase(2));
        }
        // Half of the promotions aim at a time inside the crowded range, the others at one later
        // than any time used so far. A clip may be drawn more than once.
        for (int i = 0; i < 12; ++i)
            m_clips->promote(clips[random.bounded(clips.size())].id, at(random.bounded(2) ? time() : 1800000000.0 + i));
        for (int i = 0; i < 6; ++i) {
            // The copy comes from the list, which still holds the clip as first added, so this
            // insert carries an existing id with a new time and title and disregards any promotion
            // in between.
            ClipMetadata overwritten = clips[random.bounded(clips.size())];
            overwritten.createdAt = at(time());
            overwritten.title = QStringLiteral("Rewritten ") + phrase(2);
            m_clips->insert(overwritten);
        }
        // More clips between two neighbours than the space between them holds.
        // Each id below the last, so each clip goes right before the one added before it.
        m_store->database->transaction([&] {
            // The time 1700000000.15 lies between the steps .1 and .2 used above. The number is
            // padded to twelve digits, so 40 ends in 000000000040 and 39 in 000000000039, and
            // comparing the ids as text agrees with comparing them as numbers.
            for (int i = 40; i > 0; --i) {
                ClipMetadata clip = makeClip(1700000000.15, ClipKind::Text, QStringLiteral("Crowded ") + phrase(1));
                clip.id =
                    *ClipID::fromText(QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')));
                add(clip, phrase(2));
            }
        });
        // Checked before any paging, so a mirror that already disagrees after these writes is
        // reported here and not only as a puzzling page difference. The test carries on after the
        // failure is recorded.
        if (const QString difference = test::searchMirrorDifference(*m_store->database); !difference.isEmpty())
            QTest::qFail(qPrintable(difference), __FILE__, __LINE__);

        QList<ClipFilter> filters = ClipFilter::systemCases();
        for (const auto& id : categories)
            filters.append(ClipFilter::userCategory(id));
        return filters;
    }

    /// Walks every page of the query and compares each with the plain statement's page.
    bool pagesMatchTheReference(const QString& text, const ClipFilter& filter, int pageSize)
    {
        std::optional<SearchPageCursor> cursor;
        // The reference answers the same query with the same cursor, and the comparison comes
        // before the cursor is followed, so the walk stops at the first page that differs.
        for (int number = 1;; ++number) {
            const PagedSearchQuery query{text, filter, pageSize, cursor};
            const SearchPage page = m_search->searchPage(query);
            if (page != test::reference::page(*m_store->database, query)) {
                // The caller sees only a false result, so the page, text, filter and size that
                // identify the case are printed here.
                qWarning("page %d of \"%s\" under %s in pages of %d differs", number, qPrintable(text),
                         qPrintable(filter.rawValue()), pageSize);
                return false;
            }
            if (!page.hasMore)
                return true;
            cursor = page.nextCursor;
        }
    }

private Q_SLOTS:
    void init()
    {
        // The order matters: the clip repository needs the store's database, and the search
        // repository needs both.
        m_store = std::make_unique<test::StoreFixture>();
        m_clips = std::make_unique<SQLiteClipRepository>(*m_store->database);
        m_search = std::make_unique<SQLiteSearchRepository>(*m_store->database, *m_clips);
    }

    void cleanup()
    {
        // Torn down in the reverse order of init, so neither repository outlives the database it
        // was built on.
        m_search.reset();
        m_clips.reset();
        m_store.reset();
    }

    void pagesOfAFixedSize_data()
    {
        QTest::addColumn<int>("clips");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("firstPage");
        // With firstPage as the number of clips expected on the first page, each row leaves at
        // most one further page, which the test relies on when it expects the second page to be
        // the last.
        QTest::newRow("31 in pages of 30") << 31 << 30 << 30;
        QTest::newRow("exactly 30") << 30 << 30 << 30;
        QTest::newRow("size 0 acts as 1") << 2 << 0 << 1;
        QTest::newRow("negative size acts as 1") << 2 << -5 << 1;
    }

    void pagesOfAFixedSize()
    {
        QFETCH(int, clips);
        QFETCH(int, pageSize);
        QFETCH(int, firstPage);
        QList<ClipID> newestFirst;
        // Times rise by one second per clip, so prepending yields the expected newest-first order
        // without sorting.
        for (int i = 0; i < clips; ++i)
            newestFirst.prepend(add(makeClip(1000 + i, ClipKind::Text, QStringLiteral("Meeting notes"))).id);

        // The empty text lists the filter, while "meet" has to match the beginning of "Meeting".
        // Every title is the same, so both must give the same pages.
        for (const QString& text : {QString(), QStringLiteral("meet")}) {
            const SearchPage first = m_search->searchPage(PagedSearchQuery{text, ClipFilter::all(), pageSize});
            QCOMPARE(first.items.size(), firstPage);
            QCOMPARE(first.hasMore, clips > firstPage);
            // With exactly 30 clips the page is full yet nothing follows it, so it must not offer
            // a cursor to an empty page.
            if (!first.hasMore) {
                QCOMPARE(first.nextCursor, std::nullopt);
                continue;
            }
            const ClipMetadata& last = first.items.last();
            // The cursor carries the last clip's sort values as well as its id, so it describes a
            // position in the order and not just a row.
            QCOMPARE(first.nextCursor, (SearchPageCursor{last.id, last.pinnedAt, last.categoryOrder, last.createdAt}));
            const SearchPage second =
                m_search->searchPage(PagedSearchQuery{text, ClipFilter::all(), pageSize, first.nextCursor});
            // For 31 clips in pages of 30, mid(30) leaves the single oldest clip.
            QCOMPARE(idsOf(second.items), newestFirst.mid(firstPage));
            QVERIFY(!second.hasMore);
            QCOMPARE(second.nextCursor, std::nullopt);
            QCOMPARE(walk(text, ClipFilter::all(), pageSize), newestFirst);
        }
    }

    void everyPageMatchesThePlainStatement()
    {
        const QList<ClipFilter> filters = randomStore(20240611);
        for (const ClipFilter& filter : filters) {
            // The texts cover no search, one prefix, and two or three prefixes that must all
            // match.
            for (const QString& text : {QString(), QStringLiteral("al"), QStringLiteral("alp"), QStringLiteral("bet"),
                                        QStringLiteral("alpha be"), QStringLiteral("ga al de"), QStringLiteral("x")}) {
                // Two sizes put the page boundaries at different places among the tied rows.
                for (int pageSize : {2, 7})
                    QVERIFY(pagesMatchTheReference(text, filter, pageSize));
            }
        }
    }

    void cursorsStayValidWhileRowsChange_data()
    {
        QTest::addColumn<int>("change");
        // The numbers select the branch in the test's transaction; 3 is reached through its final
        // else.
        QTest::newRow("the cursor's clip promoted") << 0;
        QTest::newRow("the cursor's clip deleted for good") << 1;
        QTest::newRow("the cursor's clip pinned") << 2;
        QTest::newRow("a clip newer than the cursor added") << 3;
    }

    void cursorsStayValidWhileRowsChange()
    {
        QFETCH(int, change);
        // The store is built once per row, so the changes pile up from one filter and text to the
        // next.
        const QList<ClipFilter> filters = randomStore(7);
        for (const ClipFilter& filter : filters) {
            for (const QString& text : {QString(), QStringLiteral("a")}) {
                const PagedSearchQuery first{text, filter, 4};
                const SearchPage page = m_search->searchPage(first);
                // With four clips or fewer there is no cursor to test, so the combination is
                // skipped.
                if (!page.hasMore)
                    continue;
                // The cursor names the last clip of the page, and the first three changes act on
                // that very clip after the cursor was handed out.
                const ClipID id = page.nextCursor->id;
                // The time 1800000100 is later than any in the random store, so promotion aims the
                // clip ahead of the position its old cursor describes. Deletion removes the row
                // altogether, leaving only the values in the cursor to resume from.
                m_store->database->transaction([&] {
                    if (change == 0)
                        m_clips->promote(id, at(1800000100));
                    else if (change == 1)
                        m_store->execute(QStringLiteral("DELETE FROM clips WHERE id = ?"), {id.text()});
                    else if (change == 2)
                        m_clips->setPinned(id, at(5));
                    else
                        add(makeClip(1900000000, ClipKind::Text, QStringLiteral("Alpha newest")));
                });
                // The old cursor is used against the changed store. The reference gets the same
                // one, so the expected page is whatever follows that position now.
                const PagedSearchQuery next{text, filter, 4, page.nextCursor};
                QCOMPARE(m_search->searchPage(next), test::reference::page(*m_store->database, next));
            }
        }
        // The delete went straight to the table without the repository, and the mirror must have
        // followed that too.
        QCOMPARE(test::searchMirrorDifference(*m_store->database), QString());
    }

    void aPromotedClipLeadsTheNextFirstPage()
    {
        QList<ClipMetadata> clips;
        for (int i = 0; i < 40; ++i)
            clips.append(add(makeClip(1000 + i, ClipKind::Text, QStringLiteral("Report ") + QString::number(i)),
                             QStringLiteral("quarterly figures")));
        // Clip 3 starts at 1003, behind 36 newer clips, and moves to 5000, past the newest at
        // 1039.
        QCOMPARE(m_clips->promote(clips[3].id, at(5000))->createdAt, at(5000));
        for (const QString& text : {QString(), QStringLiteral("rep"), QStringLiteral("quarterly fig")})
            QCOMPARE(m_search->searchPage(PagedSearchQuery{text, ClipFilter::all(), 5}).items.first().id, clips[3].id);
        // The last word is a prefix, so "report 3" also matches Report 30 to Report 39. Clip 3
        // leads them only if the text search uses its new time.
        QCOMPARE(find(QStringLiteral("report 3")).first(), clips[3].id);
        QCOMPARE(test::searchMirrorDifference(*m_store->database), QString());
    }

    void pageBoundariesAmongEqualValuesLoseAndRepeatNothing_data()
    {
        QTest::addColumn<bool>("byCategory");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain order") << false << QString();
        QTest::newRow("plain order, full text") << false << QStringLiteral("tie");
        QTest::newRow("category order") << true << QString();
        QTest::newRow("category order, full text") << true << QStringLiteral("tie");
    }

    void pageBoundariesAmongEqualValuesLoseAndRepeatNothing()
    {
        QFETCH(bool, byCategory);
        QFETCH(QString, text);
        // Creation times that no lossy time type keeps exactly, shared by many clips.
        const double times[] = {1718000000.123456789, 1718000000.123456789 + 1e-6, 0.1 + 0.2};
        QList<ClipMetadata> all;
        // Each time is shared by twenty clips. Every seventh clip is pinned and every fourth has a
        // manual order, so ties occur within each group as well.
        for (int i = 0; i < 60; ++i) {
            ClipMetadata clip = makeClip(times[i % 3], ClipKind::Text, QStringLiteral("Tie breaker"));
            if (i % 7 == 0)
                clip.pinnedAt = at(times[i % 2]);
            if (i % 4 == 0)
                clip.categoryOrder = (i % 8 == 0) ? 0.5 : 1.0 / 3.0;
            all.append(add(clip));
        }
        // States the expected order independently of SQL: pinned first, then in category order
        // those with a manual order, lowest first, then newest first. Clip 12 has order 1/3 and
        // clip 40 has 0.5 with a later time, so 12 precedes 40 by category and follows it in the
        // plain order.
        std::sort(all.begin(), all.end(), [&](const ClipMetadata& a, const ClipMetadata& b) {
            // Only whether a clip is pinned counts here; the pin's own time plays no part in the
            // order.
            if (a.pinnedAt.has_value() != b.pinnedAt.has_value())
                return a.pinnedAt.has_value();
            if (byCategory) {
                if (a.categoryOrder.has_value() != b.categoryOrder.has_value())
                    return a.categoryOrder.has_value();
                if (a.categoryOrder != b.categoryOrder)
                    return *a.categoryOrder < *b.categoryOrder;
            }
            if (a.createdAt != b.createdAt)
                return a.createdAt > b.createdAt;
            // The id settles what is still equal. Without it the expected list would be ambiguous,
            // since std::sort does not preserve the order of equal elements.
            return a.id.text() > b.id.text();
        });
        const ClipFilter filter = byCategory ? ClipFilter::text() : ClipFilter::all();
        // Pages of one put a boundary between every two neighbours, so each tie is crossed by a
        // cursor.
        for (int pageSize : {1, 7, 30})
            QCOMPARE(walk(text, filter, pageSize), idsOf(all));
    }

    void theTextFilterUsesTheManualOrder()
    {
        ClipMetadata pinned = makeClip(1);
        pinned.pinnedAt = at(1);
        ClipMetadata second = makeClip(2);
        second.categoryOrder = 2;
        ClipMetadata first = makeClip(3);
        first.categoryOrder = 1;
        const ClipMetadata newest = makeClip(5);
        const ClipMetadata older = makeClip(4);
        for (const auto& clip : {pinned, second, first, newest, older})
            add(clip);
        // The pinned clip is the oldest and still leads. Under the text filter the manual orders 1
        // and 2 come ahead of newer clips without one; under the filter for all clips they are
        // ignored and the times 5, 4, 3, 2 decide.
        QCOMPARE(find(QString(), ClipFilter::text()), (QList{pinned.id, first.id, second.id, newest.id, older.id}));
        QCOMPARE(find(QString(), ClipFilter::all()), (QList{pinned.id, newest.id, older.id, first.id, second.id}));
    }

    void prefixSearchAcrossCaseAndAccents_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");
        QTest::newRow("plain query, accented text") << QStringLiteral("Café au lait") << QStringLiteral("cafe") << true;
        QTest::newRow("accented query, plain text") << QStringLiteral("cafe au lait") << QStringLiteral("CAFÉ") << true;
        // The hyphen separates the query into two words, which match in the opposite order to the
        // stored text.
        QTest::newRow("prefixes of two words, any order")
            << QStringLiteral("Crème brûlée recipe") << QStringLiteral("brû-crè") << true;
        QTest::newRow("every word must match")
            << QStringLiteral("Crème brûlée") << QStringLiteral("crème tart") << false;
        QTest::newRow("only word beginnings") << QStringLiteral("Crème brûlée") << QStringLiteral("rème") << false;
        QTest::newRow("operators are words") << QStringLiteral("salt and pepper") << QStringLiteral("AND pep") << true;
        // The quotes, colon, parenthesis and star must drop out and leave title, near and quo,
        // each of which begins a word of the stored text.
        QTest::newRow("syntax is only text")
            << QStringLiteral("Title near the quoted text") << QStringLiteral("\"title\": NEAR(quo*") << true;
    }

    void prefixSearchAcrossCaseAndAccents()
    {
        QFETCH(QString, stored);
        QFETCH(QString, query);
        QFETCH(bool, found);
        const ClipMetadata clip = add(makeClip(1), stored);
        // A second clip that must not appear, so a query that simply lists everything fails.
        add(makeClip(2, ClipKind::Text, QStringLiteral("Unrelated")), QStringLiteral("nothing here"));
        QCOMPARE(find(query), found ? QList{clip.id} : QList<ClipID>{});
        // The log must be empty too, so a search that records an event fails the row even if its
        // result fits.
        QVERIFY(m_store->log.events().isEmpty());
    }

    void everySearchedColumnMatches()
    {
        ClipMetadata clip = makeClip(1, ClipKind::Text, QStringLiteral("Alpha"));
        clip.summary = QStringLiteral("Bravo");
        clip.friendlyTitle = QStringLiteral("Charlie");
        add(clip, QStringLiteral("Delta"));
        // One prefix for each of title, summary, friendly title and search text. All the words
        // must match, so leaving out any one column empties the result.
        QCOMPARE(find(QStringLiteral("alp bra cha del")), QList{clip.id});
        // There is no call to index after the rename, so the change itself has to remove the old
        // word from the search and add the new one.
        m_clips->setFriendlyTitle(clip.id, QStringLiteral("Echo"), at(2));
        QCOMPARE(find(QStringLiteral("cha")), QList<ClipID>{});
        QCOMPARE(find(QStringLiteral("echo")), QList{clip.id});
    }

    void queriesWithoutWordsListTheFilter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces") << QStringLiteral("   \t ");
        QTest::newRow("punctuation") << QStringLiteral("-- ?! \"*\" ()");
    }

    void queriesWithoutWordsListTheFilter()
    {
        QFETCH(QString, query);
        const ClipMetadata a = add(makeClip(1));
        const ClipMetadata b = add(makeClip(2, ClipKind::Link));
        // A query that holds no words acts like an empty one and lists the clips, newest first,
        // instead of finding nothing. The filter still applies, as the next check shows.
        QCOMPARE(find(query), (QList{b.id, a.id}));
        QCOMPARE(find(query, ClipFilter::links()), QList{b.id});
    }

    void filtersSelectTheirClips()
    {
        const ClipMetadata text = add(makeClip(1));
        const ClipMetadata group = add(makeClip(2, ClipKind::Group));
        ClipMetadata trashed = makeClip(3);
        trashed.deletionState = ClipDeletionState::Deleted;
        add(trashed);
        ClipMetadata prompt = makeClip(4);
        prompt.isPrompt = true;
        const auto category = m_clips->createUserCategory(QStringLiteral("Work"), at(1));
        prompt.userCategoryID = category.id;
        add(prompt);

        // The trashed clip appears here and is absent from the lists below, although its time
        // would place it second.
        QCOMPARE(find(QString(), ClipFilter::trash()), QList{trashed.id});
        QCOMPARE(find(QString(), ClipFilter::all()), (QList{prompt.id, group.id, text.id}));
        // The prompt is also a text clip, so it is expected under the text, prompt and user
        // category filters alike.
        QCOMPARE(find(QString(), ClipFilter::text()), (QList{prompt.id, text.id}));
        QCOMPARE(find(QString(), ClipFilter::prompts()), QList{prompt.id});
        QCOMPARE(find(QString(), ClipFilter::userCategory(category.id)), QList{prompt.id});
        // A group belongs to the list of all clips but to none of the type filters.
        for (const ClipFilter& filter : ClipFilter::typeCases())
            QVERIFY(!find(QString(), filter).contains(group.id));
    }

    void indexingStoresNormalizedTextAndRemovalKeepsTitles()
    {
        const ClipMetadata clip =
            add(makeClip(1, ClipKind::Text, QStringLiteral("Budget")), QStringLiteral("  Ärger \n\t im  Büro "));
        // Case and accents are folded, the ends trimmed and each run of whitespace reduced to one
        // space. The store holds a single clip, so the statement needs no condition.
        QCOMPARE(m_store->database->read([](SQLiteConnection& connection) {
            return connection.fetchValue(QStringLiteral("SELECT normalized_text FROM search_index"))->toText();
        }),
                 QStringLiteral("arger im buro"));
        QCOMPARE(find(QStringLiteral("arger")), QList{clip.id});

        // Indexing without text clears the stored text to null while the row in search_index stays
        // readable.
        m_search->index(clip, std::nullopt);
        QVERIFY(m_store->database->read([](SQLiteConnection& connection) {
            return connection.fetchValue(QStringLiteral("SELECT normalized_text FROM search_index"))->isNull();
        }));
        m_search->index(clip, QStringLiteral("Ärger"));

        // Removing the same entry twice, or one for an unknown id, must neither throw nor log an
        // event.
        m_search->removeIndex(clip.id);
        m_search->removeIndex(clip.id);
        m_search->removeIndex(ClipID::random());
        QCOMPARE(find(QStringLiteral("arger")), QList<ClipID>{});
        // The title is still found, so removing the index affects only the search text.
        QCOMPARE(find(QStringLiteral("budg")), QList{clip.id});
        QVERIFY(m_store->log.events().isEmpty());
    }

    void anUnreadableRowFailsThePage()
    {
        add(makeClip(1));
        const ClipMetadata broken = add(makeClip(2));
        // Written with SQL because the kind is an enumeration that has no such value. The other
        // clip is valid, which shows that the page fails as a whole instead of leaving out the bad
        // row.
        m_store->execute(QStringLiteral("UPDATE clips SET kind = 'sticker' WHERE id = ?"), {broken.id.text()});
        QVERIFY_THROWS_EXCEPTION(PrivacySafeError, m_search->searchPage(PagedSearchQuery{{}, ClipFilter::all(), 10}));
        // The failure must be logged once, neither silently nor repeatedly.
        QCOMPARE(m_store->log.events(QStringLiteral("database-read")).size(), 1);
    }

    // Pages read ids from the row's bytes; they must accept exactly what ClipID::fromText does.
    void pagesReadStoredIdsAsIdentifiersDo_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("upper case") << QStringLiteral("6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F");
        QTest::newRow("lower case") << QStringLiteral("6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f");
        QTest::newRow("mixed case") << QStringLiteral("6f1C2d3E-4a5B-4c6D-8e9F-0a1B2c3D4e5F");
        QTest::newRow("nil") << QStringLiteral("00000000-0000-0000-0000-000000000000");
        QTest::newRow("all bits") << QStringLiteral("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF");
        // The rows for braces, moved hyphens, no hyphens and a non-hex digit keep the usual 36
        // characters, so a check of the length alone cannot refuse them.
        QTest::newRow("braces") << QStringLiteral("{6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E}");
        QTest::newRow("hyphen moved") << QStringLiteral("6F1C2D3-E4A5B-4C6D-8E9F-0A1B2C3D4E5F");
        QTest::newRow("no hyphens") << QStringLiteral("6F1C2D3E04A5B04C6D08E9F00A1B2C3D4E5F");
        QTest::newRow("not hex") << QStringLiteral("6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5G");
        QTest::newRow("too short") << QStringLiteral("6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5");
        QTest::newRow("too long") << QStringLiteral("6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F0");
        QTest::newRow("non-ASCII") << QStringLiteral("6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4É");
    }

    void pagesReadStoredIdsAsIdentifiersDo()
    {
        QFETCH(QString, stored);
        const ClipMetadata clip = add(makeClip(1));
        // The text is put into the row directly, since a ClipID could not carry the malformed
        // ones.
        m_store->execute(QStringLiteral("UPDATE clips SET id = ? WHERE id = ?"), {stored, clip.id.text()});
        // The expectation comes from fromText itself, so the rows do not say which ids are valid
        // and the two readers cannot drift apart unnoticed.
        const std::optional<ClipID> expected = ClipID::fromText(stored);
        // Both outcomes are legitimate: a page is right only if fromText accepted the text, and a
        // PrivacySafeError only if it refused it.
        try {
            const SearchPage page = m_search->searchPage(PagedSearchQuery{{}, ClipFilter::all(), 10});
            QVERIFY2(expected, "an id that identifiers refuse was read");
            QCOMPARE(page.items.size(), 1);
            QCOMPARE(page.items[0].id, *expected);
        } catch (const PrivacySafeError&) {
            QVERIFY2(!expected, "an id that identifiers accept was refused");
        }
    }
};

// Runs the slots with a core application and no GUI. The moc output is included after the class
// because Q_OBJECT is used in a source file, not a header.
QTEST_GUILESS_MAIN(TestSQLiteSearchRepository)
#include "TestSQLiteSearchRepository.moc"
