/*
 * Checks that the payload encryptor seals with a new nonce each time, opens what it sealed, and
 * reports failures as encrypt-payload or decrypt-payload rather than by their cause. The encryptor
 * gets its key from an encryption key store, which may in turn read a hostkit key store.
 * CountingKeyStore sits at the bottom of that chain, so its count shows when a key is really
 * looked up and when the encryptor uses the one it has already read.
 */
#include "foundation/PrivacySafeError.h"
#include "HostKit/KeyStore.h"
#include "storage/crypto/Crypto.h"
#include "storage/crypto/SecretKeyStores.h"
#include "storage/crypto/PayloadEncryption.h"
#include "support/ErrorTesting.h"

#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace tovarine;

namespace {

// Accepts a key of any length. A wrong length does not show here but on the first encrypt or
// decrypt, which one of the tests relies on.
CryptoKitPayloadEncryptor encryptorWithKey(const QByteArray& key)
{
    return CryptoKitPayloadEncryptor(std::make_shared<InMemoryEncryptionKeyStore>(SymmetricKeyData(key)));
}

const QString decryptFailed = test::encryptionFailed("decrypt-payload");

/// The in-memory key store, counting lookups and failing them on demand.
class CountingKeyStore final : public hostkit::KeyStore {
public:
    // Both members are atomic because the encryptor under test is called from eight threads at
    // once.
    std::atomic<int> finds = 0;
    std::atomic<bool> failing = false;

    QString kind() const override { return QStringLiteral("counting"); }
    hostkit::KeyStoreStatus find(const QString& service, const QString& account, QByteArray* secret,
                                 QString* error) override
    {
        // Counted before the failure switch is looked at, so failed lookups count as well.
        ++finds;
        if (failing)
            return hostkit::KeyStoreStatus::Error;
        return m_inner->find(service, account, secret, error);
    }
    hostkit::KeyStoreStatus add(const QString& service, const QString& account, const QByteArray& secret,
                                QString* error) override
    {
        return m_inner->add(service, account, secret, error);
    }
    hostkit::KeyStoreStatus update(const QString& service, const QString& account, const QByteArray& secret,
                                   QString* error) override
    {
        return m_inner->update(service, account, secret, error);
    }
    hostkit::KeyStoreStatus remove(const QString& service, const QString& account, QString* error) override
    {
        return m_inner->remove(service, account, error);
    }

private:
    std::shared_ptr<hostkit::KeyStore> m_inner = hostkit::makeInMemoryKeyStore();
};

} // namespace

