/*
 * Drives the paste dispatcher with a fake workspace, key poster and log and a hand-run scheduler,
 * and checks when a paste key is posted, when the target is brought forward and which reason is
 * logged when nothing is pasted. configuration() wraps the fixture's fields in callbacks that read
 * them when called, so a test can change a field after the dispatcher exists and steer its next
 * step. The usual order is to record a target, put this application in front, dispatch, run the
 * scheduler until it is empty and compare. Ordinary dispatches also need the event loop to turn;
 * immediate ones make their first attempt before returning.
 */
#include "platform/PasteDispatcher.h"
#include "support/ErrorTesting.h"
#include "support/FakeApplicationWorkspace.h"
#include "support/FakeKeyPoster.h"
#include "support/ManualScheduler.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace tovarine;
using test::FakeRunningApplication;
using test::FakeRunningApplicationPtr;

namespace {

const QString kOwnIdentifier = QStringLiteral("com.hollbeck.tovarine");
const QString kEditor = QStringLiteral("org.example.Editor.desktop");

// Each value picks the state of the target, the retry limit or an event between attempts in
// immediateDispatch(). The row of the same name holds the expected counts and reason.
enum class Scenario {
    ActiveTarget,
    ComesForward,
    NeverComesForward,
    NoRetries,
    OtherApplicationComesForward,
    TargetQuit,
    NoTarget,
    ClipboardReplaced,
    KeyEventFails,
};

} // namespace

// Lets QTest keep the enum in a data column and fetch it again. It has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Scenario)

class TestPasteDispatcher final : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakeApplicationWorkspace> m_workspace;
    std::unique_ptr<test::ManualScheduler> m_scheduler;
    std::unique_ptr<test::FakeKeyPoster> m_poster;
    test::RecordingLog m_log;
    FakeRunningApplicationPtr m_own;
    FakeRunningApplicationPtr m_target;
    // The starting number does not matter, only whether it changes during a dispatch:
    // ClipboardReplaced raises it from 7 to 8.
    qint64 m_changeCount = 7;
    bool m_ready = true;
    hostkit::PasteKeystroke m_keystroke = hostkit::PasteKeystroke::ControlV;
    int m_primaryOffers = 0;
    bool m_primaryTaken = true;
    int m_readinessChecks = 0;

    // The callbacks capture this fixture, and activationNotices is a plain pointer to the
    // workspace. Each dispatcher is local to its test, so it is gone before init() replaces the
    // workspace, scheduler and poster it uses.
    PasteDispatcher::Configuration configuration(int retryLimit = 5)
    {
        PasteDispatcher::Configuration configuration;
        configuration.applicationBundleIdentifier = kOwnIdentifier;
        configuration.frontmostApplication = PasteDispatcher::frontmostApplicationOf(*m_workspace);
        configuration.pasteEventPoster = [this](hostkit::PasteKeystroke keystroke) {
            return PasteDispatcher::postPasteKeystroke(*m_poster, keystroke);
        };
        configuration.pasteKeystrokeOf = [this](const PasteTargetApplication&) { return m_keystroke; };
        // Counts the offer even when it is refused, so a test can tell a refused selection from
        // one that was never offered.
        configuration.offerClipboardAsPrimarySelection = [this] {
            ++m_primaryOffers;
            return m_primaryTaken;
        };
        configuration.scheduler = m_scheduler->function();
        // Counts its calls so that a test can check that one dispatch asks only once.
        configuration.pasteAutomationReadinessChecker = [this] {
            ++m_readinessChecks;
            return m_ready;
        };
        configuration.activationRetryLimit = retryLimit;
        configuration.activationNotices = m_workspace.get();
        configuration.clipboardChangeCount = [this] { return m_changeCount; };
        configuration.mainBundleIdentifier = kOwnIdentifier;
        return configuration;
    }

    std::unique_ptr<PasteDispatcher> dispatcher(PasteDispatcher::Configuration configuration)
    {
        return std::make_unique<PasteDispatcher>(std::move(configuration), m_log.logger());
    }

    /// The target recorded, then this application in front, as when the studio opened.
    void recordTargetThenOwnInFront(PasteDispatcher& dispatcher)
    {
        // The capture reads whatever is in front, so the target must be there before the call.
        // Activating this application afterwards does not replace the record, because an
        // application with its own identifier is not recorded.
        m_workspace->frontmost = m_target;
        m_target->active = true;
        dispatcher.capturePreviouslyActiveApplication();
        m_workspace->activate(m_own);
    }

    int pasteKeystrokes() const
    {
        // Each a Ctrl+V key-down and key-up; anything else counts as -1.
        const QList<test::PostedKey> ctrlV{{9, true, hostkit::CtrlKey}, {9, false, hostkit::CtrlKey}};
        const QList<test::PostedKey>& posted = m_poster->postedKeys();
        // Walks the posted keys in pairs. Two entries of the right kind give 1 and none give 0;
        // with three, the last slice holds a single entry, matches nothing and gives -1, so a
        // key-down without its key-up cannot pass as a paste.
        for (qsizetype index = 0; index < posted.size(); index += 2) {
            if (posted.mid(index, 2) != ctrlV)
                return -1;
        }
        return int(posted.size() / 2);
    }

    QStringList reasons() const
    {
        QStringList reasons;
        // One event with the wrong level, category or message replaces the whole list, so any test
        // that compares reasons also checks the form of the log entry.
        for (const AppLogEvent& event : m_log.events(QStringLiteral("paste-not-delivered"))) {
            if (event.level() != AppLogLevel::Warning || event.category() != AppLogCategory::Paste ||
                event.message() != QLatin1String("Paste was not delivered"))
                return {QStringLiteral("malformed event")};
            reasons.append(event.metadata().at(QStringLiteral("reason")));
        }
        return reasons;
    }

