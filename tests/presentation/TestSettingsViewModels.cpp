/*
 * Checks the appearance, clip list, text expansion and storage settings models against fake stores
 * and a fake deletion service. A table of setters runs through one shared save rule: a failed save
 * changes nothing but the message, and a successful one publishes exactly what was stored. The
 * clear tests drive the storage model from request to confirmation to a worker, holding the worker
 * at a gate where the timing matters. Models load their values when constructed, so a test that
 * edits a store directly has to build them again. The final test replaces the fakes with real
 * stores over a temporary file.
 */
#include "foundation/Error.h"
#include "foundation/JsonCoding.h"
#include "foundation/PrivacySafeError.h"
#include "presentation/PreferenceSettingsViewModels.h"
#include "presentation/StorageSettingsViewModel.h"
#include "services/DeletionServices.h"
#include "services/PreferenceStores.h"
#include "support/SettingsFakes.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <mutex>

using namespace tovarine;
using PendingClearAction = StorageSettingsViewModel::PendingClearAction;
using test::FakePreferenceStores;
using test::kRedactedWriteFailure;
using test::RecordingDeletionService;

namespace {

/// Every view model over one set of fake stores.
struct Models {
    // Declared before the view models, which are built over these objects, so that they are
    // destroyed after them.
    FakePreferenceStores stores;
    RecordingDeletionService deletion;
    // Both counters are raised by callbacks passed in build() and are not reset by it, so they add
    // up over rebuilds.
    int preferencesChangedCalls = 0;
    int clearedCalls = 0;
    std::unique_ptr<AppearanceSettingsViewModel> appearance;
    std::unique_ptr<ClipListPresentationViewModel> list;
    std::unique_ptr<TextExpansionSettingsViewModel> expansion;
    std::unique_ptr<StorageSettingsViewModel> storage;

    Models() { build(); }

    // Replaces all four models, which then load whatever the stores hold now. The callbacks
    // capture this, so the struct has to stay where it was created.
    void build()
    {
        appearance = std::make_unique<AppearanceSettingsViewModel>(stores);
        list = std::make_unique<ClipListPresentationViewModel>(stores);
        expansion = std::make_unique<TextExpansionSettingsViewModel>(stores);
        expansion->setOnPreferencesChanged([this] { ++preferencesChangedCalls; });
        storage = std::make_unique<StorageSettingsViewModel>(stores, deletion, [this] { ++clearedCalls; });
    }

    /// What each view model shows, then what each store holds.
    QStringList published() const
    {
        // The order matches stored(), so the two lists can be compared entry by entry.
        return {rawValue(appearance->mode()), text(list->preferences().toJson()),
                text(expansion->preferences().toJson()), text(storage->preferences().toJson())};
    }
    // Read straight from the fake stores and not through the models, so a model that publishes
    // something it never saved is found out.
    QStringList stored() const
    {
        return {rawValue(stores.appearance), text(stores.list.toJson()), text(stores.expansion.toJson()),
                text(stores.storage.toJson())};
    }

