/*
 * Runs the pasteboard monitor against the real X11 clipboard and checks which changes become
 * candidates, which are passed over, and how often. Most tests build a RecordedMonitor, let copied
 * put content on the clipboard as another client, poll with tick or the monitor's own timer, and
 * look at what the callbacks recorded. The order matters: content that was there before a monitor
 * was built is not reported, so the monitor comes first. The clipboard and source application are
 * shared by the tests, while the other clients are dropped after each one.
 */
#include "HostKit/Clipboard.h"
#include "model/FileListPayload.h"
#include "platform/NSPasteboardMonitor.h"
#include "platform/NSPasteboardWriter.h"
#include "platform/PasteboardFormats.h"
#include "support/EncodedImage.h"
#include "support/FakeActiveApplicationProvider.h"
#include "support/TestSupport.h"
#include "support/X11Helper.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <list>

using namespace tovarine;
using namespace tovarine::test;
using namespace std::chrono_literals;

namespace {

const QString kText = QStringLiteral("text/plain");

/// A monitor over the real clipboard whose callbacks record what they get.
struct RecordedMonitor {
    // The callbacks keep a pointer to this object, so it has to stay where it was built; the tests
    // hold it as a local and do not copy it.
    RecordedMonitor(hostkit::Clipboard& clipboard, ActiveApplicationProviding& provider,
                    std::chrono::milliseconds interval = 20ms)
        : monitor(clipboard, provider, interval, log.logger())
    {
        monitor.setOnCandidate([this](const ClipboardCandidate& candidate) { candidates.append(candidate); });
        monitor.setOnSkippedImage([this](ClipboardImageCaptureSkipReason reason) { skipped.append(reason); });
    }

    QStringList texts() const
    {
        QStringList result;
        for (const ClipboardCandidate& candidate : candidates)
            result.append(candidate.plainText.value_or(QStringLiteral("<none>")));
        return result;
    }

    // Declared before the monitor because members are built in this order and the monitor's
    // constructor takes its logger.
    RecordingLog log;
    NSPasteboardMonitor monitor;
    QList<ClipboardCandidate> candidates;
    QList<ClipboardImageCaptureSkipReason> skipped;
};

} // namespace

