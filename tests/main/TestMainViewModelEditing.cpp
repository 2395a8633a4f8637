/*
 * Drives MainClipboardViewModel through the changes to single clips: pinning, renaming, expansion
 * shortcuts and the text draft, and through the feedback that vanishes by itself. The editing
 * sheets share one path: a request fills a target and a draft, setters change the draft, and
 * saving hands it to a fake service. Success closes the sheet, while a failure leaves it open with
 * its draft. The fakes record calls as text and can be told to fail one by name, so a sheet must
 * be opened before the failure is armed, unless opening is what should fail.
 */
#include "support/MainViewModelFixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace tovarine;
using namespace tovarine::test;

namespace {

const PrivacySafeError failure = PrivacySafeError::persistenceFailed(QStringLiteral("write"));

// Builds an assignment as if saved earlier, for tests that put one straight into the fake's store.
ExpansionShortcutAssignment assignmentOf(const ClipID& clip, const QString& shortcut, bool enabled)
{
    // One fixed moment serves as both dates, so the value doesn't depend on the clock; only its id
    // differs from run to run.
    const Date at = Date::fromSecondsSince1970(1'700'000'000);
    return ExpansionShortcutAssignment(ExpansionShortcutAssignmentID::random(), clip, shortcut, std::nullopt, enabled,
                                       at, at);
}

bool anyTimerActive(const QObject& model)
{
    // This finds only timers that are children of the model, at any depth. A timer created without
    // a parent would be missed and the checks for leftover timers would prove nothing.
    const QList<QTimer*> timers = model.findChildren<QTimer*>();
    return std::any_of(timers.cbegin(), timers.cend(), [](const QTimer* timer) { return timer->isActive(); });
}

} // namespace

class TestMainViewModelEditing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pinToggles();
    void renameNormalization_data();
    void renameNormalization();
    void renameOnlyListedActiveClips();
    void failures_data();
    void failures();
    void shortcutSaveThatFailsHalfwayRestoresTheAssignment_data();
    void shortcutSaveThatFailsHalfwayRestoresTheAssignment();
    void shortcutSheet();
    void textEditorDraft();
    void shortcutFeedback();
};