    // Whole values are compared as JSON text, so a change in any serialized field shows up, and a
    // failed comparison prints readable text.
    static QString text(const QJsonObject& object) { return QString::fromUtf8(json::serialize(object)); }
};

enum class Model { Appearance, List, Expansion, Storage };

struct Operation {
    // Tells the save rule whose message to read and whether the preferences callback is expected.
    Model model;
    std::function<void(Models&)> change;
};

const std::map<QString, Operation>& operations()
{
    // Each change must differ from what a new fake store holds, otherwise the check that something
    // changed would fail. Entries that use setProperty go through the Qt property, so its name and
    // write access are tested too. A misspelt name would save nothing and fail on the save count.
    static const std::map<QString, Operation> operations{
        {"select", {Model::Appearance, [](Models& m) { m.appearance->select(AppearanceMode::Dark); }}},
        {"selectDensity", {Model::List, [](Models& m) { m.list->selectDensity(ClipListDensity::Condensed); }}},
        {"setSourceAppVisible", {Model::List, [](Models& m) { m.list->setSourceAppVisible(false); }}},
        {"setContentTypeVisible", {Model::List, [](Models& m) { m.list->setContentTypeVisible(false); }}},
        {"setPreviewLineVisible", {Model::List, [](Models& m) { m.list->setPreviewLineVisible(false); }}},
        {"setTimeVisible", {Model::List, [](Models& m) { m.list->setTimeVisible(false); }}},
        {"isEnabled", {Model::Expansion, [](Models& m) { m.expansion->setProperty("isEnabled", true); }}},
        {"triggerPlacement",
         {Model::Expansion, [](Models& m) { m.expansion->setTriggerPlacement(ExpansionTriggerPlacement::Suffix); }}},
        {"isTriggerKeyEnabled",
         {Model::Expansion, [](Models& m) { m.expansion->setProperty("isTriggerKeyEnabled", false); }}},
        {"isSpaceDelimiterEnabled",
         {Model::Expansion, [](Models& m) { m.expansion->setProperty("isSpaceDelimiterEnabled", true); }}},
        {"selectedAutoClearTime",
         {Model::Storage, [](Models& m) { m.storage->setSelectedAutoClearTime(StorageAutoClearTime::Week); }}},
        {"selectedAutoCleanQuantity",
         {Model::Storage,
          [](Models& m) { m.storage->setSelectedAutoCleanQuantity(StorageAutoCleanQuantity::Hundred); }}},
        {"includesCollectionListItems",
         {Model::Storage, [](Models& m) { m.storage->setProperty("includesCollectionListItems", true); }}},
        {"includesAliasedItems",
         {Model::Storage, [](Models& m) { m.storage->setProperty("includesAliasedItems", true); }}},
        {"isSyncEnabled", {Model::Storage, [](Models& m) { m.storage->setProperty("isSyncEnabled", true); }}},
    };
    return operations;
}

const std::optional<QString>& messageOf(const Models& m, Model model)
{
    // No default label, so the compiler can warn about an unhandled enumerator. Storage leaves the
    // switch, which gives the function a return on every path.
    switch (model) {
    case Model::Appearance:
        return m.appearance->message();
    case Model::List:
        return m.list->message();
    case Model::Expansion:
        return m.expansion->message();
    case Model::Storage:
        break;
    }
    return m.storage->message();
}

} // namespace

// Needed for the optional columns below. The enum is nested in a class, so it is named in full and
// registered outside the namespaces.
Q_DECLARE_METATYPE(tovarine::StorageSettingsViewModel::PendingClearAction)

