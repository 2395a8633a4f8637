/*
 * Exercises the user-category calls of the clip repository: creating, renaming, finding, listing
 * and counting for the sidebar. Each test gets its own store fixture and a repository built on
 * that fixture's database, and some write to the table directly to set up rows the calls would not
 * give them. Refused calls go through failureCodes, which runs them once alone and once inside a
 * transaction, so that a test states the code expected in both settings.
 */
#include "support/StoreFixture.h"

#include "foundation/PrivacySafeError.h"
#include "storage/repositories/SQLiteClipRepository.h"

#include <QTest>

using namespace tovarine;
using tovarine::test::makeClip;

namespace {

Date at(double seconds)
{
    return Date::fromSecondsSince1970(seconds);
}

} // namespace

class TestSQLiteUserCategories final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::StoreFixture> m_store;
    // Built on the database held by the fixture above. Members are destroyed in reverse order, so
    // the repository goes first even without cleanup().
    std::unique_ptr<SQLiteClipRepository> m_repository;

    /// The code a failing call reports at the top level and inside the caller's transaction.
    template <class Call> std::pair<QString, QString> failureCodes(Call call)
    {
        // Both codes start empty. A call that unexpectedly succeeds leaves its half empty, and the
        // comparison with the expected code fails.
        std::pair<QString, QString> codes;
        try {
            call();
        } catch (const PrivacySafeError& error) {
            codes.first = error.operation();
        }
        // The call runs a second time here, so its first run must leave nothing behind that
        // changes the second answer. Only PrivacySafeError is turned into a code; other exceptions
        // leave this helper.
        try {
            m_store->database->transaction([&] { call(); });
        } catch (const PrivacySafeError& error) {
            codes.second = error.operation();
        }
        return codes;
    }

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<test::StoreFixture>();
        m_repository = std::make_unique<SQLiteClipRepository>(*m_store->database);
    }

    void cleanup()
    {
        m_repository.reset();
        m_store.reset();
    }

    void sortOrdersFollowTheGreatest()
    {
        // Outer white space is dropped and the run of space, tab and space inside becomes one
        // space; the normalized name is lower-cased as well.
        const auto first = m_repository->createUserCategory(QStringLiteral("  Work \t items\n "), at(1));
        QCOMPARE(first.sortOrder, 0.0);
        QCOMPARE(first.name, QStringLiteral("Work items"));
        QCOMPARE(first.normalizedName, QStringLiteral("work items"));
        QCOMPARE(first.createdAt, at(1));
        QCOMPARE(first.updatedAt, at(1));
        QCOMPARE(m_repository->createUserCategory(QStringLiteral("Home"), at(2)).sortOrder, 1.0);
        // Raises Home to 5 without going through the repository. The next category then gets 5 + 1
        // = 6, where a plain count of the two rows would give 2.
        m_store->execute(QStringLiteral("UPDATE clip_user_categories SET sort_order = 5 WHERE name = 'Home'"));
        QCOMPARE(m_repository->createUserCategory(QStringLiteral("Later"), at(3)).sortOrder, 6.0);
        QCOMPARE(m_repository->findUserCategory(first.id), first);
        QCOMPARE(m_repository->findUserCategory(UserClipCategoryID::random()), std::nullopt);
    }

    void duplicateNamesAreRefused_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("name");
        QTest::newRow("letter case") << QStringLiteral("Work") << QStringLiteral("WORK");
        QTest::newRow("diacritics") << QStringLiteral("Café notes") << QStringLiteral("cafe notes");
        QTest::newRow("spaces") << QStringLiteral("Work items") << QStringLiteral("  Work   items ");
    }

    void duplicateNamesAreRefused()
    {
        QFETCH(QString, existing);
        QFETCH(QString, name);
        m_repository->createUserCategory(existing, at(1));
        const auto codes = failureCodes([&] { m_repository->createUserCategory(name, at(2)); });
        QCOMPARE(codes,
                 std::pair(QStringLiteral("category-name-duplicate"), QStringLiteral("category-name-duplicate")));
        QCOMPARE(m_repository->userCategories().size(), 1);
        // A refusal is the caller's answer, not a database failure.
        QCOMPARE(m_store->log.events(QStringLiteral("database-write")).size(), 0);
    }

    void nameRulesFailBeforeAnyDatabaseAccess_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::newRow("empty") << QStringLiteral(" \t ") << QStringLiteral("category-name-empty");
        QTest::newRow("too long") << QString(49, QLatin1Char('x')) << QStringLiteral("category-name-too-long");
    }

    void nameRulesFailBeforeAnyDatabaseAccess()
    {
        QFETCH(QString, name);
        QFETCH(QString, code);
        // The rename needs a real target: with an unknown id the call would have a second reason
        // to fail, and the code would no longer speak for the name rule alone.
        const auto existing = m_repository->createUserCategory(QStringLiteral("Work"), at(1));
        const auto create = failureCodes([&] { m_repository->createUserCategory(name, at(2)); });
        const auto rename = failureCodes([&] { m_repository->renameUserCategory(existing.id, name, at(2)); });
        QCOMPARE(create, std::pair(code, code));
        QCOMPARE(rename, std::pair(code, code));
        QCOMPARE(m_store->log.events(QStringLiteral("database-write")).size(), 0);
    }

    void renaming()
    {
        const auto work = m_repository->createUserCategory(QStringLiteral("Work"), at(1));
        const auto home = m_repository->createUserCategory(QStringLiteral("Home"), at(1));

        // WORK and Work normalize to the same text, so this passes only if the duplicate check
        // leaves out the category being renamed. Position and creation time stay; the name and the
        // update time change.
        const auto renamed = m_repository->renameUserCategory(work.id, QStringLiteral("WORK"), at(5));
        QCOMPARE(renamed.name, QStringLiteral("WORK"));
        QCOMPARE(renamed.updatedAt, at(5));
        QCOMPARE(renamed.sortOrder, work.sortOrder);
        QCOMPARE(renamed.createdAt, work.createdAt);
        QCOMPARE(m_repository->findUserCategory(work.id), renamed);

        const auto both = [](const char* code) {
            return std::pair(QString::fromLatin1(code), QString::fromLatin1(code));
        };
        QCOMPARE(failureCodes([&] { m_repository->renameUserCategory(work.id, QStringLiteral("home"), at(6)); }),
                 both("category-name-duplicate"));
        const UserClipCategoryID missing = UserClipCategoryID::random();
        QCOMPARE(failureCodes([&] { m_repository->renameUserCategory(missing, QStringLiteral("New"), at(6)); }),
                 both("category-missing"));
        // Two reasons apply here, a taken name and an unknown id. The duplicate name is the one
        // reported, so callers cannot count on category-missing whenever the id is unknown.
        QCOMPARE(failureCodes([&] { m_repository->renameUserCategory(missing, QStringLiteral("Home"), at(6)); }),
                 both("category-name-duplicate"));
        QCOMPARE(m_repository->findUserCategory(home.id)->name, QStringLiteral("Home"));
        QCOMPARE(m_store->log.events(QStringLiteral("database-write")).size(), 0);
    }

    void listingOrderAndUnreadableRows()
    {
        const QString low = QStringLiteral("00000000-0000-0000-0000-00000000000A");
        const QString high = QStringLiteral("FFFFFFFF-0000-0000-0000-000000000000");
        // The values are given by position without column names, so a change to the table's
        // columns must be followed here. D leads with sort order 0; C, A and B share 1, and C's
        // earlier times put it ahead. A and B tie on those too, and A, with the lower id, comes
        // first although B is inserted before it.
        m_store->execute(QStringLiteral("INSERT INTO clip_user_categories VALUES "
                                        "(?, 'B', 'b', 1, 2, 2), (?, 'A', 'a', 1, 2, 2), "
                                        "('11111111-0000-0000-0000-000000000000', 'C', 'c', 1, 1, 1), "
                                        "('22222222-0000-0000-0000-000000000000', 'D', 'd', 0, 9, 9)"),
                         {high, low});
        QStringList names;
        for (const auto& category : m_repository->userCategories())
            names.append(category.name);
        QCOMPARE(names,
                 (QStringList{QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")}));

        // The text bad is no valid id, and one such row fails the whole listing. A direct call
        // reports a failed read, while inside a transaction the mapping step's own code comes
        // through.
        m_store->execute(QStringLiteral("INSERT INTO clip_user_categories VALUES ('bad', 'E', 'e', 3, 1, 1)"));
        QCOMPARE(failureCodes([&] { m_repository->userCategories(); }),
                 std::pair(QStringLiteral("database-read"), QStringLiteral("map-user-category-record")));
        // The counts leave the unreadable category out instead of failing.
        QCOMPARE(m_repository->sidebarCounts().values().size(), 9 + 4);
    }

    void sidebarCountsOfAnEmptyStore()
    {
        const auto category = m_repository->createUserCategory(QStringLiteral("Work"), at(1));
        const SidebarCounts counts = m_repository->sidebarCounts();
        QCOMPARE(counts.values().size(), 10);
        for (const ClipFilter& filter : ClipFilter::systemCases())
            QCOMPARE(counts.count(filter), 0);
        QCOMPARE(counts.count(ClipFilter::userCategory(category.id)), 0);
    }

    void sidebarCountsPerFilter()
    {
        const auto work = m_repository->createUserCategory(QStringLiteral("Work"), at(1));
        const auto home = m_repository->createUserCategory(QStringLiteral("Home"), at(1));

        // One clip that falls under several filters at once: all, pinned, prompts, text and the
        // Work category each count it.
        ClipMetadata pinnedPrompt = makeClip(1, ClipKind::Text);
        pinnedPrompt.pinnedAt = at(2);
        pinnedPrompt.isPrompt = true;
        pinnedPrompt.userCategoryID = work.id;
        // Trashed, so it counts for trash alone: its pin, its image kind and its category add
        // nothing elsewhere.
        ClipMetadata pinnedTrashed = makeClip(1, ClipKind::Image);
        pinnedTrashed.pinnedAt = at(2);
        pinnedTrashed.deletionState = ClipDeletionState::Deleted;
        pinnedTrashed.userCategoryID = work.id;
        // No kind filter counts a group. It shows up in all and in its category, which brings Work
        // to 2 together with the pinned prompt.
        ClipMetadata group = makeClip(1, ClipKind::Group);
        group.userCategoryID = work.id;
        for (const auto& clip :
             {pinnedPrompt, pinnedTrashed, group, makeClip(1, ClipKind::Link), makeClip(1, ClipKind::Code),
              makeClip(1, ClipKind::File), makeClip(1, ClipKind::Image)})
            m_repository->insert(clip);

        const SidebarCounts counts = m_repository->sidebarCounts();
        const QList<std::pair<ClipFilter, qint64>> expected{
            {ClipFilter::all(), 6},
            {ClipFilter::pinned(), 1},
            {ClipFilter::prompts(), 1},
            {ClipFilter::images(), 1},
            {ClipFilter::text(), 1},
            {ClipFilter::links(), 1},
            {ClipFilter::code(), 1},
            {ClipFilter::files(), 1},
            {ClipFilter::trash(), 1},
            {ClipFilter::userCategory(work.id), 2},
            {ClipFilter::userCategory(home.id), 0},
        };
        for (const auto& [filter, count] : expected)
            QCOMPARE(counts.count(filter), count);
        // Eleven entries, nine system filters and two categories, so nothing beyond the list above
        // is reported.
        QCOMPARE(counts.values().size(), expected.size());
    }
};

QTEST_GUILESS_MAIN(TestSQLiteUserCategories)
#include "TestSQLiteUserCategories.moc"
