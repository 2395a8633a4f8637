/*
 * Checks that the repository keeps a single current descriptor in its table, and how it reads back
 * a row that is incomplete or malformed. Each test starts from a migrated in-memory database.
 * Values go in through upsert and come back through currentDescriptor, while raw SQL is used to
 * look at the stored columns or to spoil them.
 */
#include "storage/crypto/ProtectedStoreMetadataRepository.h"
#include "storage/sqlite/SQLiteDatabase.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"
#include "support/ErrorTesting.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace tovarine;

namespace {

// A new store ID on each call makes two descriptors unequal even with the same filler bytes. The
// lengths 12 and 93 are those a real descriptor has.
ProtectedStoreDescriptor descriptor(std::optional<WrappedProtectedStoreKey> wrapped)
{
    return {QUuid::createUuid(), 1, QByteArray(12, 'n'), QByteArray(93, 'c'), std::move(wrapped)};
}

const WrappedProtectedStoreKey wrappedKey{QStringLiteral("hkdf-sha256+chacha20-poly1305-v1"), QByteArray(16, 's'),
                                          QByteArray(12, 'w'), QByteArray(48, 'k')};

} // namespace

class TestProtectedStoreMetadata final : public QObject {
    Q_OBJECT

private:
    // Declared before the database, so it is destroyed after it and outlives the logger handed
    // over in init.
    test::RecordingLog m_log;
    std::unique_ptr<SQLiteDatabase> m_database;

    // There is no WHERE clause, so a second row under another id would show in the count.
    QList<SQLiteRow> rows() const
    {
        return m_database->read([](SQLiteConnection& connection) {
            return connection.fetchAll(QStringLiteral("SELECT * FROM protected_store_metadata"));
        });
    }

private Q_SLOTS:
    void init()
    {
        m_database = SQLiteDatabase::inMemory(m_log.logger());
        SQLiteMigrationRunner(*m_database, SQLiteMigrationRunner::initialMigrations(), m_log.logger()).migrate();
        // Drops what the set-up may have logged, so a test counts just its own events.
        m_log.clear();
    }

    void upsertKeepsOneRowWithTheLatestValues()
    {
        SQLiteProtectedStoreMetadataRepository repository(*m_database);
        QVERIFY(!repository.currentDescriptor());

        const ProtectedStoreDescriptor first = descriptor(wrappedKey);
        repository.upsert(first, Date::fromSecondsSince1970(100.25));
        QVERIFY(repository.currentDescriptor() == first);

        // This descriptor has no wrapped key, so the upsert must also blank the four columns that
        // the first one filled.
        const ProtectedStoreDescriptor second = descriptor(std::nullopt);
        repository.upsert(second, Date::fromSecondsSince1970(200.5));
        QVERIFY(repository.currentDescriptor() == second);

        const QList<SQLiteRow> stored = rows();
        QCOMPARE(stored.size(), 1);
        const SQLiteRow& row = stored.first();
        QCOMPARE(row.text(QStringLiteral("id")), QStringLiteral("current"));
        QCOMPARE(row.text(QStringLiteral("store_id")), second.storeID.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(row.real(QStringLiteral("updated_at")), 200.5);
        // Checked in the raw row because currentDescriptor reads a partly filled wrapped key as
        // none, so leftovers in some of the columns would not show there.
        for (const char* column : {"recovery_wrapped_key_algorithm", "recovery_wrapped_key_salt",
                                   "recovery_wrapped_key_nonce", "recovery_wrapped_key_ciphertext"})
            QVERIFY(row.value(QString::fromLatin1(column)).isNull());
    }

    void aPartlyStoredWrappedKeyReadsAsNone()
    {
        SQLiteProtectedStoreMetadataRepository repository(*m_database);
        const ProtectedStoreDescriptor stored = descriptor(wrappedKey);
        repository.upsert(stored, Date::now());
        m_database->write([](SQLiteConnection& connection) {
            // Clears one of the four wrapped key columns; the rest of the descriptor must still be
            // read.
            connection.execute(QStringLiteral("UPDATE protected_store_metadata SET recovery_wrapped_key_nonce = NULL"));
        });
        ProtectedStoreDescriptor expected = stored;
        expected.recoveryWrappedKey.reset();
        QVERIFY(repository.currentDescriptor() == expected);
    }

    void aStoreIDThatIsNoUUIDFailsTheRead()
    {
        SQLiteProtectedStoreMetadataRepository repository(*m_database);
        repository.upsert(descriptor(std::nullopt), Date::now());
        m_database->write([](SQLiteConnection& connection) {
            connection.execute(QStringLiteral("UPDATE protected_store_metadata SET store_id = 'not-a-uuid'"));
        });
        // The caller gets the general read code, while the mapping step that failed is named in
        // the logged error summary.
        QCOMPARE(test::failureOf([&] { repository.currentDescriptor(); }), test::persistenceFailed("database-read"));
        const auto events = m_log.events(QStringLiteral("database-read"));
        QCOMPARE(events.size(), 1);
        QVERIFY(events.first().errorSummary()->contains(QLatin1String("map-protected-store-metadata")));
    }
};

QTEST_GUILESS_MAIN(TestProtectedStoreMetadata)
#include "TestProtectedStoreMetadata.moc"
