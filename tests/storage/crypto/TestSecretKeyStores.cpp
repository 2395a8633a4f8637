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
    KeyStoreStatus find(const QString& service, const QString& account, QByteArray* secret, QString* error) override
    {
        if (!m_raced) {
            m_raced = true;
            m_inner->add(service, account, m_otherKey, error);
            return KeyStoreStatus::NotFound;
        }
        return m_inner->find(service, account, secret, error);
    }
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
    bool m_raced = false;
    std::shared_ptr<hostkit::KeyStore> m_inner = hostkit::makeInMemoryKeyStore();
};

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
    QTemporaryDir m_folder;
    QString m_service;

    std::shared_ptr<hostkit::KeyStore> keychain(const QString& kind) const
    {
        return kind == QLatin1String("file") ? hostkit::makeFileKeyStore(m_folder.path() + QStringLiteral("/Keys"))
                                             : hostkit::makeSecretServiceKeyStore();
    }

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
        const SymmetricKeyData key = first->encryptionKey();
        QCOMPARE(key.data.size(), 32);
        QCOMPARE(storedSecret(*store, m_service, payloadKeyAccount), key.data.toByteArray());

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
        const SecretEncryptionKeyStore keyStore(m_service, payloadKeyAccount, store);
        QCOMPARE(keyStore.encryptionKey().data.toByteArray(), otherKey);
        QCOMPARE(storedSecret(*store, m_service, payloadKeyAccount), otherKey);
    }

    void storeKeyIsSavedReplacedAndDeleted_data() { addBackendRows(); }

    void storeKeyIsSavedReplacedAndDeleted()
    {
        QFETCH(QString, kind);
        const SecretProtectedStoreKeyStore keyStore(m_service, protectedStoreKeyAccount, keychain(kind));
        QVERIFY(!keyStore.loadStoreKey());
        QCOMPARE(test::failureOf([&] { keyStore.deleteStoreKey(); }), QStringLiteral("no error"));

        const ProtectedStoreKey first(crypto::randomBytes(32));
        const ProtectedStoreKey second(crypto::randomBytes(32));
        keyStore.saveStoreKey(first);
        QVERIFY(keyStore.loadStoreKey() == first);
        // The second save meets a duplicate item and replaces its value.
        keyStore.saveStoreKey(second);
        QVERIFY(SecretProtectedStoreKeyStore(m_service, protectedStoreKeyAccount, keychain(kind)).loadStoreKey() ==
                second);

        keyStore.deleteStoreKey();
        QVERIFY(!keyStore.loadStoreKey());
        QCOMPARE(test::failureOf([&] { keyStore.deleteStoreKey(); }), QStringLiteral("no error"));
    }

    void storedStoreKeyOfAnotherSizeFails_data() { addBackendRows(); }

    void storedStoreKeyOfAnotherSizeFails()
    {
        QFETCH(QString, kind);
        const auto store = keychain(kind);
        QString error;
        QCOMPARE(store->add(m_service, protectedStoreKeyAccount, QByteArray(31, 'k'), &error), KeyStoreStatus::Success);
        const SecretProtectedStoreKeyStore keyStore(m_service, protectedStoreKeyAccount, store);
        QCOMPARE(test::failureOf([&] { keyStore.loadStoreKey(); }), test::encryptionFailed("protected-store-key-size"));
    }

    void lockedKeyringIsAnErrorAndMintsNothing()
    {
        test::RecordingLog log;
        const auto store = hostkit::makeSecretServiceKeyStore();
        const auto payloadKeys =
            std::make_shared<SecretEncryptionKeyStore>(m_service, payloadKeyAccount, store, log.logger());
        const SecretProtectedStoreKeyStore storeKeys(m_service, protectedStoreKeyAccount, store, log.logger());
        const auto existing = payloadKeys->encryptionKey();
        const QString otherAccount = QStringLiteral("other-payload-key");
        const SecretEncryptionKeyStore absentPayloadKey(m_service, otherAccount, store, log.logger());

        QString error;
        QVERIFY2(test::lockDefaultKeyring(&error), qPrintable(error));
        const QString readExisting = test::failureOf([&] { payloadKeys->encryptionKey(); });
        const QString sealing = test::failureOf([&] { CryptoKitPayloadEncryptor(payloadKeys).encrypt("x"); });
        const QString readAbsent = test::failureOf([&] { absentPayloadKey.encryptionKey(); });
        const QString loadStoreKey = test::failureOf([&] { storeKeys.loadStoreKey(); });
        const QString saveStoreKey =
            test::failureOf([&] { storeKeys.saveStoreKey(ProtectedStoreKey(crypto::randomBytes(32))); });
        QVERIFY2(test::unlockDefaultKeyring(&error), qPrintable(error));

        QCOMPARE(readExisting, test::encryptionFailed("read-keychain-key"));
        QCOMPARE(sealing, test::encryptionFailed("encrypt-payload"));
        QCOMPARE(readAbsent, test::encryptionFailed("read-keychain-key"));
        QCOMPARE(loadStoreKey, test::encryptionFailed("read-protected-store-key"));
        QCOMPARE(saveStoreKey, test::encryptionFailed("save-protected-store-key"));

        // Nothing was minted or replaced while locked, and the causes reached the log.
        QCOMPARE(payloadKeys->encryptionKey(), existing);
        QCOMPARE(storedSecret(*store, m_service, otherAccount), QByteArray("-"));
        QVERIFY(!storeKeys.loadStoreKey());
        const auto events = log.events(QStringLiteral("read-keychain-key"));
        QCOMPARE(events.size(), 3);
        QVERIFY(events.first().errorSummary().has_value());
    }
};

QTEST_GUILESS_MAIN(TestSecretKeyStores)
#include "TestSecretKeyStores.moc"