void TestMainViewModelEditing::pinToggles()
{
    MainViewModelFixture fixture;
    QList<ClipMetadata> clips = fixture.storeClips(2);
    // One clip starts pinned and the other not, so toggling is seen in both directions: false for
    // the first and true for the second.
    clips[0].pinnedAt = clips[0].createdAt;
    ClipMetadata trashed = makeClip(1'000);
    trashed.deletionState = ClipDeletionState::Deleted;
    fixture.search.setClips(clips + QList{trashed});
    MainClipboardViewModel& model = fixture.make();

    model.selectClip(clips[0].id);
    QVERIFY(model.canPinSelected());
    model.togglePinSelected();
    model.selectClip(clips[1].id);
    model.togglePinSelected();
    // The expected list stands in its own parentheses because the macro would otherwise split it
    // at the comma between the two strings.
    QCOMPARE(fixture.pins.calls.calls(),
             (QStringList{QStringLiteral("setPinned ") + clips[0].id.text() + QStringLiteral(" false"),
                          QStringLiteral("setPinned ") + clips[1].id.text() + QStringLiteral(" true")}));

    model.selectFilter(ClipFilter::trash());
    // The trash lists a single clip, which takes the focus by itself, so the refusal below is
    // about its state and not about a missing selection.
    QCOMPARE(model.selectedClipID(), std::optional(trashed.id));
    QVERIFY(!model.canPinSelected());
    model.togglePinSelected();
    // Now nothing is focused. Neither this toggle nor the one in the trash may reach the service,
    // so the count stays at the 2 calls from above.
    model.setSelectedClipID(std::nullopt);
    model.togglePinSelected();
    QCOMPARE(fixture.pins.calls.count(QStringLiteral("setPinned")), 2);
}

void TestMainViewModelEditing::renameNormalization_data()
{
    QTest::addColumn<QString>("friendlyTitle");
    QTest::addColumn<QString>("prefilled");
    QTest::addColumn<QString>("draft");
    // The title as the fake records it, with "-" when the clip is left without a title of its own.
    QTest::addColumn<QString>("stored");

    const QString generated = QStringLiteral("Meeting notes");
    // Saving the generated title unchanged must not turn it into a title of the clip's own.
    QTest::newRow("generated title") << QString() << generated << generated << "-";
    // Spaces at the ends are dropped and each inner run becomes one space, giving "Meeting notes".
    // That equals the generated title, so nothing of its own is stored.
    QTest::newRow("generated title, spaced") << QString() << generated << "  Meeting \t  notes\n"
                                             << "-";
    QTest::newRow("new title") << QString() << generated << " Budget   plan "
                               << "Budget plan";
    QTest::newRow("blank") << QString() << generated << "   "
                           << "-";
    QTest::newRow("named, unchanged") << "Plan"
                                      << "Plan"
                                      << "Plan"
                                      << "Plan";
    // A clip that already has its own title keeps one even when the draft equals the generated
    // title: "Meeting notes" is stored here, where the unnamed clip above gets "-".
    QTest::newRow("named, generated title") << "Plan"
                                            << "Plan" << generated << generated;
    // The draft is only white space and becomes empty, which removes the title and brings the
    // generated one back.
    QTest::newRow("named, blank removes") << "Plan"
                                          << "Plan"
                                          << " \n "
                                          << "-";
}

void TestMainViewModelEditing::renameNormalization()
{
    QFETCH(QString, friendlyTitle);
    QFETCH(QString, prefilled);
    QFETCH(QString, draft);
    QFETCH(QString, stored);

    MainViewModelFixture fixture;
    ClipMetadata clip = makeClip(1'000, ClipKind::Text, QStringLiteral("Meeting notes"));
    // An empty column stands for a clip without a title of its own.
    if (!friendlyTitle.isEmpty())
        clip.friendlyTitle = friendlyTitle;
    // The clip to rename is put second, so the check below shows that the request itself moves the
    // focus to it.
    fixture.search.setClips({makeClip(2'000), clip});
    MainClipboardViewModel& model = fixture.make();

    model.requestRenameClip(clip.id);
    QCOMPARE(model.selectedClipID(), std::optional(clip.id));
    QVERIFY(model.renameTarget().has_value());
    // The draft starts with the clip's own title if it has one, otherwise with the generated one.
    QCOMPARE(model.renameTitleDraft(), prefilled);
    model.setRenameTitleDraft(draft);
    // Counted after the sheet is open, so the one extra request at the end belongs to the save.
    const qsizetype requests = fixture.search.requests().size();
    QVERIFY(model.saveRename());
    // The service is called even when the title doesn't change; the model doesn't skip such a
    // save.
    QCOMPARE(fixture.renaming.calls.calls(),
             QStringList{QStringLiteral("setFriendlyTitle ") + clip.id.text() + QLatin1Char(' ') + stored});
    QCOMPARE(model.renameTarget(), std::nullopt);
    QCOMPARE(model.renameTitleDraft(), QString());
    QCOMPARE(fixture.search.requests().size(), requests + 1);
}

void TestMainViewModelEditing::renameOnlyListedActiveClips()
{
    MainViewModelFixture fixture;
    ClipMetadata trashed = makeClip(500);
    trashed.deletionState = ClipDeletionState::Deleted;
    const QList<ClipMetadata> clips = fixture.storeClips(2);
    MainClipboardViewModel& model = fixture.make();
    // Neither id is in the model's list, so each request must leave the target empty and the focus
    // on the first clip.
    for (const ClipID& id : {ClipID::random(), trashed.id}) {
        QVERIFY(!model.canRenameClip(id));
        model.requestRenameClip(id);
        QCOMPARE(model.renameTarget(), std::nullopt);
    }
    QCOMPARE(model.selectedClipID(), std::optional(clips[0].id));
    // Without an open rename there is nothing to save: this returns false and calls no service.
    QVERIFY(!model.saveRename());
    QVERIFY(!model.canAssignExpansionShortcut(ClipID::random()));
    QCOMPARE(fixture.renaming.calls.calls(), QStringList());
}

void TestMainViewModelEditing::failures_data()
{
    // The name of the service call that fails. It also chooses what the test prepares and which
    // model method it runs.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("message");
    // Left empty when the log entry must carry no metadata at all.
    QTest::addColumn<QString>("metadataKey");
    QTest::addColumn<QString>("metadataValue");
    // Chooses which of the two descriptions the model shows: the one for users or the safe
    // diagnostic one.
    QTest::addColumn<bool>("userFacing");

    // Pinning and renaming share one general log entry, so the log alone doesn't tell which of
    // them failed.
    QTest::newRow("pin") << "setPinned"
                         << "perform-view-model-action"
                         << "View model action failed" << QString() << QString() << true;
    QTest::newRow("rename") << "setFriendlyTitle"
                            << "perform-view-model-action"
                            << "View model action failed" << QString() << QString() << true;
    // The three shortcut actions have log entries of their own and show the diagnostic description
    // instead of the one for users.
    QTest::newRow("open shortcut sheet") << "assignment"
                                         << "open-expansion-shortcut-editor"
                                         << "Opening expansion shortcut editor failed"
                                         << "clipKind"
                                         << "text" << false;
    // The metadata says only that a clip id was present; the id itself is not logged.
    QTest::newRow("save shortcut") << "assignShortcut"
                                   << "save-expansion-shortcut-assignment"
                                   << "Saving expansion shortcut assignment failed"
                                   << "clipIDPresent"
                                   << "true" << false;
    QTest::newRow("remove shortcut") << "removeAssignment"
                                     << "remove-expansion-shortcut-assignment"
                                     << "Removing expansion shortcut assignment failed"
                                     << "clipIDPresent"
                                     << "true" << false;
    // The text editor actions log under their own names, like the shortcut ones, but show the
    // description for users.
    QTest::newRow("open text editor") << "draft"
                                      << "open-text-editor"
                                      << "Opening selected text editor failed"
                                      << "clipKind"
                                      << "text" << true;
    QTest::newRow("copy draft") << "copyDraftText"
                                << "copy-text-editor-draft"
                                << "Copying text editor draft failed"
                                << "clipKind"
                                << "text" << true;
}

void TestMainViewModelEditing::failures()
{
    QFETCH(QString, action);
    QFETCH(QString, operation);
    QFETCH(QString, message);
    QFETCH(QString, metadataKey);
    QFETCH(QString, metadataValue);
    QFETCH(bool, userFacing);

    MainViewModelFixture fixture;
    const ClipID id = fixture.storeClips(2).first().id;
    MainClipboardViewModel& model = fixture.make();
    // These actions work on a sheet or draft that is already open. Opening it has to succeed, so
    // it comes before the failure is armed.
    if (action == QLatin1String("assignShortcut") || action == QLatin1String("removeAssignment")) {
        model.requestExpansionShortcutAssignment(id);
        model.setExpansionShortcutDraft(QStringLiteral(";sig"));
    } else if (action == QLatin1String("copyDraftText")) {
        QVERIFY(model.requestEditSelectedText());
    } else if (action == QLatin1String("setFriendlyTitle")) {
        model.requestRenameClip(id);
        model.setRenameTitleDraft(QStringLiteral("Named"));
    }
    // The failure is armed on all four fakes, which saves the test from knowing which one owns the
    // call; the names differ between them.
    for (FakeCalls* calls :
         {&fixture.pins.calls, &fixture.renaming.calls, &fixture.assignments.calls, &fixture.editor.calls})
        calls->fail(action, failure);
    // Drops what the preparation logged, so that the single entry expected below can only come
    // from the failing action.
    fixture.log.clear();
    const qsizetype requests = fixture.search.requests().size();

    // Each branch runs one model method. Those that return a result must report false.
    if (action == QLatin1String("setPinned"))
        model.togglePinSelected();
    else if (action == QLatin1String("setFriendlyTitle"))
        QVERIFY(!model.saveRename());
    else if (action == QLatin1String("assignment"))
        model.requestExpansionShortcutAssignment(id);
    else if (action == QLatin1String("assignShortcut"))
        QVERIFY(!model.saveExpansionShortcutAssignment());
    else if (action == QLatin1String("removeAssignment"))
        model.removeExpansionShortcutAssignment();
    else if (action == QLatin1String("draft"))
        QVERIFY(!model.requestEditSelectedText());
    else
        QVERIFY(!model.saveTextEditorDraft());

    const QList<AppLogEvent> events = fixture.log.events();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().operation(), operation);
    QCOMPARE(events.first().message(), message);
    const LogMetadata expectedMetadata =
        metadataKey.isEmpty() ? LogMetadata() : LogMetadata{{metadataKey, metadataValue}};
    QCOMPARE(events.first().metadata(), expectedMetadata);
    // The error shown is built from the armed failure with the same function the row names, so the
    // two descriptions can't be mixed up unnoticed.
    QCOMPARE(model.errorMessage(), std::optional(userFacing ? PrivacyLogger::userFacingDescription(failure)
                                                            : PrivacyLogger::safeDiagnosticDescription(failure)));
    // Nothing is reloaded, and an open sheet or draft stays open.
    QCOMPARE(fixture.search.requests().size(), requests);
    QCOMPARE(model.renameTarget().has_value(), action == QLatin1String("setFriendlyTitle"));
    // A failed opening leaves no sheet behind, so the "assignment" row expects none; only the
    // sheets opened during the preparation remain.
    QCOMPARE(model.expansionShortcutEditor().has_value(),
             action == QLatin1String("assignShortcut") || action == QLatin1String("removeAssignment"));
    QCOMPARE(model.textEditorDraft().has_value(), action == QLatin1String("copyDraftText"));
}

void TestMainViewModelEditing::shortcutSaveThatFailsHalfwayRestoresTheAssignment_data()
{
    QTest::addColumn<bool>("hadAssignment");
    QTest::newRow("no earlier assignment") << false;
    QTest::newRow("earlier disabled assignment") << true;
}

void TestMainViewModelEditing::shortcutSaveThatFailsHalfwayRestoresTheAssignment()
{
    QFETCH(bool, hadAssignment);
    MainViewModelFixture fixture;
    const ClipID id = fixture.storeClips(1).first().id;
    // Stored before the sheet is opened, because the sheet takes its drafts from the stored
    // assignment.
    if (hadAssignment)
        fixture.assignments.stored.insert(id, assignmentOf(id, QStringLiteral(";old"), false));
    MainClipboardViewModel& model = fixture.make();
    model.requestExpansionShortcutAssignment(id);
    // A new assignment starts enabled, while an existing one brings its own state, which is off
    // here.
    QCOMPARE(model.expansionShortcutEnabledDraft(), !hadAssignment);
    model.setExpansionShortcutDraft(QStringLiteral(";new"));
    // Asking for a disabled shortcut makes the save take two steps: assignShortcut first, then
    // setAssignmentEnabled.
    model.setExpansionShortcutEnabledDraft(false);
    // Only the second step fails. By then the first has already written ";new", and that is what
    // the model has to take back.
    fixture.assignments.calls.fail(QStringLiteral("setAssignmentEnabled"), failure);

    QVERIFY(!model.saveExpansionShortcutAssignment());
    if (hadAssignment) {
        // The earlier assignment is back as a whole, with its text ";old" and still disabled, and
        // no second one is left beside it.
        QCOMPARE(fixture.assignments.stored.size(), 1);
        QCOMPARE(fixture.assignments.stored.constFind(id)->shortcut, QStringLiteral(";old"));
        QVERIFY(!fixture.assignments.stored.constFind(id)->isEnabled);
    } else {
        // There was nothing to go back to, so the half-saved assignment must be removed again.
        QVERIFY(fixture.assignments.stored.isEmpty());
    }
    QVERIFY(model.expansionShortcutEditor().has_value());
    // The store goes back but the drafts don't: the user's input stays in the open sheet for
    // another try.
    QCOMPARE(model.expansionShortcutDraft(), QStringLiteral(";new"));
    QVERIFY(!model.expansionShortcutEnabledDraft());
    QCOMPARE(fixture.log.events(QStringLiteral("save-expansion-shortcut-assignment")).size(), 1);
}

void TestMainViewModelEditing::shortcutSheet()
{
    MainViewModelFixture fixture;
    QList<ClipMetadata> clips = fixture.storeClips(2);
    // A clip of this kind can't have a shortcut, so a request for it opens no sheet.
    ClipMetadata file = makeClip(1'000, ClipKind::File);
    fixture.search.setClips(clips + QList{file});
    MainClipboardViewModel& model = fixture.make();
    QVERIFY(!model.canAssignExpansionShortcut(file.id));
    model.requestExpansionShortcutAssignment(file.id);
    QCOMPARE(model.expansionShortcutEditor(), std::nullopt);

    // A new assignment: empty draft, enabled; one call when the stored state is the wanted one.
    QCOMPARE(model.expansionShortcutMenuTitle(clips[1].id), QStringLiteral("Assign Expansion Shortcut..."));
    model.requestExpansionShortcutAssignment(clips[1].id);
    QCOMPARE(model.selectedClipID(), std::optional(clips[1].id));
    QCOMPARE(model.expansionShortcutDraft(), QString());
    QVERIFY(model.expansionShortcutEnabledDraft());
    model.setExpansionShortcutDraft(QStringLiteral(";sig"));
    // Forgets the calls made while opening the sheet, so that only those of the save are compared.
    fixture.assignments.calls.clearCalls();
    QVERIFY(model.saveExpansionShortcutAssignment());
    // The pattern drops the entries starting with "assignments ", which are lookups and not
    // changes. What remains must be the one assignShortcut call; with enabled already wanted, no
    // setAssignmentEnabled follows.
    QCOMPARE(fixture.assignments.calls.calls().filter(QRegularExpression(QStringLiteral("^(?!assignments )"))),
             QStringList{QStringLiteral("assignShortcut ") + clips[1].id.text() + QStringLiteral(" ;sig")});
    QCOMPARE(model.expansionShortcutEditor(), std::nullopt);
    // The menu title shows whether the clip has a shortcut, so it changes as soon as the save has
    // gone through.
    QCOMPARE(model.expansionShortcutMenuTitle(clips[1].id), QStringLiteral("Edit Expansion Shortcut..."));

    // A rejected shortcut keeps the sheet, its drafts and the focus.
    model.requestExpansionShortcutAssignment(clips[0].id);
    model.setExpansionShortcutDraft(QStringLiteral("has space"));
    // The refusal comes from this armed failure, not from a check of the text in the test.
    fixture.assignments.calls.fail(QStringLiteral("assignShortcut"),
                                   PrivacySafeError::invalidState(QStringLiteral("expansion-shortcut-invalid")));
    QVERIFY(!model.saveExpansionShortcutAssignment());
    QCOMPARE(model.expansionShortcutEditor()->clipID, clips[0].id);
    QCOMPARE(model.expansionShortcutDraft(), QStringLiteral("has space"));
    QCOMPARE(model.selectedClipID(), std::optional(clips[0].id));
    QVERIFY(model.errorMessage().has_value());

    // Cancelling takes the sheet's own error with it, empties the code and turns Enabled back on.
    model.setExpansionShortcutEnabledDraft(false);
    // Both drafts go back to their starting values, so the next new assignment doesn't inherit
    // this one's text or its disabled state.
    model.cancelExpansionShortcutEditor();
    QCOMPARE(model.expansionShortcutEditor(), std::nullopt);
    QCOMPARE(model.errorMessage(), std::nullopt);
    QCOMPARE(model.expansionShortcutDraft(), QString());
    QVERIFY(model.expansionShortcutEnabledDraft());

    // Removing closes the sheet and clears the badge.
    model.requestExpansionShortcutAssignment(clips[1].id);
    // The draft comes from what was saved earlier in this test, not from the text cancelled a
    // moment ago.
    QCOMPARE(model.expansionShortcutDraft(), QStringLiteral(";sig"));
    model.removeExpansionShortcutAssignment();
    QCOMPARE(model.expansionShortcutEditor(), std::nullopt);
    QCOMPARE(model.expansionShortcutMenuTitle(clips[1].id), QStringLiteral("Assign Expansion Shortcut..."));
}

void TestMainViewModelEditing::textEditorDraft()
{
    MainViewModelFixture fixture;
    QList<ClipMetadata> clips = fixture.storeClips(1);
    const ClipMetadata image = makeClip(1'000, ClipKind::Image);
    fixture.search.setClips(clips + QList{image});
    MainClipboardViewModel& model = fixture.make();

    // With no draft open, updating and changing the case are ignored and must not create one.
    model.updateTextEditorDraft(QStringLiteral("ignored"));
    model.applyTextEditorCasing(TextCasingAction::Upper);
    QCOMPARE(model.textEditorDraft(), std::nullopt);
    // An image has no text to edit, so the request is refused and returns false.
    model.selectClip(image.id);
    QVERIFY(!model.canEditSelectedText());
    QVERIFY(!model.requestEditSelectedText());

    model.selectClip(clips[0].id);
    QVERIFY(model.requestEditSelectedText());
    model.updateTextEditorDraft(QStringLiteral("mixed Case"));
    // The casing works on the text as edited so far, not on the clip's stored text: "mixed Case"
    // becomes "MIXED CASE".
    model.applyTextEditorCasing(TextCasingAction::Upper);
    QCOMPARE(model.textEditorDraft()->draftText(), QStringLiteral("MIXED CASE"));
    // The armed failure covers one call only: the first save fails and keeps the draft, and the
    // calls after it succeed.
    fixture.editor.calls.fail(QStringLiteral("copyDraftText"), failure);
    QVERIFY(!model.saveTextEditorDraft());
    QVERIFY(model.textEditorDraft().has_value());
    // Copying and saving both go through copyDraftText, but only a successful save closes the
    // draft.
    QVERIFY(model.copyTextEditorDraft());
    QVERIFY(model.textEditorDraft().has_value());
    QVERIFY(model.saveTextEditorDraft());
    QCOMPARE(model.textEditorDraft(), std::nullopt);
    // The failed save, the copy and the second save make 3 calls, so a failing call is counted as
    // well.
    QCOMPARE(fixture.editor.calls.count(QStringLiteral("copyDraftText")), 3);
}

void TestMainViewModelEditing::shortcutFeedback()
{
    MainViewModelFixture fixture;
    MainClipboardViewModel& model = fixture.make();
    const auto completed = ShortcutFeedbackOutcome::Completed;

    // The first timer is cancelled by the second feedback, which leaves after its own time.
    QElapsedTimer shown;
    shown.start();
    // The last argument is a time in nanoseconds: 20'000'000 is 20 ms, and the next feedback gets
    // 250 ms.
    model.showShortcutFeedback(QStringLiteral("P"), QStringLiteral("Pasted"), completed, std::nullopt, 20'000'000);
    model.showShortcutFeedback(QStringLiteral("C"), QStringLiteral("Copied"), completed, std::nullopt, 250'000'000);
    QVERIFY(model.shortcutFeedback().has_value());
    // Each feedback gets the next number, starting at 1, so the second one has id 2.
    QCOMPARE(model.shortcutFeedback()->id, 2);
    QCOMPARE(model.shortcutFeedback()->message, QStringLiteral("Copied"));
    // Waits for the second feedback to leave by itself. Had the first timer survived, it would
    // have gone after about 20 ms and failed the elapsed check below.
    QTRY_COMPARE(model.shortcutFeedback(), std::nullopt);
    // A late turn of the loop only delays the end; the first timer's would have come far sooner.
    QVERIFY2(shown.elapsed() >= 200, qPrintable(QString::number(shown.elapsed())));

    // An older timer finding a newer feedback leaves it, duration 0 included.
    model.showShortcutFeedback(QStringLiteral("P"), QStringLiteral("Pasted"), completed, std::nullopt, 20'000'000);
    // A duration of 0 starts no timer, so this feedback stays until another replaces it or it is
    // cleared.
    model.showShortcutFeedback(QStringLiteral("D"), QStringLiteral("Deleted"), completed, std::nullopt, 0);
    // Four times the 20 ms of the feedback before, long enough for a leftover timer to have fired.
    QTest::qWait(80);
    // The fourth feedback shown by this model is still there, so the earlier timer didn't take it
    // away.
    QCOMPARE(model.shortcutFeedback()->id, 4);
    QVERIFY(!anyTimerActive(model));

    model.showShortcutFeedback(QStringLiteral("E"), QStringLiteral("Edited"), ShortcutFeedbackOutcome::Failed,
                               QStringLiteral("Try again"), 20'000'000);
    // This shows that the helper does find a running timer, which gives the check after clearing
    // its meaning.
    QVERIFY(anyTimerActive(model));
    // Clearing by hand must also stop the timer, or it would stay active with nothing left to
    // remove.
    model.clearShortcutFeedback();
    QCOMPARE(model.shortcutFeedback(), std::nullopt);
    QVERIFY(!anyTimerActive(model));
}

// An application without a display is enough here, but its event loop is needed for the feedback
// timers to fire.
QTEST_GUILESS_MAIN(TestMainViewModelEditing)
#include "TestMainViewModelEditing.moc"
