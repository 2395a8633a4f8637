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
        const QList<OpenInApplicationChoice> choices{
            {application(QStringLiteral("a.desktop"), QStringLiteral("avocado")), {}},
            {application(QStringLiteral("b.desktop"), QStringLiteral("Banana")),
             QStringLiteral("/nonexistent/icon.png")}};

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
            openEnabledBeforeSelection = open->isEnabled();
            auto* list = dialog->findChild<QListWidget*>();
            QCOMPARE(list->count(), 2);
            list->setCurrentRow(1);
            wholeTexts =
                test::liesInside(*list, *dialog) && test::liesInside(*open, *dialog) && test::showsWholeLabel(*open);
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
        QCOMPARE(chosen, accept ? std::optional(choices[1].application) : std::nullopt);
    }
};

QTEST_MAIN(TestOpenInApplicationPickerDialog)
#include "TestOpenInApplicationPickerDialog.moc"