class TestSettingsViewModels final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void saveRule_data()
    {
        QTest::addColumn<QString>("operation");
        // The map key serves as both the row's tag and its data, so adding an entry to the table
        // adds a test row.
        for (const auto& [name, operation] : operations())
            QTest::newRow(qPrintable(name)) << name;
    }

    void saveRule()
    {
        QFETCH(QString, operation);
        const Operation& op = operations().at(operation);
        Models m;
        // Sync can be turned on only while it is available. Without this the isSyncEnabled row
        // would save an unchanged value. The rebuild makes the storage model load the new state.
        m.stores.storage.sync.isAvailable = true;
        m.build();
        const QStringList before = m.published();

        m.stores.failsSaves = true;
        op.change(m);
        // The save was tried once and failed. Neither the models nor the stores may have moved,
        // and no callback may have run.
        QCOMPARE(m.stores.saves, 1);
        QCOMPARE(m.published(), before);
        QCOMPARE(m.stored(), before);
        QCOMPARE(messageOf(m, op.model), kRedactedWriteFailure);
        QCOMPARE(m.preferencesChangedCalls, 0);

        m.stores.failsSaves = false;
        // The same change on the same models: the failed attempt must not have left anything
        // behind that would make this one look already done.
        op.change(m);
        QCOMPARE(m.stores.saves, 2);
        QVERIFY(m.published() != before);
        // The whole value was saved, and what shows is what was saved.
        QCOMPARE(m.published(), m.stored());
        // A successful save also removes the message left by the failed one.
        QCOMPARE(messageOf(m, op.model), std::nullopt);
        // Only text expansion has this callback. It counts 1 and not 2 because the failed save did
        // not trigger it.
        QCOMPARE(m.preferencesChangedCalls, op.model == Model::Expansion ? 1 : 0);
    }

    void unchangedValueStillSaves()
    {
        Models m;
        // Already false in a new store, since the save rule sees a change when it is set to true.
        // An equal value is still written and still reported.
        m.expansion->setEnabled(false);
        QCOMPARE(m.stores.saves, 1);
        QCOMPARE(m.preferencesChangedCalls, 1);
    }

    void syncStaysOffWhileUnavailable()
    {
        Models m;
        // The first field is availability and the second is the enabled flag, so this is a store
        // that says enabled while sync cannot be used.
        m.stores.storage.sync = {false, true};
        m.build();
        // Shown as loaded.
        QVERIFY(m.storage->isSyncEnabled());
        QVERIFY(!m.storage->isSyncAvailable());

        m.stores.failsSaves = true;
        m.storage->setSyncEnabled(true);
        // A failed save is reported here as for any other setting, even though the requested value
        // could not have been kept.
        QCOMPARE(m.storage->message(), kRedactedWriteFailure);
        m.stores.failsSaves = false;
        m.storage->setSyncEnabled(true);
        // True was asked for and the save succeeded, but what is stored and shown is false because
        // sync is unavailable.
        QCOMPARE(m.stores.storage.sync, (StorageSyncState{false, false}));
        QVERIFY(!m.storage->isSyncEnabled());
        QCOMPARE(m.storage->message(), std::nullopt);

        m.stores.storage.sync = {false, true};
        m.build();
        // Changing an unrelated setting saves the whole value, and the stale enabled flag is
        // turned off in the same save.
        m.storage->setIncludesAliasedItems(true);
        QCOMPARE(m.stores.storage.sync, (StorageSyncState{false, false}));
        QVERIFY(m.stores.storage.clearScope.includesAliasedItems);
    }

    void derivedValues()
    {
        Models m;
        // An empty key must be displayed as empty, with no placeholder. Each edit of the store is
        // followed by a rebuild because the models do not watch it.
        m.stores.expansion.triggerKey = QString();
        m.build();
        QCOMPARE(m.expansion->triggerKeyDisplay(), QString());
        m.stores.expansion.triggerKey = QStringLiteral(";;");
        m.build();
        QCOMPARE(m.expansion->triggerKeyDisplay(), QStringLiteral(";;"));

        // System is chosen after Light, so following the system is shown to replace a forced mode
        // and not just to be the starting state.
        const QList<QPair<AppearanceMode, AppearanceApplicationIntent>> intents{
            {AppearanceMode::Light, AppearanceApplicationIntent::ForceLight},
            {AppearanceMode::System, AppearanceApplicationIntent::FollowSystem},
            {AppearanceMode::Dark, AppearanceApplicationIntent::ForceDark}};
        for (const auto& [mode, intent] : intents) {
            m.appearance->select(mode);
            QCOMPARE(m.appearance->applicationIntent(), intent);
        }
    }

    void clearStates_data()
    {
        // Words played in order by the test: byScope, allContent and cancel, with anything else
        // closing the dialog.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<std::optional<PendingClearAction>>("pending");
        QTest::addColumn<bool>("showing");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");

        const QString storageTitle = QStringLiteral("Clear Storage?");
        const QString storageMessage = QStringLiteral("This action changes local clipboard history.");
        const QString scopeTitle = QStringLiteral("Clear by Scope?");
        const QString scopeMessage =
            QStringLiteral("This will remove every clip that is not pinned. Pinned clips are kept.");
        const QString allTitle = QStringLiteral("Clear All Content?");
        const QString allMessage =
            QStringLiteral("This will remove all local clipboard history content. This cannot be undone.");
        using Pending = std::optional<PendingClearAction>;

        // With nothing pending the title and message fall back to general texts, which the
        // cancelled rows below expect again.
        QTest::newRow("idle") << QStringList() << Pending() << false << storageTitle << storageMessage;
        QTest::newRow("asking by scope") << QStringList{"byScope"} << Pending(PendingClearAction::ByScope) << true
                                         << scopeTitle << scopeMessage;
        QTest::newRow("asking all content")
            << QStringList{"allContent"} << Pending(PendingClearAction::AllContent) << true << allTitle << allMessage;
        QTest::newRow("cancelled") << QStringList{"byScope", "cancel"} << Pending() << false << storageTitle
                                   << storageMessage;
        // Closing lowers only the showing flag. The pending action and its texts remain, whereas
        // cancelling drops both.
        QTest::newRow("dialog closed") << QStringList{"allContent", "close"} << Pending(PendingClearAction::AllContent)
                                       << false << allTitle << allMessage;
        // A new request replaces the action left pending by the closed dialog and shows the dialog
        // again.
        QTest::newRow("asked again") << QStringList{"allContent", "close", "byScope"}
                                     << Pending(PendingClearAction::ByScope) << true << scopeTitle << scopeMessage;
        QTest::newRow("cancelled after close")
            << QStringList{"byScope", "close", "cancel"} << Pending() << false << storageTitle << storageMessage;
    }

    void clearStates()
    {
        QFETCH(QStringList, steps);
        QFETCH(std::optional<PendingClearAction>, pending);
        QFETCH(bool, showing);
        QFETCH(QString, title);
        QFETCH(QString, message);

        Models m;
        for (const QString& step : steps) {
            if (step == QLatin1String("byScope"))
                m.storage->requestClearOnceByScope();
            else if (step == QLatin1String("allContent"))
                m.storage->requestClearAllContent();
            else if (step == QLatin1String("cancel"))
                m.storage->cancelClear();
            else
                m.storage->setProperty("isShowingClearConfirmation", false);
        }
        QCOMPARE(m.storage->pendingClearAction(), pending);
        QCOMPARE(m.storage->isShowingClearConfirmation(), showing);
        QCOMPARE(m.storage->clearConfirmationTitle(), title);
        QCOMPARE(m.storage->clearConfirmationMessage(), message);
        // Requesting, cancelling and closing never reach the deletion service. Only a confirmation
        // does.
        QVERIFY(m.deletion.calls().isEmpty());
    }

    void confirmWithNothingPendingDoesNothing()
    {
        Models m;
        m.storage->confirmClear();
        QVERIFY(!m.storage->isBusy());
        // Time for a wrongly started worker to make its call before the absence of calls is
        // checked.
        QTest::qWait(20);
        QVERIFY(m.deletion.calls().isEmpty());
        QCOMPARE(m.storage->message(), std::nullopt);
        QCOMPARE(m.clearedCalls, 0);
    }

    void confirmedClear_data()
    {
        QTest::addColumn<bool>("allContent");
        // Names of fake calls that should fail. A failing call is still recorded, so it also
        // appears in the expected calls.
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QStringList>("calls");

        QTest::newRow("by scope") << false << QStringList() << QStringList{"clearHistory(keepPinned)"};
        QTest::newRow("by scope, clear fails")
            << false << QStringList{"clearHistory(keepPinned)"} << QStringList{"clearHistory(keepPinned)"};
        QTest::newRow("all content") << true << QStringList() << QStringList{"clearHistory", "emptyTrash"};
        // When the history cannot be cleared the trash is left alone, so one call is expected here
        // and two when the emptying itself fails.
        QTest::newRow("all content, clear fails") << true << QStringList{"clearHistory"} << QStringList{"clearHistory"};
        QTest::newRow("all content, emptying fails")
            << true << QStringList{"emptyTrash"} << QStringList{"clearHistory", "emptyTrash"};
    }

    void confirmedClear()
    {
        QFETCH(bool, allContent);
        QFETCH(QStringList, failing);
        QFETCH(QStringList, calls);

        Models m;
        m.deletion.failing = QSet<QString>(failing.begin(), failing.end());
        const PendingClearAction action = allContent ? PendingClearAction::AllContent : PendingClearAction::ByScope;
        allContent ? m.storage->requestClearAllContent() : m.storage->requestClearOnceByScope();
        m.storage->confirmClear();
        // Busy must be set before confirmClear returns. The fake does not block here, so the check
        // also relies on the end of the clear arriving through the event loop.
        QVERIFY(m.storage->isBusy());
        QTRY_VERIFY(!m.storage->isBusy());
        QCOMPARE(m.deletion.calls(), calls);

        if (!failing.isEmpty()) {
            // Either failing step gives this one message. For all content it reads clear-history
            // even when the emptying failed.
            QCOMPARE(m.storage->message(), QStringLiteral("Persistence failed during clear-history."));
            // After a failure the action stays pending and the dialog is up, which is what lets
            // the next confirmation work without a new request.
            QCOMPARE(m.storage->pendingClearAction(), action);
            QVERIFY(m.storage->isShowingClearConfirmation());
            QCOMPARE(m.clearedCalls, 0);
            // Confirming again repeats the same clear.
            m.deletion.failing.clear();
            m.deletion.clearCalls();
            m.storage->confirmClear();
            QTRY_VERIFY(!m.storage->isBusy());
            // The retry begins again with the history, even if only the emptying had failed. The
            // full list is written out because calls holds just the first entry in the row where
            // the clear fails.
            QCOMPARE(m.deletion.calls(), allContent ? QStringList({"clearHistory", "emptyTrash"}) : calls);
        }
        // Reached by rows that succeed at once and by rows that succeed on the retry, so both must
        // end in the same state.
        QCOMPARE(m.storage->message(), allContent ? QStringLiteral("Cleared all local clipboard history content.")
                                                  : QStringLiteral("Cleared eligible storage items."));
        QVERIFY(!m.storage->isShowingClearConfirmation());
        QCOMPARE(m.storage->pendingClearAction(), std::nullopt);
        // One even after a retry, as the failed attempt did not count.
        QCOMPARE(m.clearedCalls, 1);
    }

    void clearRunsOffTheMainThreadOneAtATime()
    {
        Models m;
        // Makes each deletion call wait at the gate until the test releases it, so the clear is
        // certain to be running during the checks.
        m.deletion.blocks = true;
        m.storage->requestClearAllContent();
        m.storage->confirmClear();
        // Returned while the clear waits on its worker.
        QVERIFY(m.storage->isBusy());
        // Ignored, because a clear is already running.
        m.storage->confirmClear();
        // Two permits, one for clearing the history and one for emptying the trash. A single one
        // would leave the worker waiting.
        m.deletion.gate.release(2);
        QTRY_VERIFY(!m.storage->isBusy());
        QCOMPARE(m.deletion.calls(), (QStringList{"clearHistory", "emptyTrash"}));
        QCOMPARE(m.clearedCalls, 1);
    }

    void aRunningClearRefusesTheNext_data()
    {
        QTest::addColumn<QStringList>("meanwhile");
        // State expected while the first clear is still held, after the steps have been played.
        QTest::addColumn<bool>("showingMeanwhile");
        QTest::addColumn<std::optional<PendingClearAction>>("pendingMeanwhile");

        using Pending = std::optional<PendingClearAction>;
        const Pending byScope(PendingClearAction::ByScope);
        // The request for all content is dropped while busy, so the pending action is still the
        // one that is running.
        QTest::newRow("all content asked and confirmed") << QStringList{"allContent", "confirm"} << true << byScope;
        QTest::newRow("by scope asked again") << QStringList{"byScope", "confirm"} << true << byScope;
        // A refused request does not bring the dialog back either: once closed, it stays closed.
        QTest::newRow("dialog closed, then all content asked")
            << QStringList{"close", "allContent", "confirm"} << false << byScope;
        // Cancelling drops the pending action at once but does not stop the running clear, which
        // still finishes and reports below.
        QTest::newRow("cancelled, then all content asked") << QStringList{"cancel", "allContent"} << false << Pending();
    }

    // A clear by scope is held in its service while the user acts on the dialog:
    // no second clear starts, and the first one's end speaks only for itself.
    void aRunningClearRefusesTheNext()
    {
        QFETCH(QStringList, meanwhile);
        QFETCH(bool, showingMeanwhile);
        QFETCH(std::optional<PendingClearAction>, pendingMeanwhile);

        Models m;
        m.deletion.blocks = true;
        m.storage->requestClearOnceByScope();
        m.storage->confirmClear();
        QVERIFY(m.storage->isBusy());
        for (const QString& step : meanwhile) {
            if (step == QLatin1String("byScope"))
                m.storage->requestClearOnceByScope();
            else if (step == QLatin1String("allContent"))
                m.storage->requestClearAllContent();
            else if (step == QLatin1String("confirm"))
                m.storage->confirmClear();
            else if (step == QLatin1String("cancel"))
                m.storage->cancelClear();
            else
                m.storage->setProperty("isShowingClearConfirmation", false);
        }
        QCOMPARE(m.storage->isShowingClearConfirmation(), showingMeanwhile);
        QCOMPARE(m.storage->pendingClearAction(), pendingMeanwhile);
        // The title follows the pending action, so the refused request for all content must not
        // show through in it.
        QCOMPARE(m.storage->clearConfirmationTitle(),
                 pendingMeanwhile ? QStringLiteral("Clear by Scope?") : QStringLiteral("Clear Storage?"));

        // One permit is enough for the single call of a clear by scope. A second clear, had one
        // started, would stay at the gate and keep the model busy until the wait timed out.
        m.deletion.gate.release(1);
        QTRY_VERIFY(!m.storage->isBusy());
        QCOMPARE(m.deletion.calls(), QStringList{"clearHistory(keepPinned)"});
        // Reported in the cancelled row too, and worded for the clear that ran, not for the one
        // asked for meanwhile.
        QCOMPARE(m.storage->message(), QStringLiteral("Cleared eligible storage items."));
        QVERIFY(!m.storage->isShowingClearConfirmation());
        QCOMPARE(m.storage->pendingClearAction(), std::nullopt);
        QCOMPARE(m.clearedCalls, 1);
        // Nothing else was asked for: confirming now does nothing.
        m.storage->confirmClear();
        QVERIFY(!m.storage->isBusy());
    }

    void secondModelOverTheSameFileShowsWhatWasSaved()
    {
        // Declared first so that the directory is removed only after the stores and models that
        // use the file are gone.
        QTemporaryDir dir;
        const UserDefaults defaults(dir.filePath(QStringLiteral("Tovarine.conf")));
        // The four stores share one file, each under its own key, so saving one kind of preference
        // must not disturb the others.
        SettingsAppearancePreferenceStore appearanceStore(defaults, preferenceKeys::appearance);
        SettingsClipListPresentationPreferenceStore listStore(defaults, preferenceKeys::clipListPresentation);
        SettingsTextExpansionPreferenceStore expansionStore(defaults, preferenceKeys::textExpansion);
        SettingsStoragePreferenceStore storageStore(defaults, preferenceKeys::storage);
        RecordingDeletionService deletion;

        AppearanceSettingsViewModel appearance(appearanceStore);
        appearance.select(AppearanceMode::Light);
        ClipListPresentationViewModel list(listStore);
        list.selectDensity(ClipListDensity::Compact);
        // A second save through the same model. It has to carry the density chosen just before, as
        // the whole value is written each time.
        list.setTimeVisible(false);
        TextExpansionSettingsViewModel expansion(expansionStore);
        expansion.setEnabled(true);
        expansion.setTriggerPlacement(ExpansionTriggerPlacement::Suffix);
        StorageSettingsViewModel storage(storageStore, deletion, [] {});
        storage.setSelectedAutoCleanQuantity(StorageAutoCleanQuantity::Thousand);
        storage.setIncludesCollectionListItems(true);

        // Fresh models over the same stores load at construction, so equality here means that the
        // values made the trip through the store and back.
        QCOMPARE(AppearanceSettingsViewModel(appearanceStore).mode(), AppearanceMode::Light);
        QCOMPARE(ClipListPresentationViewModel(listStore).preferences(), list.preferences());
        QCOMPARE(TextExpansionSettingsViewModel(expansionStore).preferences(), expansion.preferences());
        const StorageSettingsViewModel storageAgain(storageStore, deletion, [] {});
        QCOMPARE(storageAgain.preferences(), storage.preferences());
        // Guards the comparisons above, which would also hold if both models had merely kept their
        // defaults.
        QVERIFY(!list.preferences().metadataVisibility.showsTime);
        QCOMPARE(storage.preferences().autoCleanQuantity, StorageAutoCleanQuantity::Thousand);
    }
};

// No GUI application is created. The event loop of the core application is what delivers the end
// of a clear to the waiting tests.
QTEST_GUILESS_MAIN(TestSettingsViewModels)
#include "TestSettingsViewModels.moc"
