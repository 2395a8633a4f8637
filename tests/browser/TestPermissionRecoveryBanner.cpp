/*
 * Checks which children the permission banner builds, what its buttons run and how it lays out at
 * one fixed width. The settings and copy callbacks may be null, and the button for a null callback
 * must then be missing, while recheck and dismiss are expected in each data row. Tests that click
 * or measure go through layOut first, because geometry and mouse events need a window that is
 * sized and exposed. Children are found by object name, so renaming one in the banner breaks these
 * tests.
 */
#include "browser/PermissionRecoveryBanner.h"
#include "style/LineLimitedLabel.h"
#include "support/WidgetTesting.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace tovarine;

namespace {

const QString kMessage = QStringLiteral("Tovarine cannot paste into other applications: the display offers no "
                                        "keyboard automation. The clip can be copied instead.");

// Both banners in the long-message test share this width, which is what makes their button sizes
// comparable.
constexpr int kWidth = 930;

/// The banner's children in layout order, by object name; "spacer" for the spacer.
QStringList layoutOrder(const QWidget& banner)
{
    QStringList names;
    QLayout* layout = banner.layout();
    for (int index = 0; index < layout->count(); ++index) {
        // An item without a widget is reported as a spacer, so a nested layout would get the same
        // name.
        QLayoutItem* item = layout->itemAt(index);
        names.append(item->widget() ? item->widget()->objectName() : QStringLiteral("spacer"));
    }
    return names;
}

/// Laid out at `width`, as the studio would show it.
void layOut(QWidget& banner, int width)
{
    // The height is asked for at this exact width, since wrapped text needs more lines as the
    // width shrinks.
    banner.resize(width, banner.heightForWidth(width));
    banner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&banner));
}

} // namespace

