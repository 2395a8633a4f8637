/*
 * Checks the feedback alert in two ways. The box built by makeFeedbackEmailAlert is shown without
 * blocking and inspected for modality, icon, button and text fit. showFeedbackEmailAlert is then
 * called as a blocking dialog, which a timer dismisses so that the call can return.
 */
#include "settings/FeedbackEmailAlert.h"
#include "support/WidgetTesting.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace tovarine;

class TestFeedbackEmailAlert final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsBothTextsWithOneOkButton()
    {
        const QString message = QStringLiteral("Could not open your email app");
        const QString informative = QStringLiteral("Please email feedback@example.com with your Tovarine feedback.");
        auto box = makeFeedbackEmailAlert(message, informative);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));

        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->standardButton(box->buttons().first()), QMessageBox::Ok);
        QStringList shown;
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text().isEmpty())
                continue;
            shown << label->text();
            QVERIFY2(test::showsWholeText(*label), qPrintable(label->text()));
        }
        QVERIFY(shown.contains(message));
        QVERIFY(shown.contains(informative));
        QVERIFY(!test::saveRendering(*box, QStringLiteral("feedback-email-alert")).isEmpty());
    }

    void showReturnsOnceDismissed()
    {
        bool dismissed = false;
        // Queued before the blocking call, because the statement after that call runs only once
        // the box has closed. The zero timer fires in the event loop that runs while the box is
        // open, when the box is the active modal widget. The flag proves that a message box was
        // found and clicked.
        QTimer::singleShot(0, this, [&dismissed] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                box->button(QMessageBox::Ok)->click();
                dismissed = true;
            }
        });
        showFeedbackEmailAlert(QStringLiteral("Could not open your email app"), QStringLiteral("Please email us."));
        QVERIFY(dismissed);
    }
};

QTEST_MAIN(TestFeedbackEmailAlert)
#include "TestFeedbackEmailAlert.moc"