private Q_SLOTS:
    // Every field that a test may change is put back here, since QTest runs all tests and data
    // rows on one fixture object.
    void init()
    {
        m_workspace = std::make_unique<test::FakeApplicationWorkspace>();
        m_scheduler = std::make_unique<test::ManualScheduler>();
        m_poster = std::make_unique<test::FakeKeyPoster>();
        m_log.clear();
        m_own = std::make_shared<FakeRunningApplication>(kOwnIdentifier);
        m_target = std::make_shared<FakeRunningApplication>(kEditor);
        m_changeCount = 7;
        m_ready = true;
        m_readinessChecks = 0;
        m_keystroke = hostkit::PasteKeystroke::ControlV;
        m_primaryOffers = 0;
        m_primaryTaken = true;
    }

    // A terminal takes Ctrl+V as "insert the next key literally": each target gets the
    // key it pastes at, and a terminal whose key is not known gets none.
    void eachTargetGetsTheKeyItPastesAt_data()
    {
        using Keys = QList<test::PostedKey>;
        QTest::addColumn<hostkit::PasteKeystroke>("keystroke");
        QTest::addColumn<bool>("primaryTaken");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<int>("primaryOffers");
        QTest::addColumn<QStringList>("reasons");
        const auto ctrlShift = hostkit::KeyModifiers(hostkit::CtrlKey | hostkit::ShiftKey);
        QTest::newRow("an application") << hostkit::PasteKeystroke::ControlV << true
                                        << Keys{{9, true, hostkit::CtrlKey}, {9, false, hostkit::CtrlKey}} << 0
                                        << QStringList();
        QTest::newRow("a VTE or Qt terminal")
            << hostkit::PasteKeystroke::ControlShiftV << true << Keys{{9, true, ctrlShift}, {9, false, ctrlShift}} << 0
            << QStringList();
        // The clipboard is offered as the primary selection once, and the Shift+Insert pair
        // follows, since that key takes its text from the primary selection.
        QTest::newRow("xterm") << hostkit::PasteKeystroke::ShiftInsertFromPrimarySelection << true
                               << Keys{{114, true, hostkit::ShiftKey}, {114, false, hostkit::ShiftKey}} << 1
                               << QStringList();
        // When the selection is not taken, no key is posted: it would insert whatever the primary
        // selection held instead of the clip.
        QTest::newRow("xterm, the selection not taken")
            << hostkit::PasteKeystroke::ShiftInsertFromPrimarySelection << false << Keys{} << 1
            << QStringList{"primarySelectionNotTaken"};
        QTest::newRow("a terminal whose paste key is not known")
            << hostkit::PasteKeystroke::Unknown << true << Keys{} << 0 << QStringList{"terminalPasteKeyUnknown"};
    }

    void eachTargetGetsTheKeyItPastesAt()
    {
        QFETCH(hostkit::PasteKeystroke, keystroke);
        QFETCH(bool, primaryTaken);
        QFETCH(QList<test::PostedKey>, keys);
        QFETCH(int, primaryOffers);
        QFETCH(QStringList, reasons);
        m_keystroke = keystroke;
        m_primaryTaken = primaryTaken;
        auto paste = dispatcher(configuration());
        QStringList notices;
        paste->setNotDeliveredNotice([&notices](const QString& message) { notices.append(message); });
        recordTargetThenOwnInFront(*paste);
        // The caller can ask this before dispatching. The answer is false only in the row whose
        // keystroke is Unknown.
        QCOMPARE(paste->knowsPasteKeyOfPreviouslyActiveApplication(), keystroke != hostkit::PasteKeystroke::Unknown);
        // An active target is pasted into on the first attempt, so these rows need neither an
        // activation nor a run of the scheduler.
        m_target->active = true;

        paste->dispatchPasteToPreviouslyActiveApplicationImmediately();
        QCOMPARE(m_poster->postedKeys(), keys);
        QCOMPARE(m_primaryOffers, primaryOffers);
        // The fetched column hides the method of the same name, hence the explicit this.
        QCOMPARE(this->reasons(), reasons);
        // Each logged reason comes with exactly one notice to the user, and a delivered paste
        // gives none.
        QCOMPARE(notices.size(), reasons.size());
        if (keystroke == hostkit::PasteKeystroke::Unknown)
            QVERIFY(notices.value(0).contains(QStringLiteral("The clip is on the clipboard: paste it with the "
                                                             "terminal\u2019s own paste.")));
    }

    void immediateDispatch_data()
    {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<int>("keystrokes");
        QTest::addColumn<int>("activations");
        QTest::addColumn<int>("rechecks");
        QTest::addColumn<QStringList>("reasons");
        QTest::newRow("active target") << Scenario::ActiveTarget << 1 << 0 << 0 << QStringList();
        // The target is asked forward once, is found active at the first recheck, and gets its key
        // then.
        QTest::newRow("comes forward") << Scenario::ComesForward << 1 << 1 << 1 << QStringList();
        // Five rechecks but a single activation request: the dispatcher keeps looking without
        // asking again, and gives up once the limit of 5 is used.
        QTest::newRow("never comes forward")
            << Scenario::NeverComesForward << 0 << 1 << 5 << QStringList{"targetNotActivated"};
        // With a limit of 0 the target is not even asked to come forward, since no recheck could
        // follow to paste into it.
        QTest::newRow("no retries") << Scenario::NoRetries << 0 << 0 << 0 << QStringList{"targetNotActivated"};
        // Another application in front ends the wait at the first recheck. The remaining four are
        // not used, and the key does not land in the wrong window.
        QTest::newRow("another application comes forward")
            << Scenario::OtherApplicationComesForward << 0 << 1 << 1 << QStringList{"otherApplicationActive"};
        QTest::newRow("target quit") << Scenario::TargetQuit << 0 << 0 << 0 << QStringList{"targetTerminated"};
        QTest::newRow("no target") << Scenario::NoTarget << 0 << 0 << 0 << QStringList{"noTarget"};
        // The target does come forward here, but the change count no longer matches the one at the
        // start, so the key is withheld; it would paste something other than the clip.
        QTest::newRow("clipboard replaced")
            << Scenario::ClipboardReplaced << 0 << 1 << 1 << QStringList{"clipboardChanged"};
        // The target is already active, so posting is the only step left that can fail.
        QTest::newRow("key event fails") << Scenario::KeyEventFails << 0 << 0 << 0 << QStringList{"keyEventFailed"};
    }

    void immediateDispatch()
    {
        QFETCH(Scenario, scenario);
        QFETCH(int, keystrokes);
        QFETCH(int, activations);
        QFETCH(int, rechecks);
        QFETCH(QStringList, reasons);
        auto paste = dispatcher(configuration(scenario == Scenario::NoRetries ? 0 : 5));
        if (scenario != Scenario::NoTarget)
            recordTargetThenOwnInFront(*paste);
        // Set after the helper above, which itself changes the active state of the target.
        // KeyEventFails needs an active target in order to reach the posting step at all.
        m_target->active = scenario == Scenario::ActiveTarget || scenario == Scenario::KeyEventFails;
        m_target->comesForwardWhenActivated =
            scenario == Scenario::ComesForward || scenario == Scenario::ClipboardReplaced;
        m_target->terminated = scenario == Scenario::TargetQuit;
        if (scenario == Scenario::KeyEventFails)
            m_poster->failFrom(0);

        paste->dispatchPasteToPreviouslyActiveApplicationImmediately();
        // On the main thread the first attempt ran before the call returned.
        QCOMPARE(m_target->activationRequests, activations);
        // Checked before the scheduler runs, which shows that an active target gets its key within
        // the call itself.
        if (scenario == Scenario::ActiveTarget)
            QCOMPARE(pasteKeystrokes(), 1);
        // This event and the clipboard change below must fall between the first attempt and the
        // first recheck. Any earlier, and the dispatch would begin with them already in place.
        if (scenario == Scenario::OtherApplicationComesForward)
            m_workspace->activate(std::make_shared<FakeRunningApplication>(QStringLiteral("org.example.Other")));
        if (scenario == Scenario::ClipboardReplaced)
            ++m_changeCount;

        int runs = 0;
        // Each run must find exactly one recheck pending, at a delay of 0.05. The bound of 100
        // turns a dispatcher that keeps rescheduling itself into a wrong count instead of a test
        // that hangs.
        for (; m_scheduler->size() > 0 && runs < 100; ++runs) {
            QVERIFY(m_scheduler->delays() == QList<double>{0.05});
            m_scheduler->runAll();
        }
        QCOMPARE(runs, rechecks);
        QCOMPARE(pasteKeystrokes(), keystrokes);
        // The same number as before the rechecks, so none of them asked for activation again.
        QCOMPARE(m_target->activationRequests, activations);
        QCOMPARE(this->reasons(), reasons);
    }

    // Keys typed while the command's own keys are down mix with them, and a target
    // brought forward then takes the held keys: a scheduled paste, which a command asks
    // for, brings the target forward and types its key once they are let go; an
    // immediate one, which a sequence under way makes, at once.
    void aCommandsPasteWaitsForItsKeysToBeLetGo_data()
    {
        QTest::addColumn<bool>("immediate");
        QTest::addColumn<int>("activationsWhileDown");
        QTest::newRow("scheduled") << false << 0;
        QTest::newRow("immediate") << true << 1;
    }

    void aCommandsPasteWaitsForItsKeysToBeLetGo()
    {
        QFETCH(bool, immediate);
        QFETCH(int, activationsWhileDown);
        QList<std::function<void()>> waiting;
        PasteDispatcher::Configuration configuration = this->configuration();
        // Holds the work without running it, as if the keys were still down. Running the list
        // later plays the part of letting them go.
        configuration.afterCommandKeysReleased = [&waiting](std::function<void()> work) {
            waiting.append(std::move(work));
        };
        auto paste = dispatcher(std::move(configuration));
        recordTargetThenOwnInFront(*paste);
        m_target->comesForwardWhenActivated = true;

        if (immediate)
            paste->dispatchPasteToPreviouslyActiveApplicationImmediately();
        else
            paste->dispatchPasteToPreviouslyActiveApplication();
        // Either path brings the sum to 1: a scheduled paste leaves one piece of work waiting and
        // no activation, an immediate one the reverse. The next line tells the two apart.
        QTRY_COMPARE(waiting.size() + m_target->activationRequests, 1);
        QCOMPARE(m_target->activationRequests, activationsWhileDown);
        QCOMPARE(m_poster->postedKeys(), QList<test::PostedKey>());
        // Empty for the immediate paste, which did not wait for the keys, so the loop then does
        // nothing.
        for (const std::function<void()>& work : std::as_const(waiting))
            work();
        QCOMPARE(m_target->activationRequests, 1);
        // The target was only just asked forward; the recheck run here finds it active and posts
        // the key.
        m_scheduler->runAll();
        QCOMPARE(pasteKeystrokes(), 1);
        QCOMPARE(this->reasons(), QStringList());
    }

    // A terminal that asks each new clipboard owner for its formats drops a paste key that
    // comes before our answer: a command's paste waits for that as well as for its keys,
    // both at once, and goes when the later ends.
    void aCommandsPasteWaitsForTheTargetToLookAtTheWrite_data()
    {
        QTest::addColumn<bool>("keysFirst");
        QTest::addColumn<bool>("asksEachNewOwner");
        QTest::newRow("keys let go first") << true << true;
        QTest::newRow("the target looked first") << false << true;
        // Any other target would only keep the paste waiting for the bound.
        QTest::newRow("a target that asks nothing of a new owner") << true << false;
    }

    void aCommandsPasteWaitsForTheTargetToLookAtTheWrite()
    {
        QFETCH(bool, keysFirst);
        QFETCH(bool, asksEachNewOwner);
        std::function<void()> keysUp;
        std::function<void()> looked;
        quintptr lookedAt = 0;
        PasteDispatcher::Configuration configuration = this->configuration();
        configuration.asksEachNewClipboardOwner = [asksEachNewOwner](const PasteTargetApplication&) {
            return asksEachNewOwner;
        };
        configuration.afterCommandKeysReleased = [&keysUp](std::function<void()> work) { keysUp = std::move(work); };
        // Keeps the window id along with the work, so the test can check that the wait is for the
        // target's own window.
        configuration.afterTargetLooked = [&looked, &lookedAt](quintptr window, std::function<void()> work) {
            lookedAt = window;
            looked = std::move(work);
        };
        auto paste = dispatcher(std::move(configuration));
        m_target->windowIdOverride = 0x2400003;
        recordTargetThenOwnInFront(*paste);
        m_target->comesForwardWhenActivated = true;

        paste->dispatchPasteToPreviouslyActiveApplication();
        // Such a target waits for the keys alone. Once they are up the paste goes out, the count
        // of waiting pastes falls from 1 to 0, and afterTargetLooked has not been called.
        if (!asksEachNewOwner) {
            QTRY_VERIFY(keysUp);
            QCOMPARE(paste->scheduledPastesWaiting(), 1);
            keysUp();
            m_scheduler->runAll();
            QVERIFY(!looked);
            QCOMPARE(paste->scheduledPastesWaiting(), 0);
            QCOMPARE(pasteKeystrokes(), 1);
            return;
        }
        // Both callbacks are in hand before either is run, which shows that the two waits start
        // together. Started one after the other, the second would still be empty and this check
        // would time out.
        QTRY_VERIFY(keysUp && looked);
        QCOMPARE(lookedAt, quintptr(0x2400003));
        (keysFirst ? keysUp : looked)();
        m_scheduler->runAll();
        // With one wait over and the other still open, the target has not been asked forward,
        // whichever ended first.
        QCOMPARE(m_target->activationRequests, 0);
        (keysFirst ? looked : keysUp)();
        m_scheduler->runAll();
        QCOMPARE(pasteKeystrokes(), 1);
        QCOMPARE(this->reasons(), QStringList());
    }

    // The server hands a closed client's window ids to the next client, so an editor
    // closed and started again may come back under the window id it had.
    void aRestartedApplicationUnderTheSameWindowIdTakesThePaste_data()
    {
        QTest::addColumn<qint64>("formerProcess");
        QTest::addColumn<qint64>("newProcess");
        QTest::addColumn<bool>("formerSeenEnded");
        // In the first row both the process and the ended state differ. In the second both
        // processes are 0, so only the end of the former client shows that the window has a new
        // owner.
        QTest::newRow("another process") << qint64(4100) << qint64(4200) << true;
        QTest::newRow("neither names its process") << qint64(0) << qint64(0) << true;
        // The new window may be announced before the former client is seen gone: the
        // process alone tells the two apart.
        QTest::newRow("another process, the former not yet seen ended") << qint64(4100) << qint64(4200) << false;
    }

    void aRestartedApplicationUnderTheSameWindowIdTakesThePaste()
    {
        QFETCH(qint64, formerProcess);
        QFETCH(qint64, newProcess);
        QFETCH(bool, formerSeenEnded);
        auto paste = dispatcher(configuration());
        // The activation observer is installed on a later turn of the event loop, not in the
        // constructor. Without this turn the activations below would go unrecorded.
        QCoreApplication::processEvents();
        QVERIFY(paste->isObservingActivation());
        const auto former = std::make_shared<FakeRunningApplication>(kEditor, std::nullopt, formerProcess);
        former->windowIdOverride = 0x1a00007;
        m_workspace->activate(former);
        QCOMPARE(paste->previouslyActiveApplication()->isActive(), true);

        former->terminated = formerSeenEnded;
        const auto restarted = std::make_shared<FakeRunningApplication>(kEditor, std::nullopt, newProcess);
        restarted->windowIdOverride = former->windowIdOverride;
        m_workspace->activate(restarted);
        // Puts this application in front, so the paste has to bring its target forward, and the
        // count on the restarted application shows which of the two was asked.
        m_workspace->activate(m_own);
        restarted->comesForwardWhenActivated = true;

        paste->dispatchPasteToPreviouslyActiveApplicationImmediately();
        while (m_scheduler->size() > 0)
            m_scheduler->runAll();
        QCOMPARE(pasteKeystrokes(), 1);
        QCOMPARE(restarted->activationRequests, 1);
        QCOMPARE(reasons(), QStringList());
    }

    // The target is active and the hand-run scheduler is never run here, so the key seen later can
    // only come from a turn of the event loop.
    void ordinaryDispatchWaitsForTheNextTurn()
    {
        auto paste = dispatcher(configuration());
        recordTargetThenOwnInFront(*paste);
        m_target->active = true;

        paste->dispatchPasteToPreviouslyActiveApplication();
        QCOMPARE(pasteKeystrokes(), 0);
        QTRY_COMPARE(pasteKeystrokes(), 1);
    }

    void dispatchKeepsTheTargetItStartedWith()
    {
        auto paste = dispatcher(configuration());
        QCoreApplication::processEvents();
        // The test rests on the observer: without it the other application would not be recorded,
        // and there would be no newer record for the dispatch to ignore.
        QVERIFY(paste->isObservingActivation());
        recordTargetThenOwnInFront(*paste);
        const auto other = std::make_shared<FakeRunningApplication>(QStringLiteral("org.example.Other"));

        paste->dispatchPasteToPreviouslyActiveApplication();
        // Recorded after the dispatch began, and active: still no paste lands there.
        m_workspace->activate(other);
        // Runs the queued dispatch, which now finds the other application in front.
        QCoreApplication::processEvents();
        while (m_scheduler->size() > 0)
            m_scheduler->runAll();
        QCOMPARE(pasteKeystrokes(), 0);
        // The record has moved on to the other application while the dispatch still held the
        // editor. Had the dispatch read the record late, it would have found an active target and
        // pasted there.
        QCOMPARE(paste->previouslyActiveApplication()->bundleIdentifier(), QStringLiteral("org.example.Other"));
        QCOMPARE(reasons(), QStringList{"otherApplicationActive"});
    }

    void missingPermissionThrowsAndActivatesNothing_data()
    {
        QTest::addColumn<bool>("immediately");
        QTest::newRow("ordinary") << false;
        QTest::newRow("immediate") << true;
    }

    void missingPermissionThrowsAndActivatesNothing()
    {
        QFETCH(bool, immediately);
        auto paste = dispatcher(configuration());
        recordTargetThenOwnInFront(*paste);
        m_ready = false;

        // Both forms throw from the call itself, so the caller learns of the missing permission at
        // once and not through a notice.
        QCOMPARE(test::failureOf([&] {
                     if (immediately)
                         paste->dispatchPasteToPreviouslyActiveApplicationImmediately();
                     else
                         paste->dispatchPasteToPreviouslyActiveApplication();
                 }),
                 test::platformFailed("paste-automation-permission"));
        QCOMPARE(m_readinessChecks, 1);
        // Gives any queued work its chance to run, so the zeros below show that nothing had been
        // left behind before the throw.
        QCoreApplication::processEvents();
        QCOMPARE(m_scheduler->size(), 0);
        QCOMPARE(m_target->activationRequests, 0);
        QCOMPARE(pasteKeystrokes(), 0);
        // This failure reaches the caller as an error and is not logged as an undelivered paste as
        // well.
        QVERIFY(m_log.events().isEmpty());
    }

    void readinessFallsBackToTheAccessibilityCheck()
    {
        PasteDispatcher::Configuration withoutReadiness = configuration();
        // With no readiness check set, the accessibility check decides, and its refusal gives the
        // same error.
        withoutReadiness.pasteAutomationReadinessChecker = nullptr;
        withoutReadiness.accessibilityPermissionChecker = [] { return false; };
        auto paste = dispatcher(std::move(withoutReadiness));
        QCOMPARE(test::failureOf([&] { paste->dispatchPasteToPreviouslyActiveApplication(); }),
                 test::platformFailed("paste-automation-permission"));
    }

    void recordsOtherApplicationsOnly_data()
    {
        QTest::addColumn<QVariant>("ownIdentifier");
        QTest::addColumn<QVariant>("candidateIdentifier");
        QTest::addColumn<bool>("candidateQuit");
        QTest::addColumn<bool>("recorded");
        const QVariant none;
        QTest::newRow("another application") << QVariant(kOwnIdentifier) << QVariant(kEditor) << false << true;
        QTest::newRow("this application") << QVariant(kOwnIdentifier) << QVariant(kOwnIdentifier) << false << false;
        QTest::newRow("no identifier") << QVariant(kOwnIdentifier) << none << false << true;
        // Two missing identifiers count as equal, so the candidate is taken for this application
        // and skipped. In the row above only one side lacks an identifier, so the candidate counts
        // as another application.
        QTest::newRow("no identifier on either side") << none << none << false << false;
        QTest::newRow("quit") << QVariant(kOwnIdentifier) << QVariant(kEditor) << true << false;
    }

    void recordsOtherApplicationsOnly()
    {
        QFETCH(QVariant, ownIdentifier);
        QFETCH(QVariant, candidateIdentifier);
        QFETCH(bool, candidateQuit);
        QFETCH(bool, recorded);
        // An invalid QVariant in a row stands for no identifier at all, which is not the same as
        // an empty one.
        const auto optionalText = [](const QVariant& value) {
            return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
        };
        PasteDispatcher::Configuration withIdentifier = configuration();
        withIdentifier.applicationBundleIdentifier = optionalText(ownIdentifier);
        // With no notices to observe, the two captures below are the only source of the record.
        withIdentifier.activationNotices = nullptr;
        auto paste = dispatcher(std::move(withIdentifier));
        // Recorded first so that a skipped candidate shows as this one still in place. That also
        // proves that skipping a candidate does not clear an earlier record.
        const auto earlier = std::make_shared<FakeRunningApplication>(QStringLiteral("org.example.Earlier"));
        m_workspace->frontmost = earlier;
        paste->capturePreviouslyActiveApplication();

        const auto candidate = std::make_shared<FakeRunningApplication>(optionalText(candidateIdentifier));
        candidate->terminated = candidateQuit;
        m_workspace->frontmost = candidate;
        paste->capturePreviouslyActiveApplication();
        QCOMPARE(paste->previouslyActiveApplication()->bundleIdentifier(),
                 optionalText(recorded ? candidateIdentifier : QVariant(QStringLiteral("org.example.Earlier"))));
    }

    void restoreActivatesALiveTargetLater()
    {
        auto paste = dispatcher(configuration());
        recordTargetThenOwnInFront(*paste);

        paste->restorePreviouslyActiveApplication();
        // The activation waits for a turn of the event loop, which QTRY_COMPARE then provides.
        QCOMPARE(m_target->activationRequests, 0);
        QTRY_COMPARE(m_target->activationRequests, 1);

        // The record still names the application after it has quit, but a restore leaves it alone:
        // the count stays at 1.
        m_target->terminated = true;
        paste->restorePreviouslyActiveApplication();
        QCoreApplication::processEvents();
        QCOMPARE(m_target->activationRequests, 1);
    }

    void aRestoreOvertakenByTheStudioShownAgainActivatesNothing()
    {
        auto paste = dispatcher(configuration());
        recordTargetThenOwnInFront(*paste);

        // Hidden with focus restore, then shown again before the restore's turn came.
        paste->restorePreviouslyActiveApplication();
        // This application is in front, so the record does not change, but the capture cancels the
        // restore still queued from before it.
        paste->capturePreviouslyActiveApplication();
        // A restore asked for after that show still runs: the marker that it did.
        paste->restorePreviouslyActiveApplication();
        QTRY_COMPARE(m_target->activationRequests, 1);
        // One more turn, in case the overtaken restore would run late. Two restores were asked
        // for, and a count of 2 here would mean that the first was not cancelled.
        QCoreApplication::processEvents();
        QCOMPARE(m_target->activationRequests, 1);
    }

    void observesActivationOnlyAsThisProgram_data()
    {
        QTest::addColumn<QString>("mainBundleIdentifier");
        QTest::addColumn<bool>("observes");
        QTest::newRow("same identifier") << kOwnIdentifier << true;
        QTest::newRow("other identifier") << QStringLiteral("com.example.host") << false;
    }

    void observesActivationOnlyAsThisProgram()
    {
        QFETCH(QString, mainBundleIdentifier);
        QFETCH(bool, observes);
        // In front before the dispatcher exists, so no later notice announces it. It can be
        // recorded only by the look that goes with installing the observer.
        m_workspace->activate(m_target);
        PasteDispatcher::Configuration observing = configuration();
        observing.mainBundleIdentifier = mainBundleIdentifier;
        auto paste = dispatcher(std::move(observing));
        QVERIFY(!paste->isObservingActivation());
        QCoreApplication::processEvents();
        QCOMPARE(paste->isObservingActivation(), observes);
        // Installing the observer also records what is in front.
        QCOMPARE(paste->previouslyActiveApplication() != nullptr, observes);

        const auto other = std::make_shared<FakeRunningApplication>(QStringLiteral("org.example.Other"));
        m_workspace->activate(other);
        m_workspace->activate(m_own);
        const PasteTargetApplicationPtr recorded = paste->previouslyActiveApplication();
        // When observing, the other application is kept although this one came forward after it.
        // When not observing, nothing is recorded.
        QCOMPARE(recorded ? recorded->bundleIdentifier() : std::nullopt,
                 observes ? std::optional<QString>(QStringLiteral("org.example.Other")) : std::nullopt);
    }
};

// Provides an application object without a GUI: the queued dispatches and restores need an event
// loop but no windows.
QTEST_GUILESS_MAIN(TestPasteDispatcher)
#include "TestPasteDispatcher.moc"
