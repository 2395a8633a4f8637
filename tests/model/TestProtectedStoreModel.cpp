/*
 * Checks the value types behind a protected store: its key, the recovery key, the JSON descriptor,
 * and the lock reasons and verification statuses. Slots with a _data partner run once per row, and
 * QFETCH reads columns by name, so names and types must agree in both. Failures are compared as
 * text: test::failureOf runs a callable and returns a string to match against the constants made
 * with test::encryptionFailed. The strict decoding test changes one member of a valid sample per
 * row, so a refusal can be traced to that member.
 */
#include "foundation/JsonCoding.h"
#include "model/ProtectedStore.h"
#include "support/ErrorTesting.h"

#include <QTest>

using namespace tovarine;

namespace {

const QString keySizeFailure = test::encryptionFailed("protected-store-key-size");
const QString formatFailure = test::encryptionFailed("recovery-key-format");

// The sizes matter to descriptorJson, where 12 nonce bytes become 16 Base64 characters. The
// nullopt at the end makes this a descriptor without a wrapped key.
ProtectedStoreDescriptor sampleDescriptor()
{
    return {QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9")), 1, QByteArray(12, 'n'),
            QByteArray(93, 'c'), std::nullopt};
}

} // namespace

class TestProtectedStoreModel final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void storeKeyIsExactly32Bytes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("0") << 0 << keySizeFailure;
        QTest::newRow("31") << 31 << keySizeFailure;
        QTest::newRow("32") << 32 << QStringLiteral("no error");
        QTest::newRow("33") << 33 << keySizeFailure;
    }

    void storeKeyIsExactly32Bytes()
    {
        QFETCH(int, size);
        QFETCH(QString, outcome);
        // Direct construction and generated() must refuse the same sizes, so a source that returns
        // 31 bytes is not padded and one that returns 33 is not cut.
        QCOMPARE(test::failureOf([&] { ProtectedStoreKey{QByteArray(size, 'k')}; }), outcome);
        QCOMPARE(
            test::failureOf([&] { ProtectedStoreKey::generated([&](qsizetype) { return QByteArray(size, 'k'); }); }),
            outcome);
    }

    void generatedKeyAsksOnceAndPassesTheSourcesError()
    {
        QList<qsizetype> asked;
        // The source answers with as many bytes as it is asked for and logs the request. A single
        // 32 in the log rules out retries and piecewise requests.
        const auto key = ProtectedStoreKey::generated([&](qsizetype count) {
            asked.append(count);
            return QByteArray(count, 'r');
        });
        QCOMPARE(asked, QList<qsizetype>{32});
        QCOMPARE(key.data().toByteArray(), QByteArray(32, 'r'));
        QCOMPARE(test::failureOf([] {
                     // The return type must be spelled out, because a body that only throws is
                     // deduced as void. The error has to come out with its own code, not as a key
                     // size failure.
                     ProtectedStoreKey::generated([](qsizetype) -> QByteArray {
                         throw PrivacySafeError::encryptionFailed(QStringLiteral("secure-random-data"));
                     });
                 }),
                 test::encryptionFailed("secure-random-data"));
    }

    void recoveryKeyNormalization_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("rawValue");
        QTest::newRow("lower case with dashes and spaces") << "abcd-efgh ijkl-mnop qrst-uvwx yz23-4567"
                                                           << "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
        QTest::newRow("punctuation and symbols dropped") << "ABCD.EFGH/JKLM_NPQR+STUV*WXYZ!2345@6789"
                                                         << "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
        QTest::newRow("forty characters") << "ABCDEFGHJK-ABCDEFGHJK-ABCDEFGHJK-ABCDEFGHJK"
                                          << "ABCDEFGHJKABCDEFGHJKABCDEFGHJKABCDEFGHJK";
        // Normalizing upper-cases and drops separators but does not filter by alphabet: I, O, 0, 1
        // and the accented letters stay and count towards the 32.
        QTest::newRow("letters outside the alphabet survive")
            << "iiii-oooo-0000-1111-\u00e9\u00e9\u00e9\u00e9-2222-3333-4444"
            << "IIIIOOOO00001111\u00c9\u00c9\u00c9\u00c9222233334444";
        // Seven groups of four and one of three leave 31, one short. The empty second column sends
        // the row to the failure branch.
        QTest::newRow("31 remaining") << "ABCD-EFGH-JKLM-NPQR-STUV-WXYZ-2345-678" << QString();
    }

    void recoveryKeyNormalization()
    {
        QFETCH(QString, typed);
        QFETCH(QString, rawValue);
        if (rawValue.isEmpty()) {
            // The braces are needed: RecoveryKey(typed); would declare a new variable called typed
            // and not build a key from the text.
            QCOMPARE(test::failureOf([&] { RecoveryKey{typed}; }), formatFailure);
            return;
        }
        QCOMPARE(RecoveryKey::normalize(typed), rawValue);
        QCOMPARE(RecoveryKey(typed).rawValue(), rawValue);
        QVERIFY(RecoveryKey(typed) == RecoveryKey(rawValue));
    }

    void validityDoesNotNormalize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("32 lower-case letters") << QString(32, QLatin1Char('a')) << true;
        QTest::newRow("31 letters") << QString(31, QLatin1Char('A')) << false;
        // At 33 characters the text is long enough, so the dash is what makes it invalid. isValid
        // does not strip it as normalize does.
        QTest::newRow("a dash") << QString(32, QLatin1Char('A')) + QLatin1Char('-') << false;
        // 31 letters plus E and its accent are 33 code units but 32 characters, which just reaches
        // the minimum.
        QTest::newRow("combining accents count once")
            << QString(31, QLatin1Char('A')) + QStringLiteral("E\u0301") << true;
    }

    void validityDoesNotNormalize()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(RecoveryKey::isValid(text), valid);
    }

    void groupedDisplay_data()
    {
        QTest::addColumn<QString>("rawValue");
        QTest::addColumn<QString>("display");
        QTest::newRow("32 symbols") << "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"
                                    << "ABCD-EFGH-JKLM-NPQR-STUV-WXYZ-2345-6789";
        // 34 is 8 times 4 plus 2, so the last group stays short, without padding or a dash after
        // it.
        QTest::newRow("34 symbols") << "ABCDEFGHJKLMNPQRSTUVWXYZ2345678923"
                                    << "ABCD-EFGH-JKLM-NPQR-STUV-WXYZ-2345-6789-23";
    }

    void groupedDisplay()
    {
        QFETCH(QString, rawValue);
        QFETCH(QString, display);
        QCOMPARE(RecoveryKey(rawValue).groupedDisplayValue(), display);
    }

    void descriptorJson()
    {
        ProtectedStoreDescriptor descriptor = sampleDescriptor();
        QJsonObject object = descriptor.toJson();
        QCOMPARE(object.value(QStringLiteral("storeID")).toString(),
                 QStringLiteral("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9"));
        QCOMPARE(object.value(QStringLiteral("verificationNonce")).toString().size(), 16);
        QVERIFY(!object.contains(QStringLiteral("recoveryWrappedKey")));
        QCOMPARE(ProtectedStoreDescriptor::fromJson(object), descriptor);

        // A null member must read like an absent one, and the id must be accepted in small letters
        // although it is written in capitals.
        object.insert(QStringLiteral("recoveryWrappedKey"), QJsonValue::Null);
        object.insert(QStringLiteral("storeID"), QStringLiteral("0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9"));
        QCOMPARE(ProtectedStoreDescriptor::fromJson(object), descriptor);

        descriptor.recoveryWrappedKey =
            WrappedProtectedStoreKey{QStringLiteral("hkdf-sha256+chacha20-poly1305-v1"), QByteArray(16, 's'),
                                     QByteArray(12, 'n'), QByteArray(48, 'c')};
        const QJsonObject wrapped = descriptor.toJson().value(QStringLiteral("recoveryWrappedKey")).toObject();
        // Base64 writes 4 characters for every 3 bytes or part of them: 16 bytes make 6 groups, so
        // 24 characters, and 48 bytes make 16 groups, so 64.
        QCOMPARE(wrapped.value(QStringLiteral("salt")).toString().size(), 24);
        QCOMPARE(wrapped.value(QStringLiteral("ciphertext")).toString().size(), 64);
        QCOMPARE(ProtectedStoreDescriptor::fromJson(json::parseObject(json::serialize(descriptor.toJson()))),
                 descriptor);
    }

    void descriptorDecodingIsStrict_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("missing nonce") << "verificationNonce" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("store id not a UUID") << "storeID" << QJsonValue(QStringLiteral("not-a-uuid"));
        QTest::newRow("version not an integer") << "formatVersion" << QJsonValue(1.5);
        QTest::newRow("version as text") << "formatVersion" << QJsonValue(QStringLiteral("1"));
        // QByteArray's default Base64 decoding skips characters it does not know and would give
        // empty bytes here, so this row throws only if the decoder checks the text strictly.
        QTest::newRow("bytes not Base64") << "verificationCiphertext" << QJsonValue(QStringLiteral("***"));
        QTest::newRow("wrapped key missing a member")
            << "recoveryWrappedKey" << QJsonValue(QJsonObject{{QStringLiteral("algorithm"), QStringLiteral("x")}});
    }

    void descriptorDecodingIsStrict()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject object = sampleDescriptor().toJson();
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, ProtectedStoreDescriptor::fromJson(object));
    }

    void reasonsAndStatuses()
    {
        QStringList texts;
        for (const LockedStoreReason reason : allLockedStoreReasons())
            texts.append(rawValue(reason));
        // Spelling and order are both pinned. The extra parentheses keep the macro from splitting
        // the braced list at its commas.
        QCOMPARE(texts, (QStringList{"missingKeychainMaterial", "incorrectKey", "corruptStore", "unsupportedFormat",
                                     "resetRequired"}));
        QVERIFY(lockedStoreReasonFromRawValue(u"incorrectKey") == LockedStoreReason::IncorrectKey);
        QVERIFY(!lockedStoreReasonFromRawValue(u"IncorrectKey"));

        const QUuid id = QUuid::createUuid();
        QVERIFY(ProtectedStoreVerificationStatus::unlocked(id, 1) == ProtectedStoreVerificationStatus::unlocked(id, 1));
        QVERIFY(
            !(ProtectedStoreVerificationStatus::unlocked(id, 1) == ProtectedStoreVerificationStatus::unlocked(id, 2)));
        QVERIFY(!(ProtectedStoreVerificationStatus::locked(LockedStoreReason::IncorrectKey) ==
                  ProtectedStoreVerificationStatus::locked(LockedStoreReason::CorruptStore)));
    }
};

QTEST_GUILESS_MAIN(TestProtectedStoreModel)
#include "TestProtectedStoreModel.moc"
