/*
 * Exercises the settings model through a fixture of fakes, checking both what the model publishes
 * and what reaches the shortcut registrar, the store and the mail opener. The section tests are
 * tables over free functions that need no fixture. The shortcut tests follow one path: monitoring
 * starts and registers the saved or default shortcut, a save, restore or recording changes it, and
 * the model, registrar and store are then compared. The last two tests send update changes from a
 * worker thread, so they depend on the event loop running at chosen moments.
 */
#include "support/SettingsViewModelFixture.h"
#include "support/ShortcutFakes.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace tovarine;
using Direction = SettingsSectionDirection;
using Section = SettingsSection;

namespace {

const KeyboardShortcut kDefault = KeyboardShortcut::defaultOpenStudio();
// Shares its key and code with kShiftB, so the modifiers alone decide that this one is accepted
// and the other refused.
const KeyboardShortcut kCtrlAltB{QStringLiteral("b"), 11, {ShortcutModifiers::command, ShortcutModifiers::option}};
const KeyboardShortcut kShiftB{QStringLiteral("b"), 11, {ShortcutModifiers::shift}};
// The refusal texts come from the service, so the expected messages follow its wording without
// being repeated here.
const QString kInvalid = ShortcutSettingsService::invalidShortcutReason();
const QString kNotRegistered = ShortcutSettingsService::registrationFailedReason();

using Fixture = test::SettingsViewModelFixture;

} // namespace

