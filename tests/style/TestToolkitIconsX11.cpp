#include "browser/DialogClipSaveDestinationPresenter.h"
#include "preview/OpenInApplicationPickerDialog.h"
#include "settings/SettingsPaneActions.h"
#include "style/ThemeIcons.h"
#include "support/ConfinedUserIcons.h"
#include "support/FakeDesktopApplications.h"
#include "support/UnwrittenFifo.h"
#include "support/WidgetTesting.h"

#include <QApplication>
#include <QDialog>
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
};

QTEST_MAIN(TestToolkitIconsX11)
#include "TestToolkitIconsX11.moc"
