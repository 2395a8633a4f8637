/*
 * Checks how the paste service writes clips to the clipboard and asks for the paste key, for
 * single clips and for groups pasted item by item. Most tests hand the service a recording writer
 * and a recording dispatcher, then compare the calls and their times with what was expected. One
 * test uses the actual dispatcher with a fake workspace, to see the notice a user gets. Refusals
 * are checked twice over, by the error and by the absence of any call. The wait between items and
 * the check of a single item's payload are also tested directly.
 */
#include "platform/PasteDispatcher.h"
#include "services/LocalClipCombineService.h"
#include "services/LocalPasteService.h"
#include "support/ErrorTesting.h"
#include "support/FakeApplicationWorkspace.h"
#include "support/PasteFixture.h"
#include "support/RecordingPasteDispatcher.h"
#include "support/RecordingPasteboardWriter.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <limits>
#include <thread>

using namespace tovarine;
using Dispatch = test::PasteDispatchCall::Operation;
using Write = test::PasteboardWriteCall::Operation;

namespace {

// Lets one table of rows drive the service's three entry points through `run`.
enum class Operation { Copy, Paste, PastePlainText };

// Gives fractional seconds, so the result compares directly with the service's delays. It is
// negative when `to` comes first.
double secondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

// Needed for addColumn and QFETCH to carry the enum; the macro has to stand at global scope.
Q_DECLARE_METATYPE(Operation)

class TestLocalPasteService final : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PasteStoreFixture> m_store;
    // The service is handed a reference to this and to the dispatcher, so both must outlive the
    // service a test makes. A test's local service ends before the next `init` replaces them.
    std::unique_ptr<test::RecordingPasteboardWriter> m_writer;
    std::unique_ptr<test::RecordingPasteDispatcher> m_dispatcher;

    // The default delays are zero, so tests that do not study time run without pauses.
    // `withGroups` false takes away the clip repository as well as the group one, which is the
    // state a group paste refuses as unavailable.
    LocalPasteService service(double prePasteDelay = 0, double sequencePasteDelay = 0, bool withGroups = true)
    {
        return LocalPasteService(withGroups ? &m_store->clips : nullptr, m_store->payloads,
                                 withGroups ? &m_store->groups : nullptr, *m_writer, *m_dispatcher, prePasteDelay,
                                 sequencePasteDelay);
    }

    static void run(LocalPasteService& service, Operation operation, const ClipID& id)
    {
        switch (operation) {
        case Operation::Copy:
            return service.copyClip(id);
        case Operation::Paste:
            return service.pasteClip(id);
        case Operation::PastePlainText:
            return service.pastePlainText(id);
        }
    }

    // Reduces the recorded calls to their operations, in the order they were made, so that one
    // comparison checks number, order and kind of write.
    QList<Write> writes() const
    {
        QList<Write> operations;
        for (const test::PasteboardWriteCall& call : m_writer->calls())
            operations.append(call.operation);
        return operations;
    }

    // A payload without plain text shows up as an empty string, so the list keeps one entry per
    // write.
    QList<QString> writtenTexts() const
    {
        QList<QString> texts;
        for (const test::PasteboardWriteCall& call : m_writer->calls())
            texts.append(call.payload->plainText.value_or(QString()));
        return texts;
    }

private Q_SLOTS:
    // Runs before each data row too, so the recorders start empty and no test has to clear them.
    void init()
    {
        m_store = std::make_unique<test::PasteStoreFixture>();
        m_writer = std::make_unique<test::RecordingPasteboardWriter>();
        m_dispatcher = std::make_unique<test::RecordingPasteDispatcher>();
    }

