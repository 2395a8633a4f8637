/*
 * Drives LocalTextExpansionDispatchService through whole expansions and checks which effects it
 * makes, in what order and how far apart. Recorders stand in for the deleter, the clipboard
 * writer, the paste dispatcher and the hold on the user's typing; each notes its calls with a
 * time, and steps() merges them into one history. Clips, groups and assignments come from a real
 * store, so a test can also see whether the expansion was recorded. One test swaps in the real
 * PasteDispatcher over a fake workspace, to check which application in front is accepted.
 */
#include "platform/PasteDispatcher.h"
#include "services/LocalTextExpansionDispatchService.h"
#include "storage/repositories/ExpansionShortcutAssignmentRepository.h"
#include "support/ErrorTesting.h"
#include "support/FakeApplicationWorkspace.h"
#include "support/FakeKeyPoster.h"
#include "support/PasteFixture.h"
#include "support/RecordingPasteDispatcher.h"
#include "support/RecordingPasteboardWriter.h"
#include "support/RecordingTypedTextDeleter.h"
#include "support/RecordingTypingHolding.h"
#include "support/TestSupport.h"

#include <QTest>

#include <algorithm>
#include <chrono>

using namespace tovarine;
using Clock = std::chrono::steady_clock;

namespace {

/// One effect of an expansion, in the order made.
struct Step {
    QString what;
    // Monotonic, so calls noted by different recorders can be ordered and their gaps measured even
    // if the system time changes.
    Clock::time_point at;
};

double secondsBetween(const Step& from, const Step& to)
{
    return std::chrono::duration<double>(to.at - from.at).count();
}

} // namespace