class TestPayloadEncryptor final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sealsWithAFreshNonceAndOpens_data()
    {
        QTest::addColumn<QByteArray>("plaintext");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("clipboard text");
        QTest::newRow("binary") << crypto::randomBytes(4096);
    }

    void sealsWithAFreshNonceAndOpens()
    {
        QFETCH(QByteArray, plaintext);
        const auto encryptor = encryptorWithKey(crypto::randomBytes(32));
        const QByteArray first = encryptor.encrypt(plaintext);
        const QByteArray second = encryptor.encrypt(plaintext);
        // The sealed form adds 12 nonce bytes and 16 tag bytes, so the empty row gives 28 bytes.
        QCOMPARE(first.size(), plaintext.size() + 28);
        QVERIFY(first != second);
        QCOMPARE(encryptor.decrypt(first), plaintext);
        QCOMPARE(encryptor.decrypt(second), plaintext);
        QCOMPARE(encryptor.decryptInPlace(QByteArray(first)), plaintext);
    }

    void openingFailsAsDecryptPayload_data()
    {
        QTest::addColumn<int>("changedByte");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("otherKey");
        // In the first two columns -1 means "leave alone". 27 bytes is one less than the nonce and
        // tag need.
        QTest::newRow("27 bytes") << -1 << 27 << false;
        QTest::newRow("changed nonce") << 3 << -1 << false;
        QTest::newRow("changed ciphertext") << 12 << -1 << false;
        // "hello" seals to 33 bytes, so index 32 is the last tag byte, index 3 above is in the
        // nonce and index 12 is the first ciphertext byte.
        QTest::newRow("changed tag") << 12 + 5 + 15 << -1 << false;
        QTest::newRow("other key") << -1 << -1 << true;
    }

    void openingFailsAsDecryptPayload()
    {
        QFETCH(int, changedByte);
        QFETCH(int, length);
        QFETCH(bool, otherKey);
        const auto encryptor = encryptorWithKey(crypto::randomBytes(32));
        QByteArray sealed = encryptor.encrypt("hello");
        if (changedByte >= 0)
            sealed[changedByte] = char(sealed[changedByte] ^ 0x80);
        if (length >= 0)
            sealed.truncate(length);
        // Without another key the opener is a copy of the sealing encryptor, so the damage to the
        // bytes is the only reason left to fail.
        const auto opener = otherKey ? encryptorWithKey(crypto::randomBytes(32)) : encryptor;
        // A short value, a failed tag and a wrong key must look the same to the caller, both here
        // and when opening in place.
        QCOMPARE(test::failureOf([&] { opener.decrypt(sealed); }), decryptFailed);
        QCOMPARE(test::failureOf([&] { opener.decryptInPlace(sealed); }), decryptFailed);
    }

    void aKeyOfAnotherLengthFailsBothWays()
    {
        const auto encryptor = encryptorWithKey(crypto::randomBytes(16));
        QCOMPARE(test::failureOf([&] { encryptor.encrypt("x"); }), test::encryptionFailed("encrypt-payload"));
        // 40 bytes clear the 28-byte minimum, so the input's length cannot be what makes this
        // fail; the same holds in the tests below.
        QCOMPARE(test::failureOf([&] { encryptor.decrypt(QByteArray(40, 'x')); }), decryptFailed);
    }

    void keyIsReadOncePerEncryptorAndFailuresAreNotKept()
    {
        const auto keychain = std::make_shared<CountingKeyStore>();
        const auto keyStore =
            std::make_shared<SecretEncryptionKeyStore>(QStringLiteral("service"), QStringLiteral("account"), keychain);
        const CryptoKitPayloadEncryptor encryptor(keyStore);
        keychain->failing = true;
        QCOMPARE(test::failureOf([&] { encryptor.encrypt("x"); }), test::encryptionFailed("encrypt-payload"));
        QCOMPARE(test::failureOf([&] { encryptor.decrypt(QByteArray(40, 'x')); }), decryptFailed);
        // One lookup for each of the two failed calls. Had the first failure been kept, the second
        // call would not have asked again and the count would be 1.
        QCOMPARE(keychain->finds.load(), 2);

        keychain->failing = false;
        std::vector<std::thread> threads;
        std::atomic<int> opened = 0;
        for (int thread = 0; thread < 8; ++thread) {
            threads.emplace_back([&] {
                // The comparison yields 0 or 1, so `opened` counts the round trips that gave the
                // text back: 8 threads times 50 make 400.
                for (int seal = 0; seal < 50; ++seal)
                    opened += encryptor.decrypt(encryptor.encrypt("clip")) == "clip";
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(opened.load(), 400);
        // The threads may all ask for the key at the same moment, yet only one lookup is added to
        // the two failed ones. Without a lock around the first read this count could be higher.
        QCOMPARE(keychain->finds.load(), 3);

        // Another encryptor reads the key once for itself; a copy takes the one already read.
        const CryptoKitPayloadEncryptor other(keyStore);
        const QByteArray sealed = encryptor.encrypt("clip");
        QCOMPARE(other.decrypt(sealed), QByteArray("clip"));
        QCOMPARE(other.decrypt(sealed), QByteArray("clip"));
        const CryptoKitPayloadEncryptor copy(encryptor);
        QCOMPARE(copy.decrypt(sealed), QByteArray("clip"));
        // `other` adds one lookup for its two decrypts and `copy` adds none, so 3 becomes 4. That
        // `other` opens the value also shows that both encryptors got the same key.
        QCOMPARE(keychain->finds.load(), 4);
    }

    void keyStoreFailureTakesTheEncryptorsCode()
    {
        // Throws the same error type with a code of its own, to show that the encryptor replaces
        // the code instead of letting read-keychain-key through to the caller.
        struct FailingKeyStore final : EncryptionKeyStoring {
            SymmetricKeyData encryptionKey() const override
            {
                throw PrivacySafeError::encryptionFailed(QStringLiteral("read-keychain-key"));
            }
        };
        const CryptoKitPayloadEncryptor encryptor(std::make_shared<FailingKeyStore>());
        QCOMPARE(test::failureOf([&] { encryptor.encrypt("x"); }), test::encryptionFailed("encrypt-payload"));
        QCOMPARE(test::failureOf([&] { encryptor.decrypt(QByteArray(40, 'x')); }), decryptFailed);
    }
};

QTEST_GUILESS_MAIN(TestPayloadEncryptor)
#include "TestPayloadEncryptor.moc"
