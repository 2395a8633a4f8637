/*
 * Checks the title shown for a clip and the size text that image titles contain. A friendly title
 * that is not blank comes first; without one, an image gets a title built from its facts and a
 * text clip shows its stored title. The expected strings are written out in full, so a change in
 * wording, spacing or rounding fails here.
 */
#include "presentation/ClipDisplayTitle.h"

#include "support/ClipFixture.h"

#include <QLocale>
#include <QTest>

using namespace tovarine;

namespace {

// No row expects the stored title given here, so an image that fell back on it would fail.
ClipMetadata imageClip(std::optional<ClipImageMetadata> facts, std::optional<QString> friendly = std::nullopt)
{
    ClipMetadata clip = test::makeClip(1, ClipKind::Image, QStringLiteral("Stored image title"));
    clip.imageMetadata = facts;
    clip.friendlyTitle = friendly;
    return clip;
}

} // namespace

class TestClipDisplayTitle final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void title_data()
    {
        QTest::addColumn<ClipMetadata>("clip");
        QTest::addColumn<QString>("expected");

        // One clip is changed between rows. That works because << copies it into the row, so later
        // changes do not reach earlier rows.
        ClipMetadata text = test::makeClip(1, ClipKind::Text, QStringLiteral("Stored"));
        text.friendlyTitle = QStringLiteral("  Notes \n");
        QTest::newRow("friendly trimmed") << text << QStringLiteral("Notes");
        // Nothing is left after trimming, so this counts as having no friendly title.
        text.friendlyTitle = QStringLiteral(" \t ");
        QTest::newRow("friendly of spaces only") << text << QStringLiteral("Stored");
        text.friendlyTitle = std::nullopt;
        QTest::newRow("no friendly title") << text << QStringLiteral("Stored");

        // 1572864 / 1048576 = 1.5, hence "1.5 MB".
        QTest::newRow("image, all facts")
            << imageClip(ClipImageMetadata{1200, 800, 1572864}) << QStringLiteral("Image: 1200x800 (1.5 MB)");
        QTest::newRow("image, width and bytes")
            << imageClip(ClipImageMetadata{800, std::nullopt, 2048}) << QStringLiteral("Image: 800px wide (2 KB)");
        QTest::newRow("image, height only")
            << imageClip(ClipImageMetadata{std::nullopt, 600, std::nullopt}) << QStringLiteral("Image: 600px high");
        // 35840 / 1024 = 35. Without a width or height there is no colon either.
        QTest::newRow("image, bytes only")
            << imageClip(ClipImageMetadata{std::nullopt, std::nullopt, 35840}) << QStringLiteral("Image (35 KB)");
        QTest::newRow("image, empty facts") << imageClip(ClipImageMetadata{}) << QStringLiteral("Image");
        QTest::newRow("image, no facts") << imageClip(std::nullopt) << QStringLiteral("Image");
        QTest::newRow("image, friendly title wins")
            << imageClip(ClipImageMetadata{1, 2, 3}, QStringLiteral(" Logo ")) << QStringLiteral("Logo");
    }

    void title()
    {
        QFETCH(ClipMetadata, clip);
        QFETCH(QString, expected);
        QCOMPARE(displayTitle(clip), expected);
    }

    void bytes_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("expected");

        // Counts below zero are shown as zero.
        QTest::newRow("negative") << qint64(-5) << QStringLiteral("0 B");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0 B");
        QTest::newRow("512") << qint64(512) << QStringLiteral("512 B");
        QTest::newRow("1023") << qint64(1023) << QStringLiteral("1023 B");
        QTest::newRow("1024") << qint64(1024) << QStringLiteral("1 KB");
        QTest::newRow("1536") << qint64(1536) << QStringLiteral("1.5 KB");
        // 1048575 / 1024 is about 1023.999, which rounds to 1024.0. The unit is chosen before
        // rounding, so it stays KB, and the decimal stays because the count is not a whole number
        // of KB.
        QTest::newRow("just under a MiB") << qint64(1048575) << QStringLiteral("1024.0 KB");
        QTest::newRow("1 MiB") << qint64(1048576) << QStringLiteral("1 MB");
        // MB is the largest unit, so 5 GiB is 5 * 1024 = 5120 MB. The qint64 in front makes the
        // whole product 64-bit; it would overflow an int.
        QTest::newRow("5 GiB") << qint64(5) * 1024 * 1024 * 1024 << QStringLiteral("5120 MB");
        // 1234567890123 / 1048576 is about 1177375.69, shown with one decimal and no digit
        // grouping.
        QTest::newRow("large, not whole") << qint64(1234567890123) << QStringLiteral("1177375.7 MB");
    }

    void bytes()
    {
        QFETCH(qint64, count);
        QFETCH(QString, expected);
        QCOMPARE(FileSizeDisplayFormatter::string(count), expected);

        // A comma-decimal locale changes nothing.
        const QLocale previous;
        // German writes 1.5 as "1,5", so a formatter that used the default locale would fail in
        // the rows with a decimal.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString german = FileSizeDisplayFormatter::string(count);
        // The default locale belongs to the whole process. It is restored before the comparison
        // because a failing QCOMPARE returns at once and would leave German set for later rows.
        QLocale::setDefault(previous);
        QCOMPARE(german, expected);
    }
};

QTEST_GUILESS_MAIN(TestClipDisplayTitle)
#include "TestClipDisplayTitle.moc"
