/*
 * Runs the key stores (secret service, file and in-memory) through the same add, find, update and
 * remove calls, and checks how chooseKeyStore() picks between them. Every call answers with a
 * KeyStoreStatus, and the tests insist on the difference between NotFound, Duplicate and Error.
 * The tests share one service name and one temporary folder, so they keep apart by account name or
 * by a folder of their own. Items in the secret service outlive the store objects, so the tests
 * that add some remove them again at the end.
 */
#include "HostKit/KeyStore.h"
#include "support/FileMode.h"
#include "support/KeyringControl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace tovarine;
using namespace tovarine::hostkit;

class TestKeyStore final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    // Set once for the test object: the several stores a test makes must look under the same
    // service to find each other's items.
    const QString m_service = test::uniqueKeyringService();

    // Only the path is given here. No test creates this folder, so the file store must cope with
    // its absence: a find answers NotFound and an add succeeds.
    QString keyFolder() const { return m_folder.path() + QStringLiteral("/Keys"); }

    // Gives a new store object at each call. Any kind not named here becomes the in-memory store;
    // itemLifecycle() compares kind() with the row, so a misspelt row fails there.
    std::shared_ptr<KeyStore> make(const QString& kind) const
    {
        if (kind == QLatin1String("secret-service"))
            return makeSecretServiceKeyStore();
        if (kind == QLatin1String("file"))
            return makeFileKeyStore(keyFolder());
        return makeInMemoryKeyStore();
    }

    // The in-memory row is left out by tests that look for an item through a second store object,
    // which needs a backend outside the object.
    static void addBackendRows(bool withInMemory)
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("secret-service") << QStringLiteral("secret-service");
        QTest::newRow("file") << QStringLiteral("file");
        if (withInMemory)
            QTest::newRow("in-memory") << QStringLiteral("in-memory");
    }

