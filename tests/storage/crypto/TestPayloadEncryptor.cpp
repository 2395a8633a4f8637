#include "foundation/PrivacySafeError.h"
#include "storage/crypto/Crypto.h"
#include "storage/crypto/PayloadEncryption.h"
#include "support/ErrorTesting.h"

#include <QTest>

using namespace tovarine;

namespace {

CryptoKitPayloadEncryptor encryptorWithKey(const QByteArray& key)
{
    return CryptoKitPayloadEncryptor(std::make_shared<InMemoryEncryptionKeyStore>(SymmetricKeyData(key)));
}

const QString decryptFailed = test::encryptionFailed("decrypt-payload");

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
        QCOMPARE(first.size(), plaintext.size() + 28);
        QVERIFY(first != second);
        QCOMPARE(encryptor.decrypt(first), plaintext);
        QCOMPARE(encryptor.decrypt(second), plaintext);
    }

    void openingFailsAsDecryptPayload_data()
    {
        QTest::addColumn<int>("changedByte");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("otherKey");
        QTest::newRow("27 bytes") << -1 << 27 << false;
        QTest::newRow("changed nonce") << 3 << -1 << false;
        QTest::newRow("changed ciphertext") << 12 << -1 << false;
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
        const auto opener = otherKey ? encryptorWithKey(crypto::randomBytes(32)) : encryptor;
        QCOMPARE(test::failureOf([&] { opener.decrypt(sealed); }), decryptFailed);
    }

    void aKeyOfAnotherLengthFailsBothWays()
    {
        const auto encryptor = encryptorWithKey(crypto::randomBytes(16));
        QCOMPARE(test::failureOf([&] { encryptor.encrypt("x"); }), test::encryptionFailed("encrypt-payload"));
        QCOMPARE(test::failureOf([&] { encryptor.decrypt(QByteArray(40, 'x')); }), decryptFailed);
    }

    void keyStoreFailureTakesTheEncryptorsCode()
    {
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
