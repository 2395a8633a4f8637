/*
 * Checks the Base64 text form of byte fields in both directions. Each row gives a text and says
 * whether it decodes. An accepted text must give the listed bytes and come back unchanged when
 * they are encoded, so those bytes have one spelling; the other rows must throw.
 */
#include "foundation/JsonCoding.h"

#include <QTest>

using namespace tovarine;

class TestJsonCoding final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bytesAreCanonicalBase64_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << "" << true << QByteArray();
        QTest::newRow("one byte, padded") << "QQ==" << true << QByteArray("A");
        QTest::newRow("two bytes, padded") << "QUI=" << true << QByteArray("AB");
        QTest::newRow("three bytes") << "QUJD" << true << QByteArray("ABC");
        // The bytes 0xFB 0xFF split into the values 62, 63 and 60, so this row needs both `+` and
        // `/`. The hyphen row below spells the same bytes in the URL alphabet and must be refused.
        QTest::newRow("high bytes") << "+/8=" << true << QByteArray("\xFB\xFF");
        QTest::newRow("one character") << "Q" << false << QByteArray();
        QTest::newRow("padding left out") << "QUI" << false << QByteArray();
        QTest::newRow("padding short") << "QQ=" << false << QByteArray();
        QTest::newRow("padding too long") << "QUI==" << false << QByteArray();
        QTest::newRow("padding in front") << "=QUI" << false << QByteArray();
        // `J` is 9, binary 001001, and the second byte takes only its upper four bits, leaving 01
        // over. `I` is 8, 001000, and leaves zeros, so AB is spelled `QUI=`.
        QTest::newRow("stray bits before the padding") << "QUJ=" << false << QByteArray();
        QTest::newRow("space inside") << "QU I=" << false << QByteArray();
        QTest::newRow("line feed at the end") << "QUJD\n" << false << QByteArray();
        QTest::newRow("URL alphabet hyphen") << "-_8=" << false << QByteArray();
        QTest::newRow("URL alphabet underscore") << "QUJ_" << false << QByteArray();
        QTest::newRow("beyond Latin-1") << QStringLiteral("QUJ\u0100") << false << QByteArray();
    }

    void bytesAreCanonicalBase64()
    {
        QFETCH(QString, text);
        QFETCH(bool, decodes);
        QFETCH(QByteArray, bytes);
        if (decodes) {
            QCOMPARE(json::decodeBytes(text, QStringLiteral("k")), bytes);
            QCOMPARE(json::encodeBytes(bytes).toString(), text);
        } else {
            QVERIFY_THROWS_EXCEPTION(json::DecodingError, json::decodeBytes(text, QStringLiteral("k")));
        }
    }
};

QTEST_GUILESS_MAIN(TestJsonCoding)
#include "TestJsonCoding.moc"