private Q_SLOTS:
    void itemLifecycle_data() { addBackendRows(true); }

    void itemLifecycle()
    {
        QFETCH(QString, kind);
        const auto store = make(kind);
        QCOMPARE(store->kind(), kind);
        const QString account = QStringLiteral("lifecycle");
        // The length keeps the zero at the front, which would end a C string at once. Twelve bytes
        // are the four raw ones, the seven of " binary" and the literal's closing zero, so the
        // secret has a zero at both ends.
        const QByteArray first("\x00\x01\xfe\xff binary", 12);
        const QByteArray second(32, '\x7f');
        QByteArray secret;
        QString error;

        QCOMPARE(store->find(m_service, account, &secret, &error), KeyStoreStatus::NotFound);
        // An update changes an existing item only; it must not create one, just as an add must not
        // replace one.
        QCOMPARE(store->update(m_service, account, second, &error), KeyStoreStatus::NotFound);
        QCOMPARE(store->remove(m_service, account, &error), KeyStoreStatus::NotFound);

        QCOMPARE(store->add(m_service, account, first, &error), KeyStoreStatus::Success);
        QCOMPARE(store->find(m_service, account, &secret, &error), KeyStoreStatus::Success);
        QCOMPARE(secret, first);

        // An add never overwrites.
        QCOMPARE(store->add(m_service, account, second, &error), KeyStoreStatus::Duplicate);
        QCOMPARE(store->find(m_service, account, &secret, &error), KeyStoreStatus::Success);
        QCOMPARE(secret, first);

        // Items are told apart by service and account.
        QCOMPARE(store->find(m_service, account + QLatin1Char('2'), &secret, &error), KeyStoreStatus::NotFound);
        QCOMPARE(store->find(m_service + QLatin1Char('2'), account, &secret, &error), KeyStoreStatus::NotFound);

        QCOMPARE(store->update(m_service, account, second, &error), KeyStoreStatus::Success);
        QCOMPARE(store->find(m_service, account, &secret, &error), KeyStoreStatus::Success);
        QCOMPARE(secret, second);

        QCOMPARE(store->remove(m_service, account, &error), KeyStoreStatus::Success);
        QCOMPARE(store->find(m_service, account, &secret, &error), KeyStoreStatus::NotFound);
        QCOMPARE(store->remove(m_service, account, &error), KeyStoreStatus::NotFound);
    }

    void itemsOutliveTheStoreObject_data() { addBackendRows(false); }

    // Each make(kind) below is a temporary that is gone at the end of its statement, so the find
    // can succeed only if the add put the item outside the object.
    void itemsOutliveTheStoreObject()
    {
        QFETCH(QString, kind);
        const QString account = QStringLiteral("outlives");
        QString error;
        QCOMPARE(make(kind)->add(m_service, account, "kept", &error), KeyStoreStatus::Success);
        QByteArray secret;
        QCOMPARE(make(kind)->find(m_service, account, &secret, &error), KeyStoreStatus::Success);
        QCOMPARE(secret, QByteArray("kept"));
        QCOMPARE(make(kind)->remove(m_service, account, &error), KeyStoreStatus::Success);
    }

    // A locked collection cannot be read, so the store must not claim that an item is missing.
    // Even the account that was never added has to give Error, since a caller told NotFound could
    // take it as leave to create a new secret.
    void lockedCollectionIsAnErrorNeverNotFound()
    {
        const auto store = makeSecretServiceKeyStore();
        const QString present = QStringLiteral("locked-present");
        const QString absent = QStringLiteral("locked-absent");
        QString error;
        QCOMPARE(store->add(m_service, present, "before", &error), KeyStoreStatus::Success);

        QVERIFY2(test::lockDefaultKeyring(&error), qPrintable(error));
        QByteArray secret;
        // The answers are collected first and compared after the unlock. QCOMPARE returns from the
        // function when it fails, which would leave the keyring locked for the tests that follow.
        const KeyStoreStatus foundPresent = store->find(m_service, present, &secret, &error);
        const KeyStoreStatus foundAbsent = store->find(m_service, absent, &secret, &error);
        const KeyStoreStatus added = store->add(m_service, absent, "minted", &error);
        const KeyStoreStatus updated = store->update(m_service, present, "changed", &error);
        const KeyStoreStatus removed = store->remove(m_service, present, &error);
        // Kept apart from error, which must still hold the text of the failed store calls when it
        // is checked below.
        QString unlockError;
        QVERIFY2(test::unlockDefaultKeyring(&unlockError), qPrintable(unlockError));

        QCOMPARE(foundPresent, KeyStoreStatus::Error);
        QCOMPARE(foundAbsent, KeyStoreStatus::Error);
        QCOMPARE(added, KeyStoreStatus::Error);
        QCOMPARE(updated, KeyStoreStatus::Error);
        QCOMPARE(removed, KeyStoreStatus::Error);
        QVERIFY(!error.isEmpty());

        // Nothing changed while the collection was locked.
        QCOMPARE(store->find(m_service, present, &secret, &error), KeyStoreStatus::Success);
        QCOMPARE(secret, QByteArray("before"));
        QCOMPARE(store->find(m_service, absent, &secret, &error), KeyStoreStatus::NotFound);
        QCOMPARE(store->remove(m_service, present, &error), KeyStoreStatus::Success);
    }

    void fileStoreKeepsItsFilesPrivate()
    {
        QTemporaryDir folder;
        const QString keys = folder.path() + QStringLiteral("/Keys");
        QVERIFY(QDir().mkdir(keys));
        // The folder starts as 0705, open to other users, so the 0700 expected below shows that
        // the store tightens a folder it finds and not just one it makes.
        QVERIFY(QFile::setPermissions(keys, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                QFileDevice::ReadOther | QFileDevice::ExeOther));
        QString error;
        QCOMPARE(makeFileKeyStore(keys)->add(m_service, QStringLiteral("a"), "x", &error), KeyStoreStatus::Success);
        QCOMPARE(test::fileMode(keys), 0700);
        QCOMPARE(test::fileMode(keys + QStringLiteral("/keys.json")), 0600);
    }

    void damagedFileIsAnErrorAndIsKept()
    {
        QTemporaryDir folder;
        const QString keys = folder.path() + QStringLiteral("/Keys");
        QVERIFY(QDir().mkdir(keys));
        QFile file(keys + QStringLiteral("/keys.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Well-formed JSON with the wrong shape: the service is a number and not a string. The
        // store has to check the types of the fields as well as the syntax.
        file.write("{\"formatVersion\":1,\"items\":[{\"service\":1}]}");
        file.close();

        const auto store = makeFileKeyStore(keys);
        QByteArray secret;
        QString error;
        QCOMPARE(store->find(m_service, QStringLiteral("a"), &secret, &error), KeyStoreStatus::Error);
        QVERIFY(!error.isEmpty());
        QCOMPARE(store->add(m_service, QStringLiteral("a"), "new", &error), KeyStoreStatus::Error);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The bytes must be the same after the refused add. A store that took the damaged file for
        // an empty one would write over whatever items it held.
        QCOMPARE(file.readAll(), QByteArray("{\"formatVersion\":1,\"items\":[{\"service\":1}]}"));
    }

    // A store made without a folder path is still an object that can be called. Its calls report
    // Error, and find does too, where NotFound would suggest that it had looked.
    void fileStoreWithoutAFolderFailsEverything()
    {
        const auto store = makeFileKeyStore(QString());
        QByteArray secret;
        QString error;
        QCOMPARE(store->find(m_service, QStringLiteral("a"), &secret, &error), KeyStoreStatus::Error);
        QCOMPARE(store->add(m_service, QStringLiteral("a"), "x", &error), KeyStoreStatus::Error);
        QCOMPARE(store->remove(m_service, QStringLiteral("a"), &error), KeyStoreStatus::Error);
    }

    void oneChoiceOfStore_data()
    {
        QTest::addColumn<QString>("forced");
        QTest::addColumn<bool>("serviceExists");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("warns");
        QTest::newRow("service present") << QString() << true << "secret-service" << false;
        QTest::newRow("no service at all") << QString() << false << "file" << true;
        QTest::newRow("file forced") << "file" << true << "file" << true;
        // A forced secret service is kept even when none answers: there is no fall back to the
        // file and no warning.
        QTest::newRow("service forced without one") << "secret-service" << false << "secret-service" << false;
        // A value that names no store leaves the choice to whether the service exists, but it is
        // warned about even when the choice is the usual one.
        QTest::newRow("unknown value ignored") << "keychain" << true << "secret-service" << true;
        QTest::newRow("unknown value, no service") << "keychain" << false << "file" << true;
    }

    void oneChoiceOfStore()
    {
        QFETCH(QString, forced);
        QFETCH(bool, serviceExists);
        QFETCH(QString, kind);
        QFETCH(bool, warns);
        // Whether a service exists is passed in as a function, so the rows can play both cases
        // whatever the session has. The chosen store is only asked for its kind.
        const KeyStoreChoice choice = chooseKeyStore(forced, keyFolder(), [=] { return serviceExists; });
        QCOMPARE(choice.store->kind(), kind);
        QCOMPARE(!choice.warning.isEmpty(), warns);
    }

    // Separate store objects stand in for separate processes: no lock of one object
    // serializes them, yet exactly one add creates the item and the others see it.
    void concurrentAddsCreateOneItem_data() { addBackendRows(false); }

    void concurrentAddsCreateOneItem()
    {
        QFETCH(QString, kind);
        const QString account = QStringLiteral("concurrent");
        constexpr int writers = 3;
        std::atomic<int> ready{0};
        // Sized before the threads start and never resized, so each thread can write its own
        // element without a lock. Error as the start value makes a slot left unwritten fail the
        // counts below.
        std::vector<KeyStoreStatus> statuses(writers, KeyStoreStatus::Error);
        std::vector<std::thread> threads;
        for (int i = 0; i < writers; ++i) {
            // The index is captured by value because the loop goes on changing it while the
            // threads run; the rest is shared by reference and outlives them through the joins.
            threads.emplace_back([&, i] {
                const auto store = make(kind);
                QString error;
                ++ready;
                // Each thread makes its store first and then waits here until all three have, so
                // the adds start as close together as possible.
                while (ready.load() < writers)
                    std::this_thread::yield();
                statuses[i] = store->add(m_service, account, QByteArray::number(i), &error);
            });
        }
        for (std::thread& thread : threads)
            thread.join();

        const auto winner = std::find(statuses.begin(), statuses.end(), KeyStoreStatus::Success);
        QCOMPARE(std::count(statuses.begin(), statuses.end(), KeyStoreStatus::Success), 1);
        QCOMPARE(std::count(statuses.begin(), statuses.end(), KeyStoreStatus::Duplicate), writers - 1);
        QByteArray secret;
        QString error;
        QCOMPARE(make(kind)->find(m_service, account, &secret, &error), KeyStoreStatus::Success);
        // Each writer stores its own index, so the secret must name the one that was told Success:
        // if writer 1 won, it is "1". A losing add that still wrote its value would show here.
        QCOMPARE(secret, QByteArray::number(winner - statuses.begin()));
        QCOMPARE(make(kind)->remove(m_service, account, &error), KeyStoreStatus::Success);
        QCOMPARE(make(kind)->find(m_service, account, &secret, &error), KeyStoreStatus::NotFound);
    }

    // The secret-service rows above need a running service; this names the cause when the session
    // has none.
    void theTestSessionHasASecretService() { QVERIFY(secretServiceExists()); }
};

// Starts a QCoreApplication without a GUI, so these tests need no display.
QTEST_GUILESS_MAIN(TestKeyStore)
#include "TestKeyStore.moc"
