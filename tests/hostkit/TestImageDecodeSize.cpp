/*
 * Checks image bytes in two ways: the size predicted for a GIF against the image QImageReader
 * really decodes, and the format told from the leading bytes against its MIME type. Both tests are
 * table driven: the function ending in _data fills the rows, and Qt Test calls its partner once
 * for each row. The inputs are built in memory and read through a QBuffer, so no image file is
 * needed.
 */
#include "HostKit/ImageDecodeSize.h"
#include "support/EncodedImage.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTest>

using namespace tovarine;

// What a GIF's decode allocates, told from its bytes, against the toolkit's own decoder.
class TestImageDecodeSize final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the screen size, the frame size and, where it matters, the frame's offset.
    // The rows cover the ways these can disagree: a zero screen side, a frame larger than the
    // screen, or one partly or wholly outside it.
    void gifSizeIsWhatTheDecoderMakes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("frame within its screen") << test::gif({40, 30}, {10, 20}, {5, 5});
        QTest::newRow("0 x 0 screen") << test::gif({0, 0}, {10, 20});
        QTest::newRow("0 x 0 screen, frame off the origin") << test::gif({0, 0}, {10, 20}, {5, 7});
        QTest::newRow("no screen width") << test::gif({0, 30}, {10, 20}, {3, 0});
        QTest::newRow("no screen height") << test::gif({100, 0}, {50, 40}, {200, 300});
        // GIF stores sizes and offsets in 16 bits, but their sum needs more: 65535 + 65535 puts
        // the far edge at 131070, which would wrap in 16-bit arithmetic.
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
        // The prediction is made before read(), from the bytes and the size the reader reports, so
        // it cannot lean on the decoded image.
        const QSize predicted = hostkit::imageDecodeSize(bytes, "gif", reader.size());
        const QImage decoded = reader.read();
        if (decoded.isNull()) {
            // Where the decoder yields no image there is no size to compare; the prediction must
            // then fall outside the limit, so that a caller checking it would refuse the bytes
            // too.
            QVERIFY(!hostkit::fitsDecodeLimit(predicted));
            return;
        }
        QCOMPARE(predicted, decoded.size());
    }

    /// Our own signature check names only the formats the app keeps; bytes the toolkit's
    /// other readers take (an SVG among them, which opens the files it names) get none,
    /// and each name maps to its MIME type and back.
    void formatIsToldBySignatureAlone_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QString>("mimeType");
        QImage image(6, 4, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QTest::newRow("PNG") << test::encodedImage(image, "PNG") << QByteArray("png") << QStringLiteral("image/png");
        QTest::newRow("JPEG") << test::encodedImage(image, "JPEG") << QByteArray("jpeg")
                              << QStringLiteral("image/jpeg");
        QTest::newRow("GIF") << test::gif({6, 4}, {6, 4}) << QByteArray("gif") << QStringLiteral("image/gif");
        QTest::newRow("TIFF") << test::encodedImage(image, "TIFF") << QByteArray("tiff")
                              << QStringLiteral("image/tiff");
        // The length is given because the header holds zero bytes; without it the array would end
        // after "MM".
        QTest::newRow("big-endian TIFF header")
            << QByteArray("MM\0*\0\0\0\x08", 8) << QByteArray("tiff") << QStringLiteral("image/tiff");
        QTest::newRow("GIF87a header") << QByteArray("GIF87a\x01\0\x01\0\0\0\0", 13) << QByteArray("gif")
                                       << QStringLiteral("image/gif");
        const QByteArray none;
        QTest::newRow("SVG") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"5\" height=\"5\"/>")
                             << none << QString();
        QTest::newRow("BMP") << test::encodedImage(image, "BMP") << none << QString();
        QTest::newRow("PPM") << test::encodedImage(image, "PPM") << none << QString();
        QTest::newRow("XPM") << test::encodedImage(image, "XPM") << none << QString();
        // Seven bytes of the eight-byte PNG signature: the last line feed is missing.
        QTest::newRow("PNG signature cut short") << QByteArray("\x89PNG\r\n\x1a") << none << QString();
        QTest::newRow("PNG signature further in") << " " + test::encodedImage(image, "PNG") << none << QString();
        QTest::newRow("empty") << QByteArray() << none << QString();
    }

    void formatIsToldBySignatureAlone()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, format);
        QFETCH(QString, mimeType);
        // A row that expects a format must bring bytes, so an encoder that produced nothing fails
        // here and not as a wrong format.
        QVERIFY(!bytes.isEmpty() || format.isEmpty());
        QCOMPARE(hostkit::readableImageFormat(bytes), format);
        QCOMPARE(hostkit::imageMimeType(format), mimeType);
        QCOMPARE(hostkit::imageFormatOfMimeType(mimeType), format);
        if (format.isEmpty())
            return;
        // The format's own reader, named, takes the bytes the check took.
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QImageReader reader(&buffer, format);
        // With detection left on, the reader could pick another format's plugin from the content,
        // and canRead() would prove nothing about the named one.
        reader.setAutoDetectImageFormat(false);
        QVERIFY(reader.canRead());
    }
};

QTEST_GUILESS_MAIN(TestImageDecodeSize)
#include "TestImageDecodeSize.moc"