class TestPermissionRecoveryBanner final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void childrenInOrder_data()
    {
        QTest::addColumn<bool>("withCopy");
        QTest::addColumn<bool>("withSettings");
        QTest::addColumn<QStringList>("expected");
        // Optional buttons sit between these two fixed groups: "both" expects seven entries,
        // "neither" five.
        const QStringList head{QStringLiteral("icon"), QStringLiteral("message"), QStringLiteral("spacer")};
        const QStringList tail{QStringLiteral("recheck"), QStringLiteral("dismiss")};
        QTest::newRow("both") << true << true
                              << head + QStringList{QStringLiteral("copyInstead"), QStringLiteral("openSettings")} +
                                     tail;
        QTest::newRow("no copy") << false << true << head + QStringList{QStringLiteral("openSettings")} + tail;
        QTest::newRow("no settings") << true << false << head + QStringList{QStringLiteral("copyInstead")} + tail;
        QTest::newRow("neither") << false << false << head + tail;
    }

    void childrenInOrder()
    {
        QFETCH(bool, withCopy);
        QFETCH(bool, withSettings);
        QFETCH(QStringList, expected);
        const auto none = [] {};
        // The lambda is wrapped in std::function by hand because a bare lambda and nullptr have no
        // common type for the conditional operator.
        PermissionRecoveryBanner banner(kMessage, withSettings ? std::function<void()>(none) : nullptr, none, none,
                                        withCopy ? std::function<void()>(none) : nullptr);
        QCOMPARE(layoutOrder(banner), expected);
        QCOMPARE(banner.accessibleName(), kMessage);
        // findChild returns null for a button that was left out, so the text is read only when the
        // row asked for that button.
        if (withCopy)
            QCOMPARE(banner.findChild<QPushButton*>(QStringLiteral("copyInstead"))->text(),
                     QStringLiteral("Copy Instead"));
        if (withSettings)
            QCOMPARE(banner.findChild<QPushButton*>(QStringLiteral("openSettings"))->text(),
                     QStringLiteral("Open Settings"));
        QCOMPARE(banner.findChild<QPushButton*>(QStringLiteral("recheck"))->toolTip(),
                 QStringLiteral("Recheck permissions"));
        QCOMPARE(banner.findChild<QPushButton*>(QStringLiteral("dismiss"))->toolTip(), QStringLiteral("Dismiss"));
    }

    void eachButtonRunsItsActionOnce()
    {
        // The callbacks append to one shared list, so the final comparison catches swapped
        // callbacks as well as one that runs twice or not at all.
        QStringList ran;
        PermissionRecoveryBanner banner(
            kMessage, [&] { ran << QStringLiteral("openSettings"); }, [&] { ran << QStringLiteral("recheck"); },
            [&] { ran << QStringLiteral("dismiss"); }, [&] { ran << QStringLiteral("copyInstead"); });
        layOut(banner, kWidth);
        // This is layout order, not argument order: copyInstead is the constructor's last callback
        // but the first button clicked.
        const QStringList buttons{QStringLiteral("copyInstead"), QStringLiteral("openSettings"),
                                  QStringLiteral("recheck"), QStringLiteral("dismiss")};
        for (const QString& name : buttons)
            QTest::mouseClick(banner.findChild<QPushButton*>(name), Qt::LeftButton);
        QCOMPARE(ran, buttons);
    }

    void rendersWholeAtStudioWidth_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("with copy and settings") << true;
        QTest::newRow("recheck and dismiss only") << false;
    }

    void rendersWholeAtStudioWidth()
    {
        QFETCH(bool, full);
        const auto none = [] {};
        PermissionRecoveryBanner banner(kMessage, full ? std::function<void()>(none) : nullptr, none, none,
                                        full ? std::function<void()>(none) : nullptr);
        layOut(banner, kWidth);
        const auto* message = banner.findChild<LineLimitedLabel*>(QStringLiteral("message"));
        QVERIFY(test::liesInside(*message, banner));
        QVERIFY(!message->isCut(message->width()));
        // isCut judges the text against the width; this line also rules out a label squeezed lower
        // than its text needs.
        QVERIFY(message->height() >= message->heightForWidth(message->width()));
        for (QPushButton* button : banner.findChildren<QPushButton*>()) {
            QVERIFY2(test::liesInside(*button, banner), qPrintable(button->objectName()));
            QVERIFY2(test::showsWholeLabel(*button), qPrintable(button->objectName()));
            QVERIFY(!button->icon().isNull());
        }
        const QString name =
            full ? QStringLiteral("permission-banner-full") : QStringLiteral("permission-banner-short");
        QVERIFY(!test::saveRendering(banner, name).isEmpty());
    }

    void longMessageTakesThreeLinesButtonsUnchanged()
    {
        const auto none = [] {};
        // A banner with the usual message supplies the button sizes that the crowded one must
        // keep.
        PermissionRecoveryBanner usual(kMessage, none, none, none, none);
        layOut(usual, kWidth);
        QString longMessage;
        // Forty copies, with a space after each to wrap at, far exceed three lines.
        for (int index = 0; index < 40; ++index)
            longMessage += kMessage + QLatin1Char(' ');
        PermissionRecoveryBanner crowded(longMessage, none, none, none, none);
        layOut(crowded, kWidth);

        const auto* message = crowded.findChild<LineLimitedLabel*>(QStringLiteral("message"));
        // The count stops at three although the text needs more; isCut is what reports the dropped
        // remainder.
        QCOMPARE(message->lineCount(message->width()), 3);
        QVERIFY(message->isCut(message->width()));
        QCOMPARE(message->height(), 3 * QFontMetrics(message->font()).lineSpacing());
        QVERIFY(test::liesInside(*message, crowded));
        for (const QString& name : {QStringLiteral("copyInstead"), QStringLiteral("openSettings"),
                                    QStringLiteral("recheck"), QStringLiteral("dismiss")}) {
            const QPushButton* before = usual.findChild<QPushButton*>(name);
            const QPushButton* after = crowded.findChild<QPushButton*>(name);
            // Equal sizes show that the long text takes its room from the message area and does
            // not squeeze the buttons.
            QCOMPARE(after->size(), before->size());
            QVERIFY(test::liesInside(*after, crowded));
        }
        QVERIFY(!test::saveRendering(crowded, QStringLiteral("permission-banner-long")).isEmpty());
    }
};

// Widgets need a QApplication, which this macro creates before running the tests.
QTEST_MAIN(TestPermissionRecoveryBanner)
#include "TestPermissionRecoveryBanner.moc"
