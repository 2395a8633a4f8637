/*
 * Checks the storage layer's SHA-256, HKDF and ChaCha20-Poly1305 functions against published
 * vectors, then the rules those vectors cannot show: random nonces, refused sizes, damaged input
 * and the copying of secret buffers. Table-driven tests come in pairs: Qt Test runs the slot whose
 * name ends in _data first, then its partner once per row, where QFETCH picks up each column by
 * name and type. Expected errors are compared as Failure codes, which failureOf takes from the
 * thrown exception. The vectors are file-level constants built by hex and range, and the tests
 * share no other state.
 */
#include "foundation/Error.h"
#include "storage/crypto/Crypto.h"

#include <QTest>

#include <functional>

using namespace tovarine;
using namespace tovarine::crypto;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Lists consecutive byte values from `from` up to but not including `to`, so range(0x80, 0xa0) is
// the 32 bytes 0x80 to 0x9f. The bounds are int so that 0x100 can be given as the end to include
// 0xff.
QByteArray range(int from, int to)
{
    QByteArray bytes;
    for (int value = from; value < to; ++value)
        bytes.append(char(value));
    return bytes;
}

// RFC 8439, section 2.8.2.
const QByteArray rfcKey = range(0x80, 0xa0);
const QByteArray rfcNonce = hex("070000004041424344454647");
const QByteArray rfcAad = hex("50515253c0c1c2c3c4c5c6c7");
const QByteArray rfcPlaintext = "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
                                "future, sunscreen would be it.";
const QByteArray rfcCiphertext = hex("d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d6"
                                     "3dbea45e8ca9671282fafb69da92728b1a71de0a9e060b2905d6a5b67ecd3b36"
                                     "92ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc"
                                     "3ff4def08e4b7a9de576d26586cec64b6116");
const QByteArray rfcTag = hex("1ae10b594f09e26a7e902ecbd0600691");

// Runs the call and reduces its outcome to one code. A call that throws nothing and a
// PlatformError of another domain both give Failure{}, while an exception of another type passes
// through and fails the test.
Failure failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const PlatformError& error) {
        // Codes of different domains may share numbers, so the domain has to match before the
        // number is read as a Failure.
        if (error.domain() == QLatin1String(errorDomain))
            return static_cast<Failure>(error.code());
    }
    return Failure{};
}

} // namespace

