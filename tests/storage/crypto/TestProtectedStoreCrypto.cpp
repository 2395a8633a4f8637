/*
 * Checks how a store key is wrapped under a recovery key and how a store descriptor shows whether
 * a given key belongs to it. The key manager is built around a random source, so tests swap in
 * fixed, failing or short sources to reach paths that real randomness would not show. Wrapped keys
 * and descriptors are made by the code under test, then a field is altered and the outcome
 * compared. Verification yields a status, and lockedState turns a locked status into what the user
 * may do next.
 */
#include "storage/crypto/Crypto.h"
#include "storage/crypto/ProtectedStoreCrypto.h"
#include "support/ErrorTesting.h"

#include <QTest>

using namespace tovarine;

// Lets the enum be stored in a QVariant, which is how QTest carries a table column from the _data
// slot to QFETCH.
Q_DECLARE_METATYPE(tovarine::LockedStoreReason)

namespace {

// All rows of unwrapRefusesWrongInput must give this one code, so the error does not tell a caller
// which field was wrong.
const QString unwrapFailure = test::encryptionFailed("unwrap-protected-store-key");

CryptoKitRecoveryKeyManager secureManager()
{
    return CryptoKitRecoveryKeyManager(&CryptoKitRecoveryKeyManager::secureRandomData);
}

// Draws a new key on each call, so two calls in one test stand for two unrelated keys.
ProtectedStoreKey randomStoreKey()
{
    return ProtectedStoreKey(crypto::randomBytes(32));
}

} // namespace

// QTest makes one object and runs its private slots in order of declaration, calling a slot once
// per row when a _data slot of the same name exists. Apart from the constant verifier, a test
// builds what it needs itself.
class TestProtectedStoreCrypto final : public QObject {
    Q_OBJECT

private:
    const CryptoKitProtectedStoreVerifier m_verifier{};

private Q_SLOTS:
    void recoveryKeysUseTheAlphabet()
    {
        const RecoveryKey generated = secureManager().generateRecoveryKey();
        QCOMPARE(generated.rawValue().size(), 32);
        // The alphabet leaves out I, O, 0 and 1, so 24 letters and 8 digits make 32 symbols.
        for (const QChar symbol : generated.rawValue())
            QVERIFY(QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789").contains(symbol));

        // Symbol k of the alphabet is byte value k modulo 32.
        const CryptoKitRecoveryKeyManager fixed([](qsizetype count) {
            QByteArray bytes(count, '\0');
            const unsigned char values[] = {0, 31, 32, 255, 8, 13, 24, 25};
            for (qsizetype i = 0; i < count; ++i)
                bytes[i] = char(values[i % 8]);
            return bytes;
        });
        // 32 symbols from a cycle of 8 bytes repeat the same eight symbols four times.
        QCOMPARE(fixed.generateRecoveryKey().rawValue(), QStringLiteral("A9A9JP23").repeated(4));
    }

    void randomSourceFailuresPassThroughOrFailTheWrap()
    {
        const CryptoKitRecoveryKeyManager failing([](qsizetype) -> QByteArray {
            throw PrivacySafeError::encryptionFailed(QStringLiteral("secure-random-data"));
        });
        QCOMPARE(test::failureOf([&] { failing.generateRecoveryKey(); }), test::encryptionFailed("secure-random-data"));
        // Generating a key lets the source's own code through, while wrapping replaces it with the
        // wrap's code. The recovery key here comes from a working manager, so the failing source
        // is met inside the wrap and not earlier.
        QCOMPARE(
            test::failureOf([&] { failing.wrapStoreKey(randomStoreKey(), secureManager().generateRecoveryKey()); }),
            test::encryptionFailed("wrap-protected-store-key"));
        // One byte fewer than asked for is refused as a format error rather than giving a shorter
        // key.
        const CryptoKitRecoveryKeyManager shortSource([](qsizetype count) { return QByteArray(count - 1, 'x'); });
        QCOMPARE(test::failureOf([&] { shortSource.generateRecoveryKey(); }),
                 test::encryptionFailed("recovery-key-format"));
    }

    void wrapThenUnwrapRoundTrips()
    {
        const auto manager = secureManager();
        const ProtectedStoreKey key = randomStoreKey();
        const RecoveryKey recoveryKey = manager.generateRecoveryKey();
        // The same inputs are wrapped twice to show that salt and nonce are drawn anew for each
        // wrap, which changes the ciphertext too.
        const WrappedProtectedStoreKey first = manager.wrapStoreKey(key, recoveryKey);
        const WrappedProtectedStoreKey second = manager.wrapStoreKey(key, recoveryKey);

        QCOMPARE(first.algorithm, QStringLiteral("hkdf-sha256+chacha20-poly1305-v1"));
        QCOMPARE(first.salt.size(), 16);
        QCOMPARE(first.nonce.size(), 12);
        // 32 key bytes plus the 16-byte Poly1305 tag.
        QCOMPARE(first.ciphertext.size(), 48);
        QVERIFY(first.salt != second.salt && first.nonce != second.nonce && first.ciphertext != second.ciphertext);
        QVERIFY(manager.unwrapStoreKey(first, recoveryKey) == key);
        QVERIFY(manager.unwrapStoreKey(second, recoveryKey) == key);

        // What the user types back, in lower case with group dashes, opens it too.
        const RecoveryKey typed(recoveryKey.groupedDisplayValue().toLower());
        QVERIFY(manager.unwrapStoreKey(first, typed) == key);
    }

    void unwrapRefusesWrongInput_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("recovery key differs in one symbol") << "recovery key";
        QTest::newRow("algorithm differs in one character") << "algorithm";
        // 16 bytes is the length of the tag alone, so there is no room left for key bytes.
        QTest::newRow("ciphertext of 16 bytes") << "short ciphertext";
        QTest::newRow("nonce of 11 bytes") << "nonce";
        QTest::newRow("salt changed") << "salt";
    }

