#include "browser/DialogClipSaveDestinationPresenter.h"
#include "preview/OpenInApplicationPickerDialog.h"
#include "settings/SettingsPaneActions.h"
#include "shell/ToolkitStart.h"
#include "style/ThemeIcons.h"
#include "support/ConfinedUserIcons.h"
#include "support/FakeDesktopApplications.h"
#include "support/UnwrittenFifo.h"
#include "support/WidgetTesting.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

// The toolkit's dialogs under the test display, whose desktop theme gives their buttons
// standard icons, as the application starts them.
using namespace tovarine;
using namespace tovarine::test;

namespace {

/// Runs `open`, which shows a modal dialog, and says whether the dialog was up and
/// drawn before any reader stuck on `fifo` was let go; the dialog is then rejected.
bool modalShownAtOnce(QObject* context, const UnwrittenFifo& fifo, const QString& name,
                      const std::function<void()>& open)
{
    bool shownBeforeRelease = false;
    QTimer::singleShot(0, context, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        const bool drawn = !saveRendering(*dialog, name).isEmpty();
        shownBeforeRelease = drawn && !fifo.released();
        dialog->reject();
    });
    open();
    return shownBeforeRelease;
}

/// Colours no built-in icon of the toolkit draws, one per kind of icon of the test theme.
const QColor kFolderColour(255, 0, 255);
const QColor kFileColour(0, 255, 255);
const QColor kButtonColour(255, 128, 0);
const QColor kWarningColour(0, 192, 0);

/// Puts a square icon of one colour called `name` into the test theme.
bool writeIcon(const ConfinedUserIcons& icons, const QString& name, const QColor& colour)
{
    QFile file(icons.iconPath(name + QStringLiteral(".svg")));
    return file.open(QIODevice::WriteOnly) &&
           file.write("<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'><rect width='16' height='16' "
                      "fill='" +
                      colour.name().toLatin1() + "'/></svg>") > 0;
}

/// How many pixels of `widget`'s rendering are exactly `colour`.
int pixelsOf(QWidget& widget, const QColor& colour)
{
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            count += line[x] == colour.rgb() ? 1 : 0;
    }
    return count;
}

} // namespace

class TestToolkitIconsX11 final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toolkitDialogsOverAFifoThemeIndexOpenAtOnce_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("Add Application") << QStringLiteral("add-application");
        QTest::newRow("Save Clip As...") << QStringLiteral("save-clip-as");
    }

    void toolkitDialogsOverAFifoThemeIndexOpenAtOnce()
    {
        QFETCH(QString, dialog);
        ConfinedUserIcons icons;
        UnwrittenFifo fifo(icons.indexPath());
        QVERIFY(fifo.made());
        confineToolkitIconLookup();
        FakeDesktopApplications applications;
        applications.installed = {{QStringLiteral("editor.desktop"), QStringLiteral("/apps/editor.desktop"),
                                   QStringLiteral("Editor"), QStringLiteral("accessories-text-editor")}};

        bool shown = false;
        if (dialog == QLatin1String("add-application")) {
            shown = modalShownAtOnce(this, fifo, QStringLiteral("add-application-fifo-theme"), [&] {
                OpenInApplicationPickerDialog picker(QStringLiteral("Choose App to Exclude"), QStringLiteral("Add"));
                chooseApplicationToExclude(applications, picker);
            });
        } else {
            shown = modalShownAtOnce(this, fifo, QStringLiteral("save-clip-as-fifo-theme"), [] {
                DialogClipSaveDestinationPresenter presenter;
                presenter.chooseSaveURL({QByteArray("text"), QStringLiteral("Clip.txt"), QStringLiteral("txt")});
            });
        }

        QVERIFY(shown);
        QVERIFY(!fifo.released());
    }

    void startConfinesTheToolkitsOwnLookup()
    {
        ConfinedUserIcons icons;
        QVERIFY(icons.writeIndex());
        QVERIFY(writeIcon(icons, QStringLiteral("edit-copy"), kButtonColour));
        prepareToolkit();
        // The toolkit's own lookup finds nothing in the desktop's folders; ours still does.
        QVERIFY(QIcon::fromTheme(QStringLiteral("edit-copy")).isNull());
        QVERIFY(!themeIcon(QStringLiteral("edit-copy")).pixmap(16, 16).isNull());
    }

    /// The start puts the application's keys in place: Return on a dialog's other button
    /// presses its default.
    void startHandsReturnToTheDefaultButton()
    {
        prepareToolkit();
        QDialog dialog;
        auto* other = new QPushButton(QStringLiteral("Cancel"), &dialog);
        auto* primary = new QPushButton(QStringLiteral("Open"), &dialog);
        primary->move(0, 40);
        primary->setDefault(true);
        QSignalSpy others(other, &QPushButton::clicked);
        QSignalSpy primaries(primary, &QPushButton::clicked);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(other->hasFocus());
        QTest::keyClick(other, Qt::Key_Return);
        QCOMPARE(primaries.size(), 1);
        QCOMPARE(others.size(), 0);
    }

    void saveDialogAndMessageBoxShowTheThemesIcons()
    {
        ConfinedUserIcons icons;
        QVERIFY(icons.writeIndex());
        QVERIFY(writeIcon(icons, QStringLiteral("folder"), kFolderColour));
        // Neither "text-plain" nor a look at its content: "notes.txt" by its generic icon.
        QVERIFY(writeIcon(icons, QStringLiteral("text-x-generic"), kFileColour));
        for (const char* name : {"go-up", "folder-new", "view-list-details", "view-list-icons"})
            QVERIFY(writeIcon(icons, QString::fromLatin1(name), kButtonColour));
        QVERIFY(writeIcon(icons, QStringLiteral("dialog-warning"), kWarningColour));
        QTemporaryDir place;
        QVERIFY(QDir(place.path()).mkdir(QStringLiteral("Folder")));
        QFile notes(place.filePath(QStringLiteral("notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("notes") > 0);
        notes.close();
        prepareToolkit();

        int folders = 0, files = 0, buttons = 0;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->setDirectory(place.path());
            // The listing and its icons come from the dialog's file-reading thread.
            const bool listed = QTest::qWaitFor(
                [&] { return pixelsOf(*dialog, kFolderColour) > 0 && pixelsOf(*dialog, kFileColour) > 0; }, 30'000);
            Q_UNUSED(listed); // the counts below say what was drawn
            saveRendering(*dialog, QStringLiteral("save-dialog-theme-icons"));
            folders = pixelsOf(*dialog, kFolderColour);
            files = pixelsOf(*dialog, kFileColour);
            buttons = pixelsOf(*dialog, kButtonColour);
            dialog->reject();
        });
        DialogClipSaveDestinationPresenter presenter;
        presenter.chooseSaveURL({QByteArray("text"), QStringLiteral("Clip.txt"), QStringLiteral("txt")});
        QVERIFY(folders > 0);
        QVERIFY(files > 0);
        QVERIFY(buttons > 0);

        QMessageBox box(QMessageBox::Warning, QStringLiteral("Tovarine"), QStringLiteral("Could not save the clip."),
                        QMessageBox::Ok);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        saveRendering(box, QStringLiteral("message-box-theme-icon"));
        QVERIFY(pixelsOf(box, kWarningColour) > 0);
    }
};

QTEST_MAIN(TestToolkitIconsX11)
#include "TestToolkitIconsX11.moc"