class TestCrypto final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sha256MatchesPublishedDigests_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("empty") << QByteArray()
                               << hex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        QTest::newRow("abc") << QByteArray("abc")
                             << hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    }

    void sha256MatchesPublishedDigests()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, digest);
        QCOMPARE(sha256(input), digest);
    }

    // RFC 5869, appendix A, test cases 1 to 3.
    void hkdfMatchesRfc5869_data()
    {
        QTest::addColumn<QByteArray>("ikm");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QByteArray>("okm");
        QTest::newRow("basic") << QByteArray(22, 0x0b) << range(0x00, 0x0d) << range(0xf0, 0xfa)
                               << hex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf"
                                      "34007208d5b887185865");
        // The last range ends at 0xff. The 82 bytes asked for need three SHA-256 outputs of 32
        // bytes, the third cut to 18, so this row also covers the expand step's chaining.
        QTest::newRow("longer inputs") << range(0x00, 0x50) << range(0x60, 0xb0) << range(0xb0, 0x100)
                                       << hex("b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c"
                                              "59045a99cac7827271cb41c65e590e09da3275600c2f09b8367793a9aca3db71"
                                              "cc30c58179ec3e87c14c01d5c1f3434f1d87");
        QTest::newRow("empty salt and info") << QByteArray(22, 0x0b) << QByteArray() << QByteArray()
                                             << hex("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d"
                                                    "9d201395faa4b61a96c8");
    }

    void hkdfMatchesRfc5869()
    {
        QFETCH(QByteArray, ikm);
        QFETCH(QByteArray, salt);
        QFETCH(QByteArray, info);
        QFETCH(QByteArray, okm);
        // The length to derive comes from the expected value: 42, 82 and 42 bytes for the three
        // rows.
        QCOMPARE(hkdfSha256(ikm, salt, info, okm.size()).toByteArray(), okm);
    }

    void chachaPolySealsAndOpensRfc8439Vector()
    {
        const SealedBox box = seal(rfcKey, rfcNonce, rfcPlaintext, rfcAad);
        QCOMPARE(box.nonce, rfcNonce);
        QCOMPARE(box.ciphertext, rfcCiphertext);
        QCOMPARE(box.tag, rfcTag);
        // The combined form is a stored layout: nonce first, then ciphertext, then tag. Changing
        // the order would make values already sealed unreadable.
        QCOMPARE(box.combined(), rfcNonce + rfcCiphertext + rfcTag);
        QCOMPARE(open(rfcKey, rfcNonce, rfcCiphertext, rfcTag, rfcAad).toByteArray(), rfcPlaintext);
        // The additional data is left out here. It is not part of the ciphertext but the tag
        // covers it, so opening must fail although key, nonce, ciphertext and tag are all right.
        QCOMPARE(failureOf([] { open(rfcKey, rfcNonce, rfcCiphertext, rfcTag); }), Failure::AuthenticationFailed);
    }

    void combinedFormAddsNonceAndTag_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("empty") << qsizetype(0);
        QTest::newRow("one byte") << qsizetype(1);
        QTest::newRow("several blocks") << qsizetype(1000);
    }

    void combinedFormAddsNonceAndTag()
    {
        QFETCH(qsizetype, size);
        const QByteArray key = randomBytes(keyByteCount);
        const QByteArray plaintext = randomBytes(size);
        const QByteArray first = sealCombined(key, plaintext);
        const QByteArray second = sealCombined(key, plaintext);
        // The 28 extra bytes are a 12-byte nonce and a 16-byte tag. The cipher does not pad, so an
        // empty plaintext gives exactly 28 bytes and 1000 bytes give 1028.
        QCOMPARE(first.size(), size + 28);
        // Both calls seal the same plaintext under the same key, so the nonce must differ:
        // repeating one under a key would break the cipher's secrecy.
        QVERIFY(first.first(nonceByteCount) != second.first(nonceByteCount));
        QCOMPARE(openCombined(key, first).toByteArray(), plaintext);
        QCOMPARE(openCombined(key, second).toByteArray(), plaintext);
        QCOMPARE(openCombinedBytes(key, first), plaintext);
        // Opening in place must leave a sealed value that is still shared untouched.
        const QByteArray kept = first;
        QCOMPARE(openCombinedInPlace(key, first), plaintext);
        QCOMPARE(first, kept);
        QCOMPARE(openCombinedInPlace(key, QByteArray(second)), plaintext);
    }

    void openingRefusesDamagedInput_data()
    {
        // In the first two columns -1 means "leave alone". The expected code travels as an int and
        // is cast back to Failure when compared.
        QTest::addColumn<int>("flippedByte");
        QTest::addColumn<int>("truncateTo");
        QTest::addColumn<bool>("wrongKey");
        QTest::addColumn<int>("failure");
        const int authentication = int(Failure::AuthenticationFailed);
        QTest::newRow("flipped nonce bit") << 0 << -1 << false << authentication;
        QTest::newRow("flipped ciphertext bit") << 14 << -1 << false << authentication;
        // Sealing "hello" gives 12 + 5 + 16 = 33 bytes. Index 14 above lies in the ciphertext,
        // bytes 12 to 16, and this index, 32, is the last byte of the tag.
        QTest::newRow("flipped tag bit") << 12 + 5 + 15 << -1 << false << authentication;
        QTest::newRow("wrong key") << -1 << -1 << true << authentication;
        // One byte less than nonce and tag need together, so the length is refused before there is
        // anything to authenticate.
        QTest::newRow("27 bytes") << -1 << 27 << false << int(Failure::InputTooShort);
        QTest::newRow("empty") << -1 << 0 << false << int(Failure::InputTooShort);
        // Long enough to be split, so the length check passes. The 16 bytes after the nonce are
        // then taken as the tag, though they are the 5 ciphertext bytes and the first 11 tag
        // bytes, and authentication fails.
        QTest::newRow("28 bytes of a longer value") << -1 << 28 << false << authentication;
    }

    void openingRefusesDamagedInput()
    {
        QFETCH(int, flippedByte);
        QFETCH(int, truncateTo);
        QFETCH(bool, wrongKey);
        QFETCH(int, failure);
        const QByteArray key = randomBytes(keyByteCount);
        QByteArray sealed = sealCombined(key, "hello");
        if (flippedByte >= 0)
            sealed[flippedByte] = char(sealed[flippedByte] ^ 0x01);
        if (truncateTo >= 0)
            sealed.truncate(truncateTo);
        const QByteArray openKey = wrongKey ? randomBytes(keyByteCount) : key;
        // The three ways of opening must agree on the code for each kind of damage, so a caller
        // can switch between them without changing its error handling.
        QCOMPARE(failureOf([&] { openCombined(openKey, sealed); }), static_cast<Failure>(failure));
        QCOMPARE(failureOf([&] { openCombinedBytes(openKey, sealed); }), static_cast<Failure>(failure));
        QCOMPARE(failureOf([&] { openCombinedInPlace(openKey, QByteArray(sealed)); }), static_cast<Failure>(failure));
    }

    void sizesOtherThanTheCipherNeedsAreRefused()
    {
        const QByteArray key = randomBytes(keyByteCount);
        // Each refused size is one byte off, and the other arguments keep their right sizes, so
        // the code can only come from the argument under test.
        QCOMPARE(failureOf([&] { sealCombined(key.first(31), "x"); }), Failure::InvalidKeySize);
        QCOMPARE(failureOf([&] { sealCombined(key + 'x', "x"); }), Failure::InvalidKeySize);
        QCOMPARE(failureOf([&] { seal(key, QByteArray(11, 0), "x"); }), Failure::InvalidNonceSize);
        QCOMPARE(failureOf([&] { open(key, rfcNonce, "x", QByteArray(15, 0)); }), Failure::InvalidTagSize);
    }

    void randomBytesHaveTheAskedLength()
    {
        QCOMPARE(randomBytes(0), QByteArray());
        const QByteArray first = randomBytes(32);
        QCOMPARE(first.size(), 32);
        // Two equal draws of 32 random bytes are too unlikely to make this check fail by chance.
        QVERIFY(first != randomBytes(32));
        QCOMPARE(secureRandomBytes(16).size(), 16);
    }

    void secureBytesCopyDeepAndMoveEmpty()
    {
        SecureBytes original(QByteArrayView("secret"));
        SecureBytes copy = original;
        // Writing through the copy shows whether the two share a buffer: the original must still
        // read "secret".
        copy.data()[0] = 'S';
        QCOMPARE(original.toByteArray(), QByteArray("secret"));
        QVERIFY(!(copy == original));
        SecureBytes moved = std::move(original);
        // Reading the moved-from object is intended. The standard leaves its state open in
        // general, but SecureBytes is held to being empty, so no second copy of the secret stays
        // behind.
        QVERIFY(original.isEmpty());
        QCOMPARE(moved.toByteArray(), QByteArray("secret"));
        moved.clear();
        QVERIFY(moved.isEmpty());
    }
};

// The guiless main starts a QCoreApplication, so no display is needed. The moc file is included
// below because a Q_OBJECT class declared in a .cpp file needs its generated code in the same
// unit.
QTEST_GUILESS_MAIN(TestCrypto)
#include "TestCrypto.moc"
