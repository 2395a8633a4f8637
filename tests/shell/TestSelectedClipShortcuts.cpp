/*
 * Tests the path from a key press on the selected clip to its effect: the key event is mapped to
 * an action, a handler runs that action against the view model, and the model then holds feedback
 * to show. The remaining tests call the paste function directly and look at when it hides or shows
 * the studio. Fakes record the calls made to the services and to the app commands, and can be told
 * to fail, so a test checks both what was called and what the model is left with. A test builds
 * its model first, since the helpers use the fixture and the save presenter made with it. Several
 * effects arrive only in a later turn of the event loop, which is why some checks wait and others
 * deliberately do not.
 */
#include "support/ClipSaveFakes.h"
#include "support/MainViewModelFixture.h"
#include "support/RecordingAppCommandController.h"

#include "browser/ClipSavePresenter.h"
#include "shell/SelectedClipPanelShortcuts.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

using namespace tovarine;
using namespace tovarine::test;
using Action = SelectedClipPanelShortcutAction;

// Needed for the modifiers to travel through a QTest data column.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

// What a test expects the model to show after a shortcut. The guidance has no value when the
// feedback carries no advice, which the tests write as {}.
struct Feedback {
    QString shortcut;
    QString message;
    ShortcutFeedbackOutcome outcome;
    std::optional<QString> guidance;
};

} // namespace

class TestSelectedClipShortcuts final : public QObject {
    Q_OBJECT

private:
    // Owns the view model as well as the fake services behind it, so resetting it ends the
    // references the tests hold to the model.
    std::unique_ptr<MainViewModelFixture> m_fixture;
    QList<ClipMetadata> m_clips;
    // Lives as long as the test object, not one test, so cleanup() has to empty it.
    RecordingAppCommandController m_commands;
    // Shared with the presenter, so a test can change the target file after the presenter is
    // built, as save() does between its two writes.
    std::shared_ptr<ScriptedSaveDestination> m_destination;
    std::unique_ptr<ClipSavePresenter> m_saver;
    // Receives what the shortcut handler logs. The fixture has a log of its own, where save()
    // finds the failed write.
    RecordingLog m_log;

    // Builds a fresh fixture, model and save presenter, and keeps the stored clips in m_clips for
    // selection by index. The default application is set before make(), so the model has one to
    // open clips in.
    MainClipboardViewModel& makeModel(int count = 4)
    {
        m_fixture = std::make_unique<MainViewModelFixture>();
        m_clips = m_fixture->storeClips(count);
        m_fixture->openIn.defaultApplication = OpenInApplicationViewState{
            QStringLiteral("editor.desktop"), QStringLiteral("Editor"), std::nullopt, std::nullopt};
        MainClipboardViewModel& model = m_fixture->make();
        m_destination = std::make_shared<ScriptedSaveDestination>();
        m_saver = std::make_unique<ClipSavePresenter>(m_destination, std::make_shared<HookedSaveWriter>());
        return model;
    }

    /// The focus on the first clip, its action options loaded.
    void focusFirstClip(MainClipboardViewModel& model)
    {
        QVERIFY(model.selectClip(m_clips[0].id));
        // The options are not there as soon as the clip is selected; the wait runs the event loop
        // until both save and open are allowed. Without it an action could be refused merely for
        // coming too early.
        QTRY_VERIFY(model.canSaveSelected() && model.canOpenSelectedInDefaultApplication());
    }

    // Stands for one press of a shortcut. A new handler is made each time, so anything a second
    // press notices comes from the model. Returns whether the handler carried the action out, and
    // needs makeModel() to have run first because it dereferences the fixture and the presenter.
    bool run(Action action)
    {
        SelectedClipShortcutHandler handler(m_fixture->model.get(), nullptr, m_commands, *m_saver, m_log.logger());
        return handler.handle(action);
    }