// QFETCH and addColumn need these types known to the meta-type system. The macro has to stand
// outside any namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(tovarine::KeyboardShortcut)
Q_DECLARE_METATYPE(tovarine::SettingsSection)
Q_DECLARE_METATYPE(tovarine::SettingsSectionDirection)
Q_DECLARE_METATYPE(std::optional<tovarine::SettingsSection>)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestSettingsViewModel final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sectionsInSidebarOrder_data()
    {
        QTest::addColumn<Section>("section");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("image");

        // The tag is also data: the test parses it as the expected index, so "3" says that
        // Permissions is the fourth section. Inserting a section means renumbering the tags after
        // it.
        const auto row = [](const char* tag, Section section, const char* raw, const char* title, const char* image) {
            QTest::newRow(tag) << section << QString::fromLatin1(raw) << QString::fromLatin1(title)
                               << QString::fromLatin1(image);
        };
        row("0", Section::General, "general", "General", "gearshape");
        row("1", Section::KeyboardShortcut, "keyboardShortcut", "Keyboard Shortcut", "keyboard");
        row("2", Section::TextExpansion, "textExpansion", "Text Expansion", "textformat");
        row("3", Section::Permissions, "permissions", "Permissions", "hand.raised");
        row("4", Section::AppExclusions, "appExclusions", "App Exclusions", "app");
        row("5", Section::Storage, "storage", "Storage", "icloud");
        row("6", Section::BackupRecovery, "backupRecovery", "Backup & Recovery", "arrow.clockwise.icloud");
        row("7", Section::About, "about", "About", "info.circle");
        row("8", Section::Feedback, "feedback", "Feedback", "bubble.left.and.bubble.right");
    }

    void sectionsInSidebarOrder()
    {
        QFETCH(Section, section);
        QFETCH(QString, raw);
        QFETCH(QString, title);
        QFETCH(QString, image);
        // A tag that is not a number would turn into 0 here and be compared as the first position.
        QCOMPARE(allSettingsSections().indexOf(section), QByteArray(QTest::currentDataTag()).toInt());
        QCOMPARE(rawValue(section), raw);
        // Qualified because the fetched local variable title hides the function of the same name.
        QCOMPARE(tovarine::title(section), title);
        QCOMPARE(systemImage(section), image);
        // The way back: the raw value checked above must lead to the section it came from.
        QCOMPARE(settingsSectionFromRawValue(raw), std::optional(section));
    }

    void onlyExactRawValuesNameASection_data()
    {
        // Near misses, each one step from a real raw value: case, surrounding space, or the title
        // in place of the raw value. None may be folded or trimmed into a match.
        QTest::addColumn<QString>("text");
        QTest::newRow("capital") << QStringLiteral("General");
        QTest::newRow("empty") << QString();
        QTest::newRow("padded") << QStringLiteral(" general");
        QTest::newRow("a title") << QStringLiteral("Backup & Recovery");
    }

    void onlyExactRawValuesNameASection()
    {
        QFETCH(QString, text);
        QCOMPARE(settingsSectionFromRawValue(text), std::nullopt);
    }

    void adjacentSectionsClamp_data()
    {
        QTest::addColumn<std::optional<Section>>("current");
        QTest::addColumn<Direction>("direction");
        QTest::addColumn<Section>("expected");

        // Values are wrapped in std::optional because the type streamed into a row has to be
        // exactly the type of its column.
        QTest::newRow("previous from General")
            << std::optional(Section::General) << Direction::Previous << Section::General;
        QTest::newRow("previous from Storage")
            << std::optional(Section::Storage) << Direction::Previous << Section::AppExclusions;
        QTest::newRow("next from About") << std::optional(Section::About) << Direction::Next << Section::Feedback;
        // The last section has no successor, so the result stays where it is and does not wrap
        // round to General.
        QTest::newRow("next from Feedback") << std::optional(Section::Feedback) << Direction::Next << Section::Feedback;
        QTest::newRow("none stays") << std::optional(Section::Permissions) << Direction::None << Section::Permissions;
        // An absent selection counts as General, index 0, so Next gives index 1, Keyboard
        // Shortcut, while None and Previous both give General.
        QTest::newRow("no selection, next") << std::optional<Section>() << Direction::Next << Section::KeyboardShortcut;
        QTest::newRow("no selection, none") << std::optional<Section>() << Direction::None << Section::General;
        QTest::newRow("no selection, previous") << std::optional<Section>() << Direction::Previous << Section::General;
    }

    void adjacentSectionsClamp()
    {
        QFETCH(std::optional<Section>, current);
        QFETCH(Direction, direction);
        QFETCH(Section, expected);
        QCOMPARE(adjacentSection(current, direction), expected);
    }

    void startsOnGeneralWithTheShortcutInForce()
    {
        Fixture f;
        f.store.saved = kCtrlAltB;
        // The fixture already holds a model, so a new one is made after the store is filled to
        // show what a model reads at construction.
        f.model = f.make();

        QCOMPARE(f.model->selectedSection(), std::optional(Section::General));
        QVERIFY(!f.model->isShowingSettings());
        QCOMPARE(f.model->shortcut(), kCtrlAltB);
        QCOMPARE(f.model->shortcutMessage(), std::nullopt);
        QVERIFY(!f.model->didStartShortcutMonitoring());
        // Construction only reads the saved shortcut. Nothing is registered until monitoring is
        // started.
        QVERIFY(f.registrar.calls.isEmpty());
        // Addresses are compared, not values: the model must hand out the very objects it was
        // given, not copies of them.
        QCOMPARE(&f.model->storageViewModel(), &f.storage);
        QCOMPARE(&f.model->appExclusionsViewModel(), &f.appExclusions);
        QCOMPARE(&f.model->softwareUpdateManager(), &f.updates);
    }

    void feedbackOpensTheMailAndKeepsTheSelection_data()
    {
        QTest::addColumn<bool>("viaShowSettings");
        QTest::addColumn<bool>("showing");
        QTest::addColumn<int>("presentations");

        // Showing the settings for Feedback still presents the window, on an
        // unchanged section: the window comes up behind the mail application.
        QTest::newRow("showSettings") << true << true << 1;
        QTest::newRow("selectSection") << false << false << 0;
    }

    void feedbackOpensTheMailAndKeepsTheSelection()
    {
        QFETCH(bool, viaShowSettings);
        QFETCH(bool, showing);
        QFETCH(int, presentations);
        Fixture f;
        f.installPresenter();
        // A section other than the initial General, so that a selection left alone can be told
        // from one reset to its start value.
        f.model->selectSection(Section::Storage);
        // The mail fails to open, yet the request is still counted once and the selection must not
        // fall through to Feedback.
        f.feedback.opens = false;

        if (viaShowSettings)
            f.model->showSettings(Section::Feedback);
        else
            f.model->selectSection(Section::Feedback);

        QCOMPARE(f.feedback.requests, 1);
        QCOMPARE(f.model->selectedSection(), std::optional(Section::Storage));
        QCOMPARE(f.model->isShowingSettings(), showing);
        QCOMPARE(f.presentations, presentations);
    }

    void showingBeforeThePresenterOnlySetsState()
    {
        Fixture f;
        // No presenter is installed yet, so this call can only change the selection and the
        // showing flag.
        f.model->showSettings(Section::Permissions);
        QCOMPARE(f.model->selectedSection(), std::optional(Section::Permissions));
        QVERIFY(f.model->isShowingSettings());

        f.installPresenter();
        // Lowered by hand so that the flag found true at the end was set by the second call.
        f.model->setShowingSettings(false);
        f.model->showSettings(Section::General);
        // One in total: the call made before the presenter existed is not replayed when it is
        // installed.
        QCOMPARE(f.presentations, 1);
        QCOMPARE(f.model->selectedSection(), std::optional(Section::General));
        QVERIFY(f.model->isShowingSettings());
        QCOMPARE(f.feedback.requests, 0);
    }

    void shortcutOutcomes_data()
    {
        // Operation 0 saves the default, 1 saves Shift+B, and any other number restores the
        // default.
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("refusesDefault");
        QTest::addColumn<KeyboardShortcut>("shortcut");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<bool>("refusal");

        // Each starts from Ctrl+Alt+B registered and saved.
        QTest::newRow("a valid save") << 0 << false << kDefault << std::optional(QStringLiteral("Shortcut saved."))
                                      << false;
        QTest::newRow("no primary modifier keeps the old one")
            << 1 << false << kCtrlAltB << std::optional(kInvalid) << true;
        QTest::newRow("the default restored")
            << 2 << false << kDefault << std::optional(QStringLiteral("Default shortcut restored.")) << false;
        // A refused registration must leave the previous shortcut working, so the expected value
        // is Ctrl+Alt+B and not an empty registration.
        QTest::newRow("the default refused keeps the old one")
            << 2 << true << kCtrlAltB << std::optional(kNotRegistered) << true;
    }

    void shortcutOutcomes()
    {
        QFETCH(int, operation);
        QFETCH(bool, refusesDefault);
        QFETCH(KeyboardShortcut, shortcut);
        QFETCH(std::optional<QString>, message);
        QFETCH(bool, refusal);
        Fixture f;
        f.store.saved = kCtrlAltB;
        // The store was filled after the fixture made its model and no new one is made here, so
        // rows that keep Ctrl+Alt+B pass only if the saved value is read later than construction.
        f.model->startShortcutMonitoring();
        if (refusesDefault)
            f.registrar.refused = {kDefault};

        if (operation == 0)
            f.model->saveShortcut(kDefault);
        else if (operation == 1)
            f.model->saveShortcut(kShiftB);
        else
            f.model->restoreDefaultShortcut();

        QCOMPARE(f.model->shortcut(), shortcut);
        QCOMPARE(f.model->shortcutMessage(), message);
        QCOMPARE(f.model->isShortcutMessageRefusal(), refusal);
        // The registrar and the store must agree with the model in every row. After a refusal that
        // means all three still hold Ctrl+Alt+B, with no half-applied change.
        QCOMPARE(f.registrar.active, std::optional(shortcut));
        QCOMPARE(f.store.saved, std::optional(shortcut));
        // What the shortcut runs is the activation action.
        f.registrar.press();
        QCOMPARE(f.activations, 1);
    }

    void shortcutIsWrittenBeforeItsMessage()
    {
        Fixture f;
        QStringList order;
        // Connected without a context object, so each lambda runs directly during the emission and
        // the list records the true order of the signals. A listener to the message can therefore
        // already read the new shortcut.
        connect(f.model.get(), &SettingsViewModel::shortcutChanged, [&] { order << QStringLiteral("shortcut"); });
        connect(f.model.get(), &SettingsViewModel::shortcutMessageChanged, [&] { order << QStringLiteral("message"); });
        f.model->saveShortcut(kCtrlAltB);
        QCOMPARE(order, (QStringList{QStringLiteral("shortcut"), QStringLiteral("message")}));
    }

    void monitoringStartsOnce()
    {
        Fixture f;
        // Leaves a message behind, to show that starting the monitoring clears it.
        f.model->rejectShortcut(QStringLiteral("earlier"));
        f.model->startShortcutMonitoring();
        f.model->startShortcutMonitoring();

        // Two starts but one registration: the second call finds monitoring already started. With
        // nothing saved, the default is what gets registered.
        QCOMPARE(f.registrar.calls, QStringList{QStringLiteral("replace Ctrl+Alt+V")});
        QVERIFY(f.model->didStartShortcutMonitoring());
        QCOMPARE(f.model->shortcutMessage(), std::nullopt);
        // Using the default does not write it to the store.
        QCOMPARE(f.store.saveCalls, 0);
    }

    void recordingHoldsNoShortcut_data()
    {
        // Empty means that no save is tried between the beginning and the end of the recording.
        QTest::addColumn<std::optional<KeyboardShortcut>>("savedMeanwhile");
        QTest::addColumn<KeyboardShortcut>("inForce");
        QTest::addColumn<std::optional<QString>>("message");

        QTest::newRow("nothing saved: the old one back")
            << std::optional<KeyboardShortcut>() << kDefault << std::optional<QString>();
        QTest::newRow("a save meanwhile stays")
            << std::optional(kCtrlAltB) << kCtrlAltB << std::optional(QStringLiteral("Shortcut saved."));
        QTest::newRow("a refused save: the old one back")
            << std::optional(kShiftB) << kDefault << std::optional(kInvalid);
    }

    void recordingHoldsNoShortcut()
    {
        QFETCH(std::optional<KeyboardShortcut>, savedMeanwhile);
        QFETCH(KeyboardShortcut, inForce);
        QFETCH(std::optional<QString>, message);
        Fixture f;
        f.model->startShortcutMonitoring();

        f.model->beginShortcutRecording();
        QCOMPARE(f.registrar.active, std::nullopt);
        // Our own grab must not take the keys the user is recording.
        f.registrar.press();
        QCOMPARE(f.activations, 0);
        // Saved while nothing is registered. The end of the recording must then keep a successful
        // save and bring the old shortcut back only when there was none or it was refused.
        if (savedMeanwhile)
            f.model->saveShortcut(*savedMeanwhile);
        f.model->endShortcutRecording();

        // Registrar and model are checked apart, since the model could show the right shortcut
        // while no grab was in place.
        QCOMPARE(f.registrar.active, std::optional(inForce));
        QCOMPARE(f.model->shortcut(), inForce);
        QCOMPARE(f.model->shortcutMessage(), message);
        f.registrar.press();
        QCOMPARE(f.activations, 1);
    }

    void recordingEndThatCannotRegisterSaysSo()
    {
        Fixture f;
        f.model->startShortcutMonitoring();
        f.model->beginShortcutRecording();
        // Refused only now, so the first registration succeeded and it is the one at the end of
        // the recording that fails.
        f.registrar.refused = {kDefault};
        f.model->endShortcutRecording();

        QCOMPARE(f.registrar.active, std::nullopt);
        // The model goes on showing the default although nothing is registered. The refusal
        // message is what tells the two apart.
        QCOMPARE(f.model->shortcut(), kDefault);
        QCOMPARE(f.model->shortcutMessage(), std::optional(kNotRegistered));
        QVERIFY(f.model->isShortcutMessageRefusal());
    }

    void sameWordsWithTheOtherVerdictAreNews()
    {
        Fixture f;
        f.model->startShortcutMonitoring();
        f.model->rejectShortcut(QStringLiteral("Shortcut saved."));
        QVERIFY(f.model->isShortcutMessageRefusal());
        // Created after the rejection, so it counts only what the save emits.
        QSignalSpy changes(f.model.get(), &SettingsViewModel::shortcutMessageChanged);

        f.model->saveShortcut(kDefault);
        QCOMPARE(f.model->shortcutMessage(), std::optional(QStringLiteral("Shortcut saved.")));
        QVERIFY(!f.model->isShortcutMessageRefusal());
        // The text is the same before and after, and only the refusal flag differs. A comparison
        // of the text alone would suppress this signal and leave listeners with the old verdict.
        QCOMPARE(changes.count(), 1);
    }

    void updateChangesArriveOnTheMainThread()
    {
        Fixture f;
        QList<QThread*> threads;
        // With no context object the lambda runs on whichever thread emits, so the recorded thread
        // is the one the model itself signals from.
        connect(f.model.get(), &SettingsViewModel::softwareUpdateChanged,
                [&threads] { threads.append(QThread::currentThread()); });

        std::unique_ptr<QThread> worker(
            QThread::create([&f] { f.updates.setStatus(SoftwareUpdateAvailability::checking()); }));
        worker->start();
        QVERIFY(worker->wait(10000));
        // The worker has finished, but this thread has not yet returned to its event loop. Zero
        // here shows that the change was queued and not delivered on the worker.
        QCOMPARE(threads.size(), 0);

        QTRY_COMPARE(threads.size(), 1);
        QCOMPARE(threads[0], QThread::currentThread());
        // Keeps the event loop running a little longer, so that a second delivery of the same
        // change would be caught.
        QTest::qWait(50);
        QCOMPARE(threads.size(), 1);
        QCOMPARE(f.model->softwareUpdateManager().status(), SoftwareUpdateAvailability::checking());
    }

    void noUpdateChangeReachesAModelThatIsGone()
    {
        Fixture f;
        int changes = 0;
        connect(f.model.get(), &SettingsViewModel::softwareUpdateChanged, [&changes] { ++changes; });
        std::unique_ptr<QThread> worker(
            QThread::create([&f] { f.updates.setLastUpdateCheckDate(Date::fromSecondsSince1970(1'700'000'000)); }));
        worker->start();
        // Waits without running the event loop, so the change is still undelivered when the model
        // is destroyed.
        QVERIFY(worker->wait(10000));

        // The change is queued for the model; the model goes first.
        f.model.reset();
        QTest::qWait(50);
        QCOMPARE(changes, 0);
        // Later changes find no model either.
        f.updates.setStatus(SoftwareUpdateAvailability::noUpdateFound());
        // Gives the loop time to run anything that the change above might have queued.
        QTest::qWait(50);
        QCOMPARE(changes, 0);
    }
};

// A core application without a GUI is enough, as the tests need only its event loop. The moc
// output is included below the class because Q_OBJECT is used in a source file.
QTEST_GUILESS_MAIN(TestSettingsViewModel)
#include "TestSettingsViewModel.moc"
