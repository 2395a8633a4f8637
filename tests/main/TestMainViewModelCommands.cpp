/*
 * Drives the main view model's clip commands against recording fakes and checks which service call
 * each makes, what it logs and what the user is left seeing. A test builds the fixture and model,
 * sets the focus or selection, may prepare a failure in a fake, runs the command and then reads
 * the fake's calls and the model's state. Two pieces of that state recur: the error message, which
 * can hold back later clip commands, and the paste recovery offer, which remembers the clip to
 * copy after a permission failure. Tests with debounced searches or option loads must let the
 * event loop turn before they compare.
 */
#include "support/ErrorTesting.h"
#include "support/MainViewModelFixture.h"

#include "main/NoopMainServices.h"

#include <QTest>

#include <functional>
#include <map>

using namespace tovarine;
using namespace tovarine::test;

namespace {

// A paste failure that is not about permission: it sets a message, but must neither create a
// recovery offer nor replace one that stands.
const PrivacySafeError otherFailure = PrivacySafeError::invalidState(QStringLiteral("paste-target-missing"));

// The operation name is what marks a paste permission failure. A platform failure with another
// name, such as "share-picker" further down, is reported as an ordinary one.
PrivacySafeError permissionFailure(const char* operation)
{
    return PrivacySafeError::platformFailed(QString::fromLatin1(operation));
}

} // namespace

class TestMainViewModelCommands : public QObject {
    Q_OBJECT

private:
    // Owns the fakes and the model under test. References and pointers taken from it are good only
    // until it is reset or replaced.
    std::unique_ptr<MainViewModelFixture> m_fixture;
    // The stored clips in the order the list shows them, so index 0 is the top row. It is not
    // emptied between tests; a test that builds its own fixture must fill it or leave it alone.
    QList<ClipMetadata> m_clips;

    // Starts a test with a new fixture. The clips are stored before the model is made, so its
    // first load can find them. A debounce of zero lets most tests compare at once; with a larger
    // one they have to wait for the list.
    MainClipboardViewModel& makeModel(int count = 4, quint64 searchDebounce = 0)
    {
        m_fixture = std::make_unique<MainViewModelFixture>();
        m_clips = m_fixture->storeClips(count);
        MainClipboardViewModel& model = m_fixture->make(searchDebounce);
        return model;
    }

    /// The fake and operation a command calls, and the command itself.
    struct Command {
        // Points into the current fixture and owns nothing, so a Command must not outlive the
        // fixture it was made from.
        FakeCalls* calls;
        QString operation;
        std::function<void(MainClipboardViewModel&)> run;
    };

    // Maps a row name to its fake, the recorded operation and the call to make. It reads the
    // current fixture, so makeModel must run first. A name that matches none of the tests falls
    // through to the last command, which is how "openOther" gets there; a misspelt name would land
    // there too.
    Command command(const QString& name)
    {
        MainViewModelFixture& f = *m_fixture;
        const OpenInApplicationViewState editor{QStringLiteral("editor.desktop"), QStringLiteral("Editor"),
                                                std::nullopt, std::nullopt};
        if (name == QLatin1String("copy"))
            return {&f.paste.calls, QStringLiteral("copyClip"), [](auto& m) { m.copySelected(); }};
        if (name == QLatin1String("paste"))
            return {&f.paste.calls, QStringLiteral("pasteClip"), [](auto& m) { m.pasteSelected(); }};
        if (name == QLatin1String("plain"))
            return {&f.paste.calls, QStringLiteral("pastePlainText"), [](auto& m) { m.pasteSelectedAsPlainText(); }};
        if (name == QLatin1String("openDefault"))
            return {&f.openIn.calls, QStringLiteral("openDefaultApplication"),
                    [](auto& m) { m.openSelectedInDefaultApplication(); }};
        // The application is captured by value because the local is gone by the time the returned
        // function runs.
        if (name == QLatin1String("openIn"))
            return {&f.openIn.calls, QStringLiteral("openApplication"), [editor](auto& m) { m.openSelected(editor); }};
        return {&f.openIn.calls, QStringLiteral("openWithOtherApplication"),
                [](auto& m) { m.openSelectedWithOtherApplication(); }};
    }

private Q_SLOTS:
    // Qt Test runs this after each test function and each data row, including one that failed, so
    // no model or recorded call reaches the next row.
    void cleanup() { m_fixture.reset(); }

