/*
 * Checks how app exclusions are stored, listed, matched and removed, against a store database
 * built afresh for each case. The cases write through the repository and read back through all()
 * and contains(), while the fixture's log shows whether a failure was reported. The repository is
 * built on the fixture's database, so the store is created first and destroyed last.
 */
#include "support/StoreFixture.h"

#include "foundation/PrivacySafeError.h"
#include "storage/repositories/AppExclusionRepository.h"

#include <QTest>

using namespace tovarine;

namespace {

Date at(double seconds)
{
    return Date::fromSecondsSince1970(seconds);
}

} // namespace

class TestSQLiteAppExclusionRepository final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::StoreFixture> m_store;
    std::unique_ptr<SQLiteAppExclusionRepository> m_exclusions;

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<test::StoreFixture>();
        m_exclusions = std::make_unique<SQLiteAppExclusionRepository>(*m_store->database);
    }

    void cleanup()
    {
        m_exclusions.reset();
        m_store.reset();
    }

    void addingTwiceKeepsTheLaterNameAndTime()
    {
        QCOMPARE(m_exclusions->all(), QList<AppExclusion>{});
        m_exclusions->add({QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC"), at(1.5)});
        m_exclusions->add({QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("Passwords"), at(2.25)});
        const AppExclusion expected{QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("Passwords"), at(2.25)};
        QCOMPARE(m_exclusions->all(), QList{expected});
        QVERIFY(m_exclusions->contains(QStringLiteral("org.keepassxc.KeePassXC")));
        // Identifiers match exactly: neither a difference in case nor a leading space is folded
        // away.
        QVERIFY(!m_exclusions->contains(QStringLiteral("org.keepassxc.keepassxc")));
        QVERIFY(!m_exclusions->contains(QStringLiteral(" org.keepassxc.KeePassXC")));
    }

    void unnamedExclusionsComeFirst()
    {
        // Insertion order, identifiers and times all disagree with the expected n, a, z, so only
        // sorting by name, with a missing name before "Alpha" and "Zed", can pass.
        m_exclusions->add({QStringLiteral("z"), QStringLiteral("Zed"), at(1)});
        m_exclusions->add({QStringLiteral("n"), std::nullopt, at(2)});
        m_exclusions->add({QStringLiteral("a"), QStringLiteral("Alpha"), at(3)});
        QStringList order;
        for (const AppExclusion& exclusion : m_exclusions->all())
            order.append(exclusion.bundleIdentifier);
        QCOMPARE(order, (QStringList{QStringLiteral("n"), QStringLiteral("a"), QStringLiteral("z")}));
        QCOMPARE(m_exclusions->all().first().name, std::nullopt);
    }

    void removal()
    {
        m_exclusions->add({QStringLiteral("a"), std::nullopt, at(1)});
        m_exclusions->add({QStringLiteral("b"), std::nullopt, at(1)});
        // An unknown identifier and one that differs only in case are both ignored without an
        // exception or a log entry, so two rows must remain until the exact "a" is given.
        m_exclusions->remove(QStringLiteral("not stored"));
        m_exclusions->remove(QStringLiteral("A"));
        QCOMPARE(m_exclusions->all().size(), 2);
        m_exclusions->remove(QStringLiteral("a"));
        QVERIFY(!m_exclusions->contains(QStringLiteral("a")));
        QVERIFY(m_exclusions->contains(QStringLiteral("b")));
        QVERIFY(m_store->log.events().isEmpty());
    }

    void databaseFailuresAreReported()
    {
        // Without its table each later statement fails in SQLite while the connection itself stays
        // open.
        m_store->execute(QStringLiteral("DROP TABLE app_exclusions"));
        try {
            m_exclusions->add({QStringLiteral("a"), std::nullopt, at(1)});
            QFAIL("added to a missing table");
        } catch (const PrivacySafeError& error) {
            QCOMPARE(error, PrivacySafeError::persistenceFailed(QStringLiteral("database-write")));
        }
        // A failed lookup throws instead of answering false, so a caller cannot mistake it for an
        // app that is not excluded.
        QVERIFY_THROWS_EXCEPTION(PrivacySafeError, m_exclusions->contains(QStringLiteral("a")));
        QCOMPARE(m_store->log.events(QStringLiteral("database-read")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSQLiteAppExclusionRepository)
#include "TestSQLiteAppExclusionRepository.moc"
