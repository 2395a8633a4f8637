/*
 * Lays the feedback capsule out in a host of fixed width and checks what it shows: one height,
 * labels inside its bounds, and a message cut with an ellipsis when it does not fit.
 * capsule_data() supplies the combinations of message, guidance and outcome, and capsule() runs
 * once for each row. A separate case follows BootstrapWindowHider, which hides a window only once
 * the event loop has turned.
 */
#include "support/WidgetTesting.h"

#include "shell/ShortcutFeedbackIndicator.h"

#include <QLabel>
#include <QTest>

#include <algorithm>

using namespace tovarine;

// Lets the optional travel in a QVariant, which is how Qt Test stores a column's values for
// QFETCH.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestShortcutFeedbackIndicator final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void capsule_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<std::optional<QString>>("guidance");
        // Kept as an int so the enumeration needs no metatype of its own; capsule() casts it back.
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("elided");
        QTest::newRow("completed") << QStringLiteral("Open") << std::optional<QString>()
                                   << int(ShortcutFeedbackOutcome::Completed) << false;
        QTest::newRow("failed") << QStringLiteral("Failed") << std::optional<QString>()
                                << int(ShortcutFeedbackOutcome::Failed) << false;
        QTest::newRow("guidance") << QStringLiteral("Not available")
                                  << std::optional(QStringLiteral("Select 2 compatible clips"))
                                  << int(ShortcutFeedbackOutcome::Unavailable) << false;
        QTest::newRow("long") << QStringLiteral("A message far too long to fit on the one line of the capsule")
                              << std::optional<QString>() << int(ShortcutFeedbackOutcome::Unavailable) << true;
        QTest::newRow("long, guidance") << QStringLiteral(
                                               "A message far too long to fit on the one line of the capsule")
                                        << std::optional(QStringLiteral("Select 2 compatible clips"))
                                        << int(ShortcutFeedbackOutcome::Failed) << true;
    }

    void capsule()
    {
        QFETCH(QString, message);
        QFETCH(std::optional<QString>, guidance);
        QFETCH(int, outcome);
        QFETCH(bool, elided);
        QWidget host;
        host.resize(400, 80);
        // Declared after its parent, so it is destroyed first and takes itself off the host; the
        // other way round the host would delete an object on the stack.
        ShortcutFeedbackIndicator indicator(
            ShortcutFeedbackViewState(1, QStringLiteral("Ctrl+G"), message, ShortcutFeedbackOutcome(outcome), guidance),
            &host);
        // Placed as the studio places it: as wide as it asks, up to the host's width less its insets.
        indicator.setGeometry(20, 20, std::min(indicator.sizeHint().width(), host.width() - 40), 34);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        QCOMPARE(indicator.height(), 34);
        // The host leaves 400 - 40 = 360 pixels, and the long messages have to be cut to fit them.
        QVERIFY(indicator.width() <= host.width() - 40);
        const QList<QLabel*> labels = indicator.findChildren<QLabel*>();
        // Guidance adds a label of its own, the last one; without guidance there is no fourth
        // label.
        QCOMPARE(labels.size(), guidance ? 4 : 3);
        for (const QLabel* label : labels) {
            QVERIFY(test::liesInside(*label, indicator));
            if (!label->text().isEmpty()) {
                QVERIFY2(test::showsWholeText(*label), qPrintable(label->text()));
            }
        }
        if (elided) {
            QVERIFY(indicator.shownMessage() != message);
            QVERIFY(indicator.shownMessage().endsWith(QChar(0x2026)));
        } else {
            QCOMPARE(indicator.shownMessage(), message);
        }
        if (guidance) {
            // The hint follows the message and gives way to it.
            const QString shownGuidance = labels.constLast()->text();
            if (elided)
                QVERIFY(shownGuidance == *guidance || shownGuidance.endsWith(QChar(0x2026)));
            else
                QCOMPARE(shownGuidance, *guidance);
            // The indexes rely on the order findChildren() lists the labels in: 2 is the message
            // and the last is the hint. A label added before them would shift both.
            QVERIFY(labels.constLast()->x() > labels[2]->x() + labels[2]->width());
            QVERIFY(labels.constLast()->font().pointSizeF() < labels[2]->font().pointSizeF());
        }
        QVERIFY(!test::saveRendering(host, QStringLiteral("indicator-") + QString::fromLatin1(QTest::currentDataTag()))
                     .isEmpty());
    }

    void theBootstrapWindowHidesATurnLater()
    {
        QWidget window;
        window.setWindowTitle(BootstrapWindowHider::bootstrapWindowTitle());
        window.show();
        // Only schedules the hiding: the window must still be visible on return, and goes when
        // QTRY_VERIFY runs the event loop.
        BootstrapWindowHider::hideLater(&window);
        QVERIFY(window.isVisible());
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(window.objectName(), QStringLiteral("com.hollbeck.tovarine.bootstrap-window"));

        // A window gone before the turn is left alone.
        auto* gone = new QWidget;
        gone->show();
        BootstrapWindowHider::hideLater(gone);
        delete gone;
        // Runs the event loop after the widget is deleted, so a pending hide that kept a bare
        // pointer would use it here.
        QTest::qWait(1);
    }
};

QTEST_MAIN(TestShortcutFeedbackIndicator)
#include "TestShortcutFeedbackIndicator.moc"