    void theRunnerCallsTheServiceForTheFocusedClip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fails");
        // Six commands, each once succeeding and once failing, make twelve rows. The names must
        // match those that command() tests for.
        for (const char* name : {"copy", "paste", "plain", "openDefault", "openIn", "openOther"}) {
            QTest::addRow("%s succeeds", name) << QString::fromLatin1(name) << false;
            QTest::addRow("%s fails", name) << QString::fromLatin1(name) << true;
        }
    }

    void theRunnerCallsTheServiceForTheFocusedClip()
    {
        QFETCH(QString, name);
        QFETCH(bool, fails);
        MainClipboardViewModel& model = makeModel();
        const ClipID focused = m_clips[1].id;
        QVERIFY(model.selectClip(focused));
        // An earlier paste-permission failure leaves an offer behind.
        m_fixture->paste.calls.fail(QStringLiteral("pasteClip"), permissionFailure("paste-automation-permission"));
        // This paste uses up the prepared failure: a fake fails an operation once, and its next
        // call succeeds. The offer now stands on the focused clip, and the command under test is
        // expected to run in spite of it.
        QVERIFY(!model.pasteSelected());
        QCOMPARE(model.pasteRecovery()->clipID, focused);
        // Drops the log entry of the failure just set up, so that the single entry counted below
        // belongs to the command under test.
        m_fixture->log.clear();

        const Command target = command(name);
        // The paste above was recorded too. Without clearing, the "paste" rows would count two
        // calls instead of one.
        target.calls->clearCalls();
        if (fails)
            target.calls->fail(target.operation, otherFailure);
        target.run(model);

        QCOMPARE(target.calls->count(target.operation), 1);
        // Only the start is compared, the operation followed by the focused clip's ID, because a
        // recorded call may carry further arguments.
        QVERIFY(target.calls->calls().constFirst().startsWith(target.operation + QLatin1Char(' ') + focused.text()));
        // Success clears both the old message and the old offer, and writes nothing to the log.
        if (!fails) {
            QCOMPARE(model.errorMessage(), std::nullopt);
            QCOMPARE(model.pasteRecovery(), std::nullopt);
            QVERIFY(m_fixture->log.events().isEmpty());
            return;
        }
        const QList<AppLogEvent> events = m_fixture->log.events(QStringLiteral("perform-view-model-action"));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].level(), AppLogLevel::Error);
        QCOMPARE(events[0].category(), AppLogCategory::Ui);
        QCOMPARE(events[0].message(), QStringLiteral("View model action failed"));
        QVERIFY(events[0].errorSummary());
        QCOMPARE(model.errorMessage(), PrivacyLogger::userFacingDescription(otherFailure));
        // An unrelated failure replaces the message but keeps the earlier offer, so the user can
        // still copy that clip.
        QCOMPARE(model.pasteRecovery()->clipID, focused);
    }

    void permissionFailuresOfferTheClipFocusedBeforeThePaste_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("focused");
        // Two permission names, each with and without a focus, make four rows. The focus matters
        // because the offer is built from it and not from the clip that was pasted.
        for (const char* operation : {"paste-automation-permission", "paste-accessibility-permission"}) {
            QTest::addRow("%s, focused", operation) << QString::fromLatin1(operation) << true;
            QTest::addRow("%s, no focus", operation) << QString::fromLatin1(operation) << false;
        }
    }

    void permissionFailuresOfferTheClipFocusedBeforeThePaste()
    {
        QFETCH(QString, operation);
        QFETCH(bool, focused);
        MainClipboardViewModel& model = makeModel();
        if (focused)
            QVERIFY(model.selectClip(m_clips[2].id));
        else
            model.setSelectedClipID(std::nullopt);
        const PrivacySafeError failure = PrivacySafeError::platformFailed(operation);
        m_fixture->paste.calls.fail(QStringLiteral("pasteClip"), failure);

        // An unlisted clip is pasted without moving the focus.
        QVERIFY(!model.pasteClip(ClipID::random()));

        // The same sentence must appear in the error message and in the offer, so it is worked out
        // once here.
        const QString sentence = PrivacyLogger::userFacingDescription(failure);
        QVERIFY(sentence.startsWith(QStringLiteral("Paste permission is required")));
        QCOMPARE(model.errorMessage(), sentence);
        // The pasted ID was random, yet the offer names the clip at index 2, which had the focus.
        // With no focus there is no clip to offer, and only the message remains.
        if (focused)
            QCOMPARE(model.pasteRecovery(), PasteRecoveryViewState(m_clips[2].id, sentence));
        else
            QCOMPARE(model.pasteRecovery(), std::nullopt);
    }

    void pasteSelectedChoosesCombinedOrSingle()
    {
        MainClipboardViewModel& model = makeModel();
        FakeCalls& paste = m_fixture->paste.calls;
        FakeCalls& combine = m_fixture->combine.calls;

        // With nothing focused the paste is refused before either service is asked.
        model.setSelectedClipID(std::nullopt);
        QVERIFY(!model.pasteSelected());
        QVERIFY(paste.calls().isEmpty() && combine.calls().isEmpty());

        QVERIFY(model.selectClip(m_clips[2].id));
        // Two steps up from index 2 select 2, then 1, then 0. The recorded call lists 0, 1, 2: the
        // ids follow the order on screen, not the order in which they were selected.
        model.extendSelectionUp();
        model.extendSelectionUp();
        QVERIFY(model.pasteSelected());
        QCOMPARE(combine.calls(),
                 QStringList{QStringLiteral("pasteCombinedText %1,%2,%3")
                                 .arg(m_clips[0].id.text(), m_clips[1].id.text(), m_clips[2].id.text())});
        QCOMPARE(paste.count(QStringLiteral("pasteClip")), 0);

        // Plain text pastes the focus only and keeps the multi-selection.
        const QList<ClipID> selection = model.selectedClipIDsInVisibleOrder();
        QVERIFY(model.pasteSelectedAsPlainText());
        // The whole list of paste calls is compared, which also shows that the combined paste
        // before it never reached the single-clip service.
        QCOMPARE(paste.calls(), QStringList{QStringLiteral("pastePlainText ") + model.selectedClipID()->text()});
        QCOMPARE(model.selectedClipIDsInVisibleOrder(), selection);

        // A single focus collapses through the selection first.
        QVERIFY(model.selectClip(m_clips[3].id));
        QVERIFY(model.pasteSelected());
        QCOMPARE(paste.calls().constLast(), QStringLiteral("pasteClip ") + m_clips[3].id.text());
        QCOMPARE(model.selectedClipIDs(), QList<ClipID>{m_clips[3].id});

        // The combined paste passes even one id on; the service decides.
        combine.clearCalls();
        QVERIFY(model.pasteCombinedSelection());
        QCOMPARE(combine.calls(), QStringList{QStringLiteral("pasteCombinedText ") + m_clips[3].id.text()});
    }

    void pasteClipFocusesAListedClipAndPastesAnUnlistedOne()
    {
        MainClipboardViewModel& model = makeModel();
        QVERIFY(model.selectClip(m_clips[0].id));
        // Pasting a listed clip moves the focus from index 0 to index 1. The unlisted ID below is
        // pasted as well, but has no row to focus, so the focus stays at 1.
        QVERIFY(model.pasteClip(m_clips[1].id));
        QCOMPARE(model.selectedClipID(), m_clips[1].id);

        const ClipID unlisted = ClipID::random();
        QVERIFY(model.pasteClip(unlisted));
        QCOMPARE(model.selectedClipID(), m_clips[1].id);
        QCOMPARE(m_fixture->paste.calls.calls().constLast(), QStringLiteral("pasteClip ") + unlisted.text());
    }

    void copyingTheRecoveryClip()
    {
        MainClipboardViewModel& model = makeModel();
        // With no offer there is nothing to copy, so the command returns false without a service
        // call.
        QVERIFY(!model.copyPasteRecoveryClip());
        QVERIFY(m_fixture->paste.calls.calls().isEmpty());

        QVERIFY(model.selectClip(m_clips[1].id));
        m_fixture->paste.calls.fail(QStringLiteral("pasteClip"), permissionFailure("paste-automation-permission"));
        QVERIFY(!model.pasteSelected());
        // Moves the focus off the offered clip. If the copy below used the focus instead of the
        // offer, it would record index 3 and not index 1.
        QVERIFY(model.selectClip(m_clips[3].id));

        m_fixture->paste.calls.fail(QStringLiteral("copyClip"), otherFailure);
        // A failed copy must keep the offer, or the second attempt below would have no clip to
        // work on. Only the successful copy clears the offer together with the message.
        QVERIFY(!model.copyPasteRecoveryClip());
        const QList<AppLogEvent> events = m_fixture->log.events(QStringLiteral("copy-paste-recovery-clip"));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].category(), AppLogCategory::Ui);
        QCOMPARE(events[0].message(), QStringLiteral("Copying selected clip after paste permission failure failed"));
        QCOMPARE(model.errorMessage(), PrivacyLogger::userFacingDescription(otherFailure));
        QCOMPARE(model.pasteRecovery()->clipID, m_clips[1].id);

        QVERIFY(model.copyPasteRecoveryClip());
        QCOMPARE(m_fixture->paste.calls.calls().constLast(), QStringLiteral("copyClip ") + m_clips[1].id.text());
        QCOMPARE(model.errorMessage(), std::nullopt);
        QCOMPARE(model.pasteRecovery(), std::nullopt);
    }

    void groupingReloadsAndFocusesTheNewClip()
    {
        MainClipboardViewModel& model = makeModel();
        QVERIFY(model.selectClip(m_clips[0].id));
        model.extendSelectionDown();
        QVERIFY(model.canCombineSelectedClips());
        // The baseline for counting reloads: a failed grouping must add no search request, and a
        // successful one adds exactly one.
        const int requests = m_fixture->search.requests().size();

        // The fake fails while it has no clip to answer.
        QVERIFY(!model.createCombinedClipFromSelection());
        QCOMPARE(m_fixture->search.requests().size(), requests);
        QVERIFY(model.errorMessage());
        // Nothing is grouped behind the message; back to the list, it is.
        QVERIFY(!model.createCombinedClipFromSelection());
        // Still one call, from the first attempt. The second was refused by the model while the
        // message stood and did not reach the service.
        QCOMPARE(m_fixture->combine.calls.count(QStringLiteral("createCombinedTextClip")), 1);
        model.clearActionError();

        const ClipMetadata combined = makeClip(1'900'000'000, ClipKind::Text, QStringLiteral("Combined"));
        m_fixture->combine.combinedClip = combined;
        // The new clip has to be in the search results before the command runs, because the model
        // reloads the list and then focuses the clip by its ID.
        m_fixture->search.setClips(QList<ClipMetadata>{combined} + m_clips);
        QVERIFY(model.createCombinedClipFromSelection());
        QCOMPARE(m_fixture->combine.calls.calls().constLast(),
                 QStringLiteral("createCombinedTextClip %1,%2").arg(m_clips[0].id.text(), m_clips[1].id.text()));
        QCOMPARE(m_fixture->search.requests().size(), requests + 1);
        QCOMPARE(model.selectedClipID(), combined.id);
        QCOMPARE(model.errorMessage(), std::nullopt);
    }

    void nothingOpensWithoutAFocus()
    {
        MainClipboardViewModel& model = makeModel();
        // None of the four commands below reports a result, so the empty call lists are the proof
        // that they did nothing.
        model.setSelectedClipID(std::nullopt);
        model.openSelectedInDefaultApplication();
        model.openSelected(
            OpenInApplicationViewState{QStringLiteral("a.desktop"), QStringLiteral("A"), std::nullopt, std::nullopt});
        model.openSelectedWithOtherApplication();
        model.copySelected();
        QVERIFY(m_fixture->openIn.calls.calls().isEmpty());
        QVERIFY(m_fixture->paste.calls.calls().isEmpty());
        QVERIFY(!model.canOpenSelectedInDefaultApplication());
        QVERIFY(!model.canSaveSelected());

        QVERIFY(model.selectClip(m_clips[0].id));
        // Saving depends on options that load after the clip is focused, so the event loop has to
        // turn before the answer becomes true.
        QTRY_VERIFY(model.canSaveSelected());
        // The fake names no default application, so opening stays off.
        QVERIFY(!model.canOpenSelectedInDefaultApplication());
    }

    void saveAndSharePreparation_data()
    {
        QTest::addColumn<bool>("share");
        QTest::newRow("save") << false;
        QTest::newRow("share") << true;
    }

    void saveAndSharePreparation()
    {
        QFETCH(bool, share);
        MainClipboardViewModel& model = makeModel();
        // Save and share run through the same steps. Only the fake, the operation name and the
        // form of the result differ, so they are chosen once here.
        FakeCalls& calls = share ? m_fixture->share.calls : m_fixture->save.calls;
        const QString operation = share ? QStringLiteral("shareItems") : QStringLiteral("saveItem");
        // Brings the two results to one question: sharing yields a list that may be empty, saving
        // an optional that may have no value.
        const auto prepare = [&] {
            return share ? !model.shareItemsForSelectedClip().isEmpty() : model.saveItemForSelectedClip().has_value();
        };

        model.setSelectedClipID(std::nullopt);
        model.reportStartupError(QStringLiteral("Earlier"));
        // Without a focus the request is refused quietly, and the message already showing is
        // neither cleared nor replaced.
        QVERIFY(!prepare());
        QCOMPARE(calls.count(operation), 0);
        QCOMPARE(model.errorMessage(), QStringLiteral("Earlier"));

        // Back to the list first: nothing is prepared behind the message.
        QVERIFY(model.selectClip(m_clips[0].id));
        QVERIFY(!prepare());
        QCOMPARE(calls.count(operation), 0);
        model.clearActionError();
        QVERIFY(prepare());
        QCOMPARE(model.errorMessage(), std::nullopt);
        // Waits for the first option load to be recorded, so that the count of two further down
        // can only mean a second load.
        QTRY_COMPARE(m_fixture->openIn.calls.count(QStringLiteral("options")), 1);
        QTRY_VERIFY(model.canSaveSelected());

        const PrivacySafeError failure = PrivacySafeError::persistenceFailed(QStringLiteral("database-read"));
        calls.fail(operation, failure);
        QVERIFY(!prepare());
        const QList<AppLogEvent> events =
            m_fixture->log.events(share ? QStringLiteral("share-selected-clip") : QStringLiteral("save-selected-clip"));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].category(), AppLogCategory::Share);
        QCOMPARE(events[0].message(),
                 share ? QStringLiteral("Preparing share items failed") : QStringLiteral("Preparing save item failed"));
        // These two show the diagnostic description of the failure, whereas the copy, paste and
        // open commands show the user-facing one.
        QCOMPARE(model.errorMessage(), PrivacyLogger::safeDiagnosticDescription(failure));

        // All three loads start again, from their loading forms.
        QVERIFY(!model.canSaveSelected());
        QCOMPARE(model.selectedOpenInOptions().clipID, m_clips[0].id);
        // Two counts the load on focusing and the one after the failure. Each of the three fakes
        // is waited for separately, as their loads need not finish together.
        for (FakeCalls* options : {&m_fixture->openIn.calls, &m_fixture->save.calls, &m_fixture->share.calls})
            QTRY_COMPARE(options->count(QStringLiteral("options")), 2);
        QTRY_VERIFY(model.canSaveSelected());
    }

    // Each command on a clip, with what it needs set up while the list still shows:
    // a sheet, a picker or a confirmation left open when the message appears.
    void everyClipCommandWaitsBehindTheAttentionState_data()
    {
        QTest::addColumn<QString>("name");
        // Each name must be a key of the commands map in the test below; a name added here alone
        // makes its row fail.
        for (const char* name : {"copy",
                                 "paste",
                                 "paste several",
                                 "paste given clips",
                                 "paste one",
                                 "paste as plain text",
                                 "group",
                                 "open with the default",
                                 "open in",
                                 "open with another",
                                 "save",
                                 "share",
                                 "pin",
                                 "rename",
                                 "rename sheet's save",
                                 "expansion shortcut",
                                 "expansion sheet's save",
                                 "expansion sheet's removal",
                                 "edit text",
                                 "move to Text",
                                 "move to a category",
                                 "category picker",
                                 "category picker's choice",
                                 "reorder",
                                 "delete",
                                 "delete several",
                                 "confirmed deletion of several",
                                 "quick select"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void everyClipCommandWaitsBehindTheAttentionState()
    {
        QFETCH(QString, name);
        MainClipboardViewModel& model = makeModel();
        MainViewModelFixture& f = *m_fixture;
        const std::optional<UserClipCategory> category = model.createUserCategory(QStringLiteral("Work"));
        QVERIFY(category);
        model.selectFilter(ClipFilter::text());
        QVERIFY(model.selectClip(m_clips[1].id));
        // Gives grouping an answer to return, so that its refusal below comes from the message on
        // show and not from a fake with no clip to give.
        f.combine.combinedClip = makeClip(1'900'000'000, ClipKind::Text, QStringLiteral("Combined"));
        const OpenInApplicationViewState editor{QStringLiteral("editor.desktop"), QStringLiteral("Editor"),
                                                std::nullopt, std::nullopt};

        // Setup that only some rows need. It must run before the message is reported, as these
        // steps are themselves commands that the message could hold back.
        const std::map<QString, std::function<void()>> before{
            {QStringLiteral("paste several"), [&] { model.extendSelectionDown(); }},
            {QStringLiteral("group"), [&] { model.extendSelectionDown(); }},
            {QStringLiteral("rename sheet's save"), [&] { model.requestRenameSelected(); }},
            {QStringLiteral("expansion sheet's save"),
             [&] { model.requestExpansionShortcutAssignment(m_clips[1].id); }},
            {QStringLiteral("expansion sheet's removal"),
             [&] { model.requestExpansionShortcutAssignment(m_clips[1].id); }},
            {QStringLiteral("category picker's choice"), [&] { model.requestMoveSelectedCategoryPicker(); }},
            {QStringLiteral("delete several"), [&] { model.extendSelectionDown(); }},
            {QStringLiteral("confirmed deletion of several"),
             [&] {
                 model.extendSelectionDown();
                 model.requestBulkDeleteSelected();
             }},
        };
        // Commands that return something check their refusal inside the lambda. For those that
        // return nothing, the comparison of calls and state afterwards is the only check. The
        // lambdas capture locals by reference and must stay within this function.
        const std::map<QString, std::function<void()>> commands{
            {QStringLiteral("copy"), [&] { model.copySelected(); }},
            {QStringLiteral("paste"), [&] { QVERIFY(!model.pasteSelected()); }},
            {QStringLiteral("paste several"), [&] { QVERIFY(!model.pasteCombinedSelection()); }},
            {QStringLiteral("paste given clips"),
             [&] { QVERIFY(!model.pasteCombinedClips(idsOf(m_clips.mid(0, 2)))); }},
            {QStringLiteral("paste one"), [&] { QVERIFY(!model.pasteClip(m_clips[2].id)); }},
            {QStringLiteral("paste as plain text"), [&] { QVERIFY(!model.pasteSelectedAsPlainText()); }},
            {QStringLiteral("group"), [&] { QVERIFY(!model.createCombinedClipFromSelection()); }},
            {QStringLiteral("open with the default"), [&] { model.openSelectedInDefaultApplication(); }},
            {QStringLiteral("open in"), [&] { model.openSelected(editor); }},
            {QStringLiteral("open with another"), [&] { model.openSelectedWithOtherApplication(); }},
            {QStringLiteral("save"), [&] { QVERIFY(!model.saveItemForSelectedClip()); }},
            {QStringLiteral("share"), [&] { QVERIFY(model.shareItemsForSelectedClip().isEmpty()); }},
            {QStringLiteral("pin"), [&] { model.togglePinSelected(); }},
            {QStringLiteral("rename"), [&] { model.requestRenameClip(m_clips[2].id); }},
            {QStringLiteral("rename sheet's save"),
             [&] {
                 model.setRenameTitleDraft(QStringLiteral("Renamed"));
                 QVERIFY(!model.saveRename());
             }},
            {QStringLiteral("expansion shortcut"), [&] { model.requestExpansionShortcutAssignment(m_clips[2].id); }},
            {QStringLiteral("expansion sheet's save"),
             [&] {
                 model.setExpansionShortcutDraft(QStringLiteral("sig"));
                 QVERIFY(!model.saveExpansionShortcutAssignment());
             }},
            {QStringLiteral("expansion sheet's removal"), [&] { model.removeExpansionShortcutAssignment(); }},
            {QStringLiteral("edit text"), [&] { QVERIFY(!model.requestEditSelectedText()); }},
            {QStringLiteral("move to Text"), [&] { model.moveSelected(ClipCategory::Text); }},
            {QStringLiteral("move to a category"), [&] { model.moveSelected(category->id); }},
            {QStringLiteral("category picker"), [&] { model.requestMoveSelectedCategoryPicker(); }},
            {QStringLiteral("category picker's choice"), [&] { model.confirmMoveSelected(category->id); }},
            {QStringLiteral("reorder"), [&] { model.reorderClip(m_clips[3].id, m_clips[0].id); }},
            {QStringLiteral("delete"), [&] { model.deleteSelected(); }},
            {QStringLiteral("delete several"), [&] { model.requestBulkDeleteSelected(); }},
            {QStringLiteral("confirmed deletion of several"), [&] { model.confirmBulkDeleteSelected(); }},
            {QStringLiteral("quick select"), [&] { QVERIFY(!model.selectVisibleClip(3)); }},
        };
        // Fails the row with a clear check instead of letting the later lookup with at() throw.
        QVERIFY(commands.count(name));
        if (const auto setUp = before.find(name); setUp != before.end())
            setUp->second();
        // The setup must succeed without a message of its own; otherwise the command would be
        // waiting behind the wrong one.
        QVERIFY(!model.errorMessage());

        // What shows and what a command could change, beside the calls it makes.
        const auto shown = [&] {
            return QStringList{model.errorMessage().value_or(QString()),
                               model.selectedClipID() ? model.selectedClipID()->text() : QString(),
                               QString::number(model.selectedClipIDs().size()),
                               QString::number(model.renameTarget().has_value()),
                               QString::number(model.expansionShortcutEditor().has_value()),
                               QString::number(model.moveCategoryPicker().has_value()),
                               QString::number(model.textEditorDraft().has_value()),
                               QString::number(model.isShowingBulkDeleteConfirmation())};
        };
        // Operations that load or ask but change nothing. They may run at their own time, so
        // counting them would make the comparison depend on timing.
        const QSet<QString> background{QStringLiteral("options"), QStringLiteral("categories"),
                                       QStringLiteral("assignments"), QStringLiteral("canCombine")};
        const auto acting = [&] {
            QStringList calls;
            for (FakeCalls* fake : {&f.pins.calls, &f.renaming.calls, &f.combine.calls, &f.categories.calls,
                                    &f.userCategories.calls, &f.assignments.calls, &f.deletion.calls, &f.paste.calls,
                                    &f.editor.calls, &f.openIn.calls, &f.save.calls, &f.share.calls}) {
                for (const QString& call : fake->calls()) {
                    // A recorded call begins with its operation name, followed by a space and its
                    // arguments. Taking the first section turns "pasteClip" plus an ID into
                    // "pasteClip" for the lookup.
                    if (!background.contains(call.section(QLatin1Char(' '), 0, 0)))
                        calls.append(call);
                }
            }
            return calls;
        };

        model.reportStartupError(QStringLiteral("The history could not be read."));
        QVERIFY(model.isShowingAttention());
        const QStringList shownBefore = shown();
        // Taken after the setup, which may have recorded calls of its own. The check is therefore
        // that nothing was added, not that the list is empty.
        const QStringList callsBefore = acting();
        const int requests = f.search.requests().size();

        commands.at(name)();
        // A QVERIFY that fails inside a lambda returns only from that lambda. Without this test
        // the function would carry on and report follow-up failures.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(acting(), callsBefore);
        QCOMPARE(shown(), shownBefore);
        QCOMPARE(f.search.requests().size(), requests);
    }

    // The sheet names the clip it acts on: its own failed save may be tried again.
    void aSheetsOwnFailureMayBeTriedAgain_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::newRow("rename") << true;
        QTest::newRow("expansion shortcut") << false;
    }

    void aSheetsOwnFailureMayBeTriedAgain()
    {
        QFETCH(bool, rename);
        MainClipboardViewModel& model = makeModel();
        FakeCalls& calls = rename ? m_fixture->renaming.calls : m_fixture->assignments.calls;
        const QString operation = rename ? QStringLiteral("setFriendlyTitle") : QStringLiteral("assignShortcut");
        // Both sheets are saved through one call, so the steps below read the same for either row.
        const auto save = [&] { return rename ? model.saveRename() : model.saveExpansionShortcutAssignment(); };
        // The sheet is opened and its draft filled while no message shows, since opening a sheet
        // is itself held back by one.
        if (rename) {
            model.requestRenameClip(m_clips[1].id);
            model.setRenameTitleDraft(QStringLiteral("Renamed"));
        } else {
            model.requestExpansionShortcutAssignment(m_clips[1].id);
            model.setExpansionShortcutDraft(QStringLiteral("sig"));
        }

        calls.fail(operation, PrivacySafeError::persistenceFailed(QStringLiteral("database-write")));
        QVERIFY(!save());
        QVERIFY(model.isShowingAttention());
        // The message from the first save is still up, yet this save goes through. Together the
        // two attempts make the two calls counted below, and success removes the message.
        QVERIFY(save());
        QCOMPARE(calls.count(operation), 2);
        QCOMPARE(model.errorMessage(), std::nullopt);
    }

    // A clip in the Trash keeps no content: its copy says so, in words.
    void aClipWithoutContentIsToldInWords()
    {
        MainClipboardViewModel& model = makeModel();
        QVERIFY(model.selectClip(m_clips[1].id));
        m_fixture->paste.calls.fail(QStringLiteral("copyClip"),
                                    PrivacySafeError::invalidState(QStringLiteral("copy-missing-payload")));
        model.copySelected();
        QVERIFY(model.isShowingAttention());
        QVERIFY(model.errorMessage()->startsWith(QStringLiteral("The content of this clip is no longer kept")));
        // The internal operation name must not leak into what the user reads.
        QVERIFY(!model.errorMessage()->contains(QStringLiteral("copy-missing-payload")));
    }

    void presentationAndStartupMessages()
    {
        MainClipboardViewModel& model = makeModel();
        const PrivacySafeError failure = PrivacySafeError::platformFailed(QStringLiteral("share-picker"));
        // Both reports use the same failure and so leave the same message. Only the log tells them
        // apart, which is why each operation name is looked up separately below.
        model.reportSavePresentationError(failure);
        model.reportSharePresentationError(failure);
        QCOMPARE(model.errorMessage(), PrivacyLogger::safeDiagnosticDescription(failure));
        for (const auto& [operation, message] : {std::pair{"present-save", "Save presentation failed"},
                                                 std::pair{"present-share", "Share presentation failed"}}) {
            const QList<AppLogEvent> events = m_fixture->log.events(QString::fromLatin1(operation));
            QCOMPARE(events.size(), 1);
            QCOMPARE(events[0].category(), AppLogCategory::Share);
            QCOMPARE(events[0].message(), QString::fromLatin1(message));
            QVERIFY(events[0].errorSummary());
        }

        model.reportStartupError(QStringLiteral("Storage could not open; history is unavailable."));
        QCOMPARE(model.errorMessage(), QStringLiteral("Storage could not open; history is unavailable."));
        const QString secret = QStringLiteral("Failed for /home/someone/private.txt");
        model.reportStartupError(secret);
        // The startup text is redacted before it is shown. The second check makes sure that
        // redaction really changed this text, as the first would also pass if it did nothing.
        QCOMPARE(model.errorMessage(), PrivacyLogger::redact(secret));
        QVERIFY(model.errorMessage() != secret);
        const QList<AppLogEvent> startup = m_fixture->log.events(QStringLiteral("report-startup-error"));
        // One entry for each of the two reports. It carries a fixed message and no error summary,
        // since a startup report brings only a text and no error.
        QCOMPARE(startup.size(), 2);
        QCOMPARE(startup[0].category(), AppLogCategory::Startup);
        QCOMPARE(startup[0].message(), QStringLiteral("Startup fallback message presented"));
        QVERIFY(!startup[0].errorSummary());

        QVERIFY(model.selectClip(m_clips[0].id));
        m_fixture->paste.calls.fail(QStringLiteral("pasteClip"), permissionFailure("paste-automation-permission"));
        QVERIFY(!model.pasteSelected());
        model.clearActionError();
        QCOMPARE(model.errorMessage(), std::nullopt);
        QCOMPARE(model.pasteRecovery(), std::nullopt);
    }

    void pastingTwoClipsWithoutTheCombineServiceFails()
    {
        m_fixture = std::make_unique<MainViewModelFixture>();
        NoopClipCombineService noop;
        // The replacement has to be in place before make() builds the model, so this test cannot
        // use makeModel.
        m_fixture->combineService = &noop;
        m_clips = m_fixture->storeClips(3);
        MainClipboardViewModel& model = m_fixture->make();
        QVERIFY(model.selectClip(m_clips[0].id));
        model.extendSelectionDown();
        QVERIFY(!model.pasteSelected());
        QCOMPARE(model.errorMessage(), PrivacyLogger::userFacingDescription(
                                           PrivacySafeError::invalidState(QStringLiteral("combine-unavailable"))));
        // The model was built on the local service above, so the fixture must go first; leaving it
        // to cleanup() would let it outlive that service.
        m_fixture.reset();
    }

    void aPasteTurnsTheEventLoopAndKeepsItsOwnResult()
    {
        // The large debounce delays searches, so the list and the later search request arrive only
        // as the event loop turns.
        MainClipboardViewModel& model = makeModel(5, 1'000'000);
        QTRY_COMPARE(model.clips().size(), 5);
        QVERIFY(model.selectClip(m_clips[1].id));
        // Counts the pastes turned away while the first is still running; both attempts inside the
        // hook should add one.
        int refused = 0;
        // Runs inside the fake's paste call, before that call returns, so the model is entered
        // again halfway through its own paste. It captures locals by reference and must be removed
        // before this function ends.
        m_fixture->paste.whilePasting = [&] {
            // A history event and a debounced search land while the paste waits.
            m_fixture->search.setClips(m_clips.mid(0, 4));
            m_fixture->publisher.publish(ClipboardHistoryMutation::deleted(m_clips[4].id));
            QTRY_COMPARE(model.clips().size(), 4);
            model.updateSearch(QStringLiteral("Clip"));
            QTRY_COMPARE(m_fixture->search.requests().constLast().text, QStringLiteral("Clip"));
            QTRY_VERIFY(!model.isLoadingFirstPage());
            // The hot key again, and the focus moved by hand, while the first paste waits.
            refused += model.pasteSelected() ? 0 : 1;
            refused += model.pasteClip(m_clips[0].id) ? 0 : 1;
            // Selecting still works during a paste. It moves the focus to index 3, so that the
            // offer checked below can tell the clip being pasted from the clip now focused.
            QVERIFY(model.selectClip(m_clips[3].id));
        };
        m_fixture->paste.calls.fail(QStringLiteral("pasteClip"), permissionFailure("paste-automation-permission"));

        // The outer paste returns its own failure, whatever the nested attempts returned in the
        // meantime.
        QVERIFY(!model.pasteSelected());
        QCOMPARE(refused, 2);
        QCOMPARE(model.queryText(), QStringLiteral("Clip"));
        // Just one call was recorded, for index 1: the two refused pastes stopped in the model.
        QCOMPARE(m_fixture->paste.calls.calls(), QStringList{QStringLiteral("pasteClip ") + m_clips[1].id.text()});
        QCOMPARE(model.selectedClipID(), m_clips[3].id);
        // The offer belongs to the clip focused when the paste began, index 1, even though the
        // focus has since moved to 3.
        QCOMPARE(model.pasteRecovery()->clipID, m_clips[1].id);

        // Without this the next paste would run the hook again, with its waits and nested
        // attempts.
        m_fixture->paste.whilePasting = nullptr;
        QVERIFY(model.pasteSelected());
        QCOMPARE(model.pasteRecovery(), std::nullopt);
    }
    void aCombinedPasteTakesTheIdsItIsGiven()
    {
        m_fixture = std::make_unique<MainViewModelFixture>();
        QList<ClipMetadata> clips;
        // Matches and other texts alternate, so a search for "alpha" leaves indexes 0, 2 and 4.
        // Using ids from the full list by position would give 0, 1 and 2 instead.
        const char* texts[] = {"alpha one", "beta", "alpha two", "gamma", "alpha three"};
        for (int index = 0; index < 5; ++index)
            clips.append(makeClip(1'800'000'000 - index, ClipKind::Text, QString::fromLatin1(texts[index])));
        m_fixture->search.setClips(clips);
        MainClipboardViewModel& model = m_fixture->make();
        model.updateSearch(QStringLiteral("alpha"));
        QCOMPARE(model.clips().size(), 3);
        QVERIFY(model.selectClip(clips[0].id));
        model.extendSelectionDown();
        model.extendSelectionDown();
        // The ids are taken while the filtered list still shows. After the window closes, the
        // selection could no longer supply them.
        const QList<ClipID> ids = model.selectedClipIDsInVisibleOrder();
        QCOMPARE(ids, (QList<ClipID>{clips[0].id, clips[2].id, clips[4].id}));

        // Hiding the studio clears the query, and the selection collapses with it.
        model.prepareAfterMainWindowClose();
        QCOMPARE(model.clips().size(), 5);
        QCOMPARE(model.selectedClipIDsInVisibleOrder().size(), 1);

        // The three ids are passed on in the given order, although by now the selection holds a
        // single clip.
        QVERIFY(model.pasteCombinedClips(ids));
        QCOMPARE(m_fixture->combine.calls.calls(),
                 QStringList{QStringLiteral("pasteCombinedText %1,%2,%3")
                                 .arg(clips[0].id.text(), clips[2].id.text(), clips[4].id.text())});
    }

    void aFailedCombinedPasteSurvivesTheNextOpening_data()
    {
        QTest::addColumn<quint64>("debounce");
        // The opening reset may start a search, at once or after a delay. Both are tried, as the
        // kept message has to survive either timing.
        QTest::addRow("immediate search") << quint64(0);
        QTest::addRow("debounced search") << quint64(1'000'000);
    }

    void aFailedCombinedPasteSurvivesTheNextOpening()
    {
        QFETCH(quint64, debounce);
        MainClipboardViewModel& model = makeModel(4, debounce);
        QTRY_COMPARE(model.clips().size(), 4);
        QVERIFY(model.selectClip(m_clips[1].id));
        model.extendSelectionDown();
        const QList<ClipID> ids = model.selectedClipIDsInVisibleOrder();
        const PrivacySafeError failure = permissionFailure("paste-accessibility-permission");
        m_fixture->combine.calls.fail(QStringLiteral("pasteCombinedText"), failure);

        QVERIFY(!model.pasteCombinedClips(ids));
        const std::optional<QString> message = model.errorMessage();
        const std::optional<PasteRecoveryViewState> recovery = model.pasteRecovery();
        // Both must be present here; otherwise the comparisons after the opening would pass on two
        // empty values.
        QVERIFY(message && recovery);

        // The studio comes back for the failure: its opening reset keeps it.
        model.prepareForMainWindowOpen();
        // Waits for the reload to end before looking, because a page that finishes loading later
        // could still clear the message.
        QTRY_VERIFY(!model.isLoadingFirstPage());
        QCOMPARE(model.errorMessage(), message);
        QCOMPARE(model.pasteRecovery(), recovery);
        QCOMPARE(model.queryText(), QString());

        // Only that once: a later opening resets as usual.
        model.prepareForMainWindowOpen();
        QTRY_VERIFY(!model.isLoadingFirstPage());
        QCOMPARE(model.errorMessage(), std::nullopt);

        // A combined paste that succeeded leaves nothing to keep.
        QVERIFY(model.pasteCombinedClips(ids));
        model.prepareForMainWindowOpen();
        QTRY_VERIFY(!model.isLoadingFirstPage());
        QCOMPARE(model.errorMessage(), std::nullopt);
        QCOMPARE(model.pasteRecovery(), std::nullopt);
    }
};

// A QCoreApplication is enough for these tests, and it supplies the event loop that the waiting
// checks depend on.
QTEST_GUILESS_MAIN(TestMainViewModelCommands)
#include "TestMainViewModelCommands.moc"