class TestNSPasteboardMonitor final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_clipboard = hostkit::makeSystemClipboard();
        // The text and file tests expect to find this application in their candidates.
        m_source.application = SourceApplication{QStringLiteral("org.example.Editor"), QStringLiteral("Editor")};
    }

    void cleanup()
    {
        // Lets go of the clients that held the clipboard, so no test starts with an earlier one's
        // owner, least of all one that has stopped answering.
        m_owners.clear();
        // Let the news of the owners' exit arrive before the next test builds its monitor.
        QTest::qWait(100);
    }

    void contentOwnedBeforeCreationIsNeverTaken()
    {
        // copied returns once this process has seen the change, so "before" is already counted
        // when the monitor is built.
        QVERIFY(copied({{kText, "before"}}));
        RecordedMonitor recorded(*m_clipboard, m_source);
        recorded.monitor.start();
        // About ten polls at 20 ms, enough for content wrongly taken to show up.
        QTest::qWait(200);
        QVERIFY(recorded.candidates.isEmpty());

        QVERIFY(copied({{kText, "after"}}));
        QTRY_COMPARE(recorded.texts(), QStringList{QStringLiteral("after")});
    }

    void textKinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ClipKind>("kind");
        QTest::newRow("web address") << QStringLiteral("https://example.com/a?b=1") << ClipKind::Link;
        // The braces alone would make this code, as in "let x = {}"; the link check comes first
        // and wins.
        QTest::newRow("link before code") << QStringLiteral("https://example.com/{id}") << ClipKind::Link;
        QTest::newRow("brace") << QStringLiteral("let x = {}") << ClipKind::Code;
        QTest::newRow("func") << QStringLiteral("func main") << ClipKind::Code;
        QTest::newRow("const") << QStringLiteral("const y = 1") << ClipKind::Code;
        // Starting with the letters of "const" is not enough; the row above has a space after the
        // word and is code.
        QTest::newRow("constant") << QStringLiteral("constant") << ClipKind::Text;
        // A colon does not make a link of text with a space in front of it.
        QTest::newRow("space before a colon") << QStringLiteral("a b:c") << ClipKind::Text;
        // The text is not trimmed first, so one leading space keeps a web address from being a
        // link.
        QTest::newRow("leading space") << QStringLiteral(" https://example.com") << ClipKind::Text;
    }

    void textKinds()
    {
        QFETCH(QString, text);
        QFETCH(ClipKind, kind);
        RecordedMonitor recorded(*m_clipboard, m_source);
        QVERIFY(copied({{kText, text.toUtf8()}}));
        // The monitor is not started, so this is the one poll that takes place and the count below
        // is exact.
        recorded.monitor.tick();
        QCOMPARE(recorded.candidates.size(), 1);
        const ClipboardCandidate& candidate = recorded.candidates.constFirst();
        QCOMPARE(candidate.kind, kind);
        QCOMPARE(candidate.plainText, text);
        // The stored bytes are the text's UTF-8 form, leading space included, so nothing is tidied
        // up on the way.
        QCOMPARE(candidate.data, text.toUtf8());
        QCOMPARE(candidate.sourceApplication, m_source.application);
        QCOMPARE(candidate.previewData, std::nullopt);
        QCOMPARE(candidate.imageMetadata, std::nullopt);
    }

    void markedContentIsNotTaken_data()
    {
        QTest::addColumn<ClipboardContent>("content");
        QTest::addColumn<bool>("taken");
        const QString hint = pasteboard::passwordManagerHint;
        // The marker's data is empty here, so it must be its presence that counts and not its
        // value.
        QTest::newRow("transient") << ClipboardContent{{kText, "t"}, {QString(pasteboard::transientMarker), ""}}
                                   << false;
        QTest::newRow("concealed") << ClipboardContent{{kText, "t"}, {QString(pasteboard::concealedMarker), "1"}}
                                   << false;
        QTest::newRow("password hint") << ClipboardContent{{kText, "t"}, {hint, "secret"}} << false;
        // For the hint the value decides: "secret" keeps the text out, while "public" lets it in.
        QTest::newRow("other hint") << ClipboardContent{{kText, "t"}, {hint, "public"}} << true;
    }

    void markedContentIsNotTaken()
    {
        QFETCH(ClipboardContent, content);
        QFETCH(bool, taken);
        RecordedMonitor recorded(*m_clipboard, m_source);
        QVERIFY(copied(content));
        recorded.monitor.tick();
        QCOMPARE(recorded.candidates.size(), taken ? 1 : 0);

        // A skipped change is used up. The next copy is taken as usual, and the "t" that was
        // passed over does not turn up later.
        QVERIFY(copied({{kText, "next"}}));
        recorded.monitor.tick();
        const QStringList expected =
            taken ? QStringList{QStringLiteral("t"), QStringLiteral("next")} : QStringList{QStringLiteral("next")};
        QCOMPARE(recorded.texts(), expected);
    }

    void aFileManagersCopyIsOneFileCandidate()
    {
        const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/tmp/notes.txt")),
                               QUrl::fromLocalFile(QStringLiteral("/tmp/a b.png"))};
        RecordedMonitor recorded(*m_clipboard, m_source);
        // One copy in three forms, as file managers offer it: a URI list, a list headed by the
        // word "copy", and plain paths. They must give one candidate, not three, and not the plain
        // text.
        QVERIFY(copied({{QString(pasteboard::uriList), "file:///tmp/notes.txt\r\nfile:///tmp/a%20b.png\r\n"},
                        {QString(pasteboard::copiedFiles), "copy\nfile:///tmp/notes.txt\nfile:///tmp/a%20b.png"},
                        {kText, "/tmp/notes.txt\n/tmp/a b.png"}}));
        recorded.monitor.tick();
        QCOMPARE(recorded.candidates.size(), 1);
        const ClipboardCandidate& candidate = recorded.candidates.constFirst();
        // Built from decoded paths, so the %20 in the copied list has to come back as the space in
        // "a b.png" for the data to match.
        const FileListPayload payload(urls);
        QCOMPARE(candidate.kind, ClipKind::File);
        QCOMPARE(candidate.data, payload.encodedData());
        QCOMPARE(candidate.plainText, payload.displaySummary());
        QCOMPARE(candidate.sourceApplication, m_source.application);
    }

    void aListOfWebAddressesIsReadAsText()
    {
        RecordedMonitor recorded(*m_clipboard, m_source);
        // No entry in the list is a local file, so the list is passed over and the plain text is
        // classed as usual, here as a link.
        QVERIFY(
            copied({{QString(pasteboard::uriList), "https://example.com/a\r\n"}, {kText, "https://example.com/a"}}));
        recorded.monitor.tick();
        QCOMPARE(recorded.candidates.size(), 1);
        QCOMPARE(recorded.candidates.constFirst().kind, ClipKind::Link);
    }

    void imagesAreTakenFromThePngWithinTheLimits()
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QByteArray png = test::encodedImage(image, "PNG");
        RecordedMonitor recorded(*m_clipboard, m_source);

        // The TIFF is offered as well, yet the candidate must carry the PNG's bytes unchanged.
        QVERIFY(copied({{QString(pasteboard::tiff), "II*\0 tiff bytes"}, {QString(pasteboard::png), png}}));
        recorded.monitor.tick();
        QCOMPARE(recorded.candidates.size(), 1);
        const ClipboardCandidate& candidate = recorded.candidates.constFirst();
        QCOMPARE(candidate.kind, ClipKind::Image);
        QCOMPARE(candidate.data, png);
        // An image this small serves as its own preview.
        QCOMPARE(candidate.previewData, png);
        QCOMPARE(candidate.plainText, std::nullopt);
        // Width, height and the size of the encoded bytes.
        QCOMPARE(candidate.imageMetadata, (ClipImageMetadata{40, 30, png.size()}));

        // Bytes without a readable header are still taken: the metadata leaves width and height
        // empty and gives just the byte count, 20 here.
        const QByteArray unreadable("no image header here");
        QVERIFY(copied({{QString(pasteboard::png), unreadable}}));
        recorded.monitor.tick();
        QCOMPARE(recorded.candidates.size(), 2);
        QCOMPARE(recorded.candidates.constLast().data, unreadable);
        QCOMPARE(recorded.candidates.constLast().imageMetadata,
                 (ClipImageMetadata{std::nullopt, std::nullopt, unreadable.size()}));

        // 20000 by 1300 is 26 million pixels. One bit per pixel and a single colour keep the PNG
        // small, so the pixel count is the only thing large about it.
        QImage wide(20000, 1300, QImage::Format_Mono);
        wide.fill(0);
        const QByteArray widePng = test::encodedImage(wide, "PNG");
        // Rules out the encoded size as the cause of the skip expected below.
        QVERIFY(widePng.size() < 1024 * 1024);
        QVERIFY(copied({{QString(pasteboard::png), widePng}}));
        recorded.monitor.tick();
        // The count stays at two: the image goes to the skip callback, once and with its reason,
        // and not to the candidates.
        QCOMPARE(recorded.candidates.size(), 2);
        QCOMPARE(recorded.skipped, QList<ClipboardImageCaptureSkipReason>{ClipboardImageCaptureSkipReason::PixelLimit});
    }

    void ownWritesAreSeenUnlessTransient()
    {
        RecordedMonitor recorded(*m_clipboard, m_source);
        NSPasteboardWriter writer(*m_clipboard);
        // The app's own ordinary write is seen like any other copy.
        writer.write(ClipPayload{ClipID::random(), ClipKind::Text, "mine", QStringLiteral("mine")}, false);
        recorded.monitor.tick();
        QCOMPARE(recorded.texts(), QStringList{QStringLiteral("mine")});

        writer.writeTransientText(QStringLiteral("expanded"));
        recorded.monitor.tick();
        // The transient text did change the clipboard, but the count stays at one, so expanded
        // text does not come back as a clip.
        QCOMPARE(recorded.candidates.size(), 1);
    }

    void changesWhileStoppedAreOneChangeAtTheNextStart()
    {
        RecordedMonitor recorded(*m_clipboard, m_source);
        recorded.monitor.start();
        // Stopping leaves the monitor's last seen change in place, so it can tell at the next
        // start that something is new.
        recorded.monitor.stop();
        QVERIFY(copied({{kText, "first"}}));
        QVERIFY(copied({{kText, "second"}}));
        QTest::qWait(100);
        QVERIFY(recorded.candidates.isEmpty());

        // A second stop and a second start in a row must have no effect of their own, such as
        // taking the content twice.
        recorded.monitor.stop();
        recorded.monitor.start();
        recorded.monitor.start();
        // Two changes, one candidate: the clipboard holds just its latest content, and "first" was
        // gone by the time of the start.
        QTRY_COMPARE(recorded.texts(), QStringList{QStringLiteral("second")});
        QTest::qWait(100);
        QCOMPARE(recorded.candidates.size(), 1);
    }

    void anOwnerThatStopsAnsweringCostsOneWait()
    {
        RecordedMonitor recorded(*m_clipboard, m_source);
        // The second argument makes this owner hold the clipboard without answering requests for
        // its content.
        QVERIFY(copied({{kText, "hung"}}, true));

        // The longest time the event loop went without turning.
        QElapsedTimer sinceTurn;
        qint64 longestStall = 0;
        QTimer turns;
        // The timer is due every 5 ms. When a request blocks the event loop, it fires late, and
        // restart returns the whole gap, which becomes the new longest stall.
        connect(&turns, &QTimer::timeout, this, [&] { longestStall = std::max(longestStall, sinceTurn.restart()); });
        sinceTurn.start();
        turns.start(5);
        recorded.monitor.start();
        QTRY_COMPARE_WITH_TIMEOUT(recorded.log.events(QStringLiteral("clipboard-owner-unanswered")).size(), 1, 20000);
        // Gives the timer a chance to fire after the wait, or the stall that has just ended might
        // not be measured yet.
        QTest::qWait(50);
        // The toolkit waits five seconds for one request; a second request would double that.
        QVERIFY2(longestStall < 8000, qPrintable(QString::number(longestStall)));
        QCOMPARE(recorded.log.events().constFirst().level(), AppLogLevel::Warning);

        // Measured anew, so the one long wait above does not count against the later polls.
        longestStall = 0;
        sinceTurn.restart();
        QTest::qWait(500);
        // Later polls find the change already looked at and wait on nobody.
        QVERIFY2(longestStall < 2000, qPrintable(QString::number(longestStall)));
        QVERIFY(recorded.candidates.isEmpty());

        // A new owner makes a new change, so the monitor recovers by itself, and the log still
        // holds the one warning.
        QVERIFY(copied({{kText, "next"}}));
        QTRY_COMPARE(recorded.texts(), QStringList{QStringLiteral("next")});
        QCOMPARE(recorded.log.events().size(), 1);
    }

private:
    /// Another client copies `content`; true once this process has seen the change.
    bool copied(const ClipboardContent& content, bool stopAnswering = false)
    {
        // Read before the new owner starts. Read afterwards, it might already include the change,
        // and the wait would run out its ten seconds.
        const qint64 before = m_clipboard->changeCount();
        // Kept in the list because on X11 the owner itself hands over the content on request;
        // without it there would be nothing left to read.
        m_owners.push_back(std::make_unique<ClipboardOwner>(content, stopAnswering));
        return m_owners.back()->owns() && QTest::qWaitFor([&] { return m_clipboard->changeCount() != before; }, 10000);
    }

    std::unique_ptr<hostkit::Clipboard> m_clipboard;
    FakeActiveApplicationProvider m_source;
    // Holds each owner until cleanup, so a replaced one stays alive for the rest of its test.
    std::list<std::unique_ptr<ClipboardOwner>> m_owners;
};

QTEST_MAIN(TestNSPasteboardMonitor)
#include "TestNSPasteboardMonitor.moc"
