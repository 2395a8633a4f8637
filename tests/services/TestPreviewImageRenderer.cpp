/*
 * Checks how encoded image bytes become a bounded preview: small images within a byte budget come
 * back untouched, while larger ones are re-encoded as JPEG with the longest side at 768 pixels.
 * The helpers build the inputs in memory, partly by patching size fields or orientation data into
 * small valid files, and facts() decodes the outputs again to read their format and size. Other
 * cases cover empty input, bytes that are no image, and headers that declare far more pixels than
 * should be decoded.
 */
#include "model/ClipboardCandidate.h"
#include "services/ImageSource.h"
#include "services/PreviewImageRenderer.h"
#include "support/EncodedImage.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <array>

using namespace tovarine;

namespace {

constexpr qint64 kBudget = PreviewPerformanceLimits::thumbnailEncodedByteBudget;

/// A smooth image that compresses well, or seeded noise that does not.
QImage picture(int width, int height, bool noise)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed gives the same noise on each run, so the encoded size stays on the same side
    // of the byte budget.
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The noise is OR-ed with full alpha because Format_RGB32 expects the top byte of each
        // pixel to be 0xff; qRgb already sets it.
        for (int x = 0; x < width; ++x)
            line[x] = noise ? random.generate() | 0xff000000u : qRgb(x % 256, y % 256, 128);
    }
    return image;
}

/// Left half red, right half blue.
QImage halves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    // Taking the rest of the width rather than width / 2 again covers the last column when the
    // width is odd: 5 splits into 2 and 3.
    painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    return image;
}

/// The format and size a reader finds in `bytes`, the size upright.
std::pair<QByteArray, QSize> facts(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Asked before read(), since format() answers for an image that is still to be read.
    const QByteArray format = reader.format();
    return {format, reader.read().size()};
}

/// `jpeg` with an Exif segment saying it is shown turned 90 degrees clockwise.
QByteArray withOrientation6(const QByteArray& jpeg)
{
    static const char exif[] = "\xFF\xE1\x00\x22"
                               "Exif\x00\x00"
                               "MM\x00\x2A\x00\x00\x00\x08"
                               "\x00\x01"
                               "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
                               "\x00\x00\x00\x00";
    // The segment goes right after the two-byte start marker that opens a JPEG. The length is
    // passed explicitly because the data contains zero bytes, and the - 1 drops the literal's own
    // terminator.
    return jpeg.left(2) + QByteArray(exif, sizeof exif - 1) + jpeg.mid(2);
}

// Overwrites `width` bytes in place, highest byte first, so the length and later offsets stay as
// they were. For value 0x1234 and width 2, the shifts are 8 and 0, which writes 0x12 and then
// 0x34.
void putBigEndian(QByteArray& bytes, qsizetype at, quint32 value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[at + i] = char((value >> (8 * (width - 1 - i))) & 0xff);
}

/// A small PNG whose header declares `side` x `side` pixels.
QByteArray pngDeclaring(quint32 side)
{
    QByteArray png = test::encodedImage(picture(16, 16, false), "png");
    // A PNG starts with an 8-byte signature, then the header chunk's length and type of 4 bytes
    // each, so the width is at 16 and the height at 20.
    putBigEndian(png, 16, side, 4);
    putBigEndian(png, 20, side, 4);
    // The checksum covers the chunk's type and its 13 data bytes, 17 in all from offset 12, and is
    // stored right behind them at 29. It has to be computed after both sizes are written, or a
    // decoder would reject the header as damaged.
    putBigEndian(png, 29, test::crc32(png.mid(12, 17)), 4);
    return png;
}

/// A small baseline JPEG whose frame header declares `side` x `side` pixels.
QByteArray jpegDeclaring(quint16 side)
{
    QByteArray jpeg = test::encodedImage(picture(16, 16, false), "jpeg");
    const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    // After the two marker bytes come a two-byte length and one byte of sample precision, so the
    // height is at +5 and the width at +7. Both are 16-bit fields, hence the quint16 parameter.
    putBigEndian(jpeg, frame + 5, side, 2);
    putBigEndian(jpeg, frame + 7, side, 2);
    return jpeg;
}

} // namespace

