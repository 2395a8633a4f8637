/*
 * Checks when a copied image is left out for its size. skipReason gets the encoded byte count and
 * whatever is known of the dimensions, and answers with the limit that was passed or with nothing
 * when the image may be taken. The rows sit exactly at and just over the default limits; the other
 * tests cover limits given by the caller and the raw values of the reasons.
 */
#include "platform/ClipboardImageCaptureLimits.h"

#include <QTest>

#include <limits>

using namespace tovarine;

// Lets the optional reason serve as the type of a test column.
Q_DECLARE_METATYPE(std::optional<ClipboardImageCaptureSkipReason>)

class TestClipboardImageCaptureLimits final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaultLimits_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<std::optional<qint64>>("width");
        QTest::addColumn<std::optional<qint64>>("height");
        QTest::addColumn<std::optional<ClipboardImageCaptureSkipReason>>("reason");

        const std::optional<qint64> unknown;
        const std::optional<ClipboardImageCaptureSkipReason> taken;
        const auto bytes = ClipboardImageCaptureSkipReason::EncodedByteLimit;
        const auto pixels = ClipboardImageCaptureSkipReason::PixelLimit;
        QTest::newRow("one byte over, tiny")
            << qint64(16777217) << std::optional<qint64>(1) << std::optional<qint64>(1) << std::optional(bytes);
        // Both limits are passed here, with 20,000 x 1,300 = 26,000,000 pixels; the byte limit is
        // the one reported.
        QTest::newRow("one byte over, huge")
            << qint64(16777217) << std::optional<qint64>(20000) << std::optional<qint64>(1300) << std::optional(bytes);
        QTest::newRow("one byte over, unreadable") << qint64(16777217) << unknown << unknown << std::optional(bytes);
        // 16,777,216 bytes are 16 MiB and 6,000 x 4,000 are 24,000,000 pixels. A value equal to
        // its limit is still taken.
        QTest::newRow("both limits exactly")
            << qint64(16777216) << std::optional<qint64>(6000) << std::optional<qint64>(4000) << taken;
        // One more row of 6,000 pixels makes 24,006,000.
        QTest::newRow("one pixel row over")
            << qint64(100) << std::optional<qint64>(6000) << std::optional<qint64>(4001) << std::optional(pixels);
        QTest::newRow("26 megapixels") << qint64(100) << std::optional<qint64>(20000) << std::optional<qint64>(1300)
                                       << std::optional(pixels);
        // The true product does not fit in a qint64; it must count as over the limit and not as
        // unknown.
        QTest::newRow("product overflows") << qint64(100) << std::optional<qint64>(std::numeric_limits<qint64>::max())
                                           << std::optional<qint64>(3) << std::optional(pixels);
        // Without both dimensions there is no pixel count to judge, so a width of 20,000 alone
        // refuses nothing.
        QTest::newRow("height unknown") << qint64(100) << std::optional<qint64>(20000) << unknown << taken;
        // 30,000,000 x 0 is no pixels; the width is not held against the limit by itself.
        QTest::newRow("zero height") << qint64(100) << std::optional<qint64>(30000000) << std::optional<qint64>(0)
                                     << taken;
    }

    void defaultLimits()
    {
        QFETCH(qint64, bytes);
        QFETCH(std::optional<qint64>, width);
        QFETCH(std::optional<qint64>, height);
        QFETCH(std::optional<ClipboardImageCaptureSkipReason>, reason);
        QCOMPARE(ClipboardImageCaptureLimits::defaults().skipReason(bytes, ClipImageMetadata{width, height, bytes}),
                 reason);
    }

    void valuesBelowOneAreRaisedToOne()
    {
        // Both values become 1, so a 1 x 1 image of one byte still passes, while a second byte or
        // a second pixel is refused.
        const ClipboardImageCaptureLimits limits(0, -5);
        QCOMPARE(limits.maximumEncodedByteCount(), 1);
        QCOMPARE(limits.maximumPixelCount(), 1);
        QCOMPARE(limits.skipReason(1, ClipImageMetadata{1, 1, 1}), std::nullopt);
        QCOMPARE(limits.skipReason(2, {}), ClipboardImageCaptureSkipReason::EncodedByteLimit);
        QCOMPARE(limits.skipReason(1, ClipImageMetadata{2, 1, 1}), ClipboardImageCaptureSkipReason::PixelLimit);
    }

    void skipReasonsFromTheirRawValuesOnly()
    {
        for (const auto reason :
             {ClipboardImageCaptureSkipReason::EncodedByteLimit, ClipboardImageCaptureSkipReason::PixelLimit})
            QCOMPARE(clipboardImageCaptureSkipReasonFromRawValue(rawValue(reason)), reason);
        QCOMPARE(rawValue(ClipboardImageCaptureSkipReason::EncodedByteLimit), QStringLiteral("encodedByteLimit"));
        QCOMPARE(rawValue(ClipboardImageCaptureSkipReason::PixelLimit), QStringLiteral("pixelLimit"));
        // Another capital, a trailing space or an empty text gives no reason: raw values are
        // matched exactly.
        for (const char* other : {"", "PixelLimit", "pixelLimit ", "bytes"})
            QCOMPARE(clipboardImageCaptureSkipReasonFromRawValue(QString::fromLatin1(other)), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestClipboardImageCaptureLimits)
#include "TestClipboardImageCaptureLimits.moc"
