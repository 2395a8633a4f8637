/*
 * Exercises the settings model for excluded applications against an in-memory service, resolver
 * and log, with a fixed clock. Each test builds its own Fixture, calls load, add or remove on the
 * model, and compares what the user would see (message and rows) with what was stored and logged.
 * Failures are switched on in the fakes, so the table in operations_data() can stop an operation
 * at its duplicate check, its write or its reload. Setup steps run after the first load and
 * therefore affect only the operation under test.
 */
#include "presentation/AppExclusionsSettingsViewModel.h"
#include "support/ExclusionFakes.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace tovarine;

namespace {

const Date kNow = Date::fromSecondsSince1970(1'700'000'000);
const QString kEditor = QStringLiteral("org.example.Editor.desktop");
const QString kViewer = QStringLiteral("viewer.desktop");
const QString kEditorPath = QStringLiteral("/usr/share/applications/org.example.Editor.desktop");
const QString kNamelessPath = QStringLiteral("/usr/share/applications/nameless.desktop");
const QString kCouldNotLoad = QStringLiteral("Could not load app exclusions.");

/// The model over fakes: a viewer already stored, an editor and a nameless
/// application to pick, the editor installed.
struct Fixture {
    // The model is built from the log, the service and the resolver, so they are declared before
    // it: members are constructed in this order and destroyed in reverse.
    test::RecordingLog log;
    test::FakeExclusionService service;
    test::FakeAppExclusionResolver resolver;
    AppExclusionsSettingsViewModel model;

    explicit Fixture(bool isEnabled = true)
        : model(service, resolver, log.logger(), isEnabled, [] { return kNow; })
    {
        // Put straight into the fake, so the model knows nothing of the viewer until load() is
        // called. The viewer is left out of installedNames on purpose, which gives the tests an
        // excluded application that is no longer installed.
        service.stored = {{kViewer, QStringLiteral("Viewer"), kNow}};
        resolver.applications.insert(kEditorPath, {kEditor, QStringLiteral("Editor")});
        resolver.applications.insert(kNamelessPath, {QStringLiteral("nameless.desktop"), QString()});
        resolver.installedNames.insert(kEditor, QStringLiteral("Editor"));
    }

    QStringList rowIds() const
    {
        QStringList ids;
        for (const AppExclusionRowViewState& row : model.rows())
            ids.append(row.id);
        return ids;
    }
    QStringList storedIds() const
    {
        QStringList ids;
        for (const AppExclusion& exclusion : service.stored)
            ids.append(exclusion.bundleIdentifier);
        return ids;
    }
    /// "operation metadata" of each event; every one must be an error under privacy with the error attached.
    QStringList logged() const
    {
        QStringList lines;
        for (const AppLogEvent& event : log.events()) {
            // One event of the wrong kind replaces the whole result, so the comparison in the test
            // fails and shows that event's text.
            if (event.level() != AppLogLevel::Error || event.category() != AppLogCategory::Privacy ||
                !event.errorSummary())
                return {QStringLiteral("unexpected: ") + event.formattedMessage()};
            // A failed removal of the viewer gives "remove-app-exclusion
            // bundleIdentifier=viewer.desktop"; an event without metadata gives the operation
            // alone.
            QString line = event.operation();
            for (const auto& [key, value] : event.metadata())
                line += QLatin1Char(' ') + key + QLatin1Char('=') + value;
            lines.append(line);
        }
        return lines;
    }
};

using Step = std::function<void(Fixture&)>;

} // namespace

// Qt Test keeps column values in its own meta-type storage, so both types must be declared before
// addColumn() and QFETCH can use them, and the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestAppExclusionsSettingsViewModel final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadShowsTheStoredList()
    {
        Fixture f;
        // Stored without a name, so the "Editor" expected below can only come from the installed
        // application.
        f.service.stored.append({kEditor, std::nullopt, kNow});
        f.model.load();

        QCOMPARE(f.model.message(), std::nullopt);
        // The editor is listed first although it was stored second, so rows do not follow the
        // order of the store. The viewer is not installed: it keeps its stored name, has no icon
        // and counts as unresolved.
        QCOMPARE(f.model.rows(),
                 (QList<AppExclusionRowViewState>{
                     {kEditor, kEditor, QStringLiteral("Editor"), QStringLiteral("icon-") + kEditor, true},
                     {kViewer, kViewer, QStringLiteral("Viewer"), std::nullopt, false}}));

        // A failed load keeps the rows already shown and adds the message, so the list does not
        // look empty because of a read error.
        f.service.failing = {QStringLiteral("list")};
        f.model.load();
        QCOMPARE(f.model.message(), std::optional(kCouldNotLoad));
        QCOMPARE(f.rowIds(), (QStringList{kEditor, kViewer}));
        QCOMPARE(f.logged(), QStringList{QStringLiteral("list-app-exclusions")});

        // A load that works again clears the failure.
        f.service.failing.clear();
        f.model.load();
        QCOMPARE(f.model.message(), std::nullopt);
    }

