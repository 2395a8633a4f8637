/*
 * Drives the first-run flow through its four steps, Welcome, Shortcut, Permissions and TryIt, and
 * checks what the model then shows and which callbacks it ran. A test typically prepares the
 * fakes, builds a model over them with make, moves it along, often by step names given to run, and
 * compares the outcome. In the readiness fake, current is the reading a model starts from and
 * found is what the next refresh yields, so found has to be set before the step that checks. The
 * service and the fakes are members shared by the tests, and init resets them before each test
 * function and data row.
 */
#include "platform/PermissionChecker.h"
#include "platform/PermissionSettingsHandoff.h"
#include "presentation/FirstRunOnboardingViewModel.h"
#include "presentation/ShortcutSettingsService.h"
#include "support/PermissionFakes.h"
#include "support/ShortcutFakes.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace tovarine;
using Step = FirstRunOnboardingViewModel::Step;
using Kind = PermissionKind;
using Status = PermissionGrantStatus;
using test::FakeReadinessService;
using test::FakeSettingsOpener;

namespace {

// The check time is fixed, so two snapshots with the same permissions compare equal wherever they
// were built. The empty last field means that no permission was lost since an earlier check.
PermissionReadinessSnapshot snapshot(const QList<PermissionState>& permissions)
{
    return {{permissions}, Date::fromSecondsSince1970(1'700'000'000), {}};
}

// The one snapshot here that counts as full setup: a single press then leaves the Permissions
// step.
const PermissionReadinessSnapshot kReady =
    snapshot({{Kind::InputMonitoring, Status::Enabled}, {Kind::Accessibility, Status::Enabled}});
/// Input Monitoring enabled, Accessibility missing from the list.
const PermissionReadinessSnapshot kInputOnly = snapshot({{Kind::InputMonitoring, Status::Enabled}});
// Both kinds are listed and explicitly off, whereas kInputOnly leaves one kind out; the model has
// to treat either as not ready.
const PermissionReadinessSnapshot kNone =
    snapshot({{Kind::InputMonitoring, Status::NotEnabled}, {Kind::Accessibility, Status::NotEnabled}});

// The command and option modifiers are what the messages call Ctrl and Alt. This shortcut differs
// from the default one, so a test can tell a saved value from a fallback.
const KeyboardShortcut kCtrlAltB{QStringLiteral("b"), 11, {ShortcutModifiers::command, ShortcutModifiers::option}};
// Replaces the permission message once the user has pressed Continue on Permissions without full
// setup, and stays through later steps until a new check or a reset.
const QString kLimited = QStringLiteral("Tovarine is not fully set up until Input Monitoring and paste permission are "
                                        "enabled. You can still browse, search, copy, delete, and open Settings.");

} // namespace

// Qt Test passes column values through the metatype system, so these types are declared for
// addColumn and QFETCH. The macro specialises a Qt template and therefore has to stand outside any
// namespace.
Q_DECLARE_METATYPE(tovarine::PermissionReadinessSnapshot)
Q_DECLARE_METATYPE(tovarine::FirstRunOnboardingViewModel::Step)
Q_DECLARE_METATYPE(tovarine::PermissionKind)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestFirstRunOnboardingViewModel final : public QObject {
    Q_OBJECT

    test::RecordingLog m_log;
    // The service works on this very object and not on a copy: a test may set saved after init has
    // built the service, and the model still sees the value.
    test::FakeShortcutStore m_store;
    // Holds the shortcut in force in active, turns down those listed in refused, and runs the
    // registered action on press.
    test::RecordingShortcutRegistrar m_registrar;
    // Declared after the store and the registrar it refers to, so that it is destroyed before
    // them.
    std::unique_ptr<ShortcutSettingsService> m_service;
    FakeReadinessService m_readiness;
    FakeSettingsOpener m_opener;
    // Counts runs of the activation action that make hands to the model. A test that starts the
    // service with its own action chooses whether that one counts here too.
    int m_activations = 0;
    // Names of the end-of-flow callbacks in the order they ran; comparing the whole list also
    // catches a callback that ran twice.
    QStringList m_actions;
    QList<KeyboardShortcut> m_changes;

    // Builds a model over the shared fakes. Passing false for either flag hands over a null
    // pointer, which the model accepts as having no readiness service or no settings opener. The
    // fakes go in by pointer, so a test can change them after the model exists.
    std::unique_ptr<FirstRunOnboardingViewModel> make(bool withReadiness = true, bool withOpener = true)
    {
        // The four callbacks are, in order, activation, end of a first run, end of a replay, and
        // shortcut change. The two endings record different names, so a test can tell which one
        // was chosen.
        return std::make_unique<FirstRunOnboardingViewModel>(
            AppAboutInfo{}, *m_service, withReadiness ? &m_readiness : nullptr, withOpener ? &m_opener : nullptr,
            [this] { ++m_activations; }, [this] { m_actions.append(QStringLiteral("finish")); },
            [this] { m_actions.append(QStringLiteral("replayFinish")); },
            [this](const KeyboardShortcut& shortcut) { m_changes.append(shortcut); });
    }

    // Lets a data row describe a path as plain words. An unknown word marks the test as failed and
    // ends the path there, so a typing mistake in a row can't pass as a step that did nothing.
    static void run(FirstRunOnboardingViewModel& model, const QStringList& steps)
    {
        for (const QString& step : steps) {
            if (step == QLatin1String("continue"))
                model.continueForward();
            else if (step == QLatin1String("back"))
                model.goBack();
            else if (step == QLatin1String("tried"))
                model.recordShortcutTrySuccess();
            else
                QFAIL(qPrintable(step));
        }
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row. The fakes are reset by
    // assignment, in place, and the service is built afterwards, so it starts from an empty store
    // and a registrar with nothing registered.
    void init()
    {
        m_log.clear();
        m_store = {};
        m_registrar = {};
        m_service = std::make_unique<ShortcutSettingsService>(m_store, m_registrar, m_log.logger());
        m_readiness = {};
        m_opener = {};
        m_activations = 0;
        m_actions.clear();
        m_changes.clear();
    }

    // Building a model only reads state. current and found differ on purpose: had the constructor
    // run a check, the readiness would be kReady and not kInputOnly. The missing opener and the
    // four empty callbacks show that none of them is needed to construct a model.
    void startsOnWelcome()
    {
        m_store.saved = kCtrlAltB;
        m_readiness.current = kInputOnly;
        m_readiness.found = kReady;
        AppAboutInfo info;
        info.appName = QStringLiteral("Tovarine");
        FirstRunOnboardingViewModel model(info, *m_service, &m_readiness, nullptr, {}, {}, {}, {});

        QCOMPARE(model.appInfo(), info);
        QCOMPARE(model.step(), Step::Welcome);
        // The service has not been started, so this value comes from the store alone.
        QCOMPARE(model.shortcut(), kCtrlAltB);
        QCOMPARE(model.permissionReadiness(), kInputOnly);
        QCOMPARE(m_readiness.refreshes, 0);
        QCOMPARE(model.shortcutMessage(), std::nullopt);
        QCOMPARE(model.permissionMessage(), std::nullopt);
        QVERIFY(!model.hasConfirmedLimitedPermissions() && !model.didTryShortcut() && !model.isComplete() &&
                !model.isSkipped() && !model.isReplaying());
        QCOMPARE(model.inputMonitoringFallbackMessage(), std::nullopt);
        // Showing the saved shortcut must not register it.
        QVERIFY(m_registrar.calls.isEmpty());

        // With no service to ask, the model falls back to the unknown snapshot instead of one that
        // claims a status.
        QCOMPARE(make(false)->permissionReadiness(), PermissionReadinessSnapshot::unknown());
    }

    void steps()
    {
        QCOMPARE(FirstRunOnboardingViewModel::allSteps(),
                 (QList<Step>{Step::Welcome, Step::Shortcut, Step::Permissions, Step::TryIt}));
        for (int raw = 0; raw < 4; ++raw)
            QCOMPARE(FirstRunOnboardingViewModel::stepFromRawValue(raw), FirstRunOnboardingViewModel::allSteps()[raw]);
        // Raw values run from 0 to 3, so the neighbours on both sides, -1 and 4, must yield no
        // step.
        QCOMPARE(FirstRunOnboardingViewModel::stepFromRawValue(-1), std::nullopt);
        QCOMPARE(FirstRunOnboardingViewModel::stepFromRawValue(4), std::nullopt);

        // Needed for the loop below: with a permission missing, the first press on Permissions
        // would only confirm, and step number 3 would be recorded twice.
        m_readiness.found = kReady;
        auto model = make();
        QCOMPARE(FirstRunOnboardingViewModel::totalSteps(), 4);
        QList<int> numbers;
        QList<bool> canGoBack;
        // Values are read before each press. The fourth press happens on TryIt and ends the flow,
        // after the last numbers have been taken.
        for (int i = 0; i < 4; ++i) {
            numbers.append(model->stepNumber());
            canGoBack.append(model->canGoBack());
            model->continueForward();
        }
        QCOMPARE(numbers, (QList<int>{1, 2, 3, 4}));
        QCOMPARE(canGoBack, (QList<bool>{false, true, true, true}));
    }

    // Each row gives a path of presses and the state it must end in. The button title depends on
    // the step and on readiness, confirmation or a successful try, so the rows vary these one at a
    // time.
    void transitions_data()
    {
        QTest::addColumn<bool>("withReadiness");
        QTest::addColumn<PermissionReadinessSnapshot>("found");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<std::optional<QString>>("permissionMessage");

        const std::optional<QString> ready = QStringLiteral("Tovarine permissions are ready.");
        const std::optional<QString> pasteNeeded = QStringLiteral("Paste into other apps needs paste permission.");
        const std::optional<QString> unavailable =
            QStringLiteral("Permission status is unavailable in this launch context.");
        const std::optional<QString> limited = kLimited;
        // Two presses lead from Welcome over Shortcut to Permissions. The names firstPress and
        // secondPress count presses made on Permissions itself, so they hold three and four in
        // total.
        const QStringList toPermissions{"continue", "continue"};
        const QStringList firstPress = toPermissions + QStringList{"continue"};
        const QStringList secondPress = firstPress + QStringList{"continue"};

        // No message exists before Permissions is reached, because nothing has been checked yet.
        // Qt Test stores a plain string literal as a QString, which is why the titles need no
        // wrapping.
        QTest::newRow("welcome") << true << kReady << QStringList() << Step::Welcome << "Continue" << false
                                 << std::optional<QString>();
        QTest::newRow("shortcut") << true << kReady << QStringList{"continue"} << Step::Shortcut << "Continue" << false
                                  << std::optional<QString>();
        QTest::newRow("permissions, ready")
            << true << kReady << toPermissions << Step::Permissions << "Continue" << false << ready;
        // Accessibility is missing from the list and still counts as not granted, so the title
        // warns and the message asks for paste permission.
        QTest::newRow("permissions, not ready") << true << kInputOnly << toPermissions << Step::Permissions
                                                << "Continue without Full Setup" << false << pasteNeeded;
        // The found column has no effect here, as there is no service to deliver it; an
        // unavailable status is handled like a missing permission.
        QTest::newRow("permissions, no service") << false << kReady << toPermissions << Step::Permissions
                                                 << "Continue without Full Setup" << false << unavailable;
        QTest::newRow("ready, on to try it")
            << true << kReady << firstPress << Step::TryIt << "Continue Anyway" << false << ready;
        // The first press without full setup stays on the step. It sets the confirmation, swaps in
        // the longer message and turns the title back to Continue.
        QTest::newRow("not ready, first press")
            << true << kInputOnly << firstPress << Step::Permissions << "Continue" << true << limited;
        // Now that the limits are confirmed, the same button moves on. The confirmation and its
        // message are kept on the next step.
        QTest::newRow("not ready, second press")
            << true << kInputOnly << secondPress << Step::TryIt << "Continue Anyway" << true << limited;
        QTest::newRow("no service, second press")
            << false << kReady << secondPress << Step::TryIt << "Continue Anyway" << true << limited;
        // A successful try changes the title only; the step stays TryIt until the user presses on.
        QTest::newRow("tried") << true << kReady << firstPress + QStringList{"tried"} << Step::TryIt
                               << "Start Using Tovarine" << false << ready;
        // Going back neither withdraws the confirmation nor checks again: the title is the plain
        // Continue, and transitions still expects one refresh.
        QTest::newRow("back from try it") << true << kInputOnly << secondPress + QStringList{"back"}
                                          << Step::Permissions << "Continue" << true << limited;
        QTest::newRow("back to shortcut") << true << kInputOnly << secondPress + QStringList{"back", "back"}
                                          << Step::Shortcut << "Continue" << true << limited;
        // Three presses back from TryIt reach Welcome; the fourth has nowhere to go and must leave
        // the step unchanged.
        QTest::newRow("back to welcome") << true << kInputOnly
                                         << secondPress + QStringList{"back", "back", "back", "back"} << Step::Welcome
                                         << "Continue" << true << limited;
    }

    void transitions()
    {
        QFETCH(bool, withReadiness);
        QFETCH(PermissionReadinessSnapshot, found);
        QFETCH(QStringList, steps);
        QFETCH(Step, step);
        QFETCH(QString, title);
        QFETCH(bool, confirmed);
        QFETCH(std::optional<QString>, permissionMessage);

        // Set before the path runs, since the second Continue is the press that reads it.
        m_readiness.found = found;
        auto model = make(withReadiness);
        run(*model, steps);
        QCOMPARE(model->step(), step);
        QCOMPARE(model->primaryButtonTitle(), title);
        QCOMPARE(model->hasConfirmedLimitedPermissions(), confirmed);
        QCOMPARE(model->permissionMessage(), permissionMessage);
        // Only the step into permissions checks; the presses on it judge what it found.
        QCOMPARE(m_readiness.refreshes, steps.count(QStringLiteral("continue")) >= 2 && withReadiness ? 1 : 0);
        // None of the paths goes past TryIt, so neither ending may have been reported.
        QVERIFY(m_actions.isEmpty());
    }

    // With everything ready, three presses reach TryIt and the fourth completes the flow. Ending
    // it this way must not count as skipping.
    void continueOnTryItCompletes()
    {
        m_readiness.found = kReady;
        auto model = make();
        run(*model, {"continue", "continue", "continue", "continue"});
        QVERIFY(model->isComplete());
        QVERIFY(!model->isSkipped());
        QCOMPARE(m_actions, QStringList{"finish"});
        // The flow is left as it ended.
        QCOMPARE(model->step(), Step::TryIt);
    }

    // A confirmation holds only for the limits it was given for. Once a check finds both
    // permissions, it is dropped, and if they are lost again the user has to confirm anew.
    void recheckFindingBothReadyForgetsTheConfirmation()
    {
        m_readiness.found = kInputOnly;
        auto model = make();
        run(*model, {"continue", "continue", "continue"});
        QVERIFY(model->hasConfirmedLimitedPermissions());

        m_readiness.found = kReady;
        model->refreshPermissions();
        QVERIFY(!model->hasConfirmedLimitedPermissions());
        QCOMPARE(model->permissionReadiness(), kReady);
        QCOMPARE(model->permissionMessage(), QStringLiteral("Tovarine permissions are ready."));

        // Both permissions are off now, yet the message speaks of Input Monitoring alone: it comes
        // before the paste permission.
        m_readiness.found = kNone;
        model->refreshPermissions();
        QCOMPARE(model->permissionMessage(),
                 QStringLiteral("Input Monitoring needs permission for paste shortcuts, Text Expansion, and Paste "
                                "Queue."));
        QCOMPARE(model->primaryButtonTitle(), QStringLiteral("Continue without Full Setup"));
        // The earlier confirmation is gone, so this press only confirms again and the step stays.
        // The press after it moves on.
        model->continueForward();
        QCOMPARE(model->step(), Step::Permissions);
        model->continueForward();
        QCOMPARE(model->step(), Step::TryIt);
    }

    // The activations column tells who registered the shortcut in force. The test starts the
    // service with an empty action, so pressing the shortcut counts 1 only if the model registered
    // it, and 0 if the original registration was left alone.
    void shortcutChanges_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<KeyboardShortcut>("proposed");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<KeyboardShortcut>("shortcut");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("activations");

        // Shift by itself doesn't satisfy the rule that a shortcut needs Ctrl, Alt or Super.
        const KeyboardShortcut shiftOnly{QStringLiteral("b"), 11, ShortcutModifiers::shift};
        QTest::newRow("saved") << "update" << kCtrlAltB << false << kCtrlAltB << "Shortcut saved." << 1;
        // The proposed value is unused in this row, as useDefaultShortcut takes none.
        QTest::newRow("default restored") << "default" << KeyboardShortcut() << false
                                          << KeyboardShortcut::defaultOpenStudio() << "Default shortcut restored." << 1;
        // The proposal fails validation before the registrar is touched, so the registration made
        // by start survives and the count stays 0.
        QTest::newRow("invalid") << "update" << shiftOnly << false << kCtrlAltB
                                 << "Choose a shortcut with Ctrl, Alt, or Super." << 0;
        // Here the registrar itself says no. The old shortcut is then registered again, this time
        // with the model's action, hence 1 although the visible shortcut is unchanged.
        QTest::newRow("refused") << "update" << KeyboardShortcut::defaultOpenStudio() << true << kCtrlAltB
                                 << "That shortcut could not be registered." << 1;
    }

    void shortcutChanges()
    {
        QFETCH(QString, operation);
        QFETCH(KeyboardShortcut, proposed);
        QFETCH(bool, refused);
        QFETCH(KeyboardShortcut, shortcut);
        QFETCH(QString, message);
        QFETCH(int, activations);

        // Ctrl+Alt+B is in force before the change.
        m_store.saved = kCtrlAltB;
        // The action is deliberately empty, so that a later press counts only when the model has
        // registered something itself.
        QCOMPARE(m_service->start([] {}), ShortcutSettingsService::Result::applied(kCtrlAltB));
        // Set after start, which has to succeed first, and limited to the default shortcut so that
        // Ctrl+Alt+B can still be restored.
        if (refused)
            m_registrar.refused = {KeyboardShortcut::defaultOpenStudio()};
        auto model = make();
        operation == QLatin1String("default") ? model->useDefaultShortcut() : model->updateShortcut(proposed);

        QCOMPARE(model->shortcut(), shortcut);
        QCOMPARE(model->shortcutMessage(), message);
        // A proposal that did not take is told as a refusal.
        const bool took = operation == QLatin1String("default") || shortcut == proposed;
        // The default operation is judged by its name, since its proposed value is an empty
        // shortcut that never equals the result.
        QCOMPARE(model->isShortcutMessageRefusal(), !took);
        // The change callback runs exactly once even if the proposal failed, and it carries the
        // shortcut in force, not the rejected one.
        QCOMPARE(m_changes, QList<KeyboardShortcut>{shortcut});
        QCOMPARE(m_registrar.active, shortcut);
        // What the model registered, also by restoring, runs its activation action.
        m_registrar.press();
        QCOMPARE(m_activations, activations);
    }

    // Between the beginning and the end of recording no shortcut is active. The rows cover the
    // three ways out: the old one returns, one saved meanwhile stays, or the old one can't be
    // registered again.
    void recordingHoldsNoShortcut_data()
    {
        QTest::addColumn<bool>("savesMeanwhile");
        QTest::addColumn<bool>("refusesOld");
        QTest::addColumn<KeyboardShortcut>("inForce");
        QTest::addColumn<std::optional<QString>>("message");

        QTest::newRow("the old one back") << false << false << kCtrlAltB << std::optional<QString>();
        QTest::newRow("a save meanwhile stays") << true << false << KeyboardShortcut::defaultOpenStudio()
                                                << std::optional(QStringLiteral("Default shortcut restored."));
        // The model goes on showing Ctrl+Alt+B although nothing is active, and the refusal message
        // tells the user why it doesn't respond.
        QTest::newRow("the old one refused")
            << false << true << kCtrlAltB << std::optional(QStringLiteral("That shortcut could not be registered."));
    }

    void recordingHoldsNoShortcut()
    {
        QFETCH(bool, savesMeanwhile);
        QFETCH(bool, refusesOld);
        QFETCH(KeyboardShortcut, inForce);
        QFETCH(std::optional<QString>, message);
        m_store.saved = kCtrlAltB;
        auto model = make();
        // This action counts just as the model's own does, so the final press expects 1 whichever
        // of the two ends up registered.
        m_service->start([this] { ++m_activations; });

        model->beginShortcutRecording();
        QCOMPARE(m_registrar.active, std::nullopt);
        if (savesMeanwhile)
            model->useDefaultShortcut();
        // Set only after recording has begun, so the first registration goes through and just the
        // attempt to bring it back fails.
        if (refusesOld)
            m_registrar.refused = {kCtrlAltB};
        model->endShortcutRecording();

        QCOMPARE(m_registrar.active, refusesOld ? std::nullopt : std::optional(inForce));
        QCOMPARE(model->shortcut(), inForce);
        QCOMPARE(model->shortcutMessage(), message);
        QCOMPARE(model->isShortcutMessageRefusal(), refusesOld);
        // With nothing active the press runs no action, which gives 0 in the refused row.
        m_registrar.press();
        QCOMPARE(m_activations, refusesOld ? 0 : 1);
    }

    // setShortcut and rejectShortcut only change what the model displays. Neither may register,
    // save or report a change; that is left to updateShortcut and useDefaultShortcut.
    void recorderValuesRegisterNothing()
    {
        auto model = make();
        model->setShortcut(kCtrlAltB);
        QCOMPARE(model->shortcut(), kCtrlAltB);
        model->rejectShortcut(QStringLiteral("Escape cannot be a shortcut."));
        QCOMPARE(model->shortcutMessage(), QStringLiteral("Escape cannot be a shortcut."));
        QVERIFY(model->isShortcutMessageRefusal());
        // Rejecting a later input keeps the value set before it.
        QCOMPARE(model->shortcut(), kCtrlAltB);
        QVERIFY(m_registrar.calls.isEmpty());
        QCOMPARE(m_store.saveCalls, 0);
        QVERIFY(m_changes.isEmpty());
    }

    // A successful try counts only on the TryIt step. Reported earlier, on Permissions, it is
    // ignored completely and even the shortcut message is left standing.
    void tryIt()
    {
        m_readiness.found = kReady;
        auto model = make();
        run(*model, {"continue", "continue"});
        model->rejectShortcut(QStringLiteral("refused"));
        model->recordShortcutTrySuccess();
        QVERIFY(!model->didTryShortcut());
        QCOMPARE(model->shortcutMessage(), QStringLiteral("refused"));

        model->continueForward();
        // The store is empty, so the text names the default shortcut.
        QCOMPARE(model->tryItMessage(),
                 QStringLiteral("Press Ctrl+Alt+V now, or continue and use the tray icon any time."));
        model->recordShortcutTrySuccess();
        QVERIFY(model->didTryShortcut());
        // Success also clears the refusal left over from before, which would contradict the
        // message that the shortcut works.
        QCOMPARE(model->shortcutMessage(), std::nullopt);
        QCOMPARE(model->tryItMessage(), QStringLiteral("Shortcut works. Tovarine is ready."));
        QCOMPARE(model->primaryButtonTitle(), QStringLiteral("Start Using Tovarine"));
    }

    // The wording depends on the kind and on whether the settings opened, failed to open or had no
    // opener at all. The fallback hint needs Input Monitoring and a request that reached an
    // opener; it appears even if opening failed, but not without an opener.
    void permissionTexts_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("withOpener");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("fallback");

        QTest::newRow("accessibility opened")
            << Kind::Accessibility << true << true
            << "Opened the settings for Accessibility. Make sure Tovarine runs in an X11 session whose display "
               "server offers XTEST, return to Tovarine, then choose Recheck."
            << false;
        QTest::newRow("accessibility not opened")
            << Kind::Accessibility << true << false
            << "Could not open settings: no settings pane grants Accessibility here. Start Tovarine in an X11 "
               "session whose display server offers XTEST and RECORD (Wayland offers neither)."
            << false;
        QTest::newRow("accessibility, no opener")
            << Kind::Accessibility << false << false
            << "Start Tovarine in an X11 session whose display server offers XTEST to turn on Accessibility." << false;
        QTest::newRow("input monitoring opened")
            << Kind::InputMonitoring << true << true
            << "Opened the settings for Input Monitoring. Make sure Tovarine runs in an X11 session whose display "
               "server offers RECORD, return to Tovarine, then choose Recheck."
            << true;
        QTest::newRow("input monitoring not opened")
            << Kind::InputMonitoring << true << false
            << "Could not open settings: no settings pane grants Input Monitoring here. Start Tovarine in an X11 "
               "session whose display server offers XTEST and RECORD (Wayland offers neither)."
            << true;
        QTest::newRow("input monitoring, no opener")
            << Kind::InputMonitoring << false << false
            << "Start Tovarine in an X11 session whose display server offers RECORD to turn on Input Monitoring."
            << false;
    }

    void permissionTexts()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, withOpener);
        QFETCH(bool, opens);
        QFETCH(QString, message);
        QFETCH(bool, fallback);

