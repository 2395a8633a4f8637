/*
 * Checks the two classes that keep keys in a host key store: one for the payload encryption key,
 * which is minted at first use, and one for protected store keys, which are saved, loaded and
 * deleted by store ID. Most behaviour is tested against both the secret service and a file-backed
 * store, and raw items are read through storedSecret as well as through the class under test. An
 * existing payload key has to survive a wrong size, a race and a locked keyring, since data sealed
 * with it opens with no other key. A new service name for each case keeps items apart.
 */
#include "HostKit/KeyStore.h"
#include "storage/crypto/Crypto.h"
#include "storage/crypto/SecretKeyStores.h"
#include "support/ErrorTesting.h"
#include "support/KeyringControl.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tovarine;
using hostkit::KeyStoreStatus;

namespace {

// Another writer stores its key between this process's lookup and its add.
class RacingKeyStore final : public hostkit::KeyStore {
public:
    explicit RacingKeyStore(QByteArray otherKey)
        : m_otherKey(std::move(otherKey))
    {
    }

    QString kind() const override { return QStringLiteral("racing"); }
    // The first call stores the other key under the account asked for and still answers NotFound,
    // as if the lookup had come just before that write. The caller then mints a key, and its add
    // meets an item that is already there. Later calls go straight to the inner store, so a second
    // lookup finds the other key.
    KeyStoreStatus find(const QString& service, const QString& account, QByteArray* secret, QString* error) override
    {
        if (!m_raced) {
            m_raced = true;
            m_inner->add(service, account, m_otherKey, error);
            return KeyStoreStatus::NotFound;
        }
        return m_inner->find(service, account, secret, error);
    }
    // Forwarded as it is, so the answer to a duplicate is the in-memory store's own.
    KeyStoreStatus add(const QString& service, const QString& account, const QByteArray& secret,
                       QString* error) override
    {
        return m_inner->add(service, account, secret, error);
    }
    KeyStoreStatus update(const QString& service, const QString& account, const QByteArray& secret,
                          QString* error) override
    {
        return m_inner->update(service, account, secret, error);
    }
    KeyStoreStatus remove(const QString& service, const QString& account, QString* error) override
    {
        return m_inner->remove(service, account, error);
    }

private:
    QByteArray m_otherKey;
    // Makes the race happen once; otherwise the caller's second lookup would miss the item as
    // well.
    bool m_raced = false;
    std::shared_ptr<hostkit::KeyStore> m_inner = hostkit::makeInMemoryKeyStore();
};

// Reads an item without the class under test. Any status but Success gives "-", a one-byte value
// that no 16 or 32 byte key can equal, so a missing item can be compared like a stored one.
QByteArray storedSecret(hostkit::KeyStore& keychain, const QString& service, const QString& account)
{
    QByteArray secret;
    QString error;
    return keychain.find(service, account, &secret, &error) == KeyStoreStatus::Success ? secret : QByteArray("-");
}

} // namespace

class TestSecretKeyStores final : public QObject {
    Q_OBJECT

private:
    // Shared by all cases of the run; the service name is what separates their items in the file
    // store.
    QTemporaryDir m_folder;
    // Set anew in init, which QTest calls before each test and each data row.
    QString m_service;

    // Gives a new object over the same storage on each call, so a test can read through a second
    // object what it wrote through the first, much as after a restart.
    std::shared_ptr<hostkit::KeyStore> keychain(const QString& kind) const
    {
        return kind == QLatin1String("file") ? hostkit::makeFileKeyStore(m_folder.path() + QStringLiteral("/Keys"))
                                             : hostkit::makeSecretServiceKeyStore();
    }

    // The kind also names the row, so a failure tells which backend it came from.
    static void addBackendRows()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("secret-service") << QStringLiteral("secret-service");
        QTest::newRow("file") << QStringLiteral("file");
    }