    // Compares field by field, so a failure names the part that differs. The feedback must be
    // present before it is read.
    static void compareFeedback(const MainClipboardViewModel& model, const Feedback& expected)
    {
        const std::optional<ShortcutFeedbackViewState> shown = model.shortcutFeedback();
        QVERIFY(shown);
        QCOMPARE(shown->shortcut, expected.shortcut);
        QCOMPARE(shown->message, expected.message);
        QCOMPARE(shown->outcome, expected.outcome);
        QCOMPARE(shown->guidance, expected.guidance);
    }

private Q_SLOTS:
    // QTest calls this after each test function and each data row. The presenter goes before the
    // fixture. onShow must be dropped too: the callbacks set in the tests capture local variables
    // by reference, which are gone once the test returns.
    void cleanup()
    {
        m_saver.reset();
        m_fixture.reset();
        m_commands.calls.clear();
        m_commands.onShow = nullptr;
        m_log.clear();
    }

    // Each row gives a key event and the raw value of the action expected from it; an empty action
    // means that the event is not a shortcut.
    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("action");
        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
        QTest::newRow("Ctrl+O") << int(Qt::Key_O) << ctrl << QString() << QStringLiteral("open");
        QTest::newRow("Ctrl+S") << int(Qt::Key_S) << ctrl << QString() << QStringLiteral("save");
        QTest::newRow("Ctrl+M") << int(Qt::Key_M) << ctrl << QString() << QStringLiteral("move");
        QTest::newRow("Ctrl+P") << int(Qt::Key_P) << ctrl << QString() << QStringLiteral("pin");
        QTest::newRow("Ctrl+R") << int(Qt::Key_R) << ctrl << QString() << QStringLiteral("rename");
        QTest::newRow("Ctrl+G") << int(Qt::Key_G) << ctrl << QString() << QStringLiteral("group");
        // Caps Lock changes only the text; the keypad flag does not count.
        QTest::newRow("Ctrl+O, Caps Lock") << int(Qt::Key_O) << ctrl << QStringLiteral("O") << QStringLiteral("open");
        QTest::newRow("Ctrl+S, keypad") << int(Qt::Key_S) << (ctrl | Qt::KeypadModifier) << QString()
                                        << QStringLiteral("save");
        // From here on an additional or different modifier turns the key down, although the letter
        // is one of the six. Only the keypad flag above is ignored.
        QTest::newRow("Ctrl+Shift+S") << int(Qt::Key_S) << (ctrl | Qt::ShiftModifier) << QString() << QString();
        QTest::newRow("Alt+S") << int(Qt::Key_S) << Qt::KeyboardModifiers(Qt::AltModifier) << QString() << QString();
        QTest::newRow("Super+O") << int(Qt::Key_O) << Qt::KeyboardModifiers(Qt::MetaModifier) << QString() << QString();
        QTest::newRow("Ctrl+Alt+O") << int(Qt::Key_O) << (ctrl | Qt::AltModifier) << QString() << QString();
        QTest::newRow("Ctrl+1") << int(Qt::Key_1) << ctrl << QString() << QString();
        // The letter alone is ordinary typing and must not trigger an action.
        QTest::newRow("O") << int(Qt::Key_O) << Qt::KeyboardModifiers() << QStringLiteral("o") << QString();
        // The key decides: Ctrl turns the text into a control character.
        QTest::newRow("Ctrl+O, control text")
            << int(Qt::Key_O) << ctrl << QStringLiteral("\x0f") << QStringLiteral("open");
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, text);
        QFETCH(QString, action);
        // The event is handed straight to the mapping, with no window or focus involved.
        const QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        const std::optional<Action> found = selectedClipShortcutAction(event);
        // No action found is turned into an empty string, to match the rows that expect none.
        QCOMPARE(found ? rawValue(*found) : QString(), action);
    }

    void rawValuesAndFeedbackTexts()
    {
        // Both lists follow the order of the enum, since the loop compares the index with the
        // action's integer value. Index 2, for example, must be "move", with the value 2 and the
        // text Ctrl+M. A new or moved enum value has to be put at the same place in both lists.
        const QStringList raws{QStringLiteral("open"), QStringLiteral("save"),   QStringLiteral("move"),
                               QStringLiteral("pin"),  QStringLiteral("rename"), QStringLiteral("group")};
        const QStringList keys{QStringLiteral("Ctrl+O"), QStringLiteral("Ctrl+S"), QStringLiteral("Ctrl+M"),
                               QStringLiteral("Ctrl+P"), QStringLiteral("Ctrl+R"), QStringLiteral("Ctrl+G")};
        for (int index = 0; index < raws.size(); ++index) {
            const std::optional<Action> action = selectedClipPanelShortcutActionFromRawValue(raws[index]);
            QVERIFY(action);
            QCOMPARE(int(*action), index);
            QCOMPARE(rawValue(*action), raws[index]);
            QCOMPARE(feedbackShortcutText(*action), keys[index]);
        }
        // The lookup is exact: neither a capital letter nor a trailing space is forgiven.
        for (const char* other : {"Open", "", "paste", "open "})
            QVERIFY(!selectedClipPanelShortcutActionFromRawValue(QString::fromLatin1(other)));
    }

    void withoutAViewModelNothingRuns()
    {
        makeModel();
        // Only the model goes; the fixture and presenter stay, so run() passes a null model to the
        // handler. It must return false before it logs the availability or sends a command.
        m_fixture->model.reset();
        QVERIFY(!run(Action::Pin));
        QVERIFY(m_log.events().isEmpty());
        QVERIFY(m_commands.calls.isEmpty());
    }

    void availabilityIsLoggedWithTwelveEntries()
    {
        MainClipboardViewModel& model = makeModel();
        focusFirstClip(model);
        // Two selected clips make grouping possible, which the entries selectedCount=2 and
        // groupAllowed=true rely on.
        model.extendSelectionDown();
        // The result is not looked at, as this test is about the log entry written for the press.
        run(Action::Group);
        const QList<AppLogEvent> events = m_log.events(QStringLiteral("selected-clip-shortcut-availability"));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].level(), AppLogLevel::Notice);
        QCOMPARE(events[0].category(), AppLogCategory::Shortcuts);
        QCOMPARE(events[0].message(), QStringLiteral("Selected clip shortcut availability evaluated"));
        // The entries for open, save, move, pin and rename are compared with the model's own
        // answers, so the log cannot disagree with what the model allows. The whole map is
        // compared, so an extra or absent entry fails as well.
        const LogMetadata expected{
            {QStringLiteral("action"), QStringLiteral("group")},
            {QStringLiteral("settingsShowing"), QStringLiteral("false")},
            {QStringLiteral("renamePresented"), QStringLiteral("false")},
            {QStringLiteral("moveCategoryPickerPresented"), QStringLiteral("false")},
            {QStringLiteral("selectedClipPresent"), QStringLiteral("true")},
            {QStringLiteral("selectedCount"), QStringLiteral("2")},
            {QStringLiteral("openAllowed"), model.canOpenSelectedInDefaultApplication() ? "true" : "false"},
            {QStringLiteral("saveAllowed"), model.canSaveSelected() ? "true" : "false"},
            {QStringLiteral("moveAllowed"), model.canMoveSelectedToAnyCategory() ? "true" : "false"},
            {QStringLiteral("pinAllowed"), model.canPinSelected() ? "true" : "false"},
            {QStringLiteral("renameAllowed"), model.canRenameSelected() ? "true" : "false"},
            {QStringLiteral("groupAllowed"), QStringLiteral("true")},
        };
        QCOMPARE(events[0].metadata(), expected);
    }

    void eachActionRunsAndReports_data()
    {
        // The action travels as an int and is cast back in the test, which spares the enum a
        // metatype declaration.
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("message");
        QTest::newRow("open") << int(Action::Open) << QStringLiteral("Open");
        QTest::newRow("pin") << int(Action::Pin) << QStringLiteral("Pin");
        QTest::newRow("rename") << int(Action::Rename) << QStringLiteral("Rename");
    }

    // Covers the actions that complete on a single clip without hiding the studio. Save hides it
    // and has a test of its own; move and group are covered with the refusals.
    void eachActionRunsAndReports()
    {
        QFETCH(int, action);
        QFETCH(QString, message);
        MainClipboardViewModel& model = makeModel();
        focusFirstClip(model);
        const Action which = Action(action);
        QVERIFY(run(which));
        compareFeedback(model, {feedbackShortcutText(which), message, ShortcutFeedbackOutcome::Completed, {}});
        switch (which) {
        case Action::Open:
            // The feedback alone would not show that the service was reached, so its call is
            // counted as well.
            QCOMPARE(m_fixture->openIn.calls.count(QStringLiteral("openDefaultApplication")), 1);
            break;
        case Action::Pin:
            QCOMPARE(m_fixture->pins.calls.count(QStringLiteral("setPinned")), 1);
            break;
        case Action::Rename:
            // Renaming only opens the sheet at this point; its target is the sign that it is up.
            QVERIFY(model.renameTarget());
            // A second press finds the sheet up: not allowed, the sheet stays.
            QVERIFY(!run(Action::Rename));
            QVERIFY(model.renameTarget());
            compareFeedback(
                model,
                {QStringLiteral("Ctrl+R"), QStringLiteral("Unavailable"), ShortcutFeedbackOutcome::Unavailable, {}});
            break;
        default:
            break;
        }
        // None of these actions hides or shows the studio.
        QVERIFY(m_commands.calls.isEmpty());
    }

    void failuresAndRefusals()
    {
        MainClipboardViewModel& model = makeModel();
        focusFirstClip(model);
        // The action is allowed here but its service fails, which gives the outcome Failed. The
        // refusals further down give Unavailable instead.
        m_fixture->openIn.calls.fail(QStringLiteral("openDefaultApplication"),
                                     PrivacySafeError::platformFailed(QStringLiteral("open-default")));
        QVERIFY(!run(Action::Open));
        compareFeedback(model,
                        {QStringLiteral("Ctrl+O"), QStringLiteral("Failed"), ShortcutFeedbackOutcome::Failed, {}});

        // The failed open's message is taken back first: until then the list stays behind it.
        model.clearActionError();
        // No category of the user's to move to.
        QVERIFY(!run(Action::Move));
        compareFeedback(
            model, {QStringLiteral("Ctrl+M"), QStringLiteral("Unavailable"), ShortcutFeedbackOutcome::Unavailable, {}});
        QVERIFY(!model.moveCategoryPicker());

        // One clip cannot be grouped.
        QVERIFY(!run(Action::Group));
        // Same outcome as the refused move, but with another message and with guidance, because
        // the user can put this right by selecting more clips.
        compareFeedback(model, {QStringLiteral("Ctrl+G"), QStringLiteral("Not available"),
                                ShortcutFeedbackOutcome::Unavailable, QStringLiteral("Select 2 compatible clips")});
        // The refusal comes before the service is asked.
        QCOMPARE(m_fixture->combine.calls.count(QStringLiteral("createCombinedTextClip")), 0);

        // The second clip meets the guidance above, so the same action now completes.
        model.extendSelectionDown();
        m_fixture->combine.combinedClip = makeClip(1'900'000'000, ClipKind::Text, QStringLiteral("Grouped"));
        QVERIFY(run(Action::Group));
        compareFeedback(model,
                        {QStringLiteral("Ctrl+G"), QStringLiteral("Grouped"), ShortcutFeedbackOutcome::Completed, {}});
    }

    void save()
    {
        MainClipboardViewModel& model = makeModel();
        focusFirstClip(model);

        // No save item: "Failed", and the studio stays.
        m_fixture->save.calls.fail(QStringLiteral("saveItem"),
                                   PrivacySafeError::persistenceFailed(QStringLiteral("database-read")));
        QVERIFY(!run(Action::Save));
        compareFeedback(model,
                        {QStringLiteral("Ctrl+S"), QStringLiteral("Failed"), ShortcutFeedbackOutcome::Failed, {}});
        QVERIFY(m_commands.calls.isEmpty());
        // Saving has to be possible again before the second attempt, or that would be refused
        // instead of reaching the writer.
        QTRY_VERIFY(model.canSaveSelected());

        // The failed preparation's message is taken back first, as the list stays behind it
        // until then. A write that fails is told in a window of its own once the presenter is
        // done (the studio is hidden), and logged; the studio keeps its list, not a message.
        model.clearActionError();
        const QTemporaryDir dir;
        // The folder "missing" is never created inside the temporary directory, so the write is
        // bound to fail.
        m_destination->file = dir.filePath(QStringLiteral("missing/Clip.txt"));
        // True although the file cannot be written: the handler's answer and the "Save" feedback
        // cover handing the item over, while the write's result arrives later.
        QVERIFY(run(Action::Save));
        QCOMPARE(m_commands.calls, QStringList{QStringLiteral("hide restoreFocus=false")});
        compareFeedback(model,
                        {QStringLiteral("Ctrl+S"), QStringLiteral("Save"), ShortcutFeedbackOutcome::Completed, {}});
        QTRY_VERIFY(m_saver->failureWindow());
        // A QPointer turns null if the box is deleted, so the last check of this test can tell a
        // closed window from one still open.
        const QPointer<QMessageBox> shown = m_saver->failureWindow();
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->informativeText(), QStringLiteral("The folder \u201Cmissing\u201D no longer exists."));
        QVERIFY(!model.errorMessage().has_value());
        // This is the fixture's log, not the m_log given to the handler.
        const QList<AppLogEvent> logged = m_fixture->log.events(QStringLiteral("present-save"));
        QCOMPARE(logged.size(), 1);
        QVERIFY(logged[0].errorSummary());

        // A write that succeeds leaves no message either; the window stays until closed.
        m_destination->file = dir.filePath(QStringLiteral("Clip.txt"));
        QVERIFY(run(Action::Save));
        // The write finishes after run() has returned, so the file is waited for.
        QTRY_VERIFY(QFile::exists(dir.filePath(QStringLiteral("Clip.txt"))));
        QVERIFY(!model.errorMessage().has_value());
        QVERIFY(shown && shown->isVisible());
    }

    void pastingOneClip()
    {
        MainClipboardViewModel& model = makeModel();
        QVERIFY(model.selectClip(m_clips[1].id));
        pasteSelectedClips(model, m_commands);
        QCOMPARE(m_commands.calls, QStringList{QStringLiteral("hide restoreFocus=false")});

        // Emptied so that the next check sees only the commands of the failing paste.
        m_commands.calls.clear();
        m_fixture->paste.calls.fail(QStringLiteral("pasteClip"),
                                    PrivacySafeError::platformFailed(QStringLiteral("paste-automation-permission")));
        // With a single clip a failure is known before anything is hidden: the studio stays up and
        // the model has the error and a way to recover at once, with no wait in between.
        pasteSelectedClips(model, m_commands);
        QVERIFY(m_commands.calls.isEmpty());
        QVERIFY(model.errorMessage() && model.pasteRecovery());
    }

    void pastingSeveralClipsTakesThemBeforeHiding()
    {
        // Builds the fixture by hand instead of with makeModel(), since the search below needs
        // clips with chosen texts. No save presenter is needed for pasting.
        m_fixture = std::make_unique<MainViewModelFixture>();
        QList<ClipMetadata> clips;
        const char* texts[] = {"alpha one", "beta", "alpha two", "gamma", "alpha three"};
        for (int index = 0; index < 5; ++index)
            clips.append(makeClip(1'800'000'000 - index, ClipKind::Text, QString::fromLatin1(texts[index])));
        m_fixture->search.setClips(clips);
        MainClipboardViewModel& model = m_fixture->make();
        // Of the five clips the query leaves indexes 0, 2 and 4. Extending the selection twice
        // from clip 0 therefore takes 2 and 4 and passes over "beta" and "gamma".
        model.updateSearch(QStringLiteral("alpha"));
        QVERIFY(model.selectClip(clips[0].id));
        model.extendSelectionDown();
        model.extendSelectionDown();
        // Hiding clears the query, as the studio's deactivation does.
        m_commands.calls.clear();
        pasteSelectedClips(model, m_commands);
        model.prepareAfterMainWindowClose();
        QCOMPARE(m_commands.calls, QStringList{QStringLiteral("hide restoreFocus=false")});
        // The paste has not started when the call returns; it runs in a later turn, after the
        // query is gone. The identifiers must have been taken before, or the clips between the
        // matches could get into the paste.
        QCOMPARE(m_fixture->combine.calls.count(QStringLiteral("pasteCombinedText")), 0);
        QTRY_COMPARE(m_fixture->combine.calls.count(QStringLiteral("pasteCombinedText")), 1);
        // Exactly the three matches, in the order of the list.
        QCOMPARE(m_fixture->combine.calls.calls(),
                 QStringList{QStringLiteral("pasteCombinedText %1,%2,%3")
                                 .arg(clips[0].id.text(), clips[2].id.text(), clips[4].id.text())});
        // Still only the hide: a paste that succeeds does not bring the studio back.
        QCOMPARE(m_commands.calls.size(), 1);
    }

    void aFailedCombinedPasteShowsTheStudioWithItsError()
    {
        MainClipboardViewModel& model = makeModel();
        QVERIFY(model.selectClip(m_clips[0].id));
        model.extendSelectionDown();
        model.extendSelectionDown();
        m_fixture->combine.calls.fail(QStringLiteral("pasteCombinedText"),
                                      PrivacySafeError::platformFailed(QStringLiteral("paste-automation-permission")));
        // The studio's show runs the opening reset a turn later.
        bool opened = false;
        // Set before pasting, because the failure makes the paste function ask for the studio to
        // be shown.
        m_commands.onShow = [&model, &opened] {
            QTimer::singleShot(0, &model, [&model, &opened] {
                model.prepareForMainWindowOpen();
                opened = true;
            });
        };
        pasteSelectedClips(model, m_commands);
        QTRY_VERIFY(opened);
        // Unlike a single clip, several are pasted after the hide, so a failure has to show the
        // studio again.
        QCOMPARE(m_commands.calls, (QStringList{QStringLiteral("hide restoreFocus=false"), QStringLiteral("show")}));
        // Checked after the opening reset has run: the error and its recovery must outlive it, or
        // the studio would come back without a reason.
        QVERIFY(model.errorMessage().has_value());
        QVERIFY(model.pasteRecovery().has_value());
    }

    void aPasteBehindTheAttentionStateLeavesTheStudioAsItIs_data()
    {
        // One clip and several take different ways, pasteClip and pasteCombinedText, and both must
        // hold back.
        QTest::addColumn<int>("selected");
        QTest::newRow("one clip") << 1;
        QTest::newRow("two clips") << 2;
        QTest::newRow("three clips") << 3;
    }

    // The selection hidden behind the attention state is not the user's to paste: the
    // studio stays up with it, rather than going away, having the paste refused and
    // coming back with the selection the hide collapsed.
    void aPasteBehindTheAttentionStateLeavesTheStudioAsItIs()
    {
        QFETCH(int, selected);
        MainClipboardViewModel& model = makeModel();
        QVERIFY(model.selectClip(m_clips[0].id));
        // Starts at 1 because selectClip() has already taken the first clip; for three selected
        // clips it extends twice.
        for (int more = 1; more < selected; ++more)
            model.extendSelectionDown();
        // Kept for the comparison at the end, where the same clips in the same order must still be
        // selected.
        const QList<ClipID> selection = model.selectedClipIDs();
        QCOMPARE(selection.size(), selected);
        model.reportStartupError(QStringLiteral("The history could not be read."));
        QVERIFY(model.isShowingAttention());
        bool opened = false;
        // Here the opening reset runs directly within the show, so a wrongly shown studio would be
        // noticed through the flag as well as the recorded calls.
        m_commands.onShow = [&model, &opened] {
            model.prepareForMainWindowOpen();
            opened = true;
        };

        pasteSelectedClips(model, m_commands);
        QCOMPARE(m_commands.calls, QStringList());
        // Whatever the paste left for the next turn has run by the time this does.
        bool turned = false;
        QTimer::singleShot(0, &model, [&turned] { turned = true; });
        QTRY_VERIFY(turned);
        QCOMPARE(m_commands.calls, QStringList());
        QVERIFY(!opened);
        // Neither way of pasting may have been tried, not even one that was then refused.
        QCOMPARE(m_fixture->combine.calls.count(QStringLiteral("pasteCombinedText")), 0);
        QCOMPARE(m_fixture->paste.calls.count(QStringLiteral("pasteClip")), 0);
        QCOMPARE(model.selectedClipIDs(), selection);
        QVERIFY(model.isShowingAttention());
    }
};

QTEST_MAIN(TestSelectedClipShortcuts)
#include "TestSelectedClipShortcuts.moc"