    void operations_data()
    {
        QTest::addColumn<Step>("setup");
        QTest::addColumn<Step>("operation");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("logged");

        const Step nothing = [](Fixture&) {};
        const Step addEditor = [](Fixture& f) { f.model.addApplication(kEditorPath); };
        const Step removeViewer = [](Fixture& f) { f.model.removeExclusion(kViewer); };
        const QStringList loaded{kViewer};
        const QStringList both{kViewer, kEditor};

        // The store appends, giving viewer then editor, while the rows show the editor first; the
        // two columns differ for that reason.
        QTest::newRow("add") << nothing << addEditor
                             << std::optional(QStringLiteral("Future copies from Editor will be skipped."))
                             << QStringList{kEditor, kViewer} << both << QStringList();
        QTest::newRow("add one without a name: the id is the label")
            << nothing << Step([](Fixture& f) { f.model.addApplication(kNamelessPath); })
            << std::optional(QStringLiteral("Future copies from nameless.desktop will be skipped."))
            << QStringList{QStringLiteral("nameless.desktop"), kViewer}
            << QStringList{kViewer, QStringLiteral("nameless.desktop")} << QStringList();
        // The editor enters the store behind the model's back, after the first load. Finding the
        // duplicate thus takes a fresh listing from the service, not a look at the rows, and the
        // rows stay as they were because this path does not reload.
        QTest::newRow("add one already excluded") << Step([](Fixture& f) {
            f.service.stored.append({kEditor, std::nullopt, kNow});
        }) << addEditor << std::optional(QStringLiteral("Editor is already excluded."))
                                                  << loaded << both << QStringList();
        QTest::newRow("add what is no installed application")
            << nothing << Step([](Fixture& f) { f.model.addApplication(QStringLiteral("/tmp/notes.txt")); })
            << std::optional(QStringLiteral("Choose an installed application.")) << loaded << loaded << QStringList();
        QTest::newRow("add, reading the application fails")
            << Step([](Fixture& f) { f.resolver.brokenPath = kEditorPath; }) << addEditor
            << std::optional(QStringLiteral("Could not add that app.")) << loaded << loaded
            << QStringList{QStringLiteral("add-app-exclusion")};
        QTest::newRow("add, storing fails") << Step([](Fixture& f) { f.service.failing = {QStringLiteral("add")}; })
                                            << addEditor << std::optional(QStringLiteral("Could not add that app."))
                                            << loaded << loaded << QStringList{QStringLiteral("add-app-exclusion")};
        // An add lists the store twice, for the duplicate check and for the reload. With no
        // listing left the check fails and nothing is written; with one left, as in the next row,
        // the write succeeds and only the reload fails.
        QTest::newRow("add, the duplicate check fails")
            << Step([](Fixture& f) { f.service.listingsLeft = 0; }) << addEditor
            << std::optional(QStringLiteral("Could not add that app.")) << loaded << loaded
            << QStringList{QStringLiteral("add-app-exclusion")};
        // Saved, but the list could not be read again: say both.
        QTest::newRow("add, the reload fails")
            << Step([](Fixture& f) { f.service.listingsLeft = 1; }) << addEditor
            << std::optional(QStringLiteral("Future copies from Editor will be skipped. ") + kCouldNotLoad) << loaded
            << both << QStringList{QStringLiteral("list-app-exclusions")};
        QTest::newRow("remove") << nothing << removeViewer << std::optional(QStringLiteral("App exclusion removed."))
                                << QStringList() << QStringList() << QStringList();
        // Removing an absent id counts as success and leaves the store and the rows alone.
        QTest::newRow("remove what is not stored")
            << nothing << Step([](Fixture& f) { f.model.removeExclusion(kEditor); })
            << std::optional(QStringLiteral("App exclusion removed.")) << loaded << loaded << QStringList();
        QTest::newRow("remove, the store fails")
            << Step([](Fixture& f) { f.service.failing = {QStringLiteral("remove")}; }) << removeViewer
            << std::optional(QStringLiteral("Could not remove that app exclusion.")) << loaded << loaded
            << QStringList{QStringLiteral("remove-app-exclusion bundleIdentifier=") + kViewer};
        // Removal has no check beforehand, so its first listing is the reload. The viewer is gone
        // from the store but still shown, since a failed reload keeps the old rows.
        QTest::newRow("remove, the reload fails")
            << Step([](Fixture& f) { f.service.listingsLeft = 0; }) << removeViewer
            << std::optional(QStringLiteral("App exclusion removed. ") + kCouldNotLoad) << loaded << QStringList()
            << QStringList{QStringLiteral("list-app-exclusions")};
    }