private Q_SLOTS:
    // Every case starts with a key store that has never seen the service.
    void init() { m_service = test::uniqueKeyringService(); }

    void payloadKeyIsCreatedOnceThenStable_data() { addBackendRows(); }

    void payloadKeyIsCreatedOnceThenStable()
    {
        QFETCH(QString, kind);
        const auto store = keychain(kind);
        const auto first = std::make_shared<SecretEncryptionKeyStore>(m_service, payloadKeyAccount, store);
        // Nothing is stored yet, so this first use mints 32 bytes and writes them to the item as
        // they are.
        const SymmetricKeyData key = first->encryptionKey();
        QCOMPARE(key.data.size(), 32);
        QCOMPARE(storedSecret(*store, m_service, payloadKeyAccount), key.data.toByteArray());

        // A second store with a key store object of its own must find the key and not mint
        // another. Sealing with one and opening with the other then shows that the two are
        // interchangeable.
        const auto second = std::make_shared<SecretEncryptionKeyStore>(m_service, payloadKeyAccount, keychain(kind));
        QCOMPARE(second->encryptionKey(), key);
        const QByteArray sealed = CryptoKitPayloadEncryptor(first).encrypt("payload");
        QCOMPARE(CryptoKitPayloadEncryptor(second).decrypt(sealed), QByteArray("payload"));
    }

    void storedPayloadKeyIsNeverReplaced_data() { addBackendRows(); }

    void storedPayloadKeyIsNeverReplaced()
    {
        QFETCH(QString, kind);
        const auto store = keychain(kind);
        QString error;
        // 16 bytes is half the size of a minted key. The store hands it out unchanged and the
        // failure comes at encryption. Minting a fresh key instead would leave data sealed under
        // the old one unreadable.
        QCOMPARE(store->add(m_service, payloadKeyAccount, QByteArray(16, 'k'), &error), KeyStoreStatus::Success);
        const auto keyStore = std::make_shared<SecretEncryptionKeyStore>(m_service, payloadKeyAccount, store);
        QCOMPARE(keyStore->encryptionKey().data.toByteArray(), QByteArray(16, 'k'));
        QCOMPARE(test::failureOf([&] { CryptoKitPayloadEncryptor(keyStore).encrypt("x"); }),
                 test::encryptionFailed("encrypt-payload"));
        QCOMPARE(storedSecret(*store, m_service, payloadKeyAccount), QByteArray(16, 'k'));
    }

    void aKeyStoredByAnotherWriterFirstIsTheOneUsed()
    {
        const QByteArray otherKey = crypto::randomBytes(32);
        const auto store = std::make_shared<RacingKeyStore>(otherKey);
        // The first lookup misses, so a key is minted, but its add loses to the other writer and
        // the stored key has to be used. Returning the minted one would seal data under a key that
        // was not saved anywhere.
        const SecretEncryptionKeyStore keyStore(m_service, payloadKeyAccount, store);
        QCOMPARE(keyStore.encryptionKey().data.toByteArray(), otherKey);
        QCOMPARE(storedSecret(*store, m_service, payloadKeyAccount), otherKey);
    }

    void storeKeyIsSavedReplacedAndDeleted_data() { addBackendRows(); }

    void storeKeyIsSavedReplacedAndDeleted()
    {
        QFETCH(QString, kind);
        const QUuid storeID = QUuid::createUuid();
        const SecretProtectedStoreKeyStore keyStore(m_service, protectedStoreKeyAccount, keychain(kind));
        QVERIFY(!keyStore.loadStoreKey(storeID));
        // failureOf gives this text when nothing is thrown: deleting a key that is not there
        // counts as done.
        QCOMPARE(test::failureOf([&] { keyStore.deleteStoreKey(storeID); }), QStringLiteral("no error"));

        const ProtectedStoreKey first(crypto::randomBytes(32));
        const ProtectedStoreKey second(crypto::randomBytes(32));
        keyStore.saveStoreKey(storeID, first);
        QVERIFY(keyStore.loadStoreKey(storeID) == first);
        // The second save meets a duplicate item and replaces its value.
        keyStore.saveStoreKey(storeID, second);
        // Loaded through a new object and a new key store, so the value must come from storage and
        // not from memory.
        QVERIFY(
            SecretProtectedStoreKeyStore(m_service, protectedStoreKeyAccount, keychain(kind)).loadStoreKey(storeID) ==
            second);

        keyStore.deleteStoreKey(storeID);
        QVERIFY(!keyStore.loadStoreKey(storeID));
        QCOMPARE(test::failureOf([&] { keyStore.deleteStoreKey(storeID); }), QStringLiteral("no error"));
    }

    void storeKeysOfTwoStoresStayApart_data() { addBackendRows(); }

    void storeKeysOfTwoStoresStayApart()
    {
        QFETCH(QString, kind);
        const auto store = keychain(kind);
        const QUuid firstID = QUuid::createUuid();
        const QUuid secondID = QUuid::createUuid();
        // Added by hand under the plain account name, which has no store ID in it.
        const QByteArray legacy = crypto::randomBytes(32);
        QString error;
        QCOMPARE(store->add(m_service, protectedStoreKeyAccount, legacy, &error), KeyStoreStatus::Success);

        const SecretProtectedStoreKeyStore keyStore(m_service, protectedStoreKeyAccount, store);
        const ProtectedStoreKey first(crypto::randomBytes(32));
        const ProtectedStoreKey second(crypto::randomBytes(32));
        keyStore.saveStoreKey(firstID, first);
        keyStore.saveStoreKey(secondID, second);
        QVERIFY(keyStore.loadStoreKey(firstID) == first);
        QVERIFY(keyStore.loadStoreKey(secondID) == second);
        // Each is an item of its own, named by the store; the legacy item is another.
        QCOMPARE(
            storedSecret(*store, m_service, QStringLiteral("protected-store-key/") + protectedStoreIDText(firstID)),
            first.data().toByteArray());
        QVERIFY(keyStore.loadLegacyStoreKey() == ProtectedStoreKey(legacy));

        // Deleting one store's key must leave both the other store's key and the legacy item in
        // place.
        keyStore.deleteStoreKey(firstID);
        QVERIFY(!keyStore.loadStoreKey(firstID));
        QVERIFY(keyStore.loadStoreKey(secondID) == second);
        QCOMPARE(storedSecret(*store, m_service, protectedStoreKeyAccount), legacy);
    }

    void aPayloadKeyWrittenBeforeStoresHadTheirOwn_data()
    {
        QTest::addColumn<bool>("legacyItem");
        QTest::addColumn<bool>("ownItem");
        QTest::addColumn<QStringList>("samples");
        QTest::addColumn<bool>("adopted");
        QTest::addColumn<bool>("samplesRead");
        // The matching sample comes last, so adoption has to get past one that is cut short and
        // one sealed with an unrelated key.
        const QStringList mixed{"damaged", "other", "legacy"};
        QTest::newRow("opens one of the store's values") << true << false << mixed << true << true;
        QTest::newRow("opens none of them") << true << false << QStringList{"other", "damaged"} << false << true;
        // With no sample there is no proof that the legacy key was this store's, so it is not
        // taken.
        QTest::newRow("the store sealed nothing") << true << false << QStringList() << false << true;
        // A key of the store's own settles the matter, so the samples are not even read.
        QTest::newRow("the store has its own") << true << true << mixed << false << false;
        // Without a legacy key there is nothing to try on the samples, so they are not read here
        // either.
        QTest::newRow("no legacy item") << false << false << mixed << false << false;
    }

    void aPayloadKeyWrittenBeforeStoresHadTheirOwn()
    {
        QFETCH(bool, legacyItem);
        QFETCH(bool, ownItem);
        QFETCH(QStringList, samples);
        QFETCH(bool, adopted);
        QFETCH(bool, samplesRead);
        test::RecordingLog log;
        const auto store = hostkit::makeSecretServiceKeyStore();
        const QString ownAccount = storeKeyAccount(payloadKeyAccount, QUuid::createUuid());
        const QByteArray legacyKey = crypto::randomBytes(32);
        const QByteArray ownKey = crypto::randomBytes(32);
        QString error;
        if (legacyItem)
            QCOMPARE(store->add(m_service, payloadKeyAccount, legacyKey, &error), KeyStoreStatus::Success);
        if (ownItem)
            QCOMPARE(store->add(m_service, ownAccount, ownKey, &error), KeyStoreStatus::Success);
        QList<QByteArray> sealed;
        for (const QString& sample : samples) {
            // Sealed with the legacy key but one byte short, so it does not open even with the
            // right key.
            if (sample == QLatin1String("damaged"))
                sealed.append(crypto::sealCombined(legacyKey, "damaged").chopped(1));
            else
                sealed.append(crypto::sealCombined(
                    sample == QLatin1String("legacy") ? legacyKey : crypto::randomBytes(32), "payload"));
        }

        const SecretEncryptionKeyStore keyStore(m_service, ownAccount, store, log.logger());
        // The samples come through a callback, so the work of fetching them can be skipped; the
        // flag records whether they were asked for.
        bool read = false;
        QCOMPARE(keyStore.adoptLegacyKey(payloadKeyAccount,
                                         [&] {
                                             read = true;
                                             return sealed;
                                         }),
                 adopted);
        QCOMPARE(read, samplesRead);
        // An adoption is logged once, and a refusal leaves no event of this name.
        QCOMPARE(log.events(QStringLiteral("payload-key-adopt")).size(), adopted ? 1 : 0);
        // The legacy item is never changed.
        QCOMPARE(storedSecret(*store, m_service, payloadKeyAccount), legacyItem ? legacyKey : QByteArray("-"));
        // Adoption copies the legacy key to the store's own account. A refusal writes nothing
        // there, so adoptLegacyKey itself does not mint a key.
        if (ownItem)
            QCOMPARE(storedSecret(*store, m_service, ownAccount), ownKey);
        else if (adopted)
            QCOMPARE(storedSecret(*store, m_service, ownAccount), legacyKey);
        else
            QCOMPARE(storedSecret(*store, m_service, ownAccount), QByteArray("-"));

        // A store that did not take the legacy key gets a new one at its first use.
        const QByteArray used = keyStore.encryptionKey().data.toByteArray();
        // The key in use was fetched first, so in the last case the item is read after
        // encryptionKey has minted and stored it.
        QCOMPARE(used, ownItem ? ownKey : adopted ? legacyKey : storedSecret(*store, m_service, ownAccount));
        // The comparison above would also pass if the legacy key had been copied at first use;
        // this rules that out.
        if (!ownItem && !adopted)
            QVERIFY(used != legacyKey);
    }

    void storedStoreKeyOfAnotherSizeFails_data() { addBackendRows(); }

    void storedStoreKeyOfAnotherSizeFails()
    {
        QFETCH(QString, kind);
        const auto store = keychain(kind);
        QString error;
        // 31 and 33 bytes lie on either side of the required 32. Unlike the payload key store,
        // this one checks the size on loading, both for the legacy item and for the store's own.
        QCOMPARE(store->add(m_service, protectedStoreKeyAccount, QByteArray(31, 'k'), &error), KeyStoreStatus::Success);
        const SecretProtectedStoreKeyStore keyStore(m_service, protectedStoreKeyAccount, store);
        QCOMPARE(test::failureOf([&] { keyStore.loadLegacyStoreKey(); }),
                 test::encryptionFailed("protected-store-key-size"));
        const QUuid storeID = QUuid::createUuid();
        QCOMPARE(store->add(m_service, storeKeyAccount(protectedStoreKeyAccount, storeID), QByteArray(33, 'k'), &error),
                 KeyStoreStatus::Success);
        QCOMPARE(test::failureOf([&] { keyStore.loadStoreKey(storeID); }),
                 test::encryptionFailed("protected-store-key-size"));
    }

    void lockedKeyringIsAnErrorAndMintsNothing()
    {
        test::RecordingLog log;
        const auto store = hostkit::makeSecretServiceKeyStore();
        const auto payloadKeys =
            std::make_shared<SecretEncryptionKeyStore>(m_service, payloadKeyAccount, store, log.logger());
        const SecretProtectedStoreKeyStore storeKeys(m_service, protectedStoreKeyAccount, store, log.logger());
        // Minted before the lock, so the calls below cover an item that exists and, through
        // absentPayloadKey, one that does not.
        const auto existing = payloadKeys->encryptionKey();
        const QString otherAccount = QStringLiteral("other-payload-key");
        const SecretEncryptionKeyStore absentPayloadKey(m_service, otherAccount, store, log.logger());
        const QUuid storeID = QUuid::createUuid();

        QString error;
        // Results are collected while the keyring is locked and compared after it is unlocked. A
        // failing QCOMPARE returns from the slot at once, which would leave the keyring locked for
        // whatever runs next.
        QVERIFY2(test::lockDefaultKeyring(&error), qPrintable(error));
        const QString readExisting = test::failureOf([&] { payloadKeys->encryptionKey(); });
        const QString sealing = test::failureOf([&] { CryptoKitPayloadEncryptor(payloadKeys).encrypt("x"); });
        // A locked keyring must not pass for a missing item, for then a new key would be minted.
        const QString readAbsent = test::failureOf([&] { absentPayloadKey.encryptionKey(); });
        const QString adopt = test::failureOf(
            [&] { absentPayloadKey.adoptLegacyKey(payloadKeyAccount, [] { return QList<QByteArray>(); }); });
        const QString loadStoreKey = test::failureOf([&] { storeKeys.loadStoreKey(storeID); });
        const QString loadLegacyStoreKey = test::failureOf([&] { storeKeys.loadLegacyStoreKey(); });
        const QString saveStoreKey =
            test::failureOf([&] { storeKeys.saveStoreKey(storeID, ProtectedStoreKey(crypto::randomBytes(32))); });
        QVERIFY2(test::unlockDefaultKeyring(&error), qPrintable(error));

        QCOMPARE(readExisting, test::encryptionFailed("read-keychain-key"));
        // The encryptor puts its own code in place of the key store's failure.
        QCOMPARE(sealing, test::encryptionFailed("encrypt-payload"));
        QCOMPARE(readAbsent, test::encryptionFailed("read-keychain-key"));
        QCOMPARE(adopt, test::encryptionFailed("read-keychain-key"));
        QCOMPARE(loadStoreKey, test::encryptionFailed("read-protected-store-key"));
        QCOMPARE(loadLegacyStoreKey, test::encryptionFailed("read-protected-store-key"));
        QCOMPARE(saveStoreKey, test::encryptionFailed("save-protected-store-key"));

        // Nothing was minted or replaced while locked, and the causes reached the log.
        QCOMPARE(payloadKeys->encryptionKey(), existing);
        QCOMPARE(storedSecret(*store, m_service, otherAccount), QByteArray("-"));
        // The refused save left no item behind.
        QVERIFY(!storeKeys.loadStoreKey(storeID));
        const auto events = log.events(QStringLiteral("read-keychain-key"));
        // Four calls failed to read a payload key: for the existing key, while sealing, for the
        // absent key and during adoption. The sealing counts here although its caller saw
        // encrypt-payload.
        QCOMPARE(events.size(), 4);
        QVERIFY(events.first().errorSummary().has_value());
    }
};

QTEST_GUILESS_MAIN(TestSecretKeyStores)
#include "TestSecretKeyStores.moc"
