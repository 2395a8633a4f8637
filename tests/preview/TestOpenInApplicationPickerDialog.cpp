/*
 * Runs the modal application chooser for real and inspects it from inside. Each test queues a
 * zero-delay timer and then calls chooseApplication, which blocks; the timer fires in the dialog's
 * own event loop, finds the active modal widget, measures it and closes it. Locals captured by
 * reference carry the findings out, and the checks after the call compare them with the returned
 * choice. The timer must therefore be queued before the call, and its lambda has to close the
 * dialog for the call to return.
 */
#include "preview/OpenInApplicationPickerDialog.h"
#include "support/WidgetTesting.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace tovarine;

namespace {

OpenInApplicationViewState application(const QString& id, const QString& name)
{
    return {id, name, id, QUrl::fromLocalFile(QStringLiteral("/apps/") + id)};
}

QPushButton* confirmButton(QDialog& dialog, const QString& text)
{
    // Needs a dialog that holds a button box, since the lookup result is used directly. The text
    // must match exactly; with no match the caller gets null and has to check it.
    for (QAbstractButton* button : dialog.findChild<QDialogButtonBox*>()->buttons()) {
        if (button->text() == text)
            return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

} // namespace

class TestOpenInApplicationPickerDialog final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void choosesTheSelectedApplication_data()
    {
        // An empty title selects the default constructor, and the empty confirmation text goes
        // with it.
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("confirmText");
        QTest::newRow("open") << true << QString() << QString();
        QTest::newRow("cancel") << false << QString() << QString();
        QTest::newRow("own texts, add") << true << QStringLiteral("Choose App to Exclude") << QStringLiteral("Add");
        QTest::newRow("own texts, cancel") << false << QStringLiteral("Choose App to Exclude") << QStringLiteral("Add");
    }

    void choosesTheSelectedApplication()
    {
        QFETCH(bool, accept);
        QFETCH(QString, title);
        QFETCH(QString, confirmText);
        const bool defaults = title.isEmpty();
        const QString expectedTitle = defaults ? QStringLiteral("Choose Application") : title;
        const QString expectedConfirm = defaults ? QStringLiteral("Open") : confirmText;
        // The names differ in case on purpose: a case-sensitive sort would put "Banana" before
        // "avocado", and row 1 would then no longer be choices[1]. The second choice also names an
        // icon path, and its row still has to be listed.
        const QList<OpenInApplicationChoice> choices{
            {application(QStringLiteral("a.desktop"), QStringLiteral("avocado")), {}},
            {application(QStringLiteral("b.desktop"), QStringLiteral("Banana")),
             QStringLiteral("/nonexistent/icon.png")}};

        // The starting values are the failing ones, so a lambda that stops early at one of its own
        // checks can't let the test pass.
        QString shownTitle;
        bool openEnabledBeforeSelection = true;
        bool wholeTexts = false;
        QString rendering;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            shownTitle = dialog->windowTitle();
            QPushButton* open = confirmButton(*dialog, expectedConfirm);
            QVERIFY(open);
            // Read before a row is made current below, because selecting one is what may enable
            // the button.
            openEnabledBeforeSelection = open->isEnabled();
            auto* list = dialog->findChild<QListWidget*>();
            QCOMPARE(list->count(), 2);
            list->setCurrentRow(1);
            wholeTexts =
                test::liesInside(*list, *dialog) && test::liesInside(*open, *dialog) && test::showsWholeLabel(*open);
            // Saved while the dialog is still open and has a row selected.
            rendering = test::saveRendering(*dialog, QStringLiteral("open-in-application-picker"));
            if (accept)
                open->click();
            else
                dialog->reject();
        });
        const auto chosen = defaults ? OpenInApplicationPickerDialog().chooseApplication(choices)
                                     : OpenInApplicationPickerDialog(title, confirmText).chooseApplication(choices);

