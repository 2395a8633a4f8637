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

QPushButton* openButton(QDialog& dialog)
{
    for (QAbstractButton* button : dialog.findChild<QDialogButtonBox*>()->buttons()) {
        if (button->text() == QLatin1String("Open"))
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
        QTest::newRow("open") << true;
        QTest::newRow("cancel") << false;
    }

    void choosesTheSelectedApplication()
    {
        QFETCH(bool, accept);
        const QList<OpenInApplicationChoice> choices{
            {application(QStringLiteral("a.desktop"), QStringLiteral("avocado")), {}},
            {application(QStringLiteral("b.desktop"), QStringLiteral("Banana")),
             QStringLiteral("/nonexistent/icon.png")}};

        QString title;
        bool openEnabledBeforeSelection = true;
        bool wholeTexts = false;
        QString rendering;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            title = dialog->windowTitle();
            QPushButton* open = openButton(*dialog);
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
        const auto chosen = OpenInApplicationPickerDialog().chooseApplication(choices);

        QCOMPARE(title, QStringLiteral("Choose Application"));
        QVERIFY(!openEnabledBeforeSelection);
        QVERIFY(wholeTexts);
        QVERIFY(!rendering.isEmpty());
        QCOMPARE(chosen, accept ? std::optional(choices[1].application) : std::nullopt);
    }
};

QTEST_MAIN(TestOpenInApplicationPickerDialog)
#include "TestOpenInApplicationPickerDialog.moc"
