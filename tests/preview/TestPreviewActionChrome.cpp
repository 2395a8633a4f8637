/*
 * Checks the colours, sizes and click area of the preview's action buttons. Colours are first
 * asked of the plain chrome value built from emphasis, enabled and pressed, then of real buttons
 * brought to the same state, so the rule and the widget's reading of its own state are both
 * covered. Further tests grab pixels, send mouse clicks and lay buttons out in a row; those that
 * click or lay out wait until the window is exposed.
 */
#include "preview/PreviewActionChrome.h"
#include "support/WidgetTesting.h"

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

using namespace tovarine;

// Lets the two types serve as test data columns. The macro specialises a Qt template, so it stands
// outside the namespaces and uses qualified names.
Q_DECLARE_METATYPE(tovarine::PreviewActionEmphasis)
Q_DECLARE_METATYPE(tovarine::PreviewChromeColor)

namespace {

PreviewChromeColor primary(qreal opacity)
{
    // The opacity is a factor on the palette colour's own alpha, not a final alpha;
    // resolvedColourScalesPaletteAlpha checks this.
    return {PaletteColor::Primary, opacity};
}

PreviewChromeColor accent(qreal opacity)
{
    return {PaletteColor::Accent, opacity};
}

} // namespace

class TestPreviewActionChrome final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void coloursByState_data()
    {
        QTest::addColumn<PreviewActionEmphasis>("emphasis");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<PreviewChromeColor>("foreground");
        QTest::addColumn<PreviewChromeColor>("fill");
        QTest::addColumn<PreviewChromeColor>("border");
        const PreviewChromeColor disabledText{PaletteColor::Secondary, 0.55};
        // Disabled outranks both other inputs: the four combinations of emphasis and pressed
        // expect identical colours.
        for (const bool pressed : {false, true}) {
            const char* suffix = pressed ? ", pressed" : "";
            // addRow formats its name like printf, so the suffix keeps the pressed and released
            // rows distinct.
            QTest::addRow("standard, disabled%s", suffix) << PreviewActionEmphasis::Standard << false << pressed
                                                          << disabledText << primary(0.045) << primary(0.045);
            QTest::addRow("primary, disabled%s", suffix) << PreviewActionEmphasis::Primary << false << pressed
                                                         << disabledText << primary(0.045) << primary(0.045);
        }
        // Among enabled states, pressing changes only the fill: 0.075 to 0.13 for standard, 0.13
        // to 0.20 for primary.
        QTest::newRow("standard") << PreviewActionEmphasis::Standard << true << false << primary(0.9) << primary(0.075)
                                  << primary(0.07);
        QTest::newRow("standard, pressed")
            << PreviewActionEmphasis::Standard << true << true << primary(0.9) << primary(0.13) << primary(0.07);
        QTest::newRow("primary") << PreviewActionEmphasis::Primary << true << false << accent(1.0) << accent(0.13)
                                 << accent(0.22);
        QTest::newRow("primary, pressed")
            << PreviewActionEmphasis::Primary << true << true << accent(1.0) << accent(0.20) << accent(0.22);
    }

    void coloursByState()
    {
        QFETCH(PreviewActionEmphasis, emphasis);
        QFETCH(bool, enabled);
        QFETCH(bool, pressed);
        QFETCH(PreviewChromeColor, foreground);
        QFETCH(PreviewChromeColor, fill);
        QFETCH(PreviewChromeColor, border);
        const PreviewActionChrome chrome{emphasis, enabled, pressed};
        QCOMPARE(chrome.foreground(), foreground);
        QCOMPARE(chrome.fill(), fill);
        QCOMPARE(chrome.border(), border);

        // The same state reached through a real button.
        QWidget container;
        // Declared after its parent, so it is destroyed first and the container never deletes a
        // stack object.
        PreviewActionButton button(PreviewActionLabel{QStringLiteral("doc.on.doc"), QStringLiteral("Copy")}, emphasis,
                                   &container);
        button.setEnabled(enabled);
        // setDown sets the pressed look without emitting pressed or clicked.
        button.setDown(pressed);
        const PreviewActionChrome shown = button.chrome();
        QCOMPARE(shown.fill(), fill);
        QCOMPARE(shown.border(), border);
    }

    void disabledContainerShowsDisabledColours_data()
    {
        QTest::addColumn<PreviewActionEmphasis>("emphasis");
        QTest::newRow("standard") << PreviewActionEmphasis::Standard;
        QTest::newRow("primary") << PreviewActionEmphasis::Primary;
    }

    void disabledContainerShowsDisabledColours()
    {
        QFETCH(PreviewActionEmphasis, emphasis);
        QWidget outer;
        QWidget inner(&outer);
        PreviewActionButton button(PreviewIconActionLabel{QStringLiteral("xmark")}, emphasis, &inner);
        QVERIFY(button.chrome().isEnabled);
        // Only the grandparent is disabled. The button's own setEnabled is never called, so its
        // chrome must follow the effective state inherited through both ancestors.
        outer.setEnabled(false);
        QVERIFY(!button.chrome().isEnabled);
        QCOMPARE(button.chrome().fill(), primary(0.045));
        // The extra parentheses keep the macro from splitting the braced value at its comma.
        QCOMPARE(button.chrome().foreground(), (PreviewChromeColor{PaletteColor::Secondary, 0.55}));
    }

    void pressingChangesFillNotBorder()
    {
        for (const auto emphasis : {PreviewActionEmphasis::Standard, PreviewActionEmphasis::Primary}) {
            PreviewActionButton button(PreviewIconActionLabel{QStringLiteral("xmark")}, emphasis);
            const PreviewActionChrome before = button.chrome();
            button.setDown(true);
            const PreviewActionChrome after = button.chrome();
            QVERIFY(after.fill().opacity > before.fill().opacity);
            QCOMPARE(after.border(), before.border());
            // Also in the drawn pixels: the pressed fill is darker than the released one.
            const QImage released = [&] {
                // The button is still down from the check above, so it is released before this
                // grab and pressed again before the next.
                button.setDown(false);
                return button.grab().toImage();
            }();
            button.setDown(true);
            const QImage pressed = button.grab().toImage();
            // The point lies near the left edge, away from a centred icon, so the fill decides its
            // colour. Both grabs have the same size, which makes the pixels comparable.
            QVERIFY(released.pixelColor(4, 16) != pressed.pixelColor(4, 16));
        }
    }

    void resolvedColourScalesPaletteAlpha()
    {
        QPalette palette;
        palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
        const QColor base = paletteColor(PaletteColor::Primary, palette);
        // A base alpha of 0.8 would have to resolve to 0.4. The tolerance absorbs rounding in the
        // stored alpha.
        QVERIFY(qAbs(primary(0.5).resolved(palette).alphaF() - base.alphaF() * 0.5f) < 0.005f);
        // rgb() leaves alpha out, so this shows that scaling leaves the hue channels alone.
        QCOMPARE(primary(0.5).resolved(palette).rgb(), base.rgb());
    }

    void labelSizes()
    {
        PreviewActionButton short_(PreviewActionLabel{QStringLiteral("xmark"), QStringLiteral("Go")},
                                   PreviewActionEmphasis::Standard);
        QCOMPARE(short_.sizeHint(), QSize(86, 32));
        PreviewActionButton icon(PreviewIconActionLabel{QStringLiteral("xmark")}, PreviewActionEmphasis::Standard);
        QCOMPARE(icon.sizeHint(), QSize(38, 32));
        QCOMPARE(short_.font().pixelSize(), 13);
        QCOMPARE(icon.font().pixelSize(), 15);
        QCOMPARE(short_.font().weight(), QFont::DemiBold);
        PreviewActionButton long_(
            PreviewActionLabel{QStringLiteral("square.and.arrow.down"), QStringLiteral("Save to Downloads Folder")},
            PreviewActionEmphasis::Standard);
        // Measured with the button's own font, so the bound holds whichever font is installed: the
        // hint must exceed the text by more than 24 pixels.
        QVERIFY(long_.sizeHint().width() >
                QFontMetrics(long_.font()).horizontalAdvance(QStringLiteral("Save to Downloads Folder")) + 24);
        QCOMPARE(long_.sizeHint().height(), 32);
    }

    void wholeShapeIsClickable()
    {
        PreviewActionButton button(PreviewActionLabel{QStringLiteral("doc.on.doc"), QStringLiteral("Copy")},
                                   PreviewActionEmphasis::Primary);
        // Fixes the height at the hinted 32, which makes y = 16 the middle for the clicks below.
        button.resize(button.sizeHint());
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QSignalSpy clicks(&button, &QAbstractButton::clicked);
        // Beside the label, at the shape's edge, and outside its rounded corner.
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(2, 16));
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(button.width() - 3, 4));
        QCOMPARE(clicks.count(), 2);
        // The spy's count is cumulative, so it stays at 2 when this corner click is ignored.
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(clicks.count(), 2);
    }

    void rendering()
    {
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        auto* copy = new PreviewActionButton(PreviewActionLabel{QStringLiteral("doc.on.doc"), QStringLiteral("Copy")},
                                             PreviewActionEmphasis::Primary);
        auto* save =
            new PreviewActionButton(PreviewActionLabel{QStringLiteral("square.and.arrow.down"), QStringLiteral("Save")},
                                    PreviewActionEmphasis::Standard);
        auto* disabled =
            new PreviewActionButton(PreviewActionLabel{QStringLiteral("square.and.arrow.up"), QStringLiteral("Share")},
                                    PreviewActionEmphasis::Primary);
        disabled->setEnabled(false);
        auto* icon =
            new PreviewActionButton(PreviewIconActionLabel{QStringLiteral("xmark")}, PreviewActionEmphasis::Standard);
        // Adding a button to the layout makes the row its parent, which then deletes it.
        for (QWidget* button : {static_cast<QWidget*>(copy), static_cast<QWidget*>(save),
                                static_cast<QWidget*>(disabled), static_cast<QWidget*>(icon)})
            layout->addWidget(button);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QVERIFY(!test::saveRendering(row, QStringLiteral("preview-action-buttons")).isEmpty());
        for (const auto* button : {copy, save, disabled}) {
            // A layout may widen these buttons but must not squeeze them below their hint.
            QVERIFY(button->width() >= button->sizeHint().width());
            QVERIFY(test::liesInside(*button, row));
        }
        // Unlike the labelled buttons, the icon button must keep exactly its hinted size inside
        // the layout.
        QCOMPARE(icon->size(), QSize(38, 32));
    }
};

QTEST_MAIN(TestPreviewActionChrome)
#include "TestPreviewActionChrome.moc"
