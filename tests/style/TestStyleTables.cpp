/*
 * Checks the symbol, palette, text style and count badge helpers by drawing with them and reading
 * the pixels, sizes or weights back. Qt Test runs the slots in order within one process, so a
 * drawing kept for one data row is still there for the next. A slot ending in _data supplies the
 * rows for the slot of the same name. The symbol sheet and the badges are also put on screen and
 * saved as renderings, which must succeed too.
 */
#include "style/CountBadge.h"
#include "style/Palette.h"
#include "style/SymbolIcons.h"
#include "style/TextStyles.h"
#include "support/WidgetTesting.h"

#include <QApplication>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <functional>

using namespace tovarine;

namespace {

/// The share of pixels that are not transparent.
qreal coverage(const QImage& image)
{
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    // The cast keeps the fraction: 512 drawn pixels of 1024 give 0.5, where integer division would
    // give 0. An image without pixels would give NaN, so callers rule out a null image first.
    return qreal(drawn) / (image.width() * image.height());
}

} // namespace

class TestStyleTables final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everySymbolDrawsItsBundledDrawing()
    {
        QWidget sheet;
        // The sheet owns the layout and the labels and lives on the stack, so an early return from
        // a failed check still frees them.
        auto* layout = new QGridLayout(&sheet);
        const QStringList symbols = knownSymbols();
        // Without this, an empty table would skip the loop and pass.
        QVERIFY(!symbols.isEmpty());
        for (qsizetype index = 0; index < symbols.size(); ++index) {
            const QString& symbol = symbols[index];
            const QImage drawing = tintedSymbolIcon(symbol, Qt::black).pixmap(32, 32).toImage();
            QVERIFY2(!drawing.isNull(), qPrintable(symbol));
            // A drawing that failed to load is empty; one that loaded covers part of its square.
            const qreal covered = coverage(drawing);
            // In a 32 by 32 image of 1024 pixels this accepts 52 to 921 drawn ones, so both a
            // blank picture and a filled square fail. The bounds are shares, so they also hold
            // when the pixmap comes back at a higher pixel ratio.
            QVERIFY2(covered > 0.05 && covered < 0.9, qPrintable(symbol));
            QVERIFY2(!symbolIcon(symbol).isNull(), qPrintable(symbol));

            auto* icon = new QLabel(&sheet);
            icon->setPixmap(symbolIcon(symbol).pixmap(24, 24));
            auto* name = new QLabel(symbol, &sheet);
            layout->addWidget(icon, int(index), 0);
            layout->addWidget(name, int(index), 1);
        }
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QVERIFY(!test::saveRendering(sheet, QStringLiteral("symbols")).isEmpty());
    }

    void unknownSymbolHasNoIcon()
    {
        // All three lookups must report an unknown name as null, not as a blank picture.
        QVERIFY(symbolIcon(u"no.such.symbol").isNull());
        QVERIFY(tintedSymbolIcon(u"no.such.symbol", Qt::red).isNull());
        QVERIFY(tintedSymbolPixmap(u"no.such.symbol", Qt::red, 16, 1).isNull());
    }

    void aKeptSymbolPaintsAsTheIconDoes_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("side");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("ellipsis") << "ellipsis" << QColor(Qt::black) << 16 << 1.0;
        // This row and the next ask for the same symbol at the same side and ratio in two colours,
        // so a pixmap kept without regard to colour would fail the second. The photo rows vary
        // ratio and side in the same way.
        QTest::newRow("pin, other colour") << "pin.fill" << QColor(48, 176, 199) << 13 << 1.0;
        QTest::newRow("same pin, first colour") << "pin.fill" << QColor(Qt::black) << 13 << 1.0;
        QTest::newRow("photo at 2x") << "photo" << QColor(0, 122, 255) << 20 << 2.0;
        QTest::newRow("photo at 1.5x") << "photo" << QColor(0, 122, 255) << 20 << 1.5;
        QTest::newRow("photo, other size") << "photo" << QColor(0, 122, 255) << 18 << 1.0;
    }

    void aKeptSymbolPaintsAsTheIconDoes()
    {
        QFETCH(QString, symbol);
        QFETCH(QColor, color);
        QFETCH(int, side);
        QFETCH(qreal, ratio);
        // Both ways of drawing go through this, so their images differ only if the drawing does.
        // The white fill gives them the same defined ground. The ratio is set before the painter
        // starts so that it works in logical units: side 20 at 1.5 is a 30 by 30 image painted as
        // 20 by 20.
        const auto painted = [&](const std::function<void(QPainter&)>& paint) {
            QImage image(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            QPainter painter(&image);
            paint(painter);
            return image;
        };
        const QRect square(0, 0, side, side);
        const QImage byIcon =
            painted([&](QPainter& painter) { tintedSymbolIcon(symbol, color).paint(&painter, square); });
        // Twice: the kept drawing serves the second time.
        for (int time = 0; time < 2; ++time) {
            const QPixmap kept = tintedSymbolPixmap(symbol, color, side, ratio);
            QCOMPARE(kept.devicePixelRatio(), ratio);
            // The logical size must come back whatever the ratio: 30 device pixels at 1.5 are 20
            // again.
            QCOMPARE(kept.deviceIndependentSize().toSize(), square.size());
            QCOMPARE(painted([&](QPainter& painter) { painter.drawPixmap(square, kept); }), byIcon);
            // In its own colour, whatever was kept for the symbol before.
            const QImage drawing = kept.toImage();
            int opaque = 0;
            for (int y = 0; y < drawing.height(); ++y) {
                for (int x = 0; x < drawing.width(); ++x) {
                    const QColor pixel = drawing.pixelColor(x, y);
                    // Only fully opaque pixels are compared, since soft edges stored premultiplied
                    // can lose colour precision.
                    if (pixel.alpha() == 255) {
                        QCOMPARE(pixel.rgb(), color.rgb());
                        ++opaque;
                    }
                }
            }
            // With no opaque pixel the comparison above would never have run.
            QVERIFY(opaque > 0);
        }
    }

    void tintPaintsTheDrawingInTheColour()
    {
        // The expected colour comes from the palette table itself, so changing the shade there
        // does not break this test.
        const QColor orange = paletteColor(PaletteColor::Orange, QPalette(Qt::white));
        const QImage drawing = tintedSymbolIcon(u"exclamationmark.triangle.fill", orange).pixmap(32, 32).toImage();
        bool sawOrange = false;
        for (int y = 0; y < drawing.height(); ++y) {
            for (int x = 0; x < drawing.width(); ++x) {
                const QColor pixel = drawing.pixelColor(x, y);
                if (pixel.alpha() == 255) {
                    QCOMPARE(pixel.rgb(), orange.rgb());
                    sawOrange = true;
                }
            }
        }
        QVERIFY(sawOrange);
    }

    void hierarchicalColoursFadeAndFollowThePalette_data()
    {
        QTest::addColumn<QPalette>("palette");
        // The second argument is the window colour, from which Qt derives the text: a white window
        // gives black text, a black one white. Setting Window afterwards leaves that text colour
        // alone.
        QPalette light(Qt::black, Qt::white);
        light.setColor(QPalette::Window, Qt::white);
        QPalette dark(Qt::white, Qt::black);
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        QTest::newRow("light") << light;
        QTest::newRow("dark") << dark;
    }

    void hierarchicalColoursFadeAndFollowThePalette()
    {
        QFETCH(QPalette, palette);
        const PaletteColor levels[] = {PaletteColor::Primary, PaletteColor::Secondary, PaletteColor::Tertiary,
                                       PaletteColor::Quaternary};
        // Each level is compared with the one before it, so equal neighbours fail as well as
        // reversed ones. The loop starts at 1 because Primary has no predecessor.
        for (int level = 1; level < 4; ++level)
            QVERIFY(paletteColor(levels[level], palette).alphaF() < paletteColor(levels[level - 1], palette).alphaF());
        // QColor::rgb() leaves alpha out, so the levels may differ in opacity but not in hue from
        // the window text.
        for (PaletteColor level : levels)
            QCOMPARE(paletteColor(level, palette).rgb(), palette.color(QPalette::WindowText).rgb());
    }

    void textStylesKeepTheirOrderAtAnyBaseSize_data()
    {
        QTest::addColumn<qreal>("pointSize");
        QTest::newRow("small") << 8.0;
        QTest::newRow("usual") << 10.0;
        QTest::newRow("large") << 16.0;
    }

    void textStylesKeepTheirOrderAtAnyBaseSize()
    {
        QFETCH(qreal, pointSize);
        QFont base;
        base.setPointSizeF(pointSize);
        // No weight is passed, so each style uses its own; only the size is read here.
        const auto size = [&](TextStyle style) { return textFont(style, std::nullopt, base).pointSizeF(); };
        QVERIFY(size(TextStyle::Title) > size(TextStyle::Body));
        QCOMPARE(size(TextStyle::Body), pointSize);
        QVERIFY(size(TextStyle::Caption) < size(TextStyle::Body));
        // Together with the check above, a base of 8 leaves the caption from 7 up to just under 8
        // points, so plain scaling must not take it below the floor.
        QVERIFY(size(TextStyle::Caption) >= 7.0);
        QCOMPARE(textFont(TextStyle::Headline, std::nullopt, base).weight(), QFont::DemiBold);
        // A weight passed in must come back as given, while the headline above gets its weight
        // from the style alone.
        QCOMPARE(textFont(TextStyle::Caption, QFont::DemiBold, base).weight(), QFont::DemiBold);
    }

    void countBadgesKeepTheirShape()
    {
        QWidget host;
        host.setAutoFillBackground(true);
        auto* layout = new QHBoxLayout(&host);
        const QFont caption = textFont(TextStyle::Caption, QFont::DemiBold, host.font());
        auto* one = new CountBadge(24, 8, caption, &host);
        one->setText(QStringLiteral("7"));
        auto* four = new CountBadge(24, 8, caption, &host);
        four->setText(QStringLiteral("1234"));
        layout->addWidget(one);
        layout->addWidget(four);
        host.show();
        // The sizes below are read only after showing, when the layout has placed the badges.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(!test::saveRendering(host, QStringLiteral("count-badges")).isEmpty());

        QCOMPARE(one->height(), 24);
        QCOMPARE(four->height(), 24);
        // A single digit may make the badge as wide as it is high, but never narrower.
        QVERIFY(one->width() >= one->height());
        QVERIFY(four->width() > one->width());
        // Rounded ends: the corners show what is behind, the middle of each end is filled.
        const QColor behind = host.palette().color(QPalette::Window);
        for (CountBadge* badge : {one, four}) {
            const QImage drawn = badge->grab().toImage();
            const qreal ratio = drawn.devicePixelRatio();
            // Takes logical positions and scales them to device pixels, so at ratio 2 the point
            // (1, 1) reads pixel (2, 2). If the ends are half circles of radius 12, (1, 1) lies
            // about 15.6 from the centre and outside, while (2, 12) lies 10 from it and inside.
            const auto at = [&](int x, int y) { return drawn.pixelColor(QPoint(x, y) * ratio); };
            QCOMPARE(at(1, 1), behind);
            QCOMPARE(at(badge->width() - 2, badge->height() - 2), behind);
            QVERIFY(at(2, badge->height() / 2) != behind);
            QVERIFY(at(badge->width() - 3, badge->height() / 2) != behind);
        }
        // Digits of one width: the count does not jitter as it changes.
        QVERIFY(QFontInfo(one->font()).fixedPitch());
        const QFontMetricsF metrics(one->font());
        // A font whose 1 is narrower than its 0 would fail here.
        for (char digit = '0'; digit <= '9'; ++digit)
            QCOMPARE(metrics.horizontalAdvance(QLatin1Char(digit)), metrics.horizontalAdvance(QLatin1Char('0')));
    }
};

// Widgets and pixmaps need the QApplication this creates. The moc include after it is needed
// because the Q_OBJECT class is defined in this source.
QTEST_MAIN(TestStyleTables)
#include "TestStyleTables.moc"