    void unwrapRefusesWrongInput()
    {
        QFETCH(QString, change);
        const auto manager = secureManager();
        // A fixed key from the alphabet. The row that changes its first symbol from A to B still
        // has a well-formed key, so the refusal must come from unwrapping and not from the format
        // check.
        const RecoveryKey recoveryKey(QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"));
        WrappedProtectedStoreKey wrapped = manager.wrapStoreKey(randomStoreKey(), recoveryKey);
        RecoveryKey opener = recoveryKey;
        if (change == QLatin1String("recovery key"))
            opener = RecoveryKey(QStringLiteral("BBCDEFGHJKLMNPQRSTUVWXYZ23456789"));
        else if (change == QLatin1String("algorithm"))
            wrapped.algorithm.replace(QLatin1String("v1"), QLatin1String("v2"));
        else if (change == QLatin1String("short ciphertext"))
            wrapped.ciphertext = wrapped.ciphertext.right(16);
        else if (change == QLatin1String("nonce"))
            wrapped.nonce.chop(1);
        else
            wrapped.salt[0] = char(wrapped.salt[0] ^ 1);
        // In the salt row the recovery key and ciphertext are intact, but flipping the salt's
        // lowest bit makes HKDF derive another wrapping key, so authentication fails.
        QCOMPARE(test::failureOf([&] { manager.unwrapStoreKey(wrapped, opener); }), unwrapFailure);
    }

    void descriptorVerifiesWithItsKey()
    {
        const ProtectedStoreKey key = randomStoreKey();
        const QUuid storeID = QUuid::createUuid();
        const ProtectedStoreDescriptor descriptor = m_verifier.makeDescriptor(storeID, key, std::nullopt);
        QCOMPARE(descriptor.storeID, storeID);
        QCOMPARE(descriptor.formatVersion, 1);
        QCOMPARE(descriptor.verificationNonce.size(), 12);
        // 77 bytes of verification text plus a 16-byte tag make 93; the nonce has a field of its
        // own.
        QCOMPARE(descriptor.verificationCiphertext.size(), 93);
        QCOMPARE(CryptoKitProtectedStoreVerifier::verificationText(storeID).size(), 77);
        QVERIFY(!descriptor.recoveryWrappedKey);
        QVERIFY(m_verifier.verificationStatus(descriptor, key) ==
                ProtectedStoreVerificationStatus::unlocked(storeID, 1));
        // An unlocked status has no locked state to show, so the result is empty.
        QVERIFY(!m_verifier.lockedState(m_verifier.verificationStatus(descriptor, key)));
    }

    void verificationOutcomes_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<LockedStoreReason>("reason");
        QTest::newRow("another key") << "other key" << LockedStoreReason::IncorrectKey;
        QTest::newRow("no key") << "no key" << LockedStoreReason::MissingKeychainMaterial;
        // This row takes the key away too. The format has to be checked before the key, or the
        // reason would be MissingKeychainMaterial.
        QTest::newRow("format 2, even without a key") << "version 2" << LockedStoreReason::UnsupportedFormat;
        // The line between a corrupt store and an incorrect key lies at the tag's length: 16 bytes
        // leave no room for text and count as corrupt, while 17 bytes fail in the same way as a
        // wrong key.
        QTest::newRow("ciphertext of 16 bytes") << "16 bytes" << LockedStoreReason::CorruptStore;
        QTest::newRow("ciphertext of 17 bytes") << "17 bytes" << LockedStoreReason::IncorrectKey;
        QTest::newRow("nonce of 11 bytes") << "short nonce" << LockedStoreReason::IncorrectKey;
        // The key is right here, but the store ID no longer matches the one the ciphertext was
        // made for, so verification fields cannot be carried over to another store.
        QTest::newRow("fields of another store") << "other store" << LockedStoreReason::IncorrectKey;
    }

