/*
 * Checks the app exclusions pane together with its real view model, with fakes standing in for the
 * store, the application lookup and the file chooser. A click travels from the pane through the
 * model to the fake service, which records the call; the result comes back as rows, a message line
 * or the empty form. Tests fill the fake store before showing the pane, because showing is what
 * loads the list. The fixture's readers report only what is visible, so hidden leftovers don't
 * count as shown.
 */
#include "PaneTesting.h"

#include "presentation/AppExclusionsSettingsViewModel.h"
#include "settings/AppExclusionRow.h"
#include "settings/AppExclusionsSettingsPane.h"
#include "style/Palette.h"
#include "support/ExclusionFakes.h"
#include "support/SettingsViewFixture.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

using namespace tovarine;
using namespace tovarine::test;

namespace {

const Date kAdded = Date::fromSecondsSince1970(1'700'000'000);
const QString kEditor = QStringLiteral("org.example.Editor.desktop");
const QString kEditorPath = QStringLiteral("/usr/share/applications/org.example.Editor.desktop");
const QString kViewer = QStringLiteral("viewer.desktop");
const QString kNotes = QStringLiteral("notes.desktop");
const QSize kPaneSize(604, 520);

/// The pane over a model of its own, with the exclusions the test stores.
struct PaneFixture {
    explicit PaneFixture(bool isEnabled = true)
        : model(service, resolver, log.logger(), isEnabled)
        , pane(model, chooser.action())
    {
        // Only the editor is known to the resolver: by path, for what the chooser returns, and by
        // id, for the name of a stored entry. The viewer and the notes app therefore count as not
        // installed.
        resolver.applications.insert(kEditorPath, {kEditor, QStringLiteral("Editor")});
        resolver.installedNames.insert(kEditor, QStringLiteral("Editor"));
    }

    void store(const QStringList& ids)
    {
        // Written straight into the fake's list, so no service call is recorded. The stored name
        // is the part before the first dot: viewer.desktop gives "viewer", while the editor's id
        // gives "org", which lets a test see that the installed name "Editor" is preferred.
        for (const QString& id : ids)
            service.stored.append({id, id.section(QLatin1Char('.'), 0, 0), kAdded});
    }
    bool show() { return showAt(pane, kPaneSize); }

    QList<AppExclusionRow*> rows() const
    {
        QList<AppExclusionRow*> shown;
        for (AppExclusionRow* row : pane.findChildren<AppExclusionRow*>()) {
            // findChildren also returns hidden rows and those on a stack page that isn't current;
            // the filter drops them.
            if (row->isVisibleTo(&pane))
                shown.append(row);
        }
        return shown;
    }
    int dividers() const
    {
        int count = 0;
        for (const QWidget* divider : pane.findChildren<QWidget*>(QStringLiteral("divider")))
            count += divider->isVisibleTo(&pane) ? 1 : 0;
        return count;
    }
    QString message() const
    {
        const auto* line = pane.findChild<QLabel*>(QStringLiteral("message"));
        // A hidden line reads as an empty message whatever text it still holds.
        return line->isVisibleTo(&pane) ? line->text() : QString();
    }
    QPushButton* addButton() const { return pane.findChild<QPushButton*>(QStringLiteral("addApplication")); }
    bool showsEmptyForm() const
    {
        // Takes the first stacked widget found, so it relies on the pane having just one.
        return pane.findChild<QStackedWidget*>()->currentWidget()->objectName() == QLatin1String("emptyForm");
    }
    int listings() const { return int(service.calls.count(QStringLiteral("list"))); }

    // The order matters: the model is built from the log, service and resolver, and the pane from
    // the model and chooser. Destruction runs backwards, so the pane goes first and nothing it was
    // given dies before it.
    RecordingLog log;
    FakeExclusionService service;
    FakeAppExclusionResolver resolver;
    ScriptedExclusionChooser chooser;
    AppExclusionsSettingsViewModel model;
    AppExclusionsSettingsPane pane;
};

} // namespace

class TestAppExclusionsSettingsPane final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyAndUnavailableForms_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("message");
        QTest::newRow("no exclusions")
            << true << QStringLiteral("No excluded apps")
            << QStringLiteral(
                   "Add sensitive apps so future copies from them are skipped before clipboard history is saved.")
            << QString();
        QTest::newRow("services unavailable")
            << false << QStringLiteral("App exclusions unavailable")
            << QStringLiteral("Local services are unavailable, so exclusions cannot be edited in this launch.")
            << QStringLiteral("App exclusions are unavailable until local services start successfully.");
    }

    void emptyAndUnavailableForms()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, title);
        QFETCH(QString, description);
        QFETCH(QString, message);
        PaneFixture f(enabled);
        QVERIFY(f.show());

        QVERIFY(f.showsEmptyForm());
        QCOMPARE(f.pane.findChild<QLabel*>(QStringLiteral("emptyTitle"))->text(), title);
        QCOMPARE(f.pane.findChild<QLabel*>(QStringLiteral("emptyDescription"))->text(), description);
        QCOMPARE(f.addButton()->isEnabled(), enabled);
        // With services available the line must be hidden or empty; without them it explains why
        // the add button is disabled.
        QCOMPARE(f.message(), message);
        QVERIFY(visibleTexts(f.pane).contains(QStringLiteral("Skipped Before Saving")));
        QVERIFY(!saveRendering(f.pane, QStringLiteral("app-exclusions-") +
                                           (enabled ? QStringLiteral("empty") : QStringLiteral("unavailable")))
                     .isEmpty());
        QCOMPARE(cutTexts(f.pane), QStringList());
    }

    void rowsWithDividersBetweenThem_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<int>("dividers");
        // One divider fewer than rows, so a single row has none and no divider trails the last.
        QTest::newRow("one") << QStringList{kEditor} << 0;
        QTest::newRow("two") << QStringList{kEditor, kViewer} << 1;
        QTest::newRow("three") << QStringList{kEditor, kViewer, kNotes} << 2;
    }

    void rowsWithDividersBetweenThem()
    {
        QFETCH(QStringList, stored);
        QFETCH(int, dividers);
        PaneFixture f;
        f.store(stored);
        QVERIFY(f.show());

        QVERIFY(!f.showsEmptyForm());
        QCOMPARE(f.rows().size(), stored.size());
        QCOMPARE(f.dividers(), dividers);
    }

    void rowShowsNameBadgeAndIcon()
    {
        PaneFixture f;
        f.store({kEditor, kViewer});
        QVERIFY(f.show());

        const QList<AppExclusionRow*> rows = f.rows();
        QCOMPARE(rows.size(), 2);
        // Named rows first as the store lists them: the editor is installed, the viewer is not.
        for (AppExclusionRow* row : rows) {
            // The expected values follow from the row's own name, so the check doesn't depend on
            // row order. The viewer's row must read "viewer, viewer.desktop", carry the badge and
            // offer "Remove viewer"; the editor's row must have no badge.
            const bool installed = row->accessibleName().startsWith(QStringLiteral("Editor"));
            const QString id = installed ? kEditor : kViewer;
            const QString name = installed ? QStringLiteral("Editor") : QStringLiteral("viewer");
            QCOMPARE(row->accessibleName(), name + QStringLiteral(", ") + id);
            QCOMPARE(row->findChild<QLabel*>(QStringLiteral("badge")) != nullptr, !installed);
            if (!installed) {
                const auto* badge = row->findChild<QLabel*>(QStringLiteral("badge"));
                QCOMPARE(badge->text(), QStringLiteral("Unavailable"));
                QCOMPARE(badge->palette().color(badge->foregroundRole()),
                         paletteColor(PaletteColor::Secondary, f.pane.palette()));
            }
            // Neither icon the fake names can be drawn: both show the question mark.
            bool questionMark = false;
            for (const QLabel* label : row->findChildren<QLabel*>())
                questionMark |= label->property("symbol").toString() == QLatin1String("questionmark.circle");
            QVERIFY(questionMark);
            auto* remove = row->findChild<QToolButton*>(QStringLiteral("remove"));
            QCOMPARE(remove->accessibleName(), QStringLiteral("Remove ") + name);
            QCOMPARE(remove->toolTip(), QStringLiteral("Remove Exclusion"));
        }
        QCOMPARE(cutTexts(f.pane), QStringList());
        QVERIFY(!saveRendering(f.pane, QStringLiteral("app-exclusions-rows")).isEmpty());
    }

    void iconFromFileOrThemeName()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("editor.png"));
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(path));

        QVERIFY(!AppExclusionRow::iconOf(path).isNull());
        // A missing file, an unknown theme name and no name at all must each give a null icon
        // rather than a blank one, so that the caller can tell there is nothing to draw.
        QVERIFY(AppExclusionRow::iconOf(folder.filePath(QStringLiteral("missing.png"))).isNull());
        QVERIFY(AppExclusionRow::iconOf(QStringLiteral("no-such-theme-icon-anywhere")).isNull());
        QVERIFY(AppExclusionRow::iconOf(std::nullopt).isNull());
    }

    void cancelledChooserChangesNothing()
    {
        PaneFixture f;
        f.store({kViewer});
        QVERIFY(f.show());
        // Removing an id that isn't stored leaves a message on screen. Without one, the later
        // comparison couldn't tell an untouched message from one that was cleared.
        f.model.removeExclusion(QStringLiteral("not-stored.desktop"));
        const QString before = f.message();
        QVERIFY(!before.isEmpty());
        // Drops the calls made by loading and by the failed removal, so the list must stay empty
        // through the cancelled choice.
        f.service.calls.clear();

        f.addButton()->click();

        QCOMPARE(f.chooser.questions, 1);
        QCOMPARE(f.service.calls, QStringList());
        QCOMPARE(f.message(), before);
        QCOMPARE(f.rows().size(), 1);
    }

    void addAndRemoveReachTheModel()
    {
        PaneFixture f;
        QVERIFY(f.show());
        // The chooser answers with a path, but the service must be given the id: the resolver
        // turns the path into the editor's id and name on the way.
        f.chooser.answer = kEditorPath;

        f.addButton()->click();
        QVERIFY(f.service.calls.contains(QStringLiteral("add ") + kEditor));
        QCOMPARE(f.rows().size(), 1);
        QCOMPARE(f.message(), QStringLiteral("Future copies from Editor will be skipped."));

        f.rows().first()->findChild<QToolButton*>(QStringLiteral("remove"))->click();
        QVERIFY(f.service.calls.contains(QStringLiteral("remove ") + kEditor));
        // Retried because the row may leave the pane only after events have been processed.
        QTRY_COMPARE(f.rows().size(), 0);
        QVERIFY(f.showsEmptyForm());
        QCOMPARE(f.message(), QStringLiteral("App exclusion removed."));
        QVERIFY(!saveRendering(f.pane, QStringLiteral("app-exclusions-removed")).isEmpty());
    }

    void eachShowLoadsOnce()
    {
        PaneFixture f;
        // Building the pane must not load anything; the count rises by one with each show and
        // stays put on hide.
        QCOMPARE(f.listings(), 0);
        QVERIFY(f.show());
        QCOMPARE(f.listings(), 1);
        f.pane.hide();
        QCOMPARE(f.listings(), 1);
        f.pane.show();
        QCOMPARE(f.listings(), 2);
    }
};

QTEST_MAIN(TestAppExclusionsSettingsPane)
#include "TestAppExclusionsSettingsPane.moc"
