/*
 * Checks how the exclusion service decides whether an application is excluded. One test puts it on
 * a repository that throws from every method, which proves that some questions are answered
 * without the store. The other puts it on the SQLite repository and follows entries through
 * adding, listing, matching and removing.
 */
#include "support/StoreFixture.h"

#include "services/ExclusionService.h"
#include "storage/repositories/AppExclusionRepository.h"

#include <QTest>

#include <stdexcept>

using namespace tovarine;

namespace {

// Any call the service makes to this repository throws, so a needless lookup fails the test.
class UnreachableExclusionRepository final : public AppExclusionRepository {
public:
    void add(const AppExclusion&) override { fail(); }
    void remove(const QString&) override { fail(); }
    QList<AppExclusion> all() override { fail(); }
    bool contains(const QString&) override { fail(); }

private:
    // Being noreturn lets the overrides that should return a value end in this call without a
    // return statement.
    [[noreturn]] static void fail() { throw std::logic_error("the store was read"); }
};

// The date is fixed, so an exclusion built again from the same arguments equals the stored one.
// The last comparison relies on that.
AppExclusion exclusion(const char* bundleIdentifier, const char* name)
{
    return AppExclusion{QString::fromLatin1(bundleIdentifier), QString::fromLatin1(name),
                        Date::fromSecondsSince1970(1718000000)};
}

// Every application gets the same name, so a match can only come from the identifier.
SourceApplication application(const char* bundleIdentifier)
{
    return SourceApplication{QString::fromLatin1(bundleIdentifier), QStringLiteral("Some app")};
}

} // namespace

class TestExclusionService final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Covers both a missing application and one that has a name but no identifier.
    void applicationsWithoutAnIdentifierAreNeverLookedUp()
    {
        UnreachableExclusionRepository unreachable;
        LocalExclusionService service(unreachable);
        QVERIFY(!service.isExcluded(std::nullopt));
        QVERIFY(!service.isExcluded(SourceApplication{std::nullopt, QStringLiteral("Unnamed")}));
    }

    void exclusionsPassThroughToTheStore()
    {
        test::StoreFixture store;
        SQLiteAppExclusionRepository repository(*store.database);
        LocalExclusionService service(repository);

        service.addExclusion(exclusion("org.example.vault", "Vault"));
        service.addExclusion(exclusion("org.example.notes", "Archive"));
        QCOMPARE(service.allExclusions(), repository.all());
        // Added second yet listed first, so the list does not follow the order of insertion.
        QCOMPARE(service.allExclusions().first().name, QStringLiteral("Archive"));

        QVERIFY(service.isExcluded(application("org.example.vault")));
        // The identifier is compared exactly.
        QVERIFY(!service.isExcluded(application("org.example.Vault")));
        QVERIFY(!service.isExcluded(application("org.example.vault ")));

        service.removeExclusion(QStringLiteral("org.example.vault"));
        // Removing an identifier that was never added is accepted and leaves the other entry in
        // place.
        service.removeExclusion(QStringLiteral("org.example.unknown"));
        QVERIFY(!service.isExcluded(application("org.example.vault")));
        QCOMPARE(service.allExclusions(), QList<AppExclusion>{exclusion("org.example.notes", "Archive")});
    }
};

QTEST_GUILESS_MAIN(TestExclusionService)
#include "TestExclusionService.moc"