class TestPreviewImageRenderer final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyBytesGiveNone() { QVERIFY(!PreviewImageRenderer::boundedPreviewData({})); }

    void bytesThatAreNoImage()
    {
        // Exactly the budget in size, to test its edge: bytes that do not decode are returned as
        // they are up to and including the budget, and one byte more gives no preview at all.
        QByteArray bytes(kBudget, '\0');
        QRandomGenerator(3).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        QCOMPARE(PreviewImageRenderer::boundedPreviewData(bytes), bytes);
        QCOMPARE(PreviewImageRenderer::boundedPreviewData(bytes.left(100)), bytes.left(100));
        QVERIFY(!PreviewImageRenderer::boundedPreviewData(bytes + "x"));
    }

    void boundedPreviews_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("unchanged");
        QTest::addColumn<QSize>("size");

        const QByteArray wide = test::encodedImage(picture(1000, 500, false), "png");
        const QByteArray square = test::encodedImage(picture(700, 700, false), "png");
        const QByteArray heavySquare = test::encodedImage(picture(700, 700, true), "png");
        // The rows below depend on how well these pictures compress. Checking it here makes a
        // changed encoder fail with a clear cause, not as a puzzling mismatch in one of the rows.
        QVERIFY(wide.size() < kBudget && square.size() < kBudget && heavySquare.size() > kBudget);
        // Being under the byte budget is not enough: 1,000 is longer than 768, so the image is
        // scaled to 768 by 500 * 768 / 1000 = 384.
        QTest::newRow("wide image under the budget") << wide << false << QSize(768, 384);
        QTest::newRow("small image passes through") << square << true << QSize(700, 700);
        // The opposite case: the sides already fit, so the size stays and only the encoding
        // changes, to JPEG.
        QTest::newRow("small image over the budget") << heavySquare << false << QSize(700, 700);
        QTest::newRow("large PNG") << test::encodedImage(picture(1000, 800, true), "png") << false << QSize(768, 614);
        const QByteArray tiff = test::encodedImage(picture(800, 1000, true), "tiff");
        QVERIFY2(!tiff.isEmpty(), "TIFF needs Qt's image format plugins");
        QTest::newRow("large TIFF") << tiff << false << QSize(614, 768);
        QTest::newRow("tall JPEG") << test::encodedImage(picture(300, 2000, false), "jpeg") << false << QSize(115, 768);
        // Scaling gives 2 * 768 / 4000 = 0.38 rows, which would round to an empty image; the
        // height is held at 1.
        QTest::newRow("thin strip keeps a pixel")
            << test::encodedImage(picture(4000, 2, false), "png") << false << QSize(768, 1);
    }

    void boundedPreviews()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, unchanged);
        QFETCH(QSize, size);
        const std::optional<QByteArray> output = PreviewImageRenderer::boundedPreviewData(input);
        QVERIFY(output);
        if (unchanged) {
            QCOMPARE(*output, input);
            return;
        }
        QCOMPARE(facts(*output), std::make_pair(QByteArray("jpeg"), size));
    }

    void orientationIsAppliedOnlyWhenReencoding()
    {
        const QByteArray tagged = withOrientation6(test::encodedImage(halves(1000, 500), "jpeg"));
        const std::optional<QByteArray> thumbnail = PreviewImageRenderer::boundedPreviewData(tagged);
        QVERIFY(thumbnail);
        QBuffer buffer;
        buffer.setData(*thumbnail);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // With the transform off, the pixels themselves have to be upright. A thumbnail that
        // stayed sideways and merely kept the tag would come out as 768 x 384 here.
        reader.setAutoTransform(false);
        const QImage upright = reader.read();
        QCOMPARE(upright.size(), QSize(384, 768));
        // Turned clockwise, the left (red) half is on top.
        QVERIFY(qRed(upright.pixel(192, 100)) > 200 && qBlue(upright.pixel(192, 100)) < 60);
        // The points lie 100 rows from the top and the bottom edge, far from the colour border at
        // 384, and the loose thresholds allow for JPEG losses.
        QVERIFY(qBlue(upright.pixel(192, 668)) > 200 && qRed(upright.pixel(192, 668)) < 60);

        // 300 x 200 fits both limits, so the bytes, orientation tag included, must come back
        // unchanged.
        const QByteArray small = withOrientation6(test::encodedImage(halves(300, 200), "jpeg"));
        QCOMPARE(PreviewImageRenderer::boundedPreviewData(small), small);
    }

    void enormousDeclaredSizes_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("PNG of 100,000 pixels square") << pngDeclaring(100000);
        QTest::newRow("JPEG of 65,500 pixels square") << jpegDeclaring(65500);
        QTest::newRow("JPEG of 20,000 pixels square") << jpegDeclaring(20000);
    }

    void enormousDeclaredSizes()
    {
        QFETCH(QByteArray, input);
        const std::optional<QByteArray> output = PreviewImageRenderer::boundedPreviewData(input);
        QVERIFY(output);
        // Both outcomes are accepted, the input handed back or a bounded thumbnail, because the
        // headers promise far more pixels than the 16 x 16 data behind them holds.
        if (*output == input)
            return;
        const QSize size = facts(*output).second;
        QVERIFY(size.isValid() && std::max(size.width(), size.height()) <= 768);
    }

    // A decode never takes on more than the pixel limit, whatever a size query says:
    // such bytes are not decoded and, being within the budget, come back unchanged.
    void nothingDecodedPastThePixelLimit_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("thumbnailed");
        // The toolkit's size query reports the frame (10 x 1000); its decoder allocates the
        // screen (30,000 x 1,000, 120 MB).
        QTest::newRow("GIF whose screen is past the limit, its frame small")
            << test::gif({30000, 1000}, {10, 1000}) << false;
        // Width times height is 0 here, which is under any pixel limit, so a check of the product
        // alone would let this screen through.
        QTest::newRow("GIF without a screen height") << test::gif({30000, 0}, {10, 1000}) << false;
        // 4,899 squared is 24,000,201, just past the limit, while the 6,000 x 4,000 row below
        // meets it exactly at 24,000,000 and is still decoded.
        QTest::newRow("PNG of 24,000,201 pixels") << test::blackPng(4899, 4899, 8) << false;
        QTest::newRow("GIF within its screen") << test::gif({10, 1000}, {10, 1000}) << true;
        // Clipped to its screen by the decoder: 10 x 1,000.
        QTest::newRow("GIF whose frame reaches past its screen") << test::gif({10, 1000}, {30000, 1000}) << true;
        QTest::newRow("PNG of 24,000,000 pixels") << test::blackPng(6000, 4000, 8) << true;
    }

    void nothingDecodedPastThePixelLimit()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, thumbnailed);
        // Undecodable bytes come back unchanged only within the budget; a larger input would give
        // no preview and fail for another reason.
        QVERIFY(input.size() <= kBudget);
        QCOMPARE(ImageSource::isDecodable(input), thumbnailed);
        const std::optional<QByteArray> output = PreviewImageRenderer::boundedPreviewData(input);
        QVERIFY(output);
        if (!thumbnailed) {
            QCOMPARE(*output, input);
            return;
        }
        const QSize size = facts(*output).second;
        // Equality holds because each thumbnailed row has a side longer than 768, so scaling
        // always takes place.
        QVERIFY(size.isValid() && std::max(size.width(), size.height()) == 768);
    }
};

QTEST_GUILESS_MAIN(TestPreviewImageRenderer)
#include "TestPreviewImageRenderer.moc"
