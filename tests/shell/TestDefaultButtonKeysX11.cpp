#include "support/DesktopKeyScheme.h"

#include "browser/DialogClipSaveDestinationPresenter.h"
#include "preview/CategoryNameSheet.h"
#include "preview/OpenInApplicationPickerDialog.h"
#include "settings/FeedbackEmailAlert.h"
#include "settings/SettingsPaneStyle.h"
#include "shell/SoftwareUpdateDialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

// Return in each of the application's windows with buttons, under a real display and
// window manager, the focus on a button other than the default: the window does its
// default, never what the focused button says. The test runs twice in CI, once under
// the GTK desktops' key scheme, where the toolkit's own buttons take Return.
using namespace tovarine;

namespace {

/// Focuses `button` once its window has the keyboard, as Tab would, and types Return there.
void returnWithFocusOn(QWidget* button)
{
    QVERIFY(button);
    QVERIFY(QTest::qWaitForWindowActive(button->window()));
    button->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(button->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

QPushButton* buttonTitled(const QWidget& window, const QString& title)
{
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

/// Runs `step` on the modal window then up, from the loop it runs.
void onTheModalWindow(std::function<void(QWidget&)> step)
{
    QTimer::singleShot(0, qApp, [step = std::move(step)] {
        QWidget* window = QApplication::activeModalWidget();
        QVERIFY(window);
        step(*window);
        // Whatever went wrong, the window goes, and its loop with it.
        if (QApplication::activeModalWidget() == window)
            static_cast<QDialog*>(window)->reject();
    });
}

/// Opens a window, types Return with the focus on one of its other buttons, and says
/// in `outcome` what the window then did ("nothing" unless it did something).
using Run = std::function<void(QString& outcome)>;

void categorySheet(QString& outcome)
{
    CategoryNameSheet sheet(
        QStringLiteral("New Category"), QStringLiteral("Name the category."), QStringLiteral("Create"), std::nullopt,
        [&outcome] { outcome = QStringLiteral("cancel"); },
        [&outcome](const QString& name) { outcome = QStringLiteral("create ") + name; }, QStringLiteral("Work"),
        nullptr);
    sheet.show();
    returnWithFocusOn(sheet.cancelButton());
}

void confirmation(QString& outcome)
{
    QWidget owner;
    owner.show();
    QPointer<QMessageBox> box = settingsstyle::openConfirmation(
        &owner, QStringLiteral("Clear History?"), QStringLiteral("Every clip is deleted."),
        QStringLiteral("Clear History"),
        {[&outcome] { outcome = QStringLiteral("clear"); }, [&outcome] { outcome = QStringLiteral("cancel"); }, {}});
    returnWithFocusOn(buttonTitled(*box, QStringLiteral("Clear History")));
    QTRY_VERIFY2(!box, "the confirmation stayed up");
}

void feedbackAlert(QString& outcome)
{
    const std::unique_ptr<QMessageBox> alert =
        makeFeedbackEmailAlert(QStringLiteral("No mail application"), QStringLiteral("Write to us instead."));
    alert->show();
    returnWithFocusOn(alert->findChild<QDialogButtonBox*>()->buttons().constFirst());
    outcome = alert->isVisible() ? QStringLiteral("nothing") : QStringLiteral("dismissed");
}

/// The update-found window with `focused` holding the focus as Return is pressed.
void updateFoundWithFocusOn(QString& outcome, const QString& focused)
{
    hostkit::UpdateItem item;
    item.version = QStringLiteral("57");
    item.displayVersion = QStringLiteral("0.3.0");
    item.releaseNotesURL = QUrl(QStringLiteral("https://example.com/notes"));
    UpdaterUpdateFoundDialog dialog(item, QStringLiteral("0.2.0"));
    QObject::connect(&dialog, &UpdaterUpdateFoundDialog::downloadRequested,
                     [&outcome] { outcome = QStringLiteral("download"); });
    QObject::connect(&dialog, &UpdaterUpdateFoundDialog::laterRequested,
                     [&outcome] { outcome = QStringLiteral("later"); });
    QObject::connect(&dialog, &UpdaterUpdateFoundDialog::releaseNotesRequested,
                     [&outcome] { outcome = QStringLiteral("notes"); });
    dialog.show();
    returnWithFocusOn(buttonTitled(dialog, focused));
}

void applicationChooser(QString& outcome)
{
    OpenInApplicationViewState editor;
    editor.id = QStringLiteral("editor.desktop");
    editor.displayName = QStringLiteral("Editor");
    onTheModalWindow([](QWidget& window) {
        auto* list = window.findChild<QListWidget*>();
        QVERIFY(list);
        list->setCurrentRow(0);
        returnWithFocusOn(window.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel));
    });
    const std::optional<OpenInApplicationViewState> chosen =
        OpenInApplicationPickerDialog().chooseApplication({{editor, QString()}});
    outcome = chosen ? QStringLiteral("open ") + chosen->displayName : QStringLiteral("nothing");
}

void saveDialog(QString& outcome)
{
    onTheModalWindow([](QWidget& window) {
        returnWithFocusOn(window.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel));
    });
    const std::optional<QString> path = DialogClipSaveDestinationPresenter().chooseSaveURL(
        {QByteArray("text"), QStringLiteral("return-test-%1.txt").arg(QCoreApplication::applicationPid()),
         QStringLiteral("txt")});
    outcome = path ? QStringLiteral("save ") + QFileInfo(*path).fileName() : QStringLiteral("nothing");
}

void folderDialog(QString& outcome)
{
    onTheModalWindow([](QWidget& window) {
        auto* dialog = static_cast<QFileDialog*>(&window);
        dialog->setDirectory(QDir::homePath());
        returnWithFocusOn(window.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel));
    });
    outcome =
        DialogClipSaveDestinationPresenter().chooseFolder({}) ? QStringLiteral("save") : QStringLiteral("nothing");
}

/// A window that is no dialog, as the settings window and the editor panel: its default
/// button takes Return wherever the focus is among its buttons.
void windowWithADefault(QString& outcome)
{
    QWidget window;
    auto* discard = new QPushButton(QStringLiteral("Cancel"), &window);
    auto* keep = new QPushButton(QStringLiteral("Copy & Close"), &window);
    keep->move(0, 40);
    keep->setDefault(true);
    QObject::connect(discard, &QPushButton::clicked, [&outcome] { outcome = QStringLiteral("cancel"); });
    QObject::connect(keep, &QPushButton::clicked, [&outcome] { outcome = QStringLiteral("copy and close"); });
    window.show();
    returnWithFocusOn(discard);
}

} // namespace