    void operations()
    {
        QFETCH(Step, setup);
        QFETCH(Step, operation);
        QFETCH(std::optional<QString>, message);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, logged);
        Fixture f;
        f.model.load();
        QCOMPARE(f.rowIds(), QStringList{kViewer});
        // Has to follow the load above: a listing count or failure set earlier would be spent on
        // that load instead of on the operation.
        setup(f);

        operation(f);

        QCOMPARE(f.model.message(), message);
        QCOMPARE(f.rowIds(), rows);
        QCOMPARE(f.storedIds(), stored);
        QCOMPARE(f.logged(), logged);
    }

    void anAddedExclusionKeepsItsNameAndTime()
    {
        Fixture f;
        // No load() comes first, so adding must not depend on the list having been read.
        f.model.addApplication(kEditorPath);
        QCOMPARE(f.service.stored.last(), (AppExclusion{kEditor, QStringLiteral("Editor"), kNow}));
        // The resolver returns an empty name here, which is stored as no name at all, not as an
        // empty string.
        f.model.addApplication(kNamelessPath);
        QCOMPARE(f.service.stored.last(), (AppExclusion{QStringLiteral("nameless.desktop"), std::nullopt, kNow}));
    }

    void withoutLocalServicesNothingHappens_data()
    {
        QTest::addColumn<Step>("operation");
        QTest::newRow("load") << Step([](Fixture& f) { f.model.load(); });
        QTest::newRow("add") << Step([](Fixture& f) { f.model.addApplication(kEditorPath); });
        QTest::newRow("remove") << Step([](Fixture& f) { f.model.removeExclusion(kViewer); });
    }

    void withoutLocalServicesNothingHappens()
    {
        QFETCH(Step, operation);
        // The fake still holds the viewer, so empty rows and an empty call list show that the
        // disabled model never reached the service.
        Fixture f(false);
        operation(f);
        QCOMPARE(f.model.message(), std::optional(QStringLiteral(
                                        "App exclusions are unavailable until local services start successfully.")));
        QVERIFY(f.model.rows().isEmpty());
        QVERIFY(f.service.calls.isEmpty());
        QVERIFY(f.log.events().isEmpty());
    }
};

// Everything runs on fakes without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestAppExclusionsSettingsViewModel)
#include "TestAppExclusionsSettingsViewModel.moc"