        QCOMPARE(shownTitle, expectedTitle);
        QVERIFY(!openEnabledBeforeSelection);
        QVERIFY(wholeTexts);
        QVERIFY(!rendering.isEmpty());
        // Row 1 is selected in both cases, so cancelling has to discard a selection that exists.
        QCOMPARE(chosen, accept ? std::optional(choices[1].application) : std::nullopt);
    }

    void rowsAndButtonsShowWhole_data()
    {
        QTest::addColumn<QString>("title");
        // Extra height in pixels. The row names imply rows of about 22 pixels: 7 is a third of one
        // and 33 is one and a half, heights at which a plain stretch would leave a row cut.
        QTest::addColumn<int>("taller");
        QTest::addColumn<QString>("rendering");
        QTest::newRow("open-in chooser, default size") << QString() << 0 << QStringLiteral("open-in");
        QTest::newRow("exclusion chooser, default size")
            << QStringLiteral("Choose App to Exclude") << 0 << QStringLiteral("exclusion");
        QTest::newRow("made taller by a third of a row") << QString() << 7 << QStringLiteral("taller-7");
        QTest::newRow("made taller by a row and a half") << QString() << 33 << QStringLiteral("taller-33");
    }

    void rowsAndButtonsShowWhole()
    {
        QFETCH(QString, title);
        QFETCH(int, taller);
        QFETCH(QString, rendering);
        // More applications than fit, as on any desktop with a few installed.
        QList<OpenInApplicationChoice> choices;
        for (int index = 0; index < 14; ++index) {
            const QString id = QStringLiteral("app%1.desktop").arg(index);
            choices.append({application(id, QStringLiteral("Application %1").arg(index)), {}});
        }

        // Faults are gathered instead of asserted, so the lambda goes on to reject the dialog and
        // one run reports them all.
        QStringList faults;
        QString rendered;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            if (taller > 0)
                dialog->resize(dialog->width(), dialog->height() + taller);
            // Geometry is only meaningful once the window is up; the result is kept and reported
            // with the other faults.
            const bool exposed = QTest::qWaitForWindowExposed(dialog);
            auto* list = dialog->findChild<QListWidget*>();
            // At the top and scrolled to the end: the rows in view are whole at both.
            for (const bool atEnd : {false, true}) {
                if (atEnd)
                    list->scrollToBottom();
                // Lets pending layout and scrolling finish before rows are measured.
                QCoreApplication::processEvents();
                const QRect viewport = list->viewport()->rect();
                int shownRows = 0;
                for (int row = 0; row < list->count(); ++row) {
                    // Item rectangles are in viewport coordinates. With a viewport ending at 199,
                    // a row spanning 190 to 211 intersects it without being contained, and is
                    // reported as cut at 211 of 199.
                    const QRect rect = list->visualItemRect(list->item(row));
                    if (!viewport.intersects(rect))
                        continue;
                    ++shownRows;
                    if (!viewport.contains(rect))
                        faults.append(QStringLiteral("row %1 cut at %2 of %3")
                                          .arg(row)
                                          .arg(rect.bottom())
                                          .arg(viewport.bottom()));
                }
                // Without this minimum, a list too small to show any row would pass the cut check.
                if (shownRows < 3)
                    faults.append(QStringLiteral("only %1 rows show").arg(shownRows));
            }
            if (!exposed)
                faults.append(QStringLiteral("not shown"));
            if (!test::liesInside(*list, *dialog))
                faults.append(QStringLiteral("list outside the dialog"));
            for (QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons()) {
                if (!test::liesInside(*button, *dialog) || !test::showsWholeLabel(*button))
                    faults.append(button->text());
            }
            rendered = test::saveRendering(*dialog, QStringLiteral("application-picker-") + rendering);
            dialog->reject();
        });
        const auto chosen =
            title.isEmpty() ? OpenInApplicationPickerDialog().chooseApplication(choices)
                            : OpenInApplicationPickerDialog(title, QStringLiteral("Add")).chooseApplication(choices);

        QCOMPARE(chosen, std::nullopt);
        QCOMPARE(faults, QStringList());
        QVERIFY(!rendered.isEmpty());
    }
};

QTEST_MAIN(TestOpenInApplicationPickerDialog)
#include "TestOpenInApplicationPickerDialog.moc"