        // Input Monitoring has to be off, or the fallback hint would be missing for another reason
        // than the one a row tests.
        m_readiness.current = kNone;
        m_opener.opens = opens;
        auto model = make(true, withOpener);
        model->openPermissionSettings(kind);
        QCOMPARE(model->permissionMessage(), message);
        QCOMPARE(m_opener.requests, withOpener ? QList<Kind>{kind} : QList<Kind>());
        // Asking for the settings must not trigger a check; the user does that with Recheck.
        QCOMPARE(m_readiness.refreshes, 0);
        if (!fallback) {
            QCOMPARE(model->inputMonitoringFallbackMessage(), std::nullopt);
            return;
        }
        QCOMPARE(model->inputMonitoringFallbackMessage(),
                 QStringLiteral("Still not enabled? Input Monitoring needs an X11 session whose display server "
                                "offers RECORD, which Wayland sessions do not offer. Log in to such a session, then "
                                "return here and choose Recheck."));
    }

    // The hint depends on two things: that Input Monitoring settings were requested, and that the
    // permission is still off. The request is remembered across checks, so the hint goes away when
    // the permission is found and returns by itself when it is lost.
    void fallbackNeedsInputMonitoringStillOff()
    {
        m_readiness.current = kNone;
        auto model = make();
        model->openPermissionSettings(Kind::InputMonitoring);
        QVERIFY(model->inputMonitoringFallbackMessage());

        m_readiness.found = kInputOnly;
        model->refreshPermissions();
        QCOMPARE(model->inputMonitoringFallbackMessage(), std::nullopt);

        // A reset forgets the request until it is made again.
        m_readiness.found = kNone;
        model->refreshPermissions();
        QVERIFY(model->inputMonitoringFallbackMessage());
        // Input Monitoring is still off at this point, so the hint can only disappear because the
        // reset dropped the request.
        model->beginReplay();
        QCOMPARE(model->inputMonitoringFallbackMessage(), std::nullopt);
        model->openPermissionSettings(Kind::InputMonitoring);
        QVERIFY(model->inputMonitoringFallbackMessage());
    }

    // Whether the flow was skipped affects only the isSkipped flag; which callback runs depends
    // solely on whether it was a replay.
    void finishRunsOneAction_data()
    {
        QTest::addColumn<bool>("replay");
        QTest::addColumn<bool>("skipping");
        QTest::addColumn<QString>("action");
        QTest::newRow("first run finished") << false << false << "finish";
        QTest::newRow("first run skipped") << false << true << "finish";
        QTest::newRow("replay finished") << true << false << "replayFinish";
        QTest::newRow("replay skipped") << true << true << "replayFinish";
    }

    void finishRunsOneAction()
    {
        QFETCH(bool, replay);
        QFETCH(bool, skipping);
        QFETCH(QString, action);

        auto model = make();
        if (replay)
            model->beginReplay();
        // Both calls work straight from Welcome; ending the flow doesn't require passing through
        // the steps.
        skipping ? model->skip() : model->complete();
        QCOMPARE(m_actions, QStringList{action});
        QVERIFY(model->isComplete());
        QCOMPARE(model->isSkipped(), skipping);
        // The replay flag has to be cleared on ending, or a later ending would be reported as
        // another replay.
        QVERIFY(!model->isReplaying());
        QCOMPARE(m_activations, 0);
    }

    // Moves as much state as possible away from its starting value, then checks that beginReplay
    // and dismissReplay each put it back. A new field in the model needs to be dirtied and checked
    // here as well.
    void resetRestoresEveryField()
    {
        m_readiness.current = kNone;
        m_readiness.found = kInputOnly;
        auto model = make();
        model->openPermissionSettings(Kind::InputMonitoring);
        // Input Monitoring alone is found, so the third press confirms the limits and the fourth
        // reaches TryIt, where the try is accepted.
        run(*model, {"continue", "continue", "continue", "continue", "tried"});
        model->rejectShortcut(QStringLiteral("refused"));
        model->setShortcut(kCtrlAltB);
        model->skip();
        QVERIFY(model->isComplete() && model->isSkipped() && model->didTryShortcut() &&
                model->hasConfirmedLimitedPermissions());
        // Differs from what the check found, so the replay shows whether it takes the service's
        // present reading or keeps the old one.
        m_readiness.current = kReady;

        // Not replaying: nothing happens.
        model->dismissReplay();
        QCOMPARE(model->step(), Step::TryIt);
        QCOMPARE(model->shortcutMessage(), QStringLiteral("refused"));

        model->beginReplay();
        QVERIFY(model->isReplaying());
        QCOMPARE(model->step(), Step::Welcome);
        // Ctrl+Alt+B was only set for display and never saved, so the reset returns to what the
        // service holds, here the default.
        QCOMPARE(model->shortcut(), KeyboardShortcut::defaultOpenStudio());
        QCOMPARE(model->shortcutMessage(), std::nullopt);
        QCOMPARE(model->permissionReadiness(), kReady);
        QCOMPARE(model->permissionMessage(), std::nullopt);
        QVERIFY(!model->hasConfirmedLimitedPermissions() && !model->didTryShortcut() && !model->isComplete() &&
                !model->isSkipped());
        m_readiness.current = kNone;
        QCOMPARE(model->inputMonitoringFallbackMessage(), std::nullopt);

        // Leaves Welcome and sets a message, so that dismissing the replay has something to undo.
        model->continueForward();
        model->rejectShortcut(QStringLiteral("again"));
        model->dismissReplay();
        QVERIFY(!model->isReplaying());
        QCOMPARE(model->step(), Step::Welcome);
        QCOMPARE(model->shortcutMessage(), std::nullopt);
        QCOMPARE(model->permissionReadiness(), kNone);
        // The single entry stems from the skip before the replay. Dismissing a replay runs no
        // ending callback.
        QCOMPARE(m_actions, QStringList{"finish"});
    }
};

// Runs the tests with a core application and no display. The moc include that follows is needed
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestFirstRunOnboardingViewModel)
#include "TestFirstRunOnboardingViewModel.moc"
