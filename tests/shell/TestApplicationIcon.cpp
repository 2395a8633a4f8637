/*
 * Installs the application icon and checks its sizes, its drawn shape and that a plain window
 * takes it over. The 256-pixel rendering is also saved as a PNG in the rendering folder.
 */
#include "shell/ApplicationIcon.h"
#include "support/WidgetTesting.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>

using namespace tovarine;

class TestApplicationIcon final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyWindowCarriesTheIcon()
    {
        // Without this, an icon set by something else could satisfy the checks that follow.
        QVERIFY(QApplication::windowIcon().isNull());
        installApplicationIcon();
        const QIcon icon = QApplication::windowIcon();
        QVERIFY(!icon.isNull());
        // The drawn sizes a desktop asks for.
        for (const int side : {16, 24, 32, 48, 64, 128, 256})
            QVERIFY2(icon.availableSizes().contains(QSize(side, side)), qPrintable(QString::number(side)));
        const QImage large = icon.pixmap(256, 256).toImage();
        QCOMPARE(large.size(), QSize(256, 256));
        // A plate in the middle, nothing in the rounded-off corner.
        QVERIFY(large.pixelColor(128, 128).alpha() == 255);
        QCOMPARE(large.pixelColor(1, 1).alpha(), 0);
        QVERIFY(large.save(QDir(test::renderingFolder()).filePath(QStringLiteral("application-icon.png"))));

        QWidget window;
        // The window sets no icon of its own, so Qt falls back to the application's; equal cache
        // keys mean the very same icon, not a lookalike.
        QCOMPARE(window.windowIcon().cacheKey(), icon.cacheKey());
        QCOMPARE(applicationIconName(), QStringLiteral("com.hollbeck.tovarine"));
    }
};

QTEST_MAIN(TestApplicationIcon)
#include "TestApplicationIcon.moc"