Q_DECLARE_METATYPE(Run)

class TestDefaultButtonKeysX11 final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QGuiApplication::platformName() == QLatin1String("xcb"));
        QVERIFY2(test::useTheApplicationsKeysUnderTheDesktopsScheme(),
                 "the toolkit does not follow the key scheme of XDG_CURRENT_DESKTOP");
    }

    void returnDoesTheDefaultWhereverTheFocusIs_data()
    {
        QTest::addColumn<Run>("run");
        QTest::addColumn<QString>("expected");
        QTest::newRow("category sheet, Cancel focused") << Run(categorySheet) << QStringLiteral("create Work");
        QTest::newRow("confirmation, its destructive button focused") << Run(confirmation) << QStringLiteral("cancel");
        QTest::newRow("feedback alert, OK focused") << Run(feedbackAlert) << QStringLiteral("dismissed");
        QTest::newRow("update found, Later focused")
            << Run([](QString& outcome) { updateFoundWithFocusOn(outcome, QStringLiteral("Later")); })
            << QStringLiteral("download");
        QTest::newRow("update found, Release Notes focused")
            << Run([](QString& outcome) { updateFoundWithFocusOn(outcome, QStringLiteral("Release Notes")); })
            << QStringLiteral("download");
        QTest::newRow("application chooser, Cancel focused")
            << Run(applicationChooser) << QStringLiteral("open Editor");
        QTest::newRow("save dialog, Cancel focused")
            << Run(saveDialog) << QStringLiteral("save return-test-%1.txt").arg(QCoreApplication::applicationPid());
        QTest::newRow("save folder dialog, Cancel focused") << Run(folderDialog) << QStringLiteral("save");
        QTest::newRow("a window that is no dialog, Cancel focused")
            << Run(windowWithADefault) << QStringLiteral("copy and close");
    }

    void returnDoesTheDefaultWhereverTheFocusIs()
    {
        QFETCH(Run, run);
        QFETCH(QString, expected);
        QString done = QStringLiteral("nothing");
        run(done);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(done, expected);
    }

    /// Space is the desktop's key for the focused button, in every scheme.
    void spacePressesTheFocusedButton()
    {
        QString outcome = QStringLiteral("nothing");
        CategoryNameSheet sheet(
            QStringLiteral("New Category"), QStringLiteral("Name the category."), QStringLiteral("Create"),
            std::nullopt, [&outcome] { outcome = QStringLiteral("cancel"); },
            [&outcome](const QString&) { outcome = QStringLiteral("create"); }, QStringLiteral("Work"), nullptr);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        sheet.cancelButton()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(sheet.cancelButton()->hasFocus());
        QTest::keyClick(sheet.cancelButton(), Qt::Key_Space);
        QCOMPARE(outcome, QStringLiteral("cancel"));
    }
};

QTEST_MAIN(TestDefaultButtonKeysX11)
#include "TestDefaultButtonKeysX11.moc"