    // Copy expects an empty list of dispatches: it writes the clip and sends no key.
    void singleClipOperations_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<bool>("asPlainText");
        QTest::addColumn<QList<Dispatch>>("dispatches");
        QTest::newRow("copy") << Operation::Copy << false << QList<Dispatch>{};
        QTest::newRow("paste") << Operation::Paste << false << QList<Dispatch>{Dispatch::Dispatch};
        QTest::newRow("paste plain text") << Operation::PastePlainText << true << QList<Dispatch>{Dispatch::Dispatch};
    }

    void singleClipOperations()
    {
        QFETCH(Operation, operation);
        QFETCH(bool, asPlainText);
        QFETCH(QList<Dispatch>, dispatches);
        const ClipID id = m_store->addTextClip(QStringLiteral("hello"));
        LocalPasteService paste = service();

        run(paste, operation, id);
        // A single clip uses the ordinary write, where the items of a group use the transient one.
        // The comparison also makes sure there is a first call for the lines below.
        QCOMPARE(writes(), QList<Write>{Write::Write});
        QCOMPARE(m_writer->calls().first().payload->clipID, id);
        QCOMPARE(m_writer->calls().first().asPlainText, asPlainText);
        QCOMPARE(m_dispatcher->operations(), dispatches);
    }

    // A terminal whose paste key is not known gets no key: the user is told what is on
    // the clipboard for its own paste, which for a group is only its first item.
    void aTerminalWithoutAKnownPasteKeyIsToldWhatIsOnTheClipboard_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("notice");
        const QString unknownKey = QStringLiteral("Tovarine does not know the paste key of the terminal you were "
                                                  "pasting into, and sends it no key it does not know. ");
        QTest::newRow("a clip") << QStringList{QStringLiteral("one")}
                                << unknownKey + QStringLiteral("The clip is on the clipboard: paste it with the "
                                                               "terminal\u2019s own paste.");
        // The number in the notice is the size of the group, three here, although the paste ends
        // after the first item.
        QTest::newRow("a group of three")
            << QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}
            << unknownKey + QStringLiteral("Only the first of the group\u2019s 3 items is on the clipboard: paste it "
                                           "with the terminal\u2019s own paste, and the others one at a time from "
                                           "the studio.");
    }

    void aTerminalWithoutAKnownPasteKeyIsToldWhatIsOnTheClipboard()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, notice);
        test::FakeApplicationWorkspace workspace;
        const auto terminal = std::make_shared<test::FakeRunningApplication>(QStringLiteral("org.example.Terminal"));
        // Has to come before the dispatcher captures the active application, or there would be no
        // terminal to paste into.
        workspace.activate(terminal);
        test::RecordingLog log;
        PasteDispatcher::Configuration configuration;
        configuration.applicationBundleIdentifier = QStringLiteral("com.hollbeck.tovarine");
        configuration.frontmostApplication = PasteDispatcher::frontmostApplicationOf(workspace);
        configuration.pasteEventPoster = [](hostkit::PasteKeystroke) { return true; };
        // Whatever the target is, its key counts as unknown, which is the one condition this test
        // is about. The poster and the readiness check both report success, so neither can be the
        // reason for the notice.
        configuration.pasteKeystrokeOf = [](const PasteTargetApplication&) { return hostkit::PasteKeystroke::Unknown; };
        configuration.pasteAutomationReadinessChecker = [] { return true; };
        PasteDispatcher dispatcher(std::move(configuration), log.logger());
        QStringList notices;
        dispatcher.setNotDeliveredNotice([&notices](const QString& message) { notices.append(message); });
        // Remembers the terminal as the paste target, as happens before the app's own window takes
        // over.
        dispatcher.capturePreviouslyActiveApplication();
        QList<ClipPayload> payloads;
        for (const QString& item : std::as_const(items))
            payloads.append(test::PasteStoreFixture::textPayload(item));
        // One item is stored as a plain clip and several as a group, so the same body covers both
        // wordings.
        const ClipID id = items.size() == 1 ? m_store->addTextClip(items.first()) : m_store->addGroup(payloads);
        LocalPasteService paste(&m_store->clips, m_store->payloads, &m_store->groups, *m_writer, dispatcher, 0, 0);

        paste.pasteClip(id);
        // Polls, so the notice may also arrive through the event loop after the call has returned.
        QTRY_COMPARE(notices, QStringList{notice});
        // For the group of three only "first" was written: the sequence does not go on to put
        // other items over the one the notice speaks of.
        QCOMPARE(writtenTexts(), QStringList{items.first()});
    }

    // Each entry point has its own code for the same lack, so an error tells which operation met
    // it.
    void missingPayloadWritesNothing_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("code");
        QTest::newRow("copy") << Operation::Copy << "copy-missing-payload";
        QTest::newRow("paste") << Operation::Paste << "paste-missing-payload";
        QTest::newRow("paste plain text") << Operation::PastePlainText << "paste-plain-missing-payload";
    }

    void missingPayloadWritesNothing()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, code);
        // The qualified name picks the base fixture's `addClip`, which stores a row without a
        // payload; the derived fixture has an `addClip` of its own.
        const ClipID id = m_store->PayloadStoreFixture::addClip();
        LocalPasteService paste = service();

        QCOMPARE(test::failureOf([&] { run(paste, operation, id); }), test::invalidState(code.toLatin1()));
        QVERIFY(m_writer->calls().isEmpty());
        QVERIFY(m_dispatcher->calls().isEmpty());
    }

    // A grouped clip's own payload is only its summary: neither copied nor pasted as text.
    void groupPayloadIsNeverWrittenWhole_data()
    {
        // Only copy and plain-text paste are listed, because an ordinary paste of a group is
        // allowed and goes item by item.
        QTest::addColumn<Operation>("operation");
        QTest::newRow("copy") << Operation::Copy;
        QTest::newRow("paste plain text") << Operation::PastePlainText;
    }

    void groupPayloadIsNeverWrittenWhole()
    {
        QFETCH(Operation, operation);
        const ClipID group = m_store->addGroup({test::PasteStoreFixture::textPayload(QStringLiteral("one"))});
        LocalPasteService paste = service();

        // This refusal is a platform failure and not an invalid state, unlike those of a group
        // paste further down.
        QCOMPARE(test::failureOf([&] { run(paste, operation, group); }),
                 test::platformFailed("write-group-pasteboard"));
        QVERIFY(m_writer->calls().isEmpty());
        QVERIFY(m_dispatcher->calls().isEmpty());
    }

    void groupRefusalsWriteNothing_data()
    {
        // A word the test body branches on to spoil the group in one way; each row changes one
        // thing only.
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("code");
        QTest::newRow("no repositories") << "unavailable"
                                         << "paste-group-unavailable";
        QTest::newRow("trashed") << "trashed"
                                 << "paste-group-missing";
        QTest::newRow("row is no group") << "not a group"
                                         << "paste-group-missing";
        QTest::newRow("no items") << "empty"
                                  << "paste-group-empty";
        // The bad item is the last, and still nothing may be written. The whole group therefore
        // has to be checked before its first item goes out.
        QTest::newRow("last item empty") << "empty text"
                                         << "sequence-empty-text";
        // The code is the group's own, not the "sequence-unsupported-kind" that a direct check of
        // the payload gives.
        QTest::newRow("file item") << "file item"
                                   << "paste-group-unsupported-kind";
    }

    void groupRefusalsWriteNothing()
    {
        QFETCH(QString, refusal);
        QFETCH(QString, code);
        const ClipPayload first = test::PasteStoreFixture::textPayload(QStringLiteral("first"));
        // Starts as a good group of two, so each refusal comes from the one change made below.
        QList<ClipPayload> items{first, test::PasteStoreFixture::textPayload(QStringLiteral("second"))};
        if (refusal == QLatin1String("empty"))
            items.clear();
        if (refusal == QLatin1String("empty text"))
            items.last() = test::PasteStoreFixture::textPayload(QString());
        if (refusal == QLatin1String("file item"))
            items.last().kind = ClipKind::File;
        ClipID group = m_store->addGroup(items);
        // Deleted after it was stored, so the items are still there and only the state of the row
        // stands in the way.
        if (refusal == QLatin1String("trashed"))
            m_store->clips.markDeleted(group, Date::fromSecondsSince1970(1718100000));
        // The row says text while the payload says group. The payload leads the service to paste a
        // group, and the kind of the row then makes it refuse.
        if (refusal == QLatin1String("not a group"))
            group = m_store->addClip(ClipKind::Text, ClipPayload{ClipID::random(), ClipKind::Group, "summary"});
        LocalPasteService paste = service(0, 0, refusal != QLatin1String("unavailable"));

        QCOMPARE(test::failureOf([&] { paste.pasteClip(group); }), test::invalidState(code.toLatin1()));
        QVERIFY(m_writer->calls().isEmpty());
        QVERIFY(m_dispatcher->calls().isEmpty());
    }

    // Each item has to be written, given `pre` seconds, dispatched, and followed by `sequence`
    // seconds before the next write. For three items that is at least 3 x 0.06 + 2 x 0.4 = 0.98
    // seconds.
    void groupPastesItemsInOrderWithWaits()
    {
        const double pre = 0.06;
        // Long against the rest of the work, so that the last check can tell a paste that returned
        // at once from one that waited once more.
        const double sequence = 0.4;
        const ClipID group = m_store->addGroup({test::PasteStoreFixture::textPayload(QStringLiteral("one")),
                                                test::PasteStoreFixture::textPayload(QStringLiteral("two")),
                                                test::PasteStoreFixture::textPayload(QStringLiteral("three"))});
        LocalPasteService paste = service(pre, sequence);

        paste.pasteClip(group);
        // Taken directly after the call, before the comparisons can add time of their own.
        const auto returned = std::chrono::steady_clock::now();
        QCOMPARE(writes(), QList<Write>(3, Write::WriteTransient));
        QCOMPARE(writtenTexts(), (QList<QString>{"one", "two", "three"}));
        // Items of a group go through the immediate dispatch, while a single clip goes through the
        // ordinary one.
        QCOMPARE(m_dispatcher->operations(), QList<Dispatch>(3, Dispatch::DispatchImmediately));
        for (qsizetype index = 0; index < 3; ++index) {
            const auto written = m_writer->calls().at(index).calledAt;
            const auto dispatched = m_dispatcher->calls().at(index).calledAt;
            QVERIFY(secondsBetween(written, dispatched) >= pre);
            // The third item has no next write to measure to.
            if (index < 2)
                QVERIFY(secondsBetween(dispatched, m_writer->calls().at(index + 1).calledAt) >= sequence);
        }
        QVERIFY(m_writer->waitedForEachReadBeforeTheNextWrite());
        // No sequence wait after the last item.
        QVERIFY(secondsBetween(m_dispatcher->calls().last().calledAt, returned) < sequence);
    }

    // The marks are the numbers of the writes waited for. Four items give three waits, since
    // nothing follows the fourth.
    void aReceiverThatNeverReadsIsWaitedForOnce_data()
    {
        QTest::addColumn<bool>("receiverReads");
        QTest::addColumn<QList<quint64>>("waitedItems");
        QTest::newRow("reads each item") << true << QList<quint64>{1, 2, 3};
        // The bound is spent once, on the first item: later items wait only their pause.
        QTest::newRow("never reads") << false << QList<quint64>{1};
    }

    void aReceiverThatNeverReadsIsWaitedForOnce()
    {
        QFETCH(bool, receiverReads);
        QFETCH(QList<quint64>, waitedItems);
        const quintptr window = 0x2a00007;
        // Gives the paste a target with a known window, which the writer must then be told to
        // watch for the read.
        m_dispatcher->setTarget(std::make_shared<test::WindowPasteTarget>(window));
        m_writer->setReceiverReads(receiverReads);
        QList<ClipPayload> items;
        for (const char* text : {"one", "two", "three", "four"})
            items.append(test::PasteStoreFixture::textPayload(QString::fromLatin1(text)));
        // The temporary service lives until the end of this statement, and the paste has finished
        // by then.
        service().pasteClip(m_store->addGroup(items));

        // Also for a receiver that never reads, all four items are dispatched.
        QCOMPARE(m_dispatcher->calls().size(), 4);
        QList<quint64> waited;
        for (const test::PasteboardReadWait& wait : m_writer->readWaits()) {
            // The window travels from the dispatcher's target to the writer's wait, so each wait
            // watches the receiver that was pasted into.
            QCOMPARE(wait.receiverWindow, window);
            waited.append(wait.mark);
        }
        QCOMPARE(waited, waitedItems);
    }

    // On the main thread a wait has to let events through, or the app would stand still for the
    // length of a group paste.
    void waitsKeepTheEventLoopRunning()
    {
        const ClipID group = m_store->addGroup({test::PasteStoreFixture::textPayload(QStringLiteral("one")),
                                                test::PasteStoreFixture::textPayload(QStringLiteral("two")),
                                                test::PasteStoreFixture::textPayload(QStringLiteral("three"))});
        // Work queued on it is dropped when the test ends.
        QObject context;
        int queuedCallsRun = 0;
        // Each dispatch queues a call that can run only when the event loop next turns, so the
        // count tells how many dispatches were followed by a wait.
        m_dispatcher->onDispatch = [&] {
            QMetaObject::invokeMethod(
                &context, [&] { ++queuedCallsRun; }, Qt::QueuedConnection);
        };
        bool timerFired = false;
        // Due after 10 ms, far inside the waits, which come to at least 3 x 50 + 2 x 50 = 250 ms.
        QTimer::singleShot(10, &context, [&] { timerFired = true; });
        LocalPasteService paste = service(0.05, 0.05);

        paste.pasteClip(group);
        QVERIFY(timerFired);
        // The calls queued by the first two dispatches ran in the waits; the last one's has not yet.
        QCOMPARE(queuedCallsRun, 2);
    }

    void delaysOfZeroOrBelowNeverWait_data()
    {
        QTest::addColumn<double>("delay");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -2.5;
        // NaN compares false with every number, so a plain test for "below zero" would let it
        // through as a delay.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
    }

    void delaysOfZeroOrBelowNeverWait()
    {
        QFETCH(double, delay);
        const ClipID group = m_store->addGroup({test::PasteStoreFixture::textPayload(QStringLiteral("one")),
                                                test::PasteStoreFixture::textPayload(QStringLiteral("two"))});
        QObject context;
        bool queuedCallRan = false;
        // A probe: it runs if the paste turns the event loop even once, including a turn of no
        // length.
        QMetaObject::invokeMethod(
            &context, [&] { queuedCallRan = true; }, Qt::QueuedConnection);
        LocalPasteService paste = service(delay, delay);
        // The getters show the delay as the service took it, so -2.5 and NaN both have to read as
        // zero.
        QCOMPARE(paste.prePasteDelay(), 0.0);
        QCOMPARE(paste.sequencePasteDelay(), 0.0);

        paste.pasteClip(group);
        QCOMPARE(m_dispatcher->calls().size(), 2);
        QVERIFY2(!queuedCallRan, "a wait turned the event loop");
    }

    void waitOffTheMainThreadSleeps()
    {
        // Started inside the worker, so the time needed to create the thread does not count toward
        // the 50 ms.
        QElapsedTimer elapsed;
        QObject context;
        bool queuedCallRan = false;
        QMetaObject::invokeMethod(
            &context, [&] { queuedCallRan = true; }, Qt::QueuedConnection);
        std::thread worker([&] {
            elapsed.start();
            // Called directly on a thread that has no event loop running; 0.05 seconds must take
            // at least 50 ms there as well.
            LocalClipCombineService::waitForPasteSequenceInterval(0.05);
        });
        worker.join();
        QVERIFY(elapsed.elapsed() >= 50);
        QVERIFY(!queuedCallRan);
    }

    void permissionErrorLeavesTheClipOnTheClipboard()
    {
        // Stays set for the whole test, so the single clip and the group both meet it.
        m_dispatcher->setDispatchFailure(
            std::make_exception_ptr(PrivacySafeError::platformFailed(QStringLiteral("paste-automation-permission"))));
        const ClipID text = m_store->addTextClip(QStringLiteral("hello"));
        const ClipID group = m_store->addGroup({test::PasteStoreFixture::textPayload(QStringLiteral("one")),
                                                test::PasteStoreFixture::textPayload(QStringLiteral("two"))});
        LocalPasteService paste = service();

        QCOMPARE(test::failureOf([&] { paste.pasteClip(text); }), test::platformFailed("paste-automation-permission"));
        // The write comes before the dispatch, so the clip is on the clipboard even though no key
        // was sent, and the user can still paste it by hand.
        QCOMPARE(writtenTexts(), QList<QString>{"hello"});
        // A sequence ends at the first failure.
        QCOMPARE(test::failureOf([&] { paste.pasteClip(group); }), test::platformFailed("paste-automation-permission"));
        // The record runs on from the first paste: "hello" is from there, "one" is the group's
        // first item, and "two" was not written.
        QCOMPARE(writtenTexts(), (QList<QString>{"hello", "one"}));
    }

    void validateSequencePayload_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("data");
        // A QVariant, because an invalid one can stand for no plain text while a valid one may
        // hold an empty string.
        QTest::addColumn<QVariant>("plainText");
        QTest::addColumn<QString>("failure");
        const QVariant none;
        // What `failureOf` gives when nothing was thrown, so rows that pass and rows that fail
        // share one comparison.
        const QString ok = QStringLiteral("no error");
        QTest::newRow("text") << int(ClipKind::Text) << QByteArray() << QVariant(QStringLiteral("a")) << ok;
        // Only an empty text is refused; white space is not trimmed away first.
        QTest::newRow("white space is text")
            << int(ClipKind::Text) << QByteArray() << QVariant(QStringLiteral(" ")) << ok;
        // Without plain text the data is read as UTF-8 and used in its place.
        QTest::newRow("text from data") << int(ClipKind::Link) << QByteArray("https://example.org") << none << ok;
        // Plain text that is present but empty is final, so the "x" in the data does not rescue
        // the item.
        QTest::newRow("empty plain text wins over data")
            << int(ClipKind::Code) << QByteArray("x") << QVariant(QString())
            << test::invalidState("sequence-empty-text");
        QTest::newRow("no text") << int(ClipKind::Text) << QByteArray() << none
                                 << test::invalidState("sequence-empty-text");
        // Bytes that cannot be decoded count as no text and give the same error as an empty item.
        QTest::newRow("data not UTF-8") << int(ClipKind::Text) << QByteArray("\xff\xfe") << none
                                        << test::invalidState("sequence-empty-text");
        // These three bytes are no image, yet they pass: the check asks only that the data is not
        // empty.
        QTest::newRow("image") << int(ClipKind::Image) << QByteArray("png") << none << ok;
        QTest::newRow("empty image") << int(ClipKind::Image) << QByteArray() << none
                                     << test::invalidState("sequence-empty-image");
        QTest::newRow("file") << int(ClipKind::File) << QByteArray("list") << none
                              << test::invalidState("sequence-unsupported-kind");
        // Refused for its kind alone, although it has both data and plain text.
        QTest::newRow("group") << int(ClipKind::Group) << QByteArray("summary") << QVariant(QStringLiteral("summary"))
                               << test::invalidState("sequence-unsupported-kind");
    }

    void validateSequencePayload()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, data);
        QFETCH(QVariant, plainText);
        QFETCH(QString, failure);
        // Turns the invalid variant back into an absent optional, which keeps it apart from an
        // empty string.
        const ClipPayload payload{ClipID::random(), ClipKind(kind), data,
                                  plainText.isValid() ? std::optional<QString>(plainText.toString()) : std::nullopt};
        // The namespace is spelled out because this test method has the same name and would hide
        // the free function.
        QCOMPARE(test::failureOf([&] { tovarine::validateSequencePayload(payload); }), failure);
    }
};

// Gives the tests a QCoreApplication, whose event loop the waits and queued calls need, but no
// GUI.
QTEST_GUILESS_MAIN(TestLocalPasteService)
#include "TestLocalPasteService.moc"
