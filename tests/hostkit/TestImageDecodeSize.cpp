#include "HostKit/ImageDecodeSize.h"
#include "support/EncodedImage.h"

#include <QBuffer>
#include <QImageReader>
#include <QTest>

using namespace tovarine;

// What a GIF's decode allocates, told from its bytes, against the toolkit's own decoder.
class TestImageDecodeSize final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void gifSizeIsWhatTheDecoderMakes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("frame within its screen") << test::gif({40, 30}, {10, 20}, {5, 5});
        QTest::newRow("0 x 0 screen") << test::gif({0, 0}, {10, 20});
        QTest::newRow("0 x 0 screen, frame off the origin") << test::gif({0, 0}, {10, 20}, {5, 7});
        QTest::newRow("no screen width") << test::gif({0, 30}, {10, 20}, {3, 0});
        QTest::newRow("no screen height") << test::gif({100, 0}, {50, 40}, {200, 300});
        QTest::newRow("0 x 0 screen, far edge past 65,535") << test::gif({0, 0}, {65535, 1}, {65535, 0});
        QTest::newRow("frame larger than its screen") << test::gif({10, 20}, {30, 40});
        QTest::newRow("frame reaching past its screen") << test::gif({10, 20}, {10, 20}, {5, 5});
        QTest::newRow("frame wholly off its screen") << test::gif({10, 20}, {4, 4}, {15, 25});
        QTest::newRow("frame far past its screen, 300 MB if grown") << test::gif({10, 1000}, {30000, 1000});
        QTest::newRow("empty frame on an empty screen") << test::gif({0, 0}, {0, 5});
    }

    void gifSizeIsWhatTheDecoderMakes()
    {
        QFETCH(QByteArray, bytes);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QImageReader reader(&buffer, "gif");
        const QSize predicted = hostkit::imageDecodeSize(bytes, "gif", reader.size());
        const QImage decoded = reader.read();
        if (decoded.isNull()) {
            QVERIFY(!hostkit::fitsDecodeLimit(predicted));
            return;
        }
        QCOMPARE(predicted, decoded.size());
    }
};

QTEST_GUILESS_MAIN(TestImageDecodeSize)
#include "TestImageDecodeSize.moc"