class TestTextExpansionDispatchService final : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PasteStoreFixture> m_store;
    // Uses the database of `m_store`, so it is created after the store and released before it.
    std::unique_ptr<SQLiteExpansionShortcutAssignmentRepository> m_assignments;
    test::RecordingTypedTextDeleter m_deleter;
    test::RecordingPasteboardWriter m_writer;
    test::RecordingPasteDispatcher m_dispatcher;
    test::RecordingTypingHolding m_typing;

    // The order of the fields matters: some tests fill them by position, as in {0, 0} or {-1,
    // -0.5, true, false}.
    struct Options {
        double prePasteDelay = LocalTextExpansionDispatchService::defaultPrePasteDelay;
        double sequencePasteDelay = LocalTextExpansionDispatchService::defaultSequencePasteDelay;
        bool withGroups = true;
        bool withAssignments = true;
        bool holdingTyping = false;
    };

    // Builds a new service over the fixtures of the running test. An option switched off becomes a
    // null pointer, which is how the service is told to do without groups, recording or the typing
    // hold.
    LocalTextExpansionDispatchService service(Options options)
    {
        return LocalTextExpansionDispatchService(
            m_store->clips, m_store->payloads, options.withGroups ? &m_store->groups : nullptr,
            options.withAssignments ? m_assignments.get() : nullptr, m_deleter, m_writer, m_dispatcher,
            options.prePasteDelay, options.sequencePasteDelay, options.holdingTyping ? &m_typing : nullptr);
    }

    /// An enabled code for `clip`, stored.
    TextExpansionMatch matchFor(const ClipID& clip, qsizetype length = 4, bool enabled = true)
    {
        const Date at = Date::fromSecondsSince1970(1718000000);
        const ExpansionShortcutAssignment assignment(ExpansionShortcutAssignmentID::random(), clip,
                                                     QStringLiteral("sig"), std::nullopt, enabled, at, at);
        // Stored as well as returned, because lastExpanded() reads the row back by its id.
        m_assignments->upsert(assignment);
        // The length is independent of the code's text. The default 4 fits "sig" and its trigger
        // key; tests pass 5 or 0 to show that the service deletes by this number.
        return TextExpansionMatch{assignment, ExpansionDelimiterKind::TriggerKey, length};
    }

    /// Every effect, oldest first: "capture", "delete 4", "write <text>", "paste".
    QList<Step> steps() const
    {
        // The recorders are read one after another, so the list is out of order until the sort
        // below.
        QList<Step> steps;
        for (const auto& call : m_dispatcher.calls())
            steps.append({call.operation == test::PasteDispatchCall::Operation::Capture ? QStringLiteral("capture")
                                                                                        : QStringLiteral("paste"),
                          call.calledAt});
        for (const auto& call : m_deleter.calls())
            steps.append({QStringLiteral("delete %1").arg(call.count), call.calledAt});
        // A payload without text shows as "write ?" instead of throwing.
        for (const auto& call : m_writer.calls())
            steps.append({QStringLiteral("write ") + call.payload.value().textContent().value_or(QStringLiteral("?")),
                          call.calledAt});
        // Steps with equal times keep the order in which they were appended above.
        std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.at < b.at; });
        return steps;
    }

    QStringList stepNames() const
    {
        QStringList names;
        for (const Step& step : steps())
            names.append(step.what);
        return names;
    }

    std::optional<Date> lastExpanded(const TextExpansionMatch& match)
    {
        // value() throws when the row is gone, so this may be asked only for an assignment that is
        // stored.
        return m_assignments->assignment(match.assignment.id).value().lastExpandedAt;
    }

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<test::PasteStoreFixture>();
        m_assignments = std::make_unique<SQLiteExpansionShortcutAssignmentRepository>(*m_store->database);
        // Qt Test runs all the tests on one object, so the recorders would otherwise carry calls
        // and settings over from the test before.
        m_deleter = {};
        m_writer = {};
        m_dispatcher = {};
        // The typing recorder is put back field by field; a new setting that a test changes needs
        // its line here too.
        m_typing.charactersBeforeHold = 0;
        m_typing.outcome = HeldTyping::Typed;
        // Time left that does not shrink, so the hold runs out only in tests that replace this
        // function.
        m_typing.timeLeft = [] { return std::chrono::milliseconds(3000); };
        m_typing.refusesKeys = nullptr;
        m_typing.failure = nullptr;
        m_typing.last.reset();
        // A snapshot in words that the hold takes when it begins and ends, for example
        // "capture,delete 4 reads 0". With no step yet it is " reads 0", with the leading space.
        m_typing.progress = [this] {
            return stepNames().join(QLatin1Char(',')) + QStringLiteral(" reads %1").arg(m_writer.readWaits().size());
        };
    }

    void cleanup()
    {
        m_assignments.reset();
        m_store.reset();
    }

    // A write that returns owning the clipboard is what other applications read: the
    // paste follows at once, so keys typed meanwhile cannot land before the clip.
    void aTextClipExpands_data()
    {
        QTest::addColumn<bool>("confirmsOwnership");
        QTest::newRow("after the pre-paste wait") << false;
        QTest::newRow("at once after a confirmed write") << true;
    }

    void aTextClipExpands()
    {
        QFETCH(bool, confirmsOwnership);
        m_writer.setConfirmsOwnership(confirmsOwnership);
        const TextExpansionMatch match = matchFor(m_store->addTextClip(QStringLiteral("Kind regards")), 4);
        // Taken before the expansion, to show that the recorded date comes from this run.
        const Date before = Date::now();
        service({}).expand(match);

        // The order is the contract: the target is captured before anything changes, the code goes
        // before the clip comes, and the clipboard is written before the paste key.
        QCOMPARE(stepNames(), (QStringList{"capture", "delete 4", "write Kind regards", "paste"}));
        // The write is the transient kind, for a group's items as for a single clip's text.
        QCOMPARE(m_writer.calls().at(0).operation, test::PasteboardWriteCall::Operation::WriteTransient);
        // Call 0 of the dispatcher is the capture, so the paste is call 1.
        QCOMPARE(m_dispatcher.calls().at(1).operation, test::PasteDispatchCall::Operation::DispatchImmediately);
        const QList<Step> all = steps();
        // Compares two truths and so checks both ways: without confirmed ownership the gap from
        // write to paste is at least 0.3 s, and with it the gap must be shorter.
        QCOMPARE(secondsBetween(all.at(2), all.at(3)) >= 0.3, !confirmsOwnership);
        const std::optional<Date> expanded = lastExpanded(match);
        QVERIFY(expanded && *expanded >= before);
    }

    // The same two rows apply, since the wait before the paste is decided for each item by the
    // same rule.
    void aGroupExpandsItemByItem_data() { aTextClipExpands_data(); }

    void aGroupExpandsItemByItem()
    {
        QFETCH(bool, confirmsOwnership);
        m_writer.setConfirmsOwnership(confirmsOwnership);
        const ClipID group =
            m_store->addGroup({test::PasteStoreFixture::textPayload(QStringLiteral("one")),
                               test::PasteStoreFixture::textPayload(QStringLiteral("two"), ClipKind::Link),
                               test::PasteStoreFixture::textPayload(QStringLiteral("three"))});
        // Length 5 with a three-letter code: the "delete 5" below can come only from the match.
        const TextExpansionMatch match = matchFor(group, 5);
        service({}).expand(match);

        // One capture and one deletion serve the whole group; after them write and paste
        // alternate.
        QCOMPARE(stepNames(), (QStringList{"capture", "delete 5", "write one", "paste", "write two", "paste",
                                           "write three", "paste"}));
        const QList<Step> all = steps();
        for (int item = 0; item < 3; ++item) {
            // Capture and deletion take places 0 and 1, so the items are written at 2, 4 and 6,
            // each with its paste right after.
            const int write = 2 + 2 * item;
            QCOMPARE(secondsBetween(all.at(write), all.at(write + 1)) >= 0.3, !confirmsOwnership);
            // The target reads each item before the next replaces it.
            if (item < 2)
                QVERIFY(secondsBetween(all.at(write + 1), all.at(write + 2)) >= 0.35);
        }
        // The pause alone is not enough: the writer must also have been asked to wait for a read
        // between one write and the next.
        QVERIFY(m_writer.waitedForEachReadBeforeTheNextWrite());
        QVERIFY(lastExpanded(match).has_value());
    }

    void aReceiverThatNeverReadsIsWaitedForOnce_data()
    {
        QTest::addColumn<bool>("receiverReads");
        QTest::addColumn<QList<quint64>>("waitedItems");
        // Four items but three waits: nothing replaces the last item, and without a typing hold
        // nobody needs to know when it was read.
        QTest::newRow("reads each item") << true << QList<quint64>{1, 2, 3};
        // The bound is spent once, on the first item: later items wait only their pause.
        QTest::newRow("never reads") << false << QList<quint64>{1};
    }

    void aReceiverThatNeverReadsIsWaitedForOnce()
    {
        QFETCH(bool, receiverReads);
        QFETCH(QList<quint64>, waitedItems);
        // An arbitrary id. What matters is that each wait names the same window that was captured
        // as the target.
        const quintptr window = 0x2a00007;
        m_dispatcher.setTarget(std::make_shared<test::WindowPasteTarget>(window));
        m_writer.setReceiverReads(receiverReads);
        QList<ClipPayload> items;
        for (const char* text : {"one", "two", "three", "four"})
            items.append(test::PasteStoreFixture::textPayload(QString::fromLatin1(text)));
        // With both delays at 0, any waiting seen here is for the receiver's read.
        service({0, 0}).expand(matchFor(m_store->addGroup(items), 5));

        // A receiver that does not read still gets all four items; the missing read shortens the
        // waiting, not the group.
        QCOMPARE(m_writer.calls().size(), 4);
        QList<quint64> waited;
        for (const test::PasteboardReadWait& wait : m_writer.readWaits()) {
            QCOMPARE(wait.receiverWindow, window);
            waited.append(wait.mark);
        }
        // The marks tell which write each wait was for, so this checks which items were waited for
        // and not just how many.
        QCOMPARE(waited, waitedItems);
    }

    void refusedBeforeAnyEffect_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("error");
        QTest::newRow("no characters") << "empty trigger" << test::invalidState("expansion-empty-trigger");
        QTest::newRow("disabled") << "disabled" << test::invalidState("expansion-assignment-disabled");
        QTest::newRow("missing clip") << "missing" << test::invalidState("expansion-target-unavailable");
        QTest::newRow("trashed clip") << "trashed" << test::invalidState("expansion-target-unavailable");
        QTest::newRow("file clip") << "file" << test::invalidState("expansion-target-unavailable");
        QTest::newRow("no payload") << "no payload" << test::invalidState("expansion-missing-payload");
        QTest::newRow("payload of another kind") << "other kind" << test::invalidState("expansion-missing-payload");
        // The group itself is sound here; the service is built without a group store and so cannot
        // look up its items.
        QTest::newRow("no group store") << "no groups" << test::invalidState("expansion-group-unavailable");
        QTest::newRow("file item") << "file item" << test::invalidState("expansion-group-unsupported-kind");
        QTest::newRow("empty group") << "empty group" << test::invalidState("expansion-group-empty");
        QTest::newRow("image item without data") << "empty image" << test::invalidState("sequence-empty-image");
        QTest::newRow("text item without text") << "empty text" << test::invalidState("sequence-empty-text");
    }

    void refusedBeforeAnyEffect()
    {
        QFETCH(QString, setup);
        QFETCH(QString, error);
        const auto text = [](const char* content) {
            return test::PasteStoreFixture::textPayload(QString::fromUtf8(content));
        };
        Options options;
        ClipID clip = m_store->addTextClip(QStringLiteral("Kind regards"));
        qsizetype length = 4;
        bool enabled = true;
        // Each branch breaks one condition and leaves the others sound. The groups with a bad item
        // put the good item "one" ahead of it: a service that checked items as it pasted them
        // would already have deleted the code and pasted "one" before it failed.
        if (setup == QLatin1String("empty trigger"))
            length = 0;
        else if (setup == QLatin1String("disabled"))
            enabled = false;
        else if (setup == QLatin1String("missing"))
            m_store->execute(QStringLiteral("DELETE FROM clips WHERE id = ?"), {clip.text()});
        else if (setup == QLatin1String("trashed"))
            m_store->clips.markDeleted(clip, Date::now());
        else if (setup == QLatin1String("file"))
            clip = m_store->addClip(ClipKind::File, ClipPayload{ClipID::random(), ClipKind::File, "{}"});
        else if (setup == QLatin1String("no payload"))
            clip = m_store->addClip(ClipKind::Text);
        else if (setup == QLatin1String("other kind"))
            clip = m_store->addClip(ClipKind::Text, ClipPayload{ClipID::random(), ClipKind::Image, "png"});
        else if (setup == QLatin1String("no groups"))
            clip = m_store->addGroup({text("one")}), options.withGroups = false;
        else if (setup == QLatin1String("file item"))
            clip = m_store->addGroup({text("one"), ClipPayload{ClipID::random(), ClipKind::File, "{}"}});
        else if (setup == QLatin1String("empty group"))
            clip = m_store->addGroup({});
        else if (setup == QLatin1String("empty image"))
            clip = m_store->addGroup({text("one"), ClipPayload{ClipID::random(), ClipKind::Image, {}}});
        else if (setup == QLatin1String("empty text"))
            clip = m_store->addGroup({text("one"), ClipPayload{ClipID::random(), ClipKind::Text, {}, QString()}});
        // A missing clip cannot hold a stored assignment.
        const TextExpansionMatch match =
            setup == QLatin1String("missing")
                ? TextExpansionMatch{ExpansionShortcutAssignment(ExpansionShortcutAssignmentID::random(), clip,
                                                                 QStringLiteral("sig"), std::nullopt, true, Date(),
                                                                 Date()),
                                     ExpansionDelimiterKind::TriggerKey, length}
                : matchFor(clip, length, enabled);

        QCOMPARE(test::failureOf([&] { service(options).expand(match); }), error);
        // Empty means that not even the target was captured.
        QCOMPARE(stepNames(), QStringList());
        // The missing clip has no stored assignment, and lastExpanded() would throw for it.
        if (setup != QLatin1String("missing"))
            QCOMPARE(lastExpanded(match), std::nullopt);
    }

    void aFailingPasteLeavesWhatWasDone()
    {
        const TextExpansionMatch match = matchFor(m_store->addTextClip(QStringLiteral("Kind regards")), 4);
        const PrivacySafeError refusal =
            PrivacySafeError::platformFailed(QStringLiteral("paste-automation-permission"));
        // The dispatcher notes the call before the failure counts, so "paste" still appears among
        // the steps below.
        m_dispatcher.setDispatchFailure(std::make_exception_ptr(refusal));

        QCOMPARE(test::failureOf([&] { service({}).expand(match); }), refusal.description());
        // Nothing is rolled back: the code stays deleted and the clip stays on the clipboard after
        // the failed paste.
        QCOMPARE(stepNames(), (QStringList{"capture", "delete 4", "write Kind regards", "paste"}));
        // The date is stored after a paste that worked, so a failed one leaves it unset.
        QCOMPARE(lastExpanded(match), std::nullopt);
    }

    // The typed code goes only where the clip follows it: a paste that would find no
    // live window in front must leave the user's text as typed.
    void expandsOnlyIntoTheLiveApplicationInFront_data()
    {
        QTest::addColumn<QString>("front");
        QTest::addColumn<bool>("expands");
        QTest::newRow("restarted under its former window id") << "restarted" << true;
        QTest::newRow("quit as its code matched") << "quit" << false;
        QTest::newRow("no window in front") << "none" << false;
    }

    void expandsOnlyIntoTheLiveApplicationInFront()
    {
        QFETCH(QString, front);
        QFETCH(bool, expands);
        test::FakeApplicationWorkspace workspace;
        test::FakeKeyPoster keys;
        test::RecordingLog log;
        PasteDispatcher::Configuration configuration;
        configuration.applicationBundleIdentifier = QStringLiteral("com.hollbeck.tovarine");
        // Asked of the workspace at the time of need, so changes made to it further down are seen
        // by the dispatcher.
        configuration.frontmostApplication = PasteDispatcher::frontmostApplicationOf(workspace);
        // The real key posting runs, but into a fake poster whose keys are counted below.
        configuration.pasteEventPoster = [&keys](hostkit::PasteKeystroke keystroke) {
            return PasteDispatcher::postPasteKeystroke(keys, keystroke);
        };
        configuration.pasteKeystrokeOf = [](const PasteTargetApplication&) {
            return hostkit::PasteKeystroke::ControlV;
        };
        configuration.pasteAutomationReadinessChecker = [] { return true; };
        PasteDispatcher dispatcher(std::move(configuration), log.logger());
        // Built by hand because service() always passes the recording dispatcher. The delays are
        // 0, as timing plays no part here.
        LocalTextExpansionDispatchService expansion(m_store->clips, m_store->payloads, &m_store->groups,
                                                    m_assignments.get(), m_deleter, m_writer, dispatcher, 0, 0);
        const TextExpansionMatch match = matchFor(m_store->addTextClip(QStringLiteral("Kind regards")), 4);

        const QString editor = QStringLiteral("org.example.Editor.desktop");
        const auto earlier = std::make_shared<test::FakeRunningApplication>(editor, std::nullopt, 4100);
        earlier->windowIdOverride = 0x1a00007;
        workspace.activate(earlier);
        // A target is captured while the editor still runs. Each case below then takes that
        // application away in its own manner before the expansion.
        dispatcher.capturePreviouslyActiveApplication();
        if (front == QLatin1String("restarted")) {
            earlier->terminated = true;
            const auto restarted = std::make_shared<test::FakeRunningApplication>(editor, std::nullopt, 4200);
            // The same window id on a different, living application object: the former window id
            // must not tie the paste to the process that ended.
            restarted->windowIdOverride = earlier->windowIdOverride;
            workspace.activate(restarted);
        } else if (front == QLatin1String("quit")) {
            const auto other = std::make_shared<test::FakeRunningApplication>(QStringLiteral("org.example.Other"));
            workspace.activate(other);
            // Something is in front here, but it has ended too, so being in front is not enough to
            // receive the paste.
            other->terminated = true;
        } else {
            // The editor still runs and only loses the front, so the refusal is owed to the empty
            // front and not to an ended application.
            earlier->active = false;
            workspace.frontmost = nullptr;
        }

        if (expands) {
            expansion.expand(match);
            QCOMPARE(m_deleter.calls().size(), 1);
            QCOMPARE(m_writer.calls().size(), 1);
            QCOMPARE(keys.postedKeys().size(), 2);
            QVERIFY(lastExpanded(match).has_value());
        } else {
            QCOMPARE(test::failureOf([&] { expansion.expand(match); }),
                     test::platformFailed("expansion-paste-target-unavailable"));
            // The refusal has to come before the deletion, or the user would lose the typed code
            // and get nothing for it.
            QCOMPARE(m_deleter.calls().size(), 0);
            QCOMPARE(m_writer.calls().size(), 0);
            QCOMPARE(keys.postedKeys().size(), 0);
            // The service must not fetch the editor back to the front to make the paste possible.
            QCOMPARE(earlier->activationRequests, 0);
            QCOMPARE(lastExpanded(match), std::nullopt);
        }
    }

    // The user's keys are held from the first effect until the application has read
    // what was pasted last; keys that reached it before the hold go with the code and
    // come back after the clip.
    void theUsersTypingWaitsForTheClip_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<int>("charactersBeforeHold");
        QTest::addColumn<QString>("endedAfter");
        QTest::newRow("text clip") << false << 0 << "capture,delete 4,write Kind regards,paste reads 1";
        // Two characters reached the window after the code, so there are two deletions: 4 as
        // matched, then 2 more. Together the 6 Backspaces take the later characters and the whole
        // code.
        QTest::newRow("text clip, typed on before the hold")
            << false << 2 << "capture,delete 4,delete 2,write Kind regards,paste reads 1";
        // Both items count among the reads: with a hold the last one is waited for too, since the
        // user's keys may follow only after it. Without a hold it is not.
        QTest::newRow("group, typed on before the hold")
            << true << 3 << "capture,delete 4,delete 3,write one,paste,write two,paste reads 2";
    }

    void theUsersTypingWaitsForTheClip()
    {
        QFETCH(bool, group);
        QFETCH(int, charactersBeforeHold);
        QFETCH(QString, endedAfter);
        m_typing.charactersBeforeHold = charactersBeforeHold;
        const ClipID clip = group ? m_store->addGroup({test::PasteStoreFixture::textPayload(QStringLiteral("one")),
                                                       test::PasteStoreFixture::textPayload(QStringLiteral("two"))})
                                  : m_store->addTextClip(QStringLiteral("Kind regards"));
        const TextExpansionMatch match = matchFor(clip, 4);
        service({.prePasteDelay = 0, .sequencePasteDelay = 0, .holdingTyping = true}).expand(match);

        // `last` is empty until a hold was taken, so this check guards the lines below.
        QVERIFY(m_typing.last && m_typing.last->ended);
        // No step had been made when the hold was taken; even the capture comes after it.
        QCOMPARE(m_typing.last->takenAfter, QStringLiteral(" reads 0"));
        QCOMPARE(m_typing.last->endedAfter, endedAfter);
        // Typing is given back only if some was deleted along with the code.
        QCOMPARE(m_typing.last->retyped, charactersBeforeHold > 0);
        QVERIFY(lastExpanded(match).has_value());
    }

    // The hold's limit bounds a stall, not a group the receiver keeps reading: each item
    // read renews it. An item is pasted only while the hold outlasts the writer's wait for
    // its read, so the keys held never land between two items.
    void aGroupGoesOnWhileTheReceiverReadsItsItems_data()
    {
        QTest::addColumn<QString>("reads");
        QTest::addColumn<int>("pasted");
        QTest::addColumn<int>("renewals");
        QTest::addColumn<QString>("error");
        // Twelve items have eleven gaps between them, and each gap renews the hold once. "no
        // error" is the text expected from failureOf when nothing is thrown.
        QTest::newRow("reads each item") << "each" << 12 << 11 << QStringLiteral("no error");
        // 1 s left is more than the paste needs, but less than the read may take. Let go
        // before the item was read, the keys typed meanwhile may have gone ahead of it.
        QTest::newRow("never reads") << "never" << 1 << 0
                                     << test::platformFailed("expansion-group-stopped-1-of-12-typing-unplaced");
        // The keys stay held until the item is read, within what is left of the hold.
        QTest::newRow("reads the first item only after the writer's wait")
            << "late" << 1 << 0 << test::platformFailed("expansion-group-stopped-1-of-12");
    }

    void aGroupGoesOnWhileTheReceiverReadsItsItems()
    {
        QFETCH(QString, reads);
        QFETCH(int, pasted);
        QFETCH(int, renewals);
        QFETCH(QString, error);
        m_dispatcher.setTarget(std::make_shared<test::WindowPasteTarget>(0x2a00007));
        // The writer may wait up to 2 s for a read, so the next item needs a hold with more left
        // than that: 2.9 s will do, 1 s will not.
        m_writer.setReadWaitLimits({std::chrono::milliseconds(2000)});
        if (reads == QLatin1String("late"))
            m_writer.setReads([this](const test::PasteboardReadWait&) {
                // Finds no reader until a second wait has been noted. The writer's own wait for
                // the first item thus ends in vain, and a further wait for the same item sees it
                // read.
                return m_writer.readWaits().size() > 1 ? PasteboardReader::Receiver : PasteboardReader::None;
            });
        else
            m_writer.setReceiverReads(reads == QLatin1String("each"));
        // Renewed since the last item's paste, the hold has most of its limit left; else
        // only what a paste needs.
        m_typing.timeLeft = [this] {
            // With one item written and no renewal, 0 >= 1 fails and 1 s is left; after the
            // renewal 1 >= 1 gives 2.9 s. The function reads `last`, so it may be called only once
            // a hold exists.
            return m_typing.last->renewals >= m_writer.calls().size() ? std::chrono::milliseconds(2900)
                                                                      : std::chrono::milliseconds(1000);
        };
        QList<ClipPayload> items;
        for (int item = 1; item <= 12; ++item)
            items.append(test::PasteStoreFixture::textPayload(QString::number(item)));
        const TextExpansionMatch match = matchFor(m_store->addGroup(items), 4);

        QCOMPARE(test::failureOf([&] {
                     service({.prePasteDelay = 0, .sequencePasteDelay = 0, .holdingTyping = true}).expand(match);
                 }),
                 error);
        // Writes and pastes must agree: a group that stops does so before it replaces the
        // clipboard with an item it will not paste.
        QCOMPARE(m_writer.calls().size(), pasted);
        QCOMPARE(m_dispatcher.operations().count(test::PasteDispatchCall::Operation::DispatchImmediately), pasted);
        QVERIFY(m_typing.last && m_typing.last->ended);
        QCOMPARE(m_typing.last->renewals, renewals);
        // A group stopped after its first item is recorded like a full one, because part of it
        // reached the target.
        QVERIFY(lastExpanded(match).has_value());
    }

    // The hold drops what it kept when the window typed in went meanwhile, or its limit
    // lets it go ahead of the clip: the clip is in and the expansion recorded, and the
    // caller hears what became of the keys.
    void typingDroppedWithItsWindowIsTold_data()
    {
        QTest::addColumn<bool>("group");
        // The outcome travels through the data table as an int and is turned back into HeldTyping
        // in the test.
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("error");
        const auto closed = int(HeldTyping::DroppedWindowClosed);
        const auto leftFront = int(HeldTyping::DroppedWindowLeftFront);
        QTest::newRow("text clip, window closed")
            << false << closed << "never" << test::platformFailed("expansion-held-typing-window-closed");
        QTest::newRow("text clip, window behind another")
            << false << leftFront << "never" << test::platformFailed("expansion-held-typing-window-left-front");
        QTest::newRow("group, window closed")
            << true << closed << "never" << test::platformFailed("expansion-held-typing-window-closed");
        // Typed, but the hold's limit let them go before the clip was read: maybe ahead of
        // it, and the user hears of it.
        const auto atLimit = int(HeldTyping::TypedAtTimeLimit);
        QTest::newRow("text clip, keys let go at the time limit, clip never read")
            << false << atLimit << "never" << test::platformFailed("expansion-held-typing-time-limit");
        QTest::newRow("group, keys let go at the time limit, clip never read")
            << true << atLimit << "never" << test::platformFailed("expansion-held-typing-time-limit");
        QTest::newRow("text clip, keys let go at the time limit, clip read after it")
            << false << atLimit << "after the limit" << test::platformFailed("expansion-held-typing-time-limit");
        // Read while the hold held, the clip went ahead of the keys, as the user typed them.
        QTest::newRow("text clip, keys let go at the time limit, clip read before it")
            << false << atLimit << "before the limit" << QStringLiteral("no error");
        QTest::newRow("group, keys let go at the time limit, last item read before it")
            << true << atLimit << "before the limit" << QStringLiteral("no error");
    }

    void typingDroppedWithItsWindowIsTold()
    {
        QFETCH(bool, group);
        QFETCH(int, outcome);
        QFETCH(QString, read);
        QFETCH(QString, error);
        m_typing.outcome = HeldTyping(outcome);
        // True for both rows in which the clip is read; whether that happens before or after the
        // limit is settled by timeLeft below.
        m_writer.setReceiverReads(read != QLatin1String("never"));
        // The limit comes once the last paste key went, before or after the read.
        const qsizetype pastes = group ? 2 : 1;
        m_typing.timeLeft = [this, read, pastes] {
            // For one clip and "before the limit", the time stays at 3 s after the paste until one
            // read wait is noted, then falls to 0. For "after the limit" it is 0 as soon as the
            // paste went. A group needs two pastes, and two waits, in place of one.
            const bool limitPassed =
                m_dispatcher.operations().count(test::PasteDispatchCall::Operation::DispatchImmediately) >= pastes &&
                (read != QLatin1String("before the limit") || m_writer.readWaits().size() < pastes);
            return std::chrono::milliseconds(limitPassed ? 0 : 3000);
        };
        const ClipID clip = group ? m_store->addGroup({test::PasteStoreFixture::textPayload(QStringLiteral("one")),
                                                       test::PasteStoreFixture::textPayload(QStringLiteral("two"))})
                                  : m_store->addTextClip(QStringLiteral("Kind regards"));
        const TextExpansionMatch match = matchFor(clip, 4);

        QCOMPARE(test::failureOf([&] {
                     service({.prePasteDelay = 0, .sequencePasteDelay = 0, .holdingTyping = true}).expand(match);
                 }),
                 error);
        QVERIFY(m_typing.last && m_typing.last->ended);
        // The last step before the hold ended is a paste, so the keys were not released between
        // the deletion and the clip.
        QVERIFY(m_typing.last->endedAfter.contains(QStringLiteral("paste reads")));
        // The error concerns the keys and not the clip, so the expansion counts as done even when
        // it throws.
        QVERIFY(lastExpanded(match).has_value());
    }

    // A hold refused leaves everything as typed; a hold taken for an expansion that then
    // stops ends with it, and gives back nothing it did not take.
    void aStoppedExpansionEndsItsHold_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("endedAfter");
        QTest::newRow("keyboard held elsewhere")
            << "refused" << test::platformFailed("expansion-keyboard-unavailable") << QString();
        // The capture is made, then the front is checked, and the deletion never starts; the code
        // stays as typed.
        QTest::newRow("window no longer in front")
            << "not in front" << test::platformFailed("expansion-paste-target-unavailable") << "capture reads 0";
        // The recorder notes a deletion that fails, so "delete 4" is there although the expansion
        // stopped at it.
        QTest::newRow("deletion failed") << "deletion" << test::platformFailed("delete-expansion-trigger")
                                         << "capture,delete 4 reads 0";
    }

    void aStoppedExpansionEndsItsHold()
    {
        QFETCH(QString, stop);
        QFETCH(QString, error);
        QFETCH(QString, endedAfter);
        // Two characters typed on before the hold, so that there is something the hold could be
        // asked to type again.
        m_typing.charactersBeforeHold = 2;
        if (stop == QLatin1String("refused"))
            m_typing.failure = std::make_exception_ptr(
                PrivacySafeError::platformFailed(QStringLiteral("expansion-keyboard-unavailable")));
        else if (stop == QLatin1String("not in front"))
            m_dispatcher.targetInFront = false;
        else
            m_deleter.setFailure(
                std::make_exception_ptr(PrivacySafeError::platformFailed(QStringLiteral("delete-expansion-trigger"))));
        const TextExpansionMatch match = matchFor(m_store->addTextClip(QStringLiteral("Kind regards")), 4);

        QCOMPARE(test::failureOf([&] { service({.holdingTyping = true}).expand(match); }), error);
        if (stop == QLatin1String("refused")) {
            // The hold is the first thing asked for, so a refusal leaves no step at all.
            QCOMPARE(stepNames(), QStringList());
            QVERIFY(!m_typing.last);
            // No hold exists in this case, and the checks below would read through an empty
            // `last`.
            return;
        }
        QVERIFY(m_typing.last && m_typing.last->ended);
        QCOMPARE(m_typing.last->endedAfter, endedAfter);
        // Asked for just before the deletion: the hold types again only what its BackSpaces took.
        QCOMPARE(m_typing.last->retyped, stop == QLatin1String("deletion"));
    }

    void theHoldsLimitStopsTheExpansionWhereItIs_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<int>("charactersBeforeHold");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("steps");
        // The start that every row shares. The recorder notes the count asked for, so "delete 4"
        // stands even where fewer deletions went through.
        const QStringList deleted{"capture", "delete 4"};
        // One of the four characters of code and delimiter is gone. The text is still put on the
        // clipboard, though no paste follows it.
        QTest::newRow("text clip, after the first of four deletions")
            << false << 0 << "deletion 1" << test::platformFailed("expansion-stopped-1-of-4")
            << deleted + QStringList{"write Kind regards"};
        // The first deletions took the keys typed after the code: it stays whole.
        QTest::newRow("text clip typed on before the hold, after the first deletion")
            << false << 2 << "deletion 1" << test::platformFailed("expansion-stopped-0-of-4")
            << deleted + QStringList{"write Kind regards"};
        // Five deletions went: the first two took the characters typed after the code, which
        // leaves 5 - 2 = 3 of the code's four. The second call, "delete 2", is the one that
        // stopped.
        QTest::newRow("text clip typed on before the hold, after the last deletion of the code")
            << false << 2 << "deletion 5" << test::platformFailed("expansion-stopped-3-of-4")
            << deleted + QStringList{"delete 2", "write Kind regards"};
        QTest::newRow("text clip, before its paste key")
            << false << 0 << "paste" << test::platformFailed("expansion-stopped-4-of-4")
            << deleted + QStringList{"write Kind regards"};
        // Here "paste" is among the steps because the dispatcher was called, but its key was
        // refused, so the clip does not count as pasted.
        QTest::newRow("text clip, as its paste key went")
            << false << 0 << "paste key" << test::platformFailed("expansion-stopped-4-of-4")
            << deleted + QStringList{"write Kind regards", "paste"};
        // A group stopped during the deletion writes nothing, unlike a text clip: no single item
        // would stand for the whole.
        QTest::newRow("group, after the first of four deletions")
            << true << 0 << "deletion 1" << test::platformFailed("expansion-stopped-1-of-4-group") << deleted;
        QTest::newRow("group, before its first paste key")
            << true << 0 << "paste" << test::platformFailed("expansion-stopped-4-of-4-group")
            << deleted + QStringList{"write one"};
        // The second paste was tried and refused, so one item of two counts as pasted. The code is
        // no longer mentioned, since it was fully deleted before.
        QTest::newRow("group, as its second paste key went")
            << true << 0 << "second paste key" << test::platformFailed("expansion-group-stopped-1-of-2-typing-unplaced")
            << deleted + QStringList{"write one", "paste", "write two", "paste"};
        // Any other failed key stops it there too, the clip not written.
        QTest::newRow("text clip, a deletion failing without the limit")
            << false << 0 << "none" << test::platformFailed("expansion-key-failed-1-of-4") << deleted;
    }

    // Once the hold's limit let the user's keys go, every key of ours would land after
    // theirs and take from their text: the expansion stops where it is, and the user is
    // told what is left of the code.
    void theHoldsLimitStopsTheExpansionWhereItIs()
    {
        QFETCH(bool, group);
        QFETCH(int, charactersBeforeHold);
        QFETCH(QString, limit);
        QFETCH(QString, error);
        QFETCH(QStringList, steps);
        m_typing.charactersBeforeHold = charactersBeforeHold;
        m_typing.outcome = HeldTyping::TypedAtTimeLimit;
        // No read is ever seen, so the limit cannot be excused by a clip that was read in time.
        m_writer.setReceiverReads(false);
        // Counts the paste calls made so far, refused ones included. It is copied into the
        // function stored in `m_typing`, which outlives this test's local variables.
        const auto pastes = [this] {
            return m_dispatcher.operations().count(test::PasteDispatchCall::Operation::DispatchImmediately);
        };
        // The number follows the nine characters of "deletion ", so "deletion 5" gives 5. The row
        // "none" stops after one deletion as well, but without the hold refusing keys, and that
        // difference selects the other error.
        if (limit.startsWith(QLatin1String("deletion")) || limit == QLatin1String("none")) {
            // "deletion <n>": n deletions went, the next was refused.
            const int went = limit == QLatin1String("none") ? 1 : limit.mid(9).toInt();
            m_typing.refusesKeys = [limit] { return limit != QLatin1String("none"); };
            // The first call deletes 4. Below that the first call itself stops; from 4 on it
            // succeeds and the second one fails, so "deletion 5" becomes 5 - 4 = 1 of the 2
            // characters asked for there.
            if (went < 4)
                m_deleter.setFailure(std::make_exception_ptr(TypedTextDeletionStopped(went, 4)));
            else
                m_deleter.setFailure(std::make_exception_ptr(TypedTextDeletionStopped(went - 4, charactersBeforeHold)),
                                     1);
        } else if (limit == QLatin1String("paste")) {
            // The time runs out as soon as a deletion was noted: the code is gone, the clip gets
            // written, and the paste key is held back.
            m_typing.timeLeft = [this] { return std::chrono::milliseconds(m_deleter.calls().isEmpty() ? 3000 : 0); };
        } else {
            const qsizetype refusedPaste = limit == QLatin1String("paste key") ? 1 : 2;
            // Turns true during the paste named by the row, the first or the second, because that
            // call is already counted when its key is asked about.
            m_typing.refusesKeys = [pastes, refusedPaste] { return pastes() >= refusedPaste; };
        }
        const ClipID clip = group ? m_store->addGroup({test::PasteStoreFixture::textPayload(QStringLiteral("one")),
                                                       test::PasteStoreFixture::textPayload(QStringLiteral("two"))})
                                  : m_store->addTextClip(QStringLiteral("Kind regards"));
        const TextExpansionMatch match = matchFor(clip, 4);

        QCOMPARE(test::failureOf([&] {
                     service({.prePasteDelay = 0, .sequencePasteDelay = 0, .holdingTyping = true}).expand(match);
                 }),
                 error);
        QCOMPARE(stepNames(), steps);
        // Stopping must still end the hold, or the user's keyboard would stay captured.
        QVERIFY(m_typing.last && m_typing.last->ended);
        // Recorded only where something was pasted.
        QCOMPARE(lastExpanded(match).has_value(), limit == QLatin1String("second paste key"));
    }

    void delaysAndRecording()
    {
        const ClipID clip = m_store->addTextClip(QStringLiteral("Kind regards"));
        const TextExpansionMatch match = matchFor(clip, 4);
        // Negative delays are raised to 0, as the two checks below show. The last value leaves out
        // the assignment store.
        LocalTextExpansionDispatchService noWait = service({-1, -0.5, true, false});
        QCOMPARE(noWait.prePasteDelay(), 0.0);
        QCOMPARE(noWait.sequencePasteDelay(), 0.0);
        noWait.expand(match);

        const QList<Step> all = steps();
        QCOMPARE(all.size(), 4);
        // Below the 0.3 s that the default delay takes at least, with room for a slow machine.
        QVERIFY(secondsBetween(all.at(2), all.at(3)) < 0.25);
        // Without the assignment store nothing records the expansion.
        QCOMPARE(lastExpanded(match), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestTextExpansionDispatchService)
#include "TestTextExpansionDispatchService.moc"