    void verificationOutcomes()
    {
        QFETCH(QString, change);
        QFETCH(LockedStoreReason, reason);
        const ProtectedStoreKey key = randomStoreKey();
        ProtectedStoreDescriptor descriptor = m_verifier.makeDescriptor(QUuid::createUuid(), key, std::nullopt);
        // Optional because a missing key is an input of its own, with its own reason.
        std::optional<ProtectedStoreKey> given = key;
        if (change == QLatin1String("other key"))
            given = randomStoreKey();
        else if (change == QLatin1String("no key"))
            given.reset();
        else if (change == QLatin1String("version 2")) {
            descriptor.formatVersion = 2;
            given.reset();
        } else if (change == QLatin1String("16 bytes"))
            descriptor.verificationCiphertext.truncate(16);
        else if (change == QLatin1String("17 bytes"))
            descriptor.verificationCiphertext.truncate(17);
        else if (change == QLatin1String("short nonce"))
            descriptor.verificationNonce.chop(1);
        else
            descriptor.storeID = QUuid::createUuid();
        QVERIFY(m_verifier.verificationStatus(descriptor, given) == ProtectedStoreVerificationStatus::locked(reason));
    }

    void lockedStates_data()
    {
        // Recovery key entry is refused for a corrupt store and an unsupported format, and allowed
        // for the other three reasons.
        QTest::addColumn<LockedStoreReason>("reason");
        QTest::addColumn<bool>("recoveryEntry");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing key") << LockedStoreReason::MissingKeychainMaterial << true
                                     << "Tovarine found protected local history, but this computer does not have the "
                                        "matching local unlock key.";
        QTest::newRow("incorrect key") << LockedStoreReason::IncorrectKey << true
                                       << "Tovarine could not unlock the protected local history with the current key.";
        QTest::newRow("corrupt") << LockedStoreReason::CorruptStore << false
                                 << "Tovarine could not verify the protected local history.";
        QTest::newRow("unsupported") << LockedStoreReason::UnsupportedFormat << false
                                     << "This protected history was created by an unsupported storage format.";
        QTest::newRow("reset required") << LockedStoreReason::ResetRequired << true
                                        << "Tovarine needs a fresh protected local history store before clipboard "
                                           "monitoring can continue.";
    }

    void lockedStates()
    {
        QFETCH(LockedStoreReason, reason);
        QFETCH(bool, recoveryEntry);
        QFETCH(QString, message);
        const auto state = m_verifier.lockedState(ProtectedStoreVerificationStatus::locked(reason));
        QVERIFY(state);
        QVERIFY(state->reason == reason);
        QCOMPARE(state->recoveryKeyEntryAllowed, recoveryEntry);
        // A reset is offered for all five reasons, so it needs no column.
        QVERIFY(state->destructiveResetAllowed);
        QCOMPARE(state->message, message);
        // An uninitialized store is not a locked one, so it gives no locked state either.
        QVERIFY(!m_verifier.lockedState(ProtectedStoreVerificationStatus::uninitialized()));
    }
};

// Runs the slots under a QCoreApplication, without a GUI. The moc file is included below because a
// class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestProtectedStoreCrypto)
#include "TestProtectedStoreCrypto.moc"
