/*
 * Runs ClipboardMonitor against the real X11 clipboard, with other processes as the owners that
 * copy. A test builds a RecordedMonitor first, since what is on the clipboard at that moment
 * counts as seen; it then has an owner copy, waits for the change count to move, and either ticks
 * the monitor by hand or lets a started one follow the change notice. Candidates, skipped images,
 * notices and log events collect in lists that the test compares. All tests share one clipboard,
 * so cleanup has to let the last owner's departure arrive before the next test begins.
 */
#include "HostKit/ApplicationWorkspace.h"
#include "HostKit/Clipboard.h"
#include "model/FileListPayload.h"
#include "platform/ActiveApplicationProvider.h"
#include "platform/ClipboardMonitor.h"
#include "platform/ClipboardWriter.h"
#include "platform/PasteboardFormats.h"
#include "support/CountingClipboard.h"
#include "support/EncodedImage.h"
#include "support/FakeClipboard.h"
#include "support/FakeActiveApplicationProvider.h"
#include "support/TestSupport.h"
#include "support/WatchedFifo.h"
#include "support/WindowHelper.h"
#include "support/X11Helper.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <list>

// The macro has to stand outside every namespace, so the type is named in full.
Q_DECLARE_METATYPE(tovarine::test::HelperApplication::Offer)

using namespace tovarine;
using namespace tovarine::test;
using namespace std::chrono_literals;
using test::HelperApplication;
using test::WindowHelper;

namespace {

const QString kText = QStringLiteral("text/plain");

/// A monitor over the real clipboard whose callbacks record what they get.
struct RecordedMonitor {
    // The clipboard and the provider must outlive this object. Tests that want no timed look
    // within their run pass an interval of an hour.
    RecordedMonitor(hostkit::Clipboard& clipboard, ActiveApplicationProviding& provider,
                    std::chrono::milliseconds interval = 20ms)
        : monitor(clipboard, provider, interval, log.logger())
    {
        // The callbacks hold this object's address, so it has to stay where it was built.
        monitor.setOnCandidate([this](const ClipboardCandidate& candidate) { candidates.append(candidate); });
        monitor.setOnSkippedImage([this](ClipboardImageCaptureSkipReason reason) { skipped.append(reason); });
        monitor.setSkippedCopyNotice([this](const QString& message) { notices.append(message); });
    }

    QStringList texts() const
    {
        QStringList result;
        // A candidate without text still takes its place in the list, which keeps the count and
        // the order right.
        for (const ClipboardCandidate& candidate : candidates)
            result.append(candidate.plainText.value_or(QStringLiteral("<none>")));
        return result;
    }

    // Declared before the monitor, because the monitor's construction already asks it for its
    // logger.
    RecordingLog log;
    ClipboardMonitor monitor;
    QList<ClipboardCandidate> candidates;
    QList<ClipboardImageCaptureSkipReason> skipped;
    QStringList notices;
};

/// Another clipboard as it is, but that while holding keeps the end of each read of
/// a change from the reader until `finishHeldReads`: the read stays under way as long
/// as a case needs, with no owner kept waiting.
class HeldReadsClipboard final : public hostkit::Clipboard {
public:
    // Passes each change of the wrapped clipboard on as its own, so a monitor over this object
    // hears the same notices as one over the real clipboard.
    explicit HeldReadsClipboard(hostkit::Clipboard& clipboard)
        : m_clipboard(clipboard)
        , m_observer(clipboard.addChangeObserver([this] { notifyChange(); }))
    {
    }
    ~HeldReadsClipboard() override { m_clipboard.removeChangeObserver(m_observer); }
    // The observer registered above holds this object's address, so a copy would go without
    // notices of its own and remove the same observer a second time.
    HeldReadsClipboard(const HeldReadsClipboard&) = delete;
    HeldReadsClipboard& operator=(const HeldReadsClipboard&) = delete;

    void setHolding(bool holding) { m_holding = holding; }
    qsizetype heldReads() const { return m_held->size(); }
    // The list is emptied before the first call, so a read that starts and is held during one of
    // these calls goes into the new list and is not finished here.
    void finishHeldReads()
    {
        for (const std::function<void()>& done : std::exchange(*m_held, {}))
            done();
    }

    bool announcesForeignChanges() const override { return m_clipboard.announcesForeignChanges(); }
    qint64 changeCount() const override { return m_clipboard.changeCount(); }
    std::optional<QStringList> formats() override { return m_clipboard.formats(); }
    std::optional<QByteArray> data(const QString& format) override { return m_clipboard.data(format); }
    void readChange(ChangeReading read, std::function<void()> done) override
    {
        if (!m_holding) {
            m_clipboard.readChange(std::move(read), std::move(done));
            return;
        }
        // The read itself goes ahead at once; what is kept back is the news that it is over. The
        // lambda holds the shared list and not this object, so a read that ends after the wrapper
        // is gone still has a list to write to.
        m_clipboard.readChange(std::move(read), [held = m_held, done = std::move(done)] { held->append(done); });
    }
    bool replace(std::unique_ptr<QMimeData> content) override { return m_clipboard.replace(std::move(content)); }

private:
    hostkit::Clipboard& m_clipboard;
    quint64 m_observer;
    bool m_holding = false;
    std::shared_ptr<QList<std::function<void()>>> m_held = std::make_shared<QList<std::function<void()>>>();
};

/// One look at the clipboard, waited for until its read is back.
bool tickAndWait(ClipboardMonitor& monitor)
{
    // tick starts a read and returns before it is over. If there is no new change, no read is
    // under way and the wait ends at once. The result is false when a read has not come back after
    // ten seconds.
    monitor.tick();
    return QTest::qWaitFor([&monitor] { return !monitor.isReading(); }, 10000);
}

/// The longest the main thread went without running a 5 ms timer, from its start.
class StallMeter final {
public:
    StallMeter()
    {
        // restart returns the time since the last turn and begins the next measurement in one
        // step, so no time falls between two turns.
        QObject::connect(&m_turns, &QTimer::timeout, &m_turns,
                         [this] { m_longest = std::max(m_longest, m_sinceTurn.restart()); });
        m_sinceTurn.start();
        m_turns.start(5);
    }
    // A stall still under way has not reached the timer yet, so the time since the last turn is
    // counted as well.
    qint64 longest() const { return std::max(m_longest, m_sinceTurn.elapsed()); }

private:
    QTimer m_turns;
    QElapsedTimer m_sinceTurn;
    qint64 m_longest = 0;
};

/// An application that only owns the clipboard for its copies.
HelperApplication::Options windowlessOwner()
{
    HelperApplication::Options options;
    options.window = false;
    return options;
}

/// The one skip event a monitor logged, as "operation reason kind".
QString skipEvent(const RecordingLog& log)
{
    const QList<AppLogEvent> events = log.events();
    // Zero events or several give a text such as "2 events", which matches no expected value and
    // shows the count in the failure message.
    if (events.size() != 1)
        return QStringLiteral("%1 events").arg(events.size());
    const LogMetadata& metadata = events.constFirst().metadata();
    const auto value = [&metadata](const char* key) {
        const auto found = metadata.find(QString::fromLatin1(key));
        return found == metadata.end() ? QString() : found->second;
    };
    // An event without a kind would end in a space, which trimmed removes: a silent owner gives
    // just "clipboard-owner-unanswered owner-unanswered".
    return QStringList{events.constFirst().operation(), value("reason"), value("kind")}
        .join(QLatin1Char(' '))
        .trimmed();
}

/// A URI list of `count` files.
QByteArray uriList(int count, int pathLength = 8)
{
    QByteArray list;
    for (int index = 0; index < count; ++index)
        list += "file:///tmp/" + QByteArray::number(index).rightJustified(pathLength, '0') + "\r\n";
    return list;
}

/// A URI list of exactly `bytes` bytes, in entries of 1,024 bytes but the last.
QByteArray uriListOfBytes(qsizetype bytes)
{
    // Expects at least 1,024 bytes. For 1,048,577 the count is 1,024: the first 1,023 entries take
    // 1,047,552 bytes and the last one gets the remaining 1,025, framing included.
    constexpr int entryBytes = 1024;
    constexpr int framing = 14; // "file:///tmp/" and "\r\n"
    const int count = int(bytes / entryBytes);
    QByteArray list = uriList(count - 1, entryBytes - framing);
    // The list for the last entry starts counting at 0 again and could repeat the first name.
    // Every other name begins with 0, so a leading 1 makes this one unique without changing its
    // length.
    list += uriList(1, int(bytes - list.size() - framing)).replace("/tmp/0", "/tmp/1");
    return list;
}

} // namespace

class TestClipboardMonitor final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The tests ask the X server who owns the selection, which has no meaning on another
        // platform plugin.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // Kept for the whole run, so its change count carries on from test to test. Tests
        // therefore compare with a count taken just before a copy and never with a fixed number.
        m_clipboard = hostkit::makeSystemClipboard();
        m_source.application = SourceApplication{QStringLiteral("org.example.Editor"), QStringLiteral("Editor")};
    }

    void cleanup()
    {
        // When another client held the clipboard, its helper is gone now or is going: the
        // server then names no owner and tells the toolkit. Let that news arrive before
        // the next test builds its monitor, which would take it for a change of its own.
        const qint64 held = m_clipboard->changeCount();
        // Owner and count are taken before the helpers are released, since both may change as soon
        // as the owner goes.
        const quintptr owner = selectionOwner("CLIPBOARD");
        const bool ours = QGuiApplication::clipboard()->ownsClipboard();
        m_owners.clear();
        // With no owner, or with this process as the owner, releasing the helpers brings no news,
        // and the waits below would run into their timeouts.
        if (owner == 0 || ours)
            return;
        // Two steps, because the server drops the owner first and the toolkit hears of it later;
        // the count moves with the second.
        QTRY_VERIFY_WITH_TIMEOUT(selectionOwner("CLIPBOARD") != owner, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(m_clipboard->changeCount() != held, 15000);
    }

    void contentOwnedBeforeCreationIsNeverTaken()
    {
        // Copied before the monitor exists. Its construction takes the current change as already
        // seen, so starting it must not bring this text in.
        QVERIFY(copied({{kText, "before"}}));
        RecordedMonitor recorded(*m_clipboard, m_source);
        recorded.monitor.start();
        QVERIFY(recorded.candidates.isEmpty());

        // Changes are read one at a time, in order: had the first been taken, it would
        // stand before the second.
        QVERIFY(copied({{kText, "after"}}));
        QTRY_COMPARE(recorded.texts(), QStringList{QStringLiteral("after")});
    }

    void textKinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ClipKind>("kind");
        QTest::newRow("web address") << QStringLiteral("https://example.com/a?b=1") << ClipKind::Link;
        // The braces alone would make this code, so a web address has to be recognized first.
        QTest::newRow("link before code") << QStringLiteral("https://example.com/{id}") << ClipKind::Link;
        QTest::newRow("brace") << QStringLiteral("let x = {}") << ClipKind::Code;
        QTest::newRow("func") << QStringLiteral("func main") << ClipKind::Code;
        QTest::newRow("const") << QStringLiteral("const y = 1") << ClipKind::Code;
        // Holds the letters of "const" but no space after them, and stays text.
        QTest::newRow("constant") << QStringLiteral("constant") << ClipKind::Text;
        // A colon alone does not make a link: what stands before it here has a space in it and
        // can't be a URL scheme.
        QTest::newRow("space before a colon") << QStringLiteral("a b:c") << ClipKind::Text;
        QTest::newRow("leading space") << QStringLiteral(" https://example.com") << ClipKind::Text;
    }

    void textKinds()
    {
        QFETCH(QString, text);
        QFETCH(ClipKind, kind);
        RecordedMonitor recorded(*m_clipboard, m_source);
        QVERIFY(copied({{kText, text.toUtf8()}}));
        // The monitor is never started here; a single tick by hand is enough to take the change.
        QVERIFY(tickAndWait(recorded.monitor));
        QCOMPARE(recorded.candidates.size(), 1);
        const ClipboardCandidate& candidate = recorded.candidates.constFirst();
        QCOMPARE(candidate.kind, kind);
        QCOMPARE(candidate.plainText, text);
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
        // The two markers above count by being present, whatever their data. The hint counts by
        // its value: "secret" keeps the copy out while "public" lets it in.
        QTest::newRow("transient") << ClipboardContent{{kText, "t"}, {QString(pasteboard::transientMarker), ""}}
                                   << false;
        QTest::newRow("concealed") << ClipboardContent{{kText, "t"}, {QString(pasteboard::concealedMarker), "1"}}
                                   << false;
        QTest::newRow("password hint") << ClipboardContent{{kText, "t"}, {hint, "secret"}} << false;
        QTest::newRow("other hint") << ClipboardContent{{kText, "t"}, {hint, "public"}} << true;
    }

    void markedContentIsNotTaken()
    {
        QFETCH(ClipboardContent, content);
        QFETCH(bool, taken);
        RecordedMonitor recorded(*m_clipboard, m_source);
        QVERIFY(copied(content));
        QVERIFY(tickAndWait(recorded.monitor));
        QCOMPARE(recorded.candidates.size(), taken ? 1 : 0);

        // A second, unmarked copy shows that a refused change is finished with: it neither blocks
        // the next one nor turns up late.
        QVERIFY(copied({{kText, "next"}}));
        QVERIFY(tickAndWait(recorded.monitor));
        const QStringList expected =
            taken ? QStringList{QStringLiteral("t"), QStringLiteral("next")} : QStringList{QStringLiteral("next")};
        QCOMPARE(recorded.texts(), expected);
    }

    void aFileManagersCopyIsOneFileCandidate()
    {
        const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/tmp/notes.txt")),
                               QUrl::fromLocalFile(QStringLiteral("/tmp/a b.png"))};
        RecordedMonitor recorded(*m_clipboard, m_source);
        // One copy in three forms must give one candidate. The text form alone would make a text
        // clip, so the list of files has to win over it. The %20 is decoded to the space in "a
        // b.png".
        QVERIFY(copied({{QString(pasteboard::uriList), "file:///tmp/notes.txt\r\nfile:///tmp/a%20b.png\r\n"},
                        {QString(pasteboard::copiedFiles), "copy\nfile:///tmp/notes.txt\nfile:///tmp/a%20b.png"},
                        {kText, "/tmp/notes.txt\n/tmp/a b.png"}}));
        QVERIFY(tickAndWait(recorded.monitor));
        QCOMPARE(recorded.candidates.size(), 1);
        const ClipboardCandidate& candidate = recorded.candidates.constFirst();
        const FileListPayload payload(urls);
        QCOMPARE(candidate.kind, ClipKind::File);
        QCOMPARE(candidate.data, payload.encodedData());
        QCOMPARE(candidate.plainText, payload.displaySummary());
        QCOMPARE(candidate.sourceApplication, m_source.application);
    }

    void onlyFilesOfThisMachineAreFiles_data()
    {
        QTest::addColumn<QByteArray>("uriList");
        QTest::addColumn<QList<QUrl>>("files");
        const QUrl spaced(QStringLiteral("file:///srv/a%20b.txt"));
        QTest::newRow("localhost") << QByteArray("file://localhost/srv/a%20b.txt\r\n") << QList<QUrl>{spaced};
        QTest::newRow("LOCALHOST") << QByteArray("file://LOCALHOST/srv/a%20b.txt\r\n") << QList<QUrl>{spaced};
        QTest::newRow("no host") << QByteArray("file:///srv/a%20b.txt\r\n") << QList<QUrl>{spaced};
        // An empty list means that no entry is left as a file of this machine; the copy then falls
        // back to its text.
        QTest::newRow("relative path") << QByteArray("file:relative/path\r\n") << QList<QUrl>{};
        QTest::newRow("another host") << QByteArray("file://otherhost/x\r\n") << QList<QUrl>{};
        QTest::newRow("NUL in the path") << QByteArray("file:///x/nul%00byte\r\n") << QList<QUrl>{};
        // Bad entries are dropped one by one, and the two good ones keep their order.
        QTest::newRow("only the good entries")
            << QByteArray("file://otherhost/x\r\nfile://localhost/srv/a%20b.txt\r\nfile:///x/nul%00byte\r\n"
                          "file:///tmp/c\r\n")
            << QList<QUrl>{spaced, QUrl(QStringLiteral("file:///tmp/c"))};
    }

    void onlyFilesOfThisMachineAreFiles()
    {
        QFETCH(QByteArray, uriList);
        QFETCH(QList<QUrl>, files);
        RecordedMonitor recorded(*m_clipboard, m_source);
        QVERIFY(copied({{QString(pasteboard::uriList), uriList}, {kText, "the list as text"}}));
        QVERIFY(tickAndWait(recorded.monitor));
        QCOMPARE(recorded.candidates.size(), 1);
        const ClipboardCandidate& candidate = recorded.candidates.constFirst();
        if (files.isEmpty()) {
            // The text offered beside the list is taken instead, so the copy is not lost.
            QCOMPARE(candidate.kind, ClipKind::Text);
            return;
        }
        QCOMPARE(candidate.kind, ClipKind::File);
        const FileListPayload stored = FileListPayload::fromData(candidate.data);
        QCOMPARE(stored.fileURLs(), files);
        // Written with localhost, with LOCALHOST or with no host, the file is stored under one and
        // the same URL without a host.
        QCOMPARE(stored.fileURLs().constFirst().toEncoded(), QByteArray("file:///srv/a%20b.txt"));
        QVERIFY(!candidate.plainText->contains(QChar(0)));
    }

    void textThatIsNotUtf8ReadsAlikeUnderEveryTarget_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("UTF8_STRING") << QStringLiteral("UTF8_STRING");
        QTest::newRow("text/plain") << QStringLiteral("text/plain");
        QTest::newRow("text/plain;charset=utf-8") << QStringLiteral("text/plain;charset=utf-8");
    }

    void textThatIsNotUtf8ReadsAlikeUnderEveryTarget()
    {
        QFETCH(QString, target);
        // A lone E9 and the pair FF FE are not valid UTF-8, while C3 A9 at the end is. The decoded
        // text has replacement characters in place of the bad bytes, and what is stored is that
        // text encoded again, not the bytes sent.
        const QByteArray bytes("caf\xe9 \xff\xfe ok \xc3\xa9");
        HelperApplication::Options options;
        options.window = false;
        HelperApplication owner(options);
        QVERIFY(owner.started());
        RecordedMonitor recorded(*m_clipboard, m_source);
        // Taken before the copy, because copy may return before this process has heard of the
        // change; the wait below closes that gap.
        const qint64 before = m_clipboard->changeCount();
        QVERIFY(owner.copy({{target, bytes}}));
        QTRY_VERIFY(m_clipboard->changeCount() != before);
        QVERIFY(tickAndWait(recorded.monitor));
        QCOMPARE(recorded.candidates.size(), 1);
        const QString expected = QString::fromUtf8(bytes);
        QVERIFY(expected.contains(QChar::ReplacementCharacter));
        QCOMPARE(recorded.candidates.constFirst().plainText, expected);
        QCOMPARE(recorded.candidates.constFirst().data, expected.toUtf8());
    }

    void utf8TextIsStoredAsSentButForALeadingByteOrderMark_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("plain") << QByteArray("plain words") << QByteArray("plain words");
        QTest::newRow("leading mark dropped") << QByteArray("\xEF\xBB\xBFhi") << QByteArray("hi");
        // Eight bytes are sent and two are stored: no mark is left at the front.
        QTest::newRow("one of two leading marks dropped by each reading")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFhi") << QByteArray("hi");
        QTest::newRow("inner mark kept") << QByteArray("a\xEF\xBB\xBF"
                                                       "b")
                                         << QByteArray("a\xEF\xBB\xBF"
                                                       "b");
        QTest::newRow("noncharacter kept") << QByteArray("x\xEF\xBF\xBE") << QByteArray("x\xEF\xBF\xBE");
        QTest::newRow("astral kept") << QByteArray("\xF0\x9F\x98\x80!") << QByteArray("\xF0\x9F\x98\x80!");
        // U+FFFD is EF BF BD in UTF-8. Each of the three bytes is replaced by itself, so three
        // bytes become nine; the four bytes of the row beyond the last scalar become twelve in the
        // same way.
        QTest::newRow("encoded surrogate replaced")
            << QByteArray("x\xED\xA0\x80") << QByteArray("x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
        QTest::newRow("overlong replaced") << QByteArray("x\xC0\xAF") << QByteArray("x\xEF\xBF\xBD\xEF\xBF\xBD");
        QTest::newRow("beyond the last scalar replaced")
            << QByteArray("x\xF4\x90\x80\x80") << QByteArray("x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
        // C3 opens a pair whose second byte never comes, and the unfinished pair becomes one
        // replacement character.
        QTest::newRow("cut short at the end replaced") << QByteArray("caf\xC3") << QByteArray("caf\xEF\xBF\xBD");
        QTest::newRow("mark then invalid: both handled")
            << QByteArray("\xEF\xBB\xBF\xFFz") << QByteArray("\xEF\xBF\xBDz");
    }

    void utf8TextIsStoredAsSentButForALeadingByteOrderMark()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, stored);
        HelperApplication owner(windowlessOwner());
        QVERIFY(owner.started());
        RecordedMonitor recorded(*m_clipboard, m_source);
        const qint64 before = m_clipboard->changeCount();
        QVERIFY(owner.copy({{QStringLiteral("UTF8_STRING"), sent}}));
        QTRY_VERIFY(m_clipboard->changeCount() != before);
        QVERIFY(tickAndWait(recorded.monitor));
        QCOMPARE(recorded.candidates.size(), 1);
        const ClipboardCandidate& candidate = recorded.candidates.constFirst();
        QCOMPARE(candidate.data, stored);
        QCOMPARE(candidate.plainText, QString::fromUtf8(stored));
    }

    void aListOfWebAddressesIsReadAsText()
    {
        RecordedMonitor recorded(*m_clipboard, m_source);
        // The list names no file, so the text beside it decides, and that text is a web address.
        QVERIFY(
            copied({{QString(pasteboard::uriList), "https://example.com/a\r\n"}, {kText, "https://example.com/a"}}));
        QVERIFY(tickAndWait(recorded.monitor));
        QCOMPARE(recorded.candidates.size(), 1);
        QCOMPARE(recorded.candidates.constFirst().kind, ClipKind::Link);
    }

    void imagesAreTakenFromThePngWithinTheLimits()
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QByteArray png = test::encodedImage(image, "PNG");
        RecordedMonitor recorded(*m_clipboard, m_source);

        // The TIFF is offered first, so taking the first image format would fail here; the PNG is
        // preferred. Its bytes are stored unchanged and serve as the preview too.
        QVERIFY(copied({{QString(pasteboard::tiff), "II*\0 tiff bytes"}, {QString(pasteboard::png), png}}));
        QVERIFY(tickAndWait(recorded.monitor));
        QCOMPARE(recorded.candidates.size(), 1);
        const ClipboardCandidate& candidate = recorded.candidates.constFirst();
        QCOMPARE(candidate.kind, ClipKind::Image);
        QCOMPARE(candidate.data, png);
        QCOMPARE(candidate.previewData, png);
        QCOMPARE(candidate.plainText, std::nullopt);
        QCOMPARE(candidate.imageMetadata, (ClipImageMetadata{40, 30, png.size()}));

        // Bytes that are no image of their type are no image clip: nothing could give them back.
        QVERIFY(copied({{QString(pasteboard::png), "no image header here"}}));
        QVERIFY(tickAndWait(recorded.monitor));
        QCOMPARE(recorded.candidates.size(), 1);
        QCOMPARE(skipEvent(recorded.log), QStringLiteral("clipboard-copy-skipped image-not-its-type image"));
        recorded.log.clear();

        // 26,000,000 pixels of one bit in a single colour compress to less than 1 MiB. The byte
        // limit is far away, so the pixel limit alone has to refuse the image.
        QImage wide(20000, 1300, QImage::Format_Mono);
        wide.fill(0);
        const QByteArray widePng = test::encodedImage(wide, "PNG");
        QVERIFY(widePng.size() < 1024 * 1024);
        QVERIFY(copied({{QString(pasteboard::png), widePng}}));
        QVERIFY(tickAndWait(recorded.monitor));
        QCOMPARE(recorded.candidates.size(), 1);
        QCOMPARE(recorded.skipped, QList<ClipboardImageCaptureSkipReason>{ClipboardImageCaptureSkipReason::PixelLimit});

        // The size query reports the frame (10 x 1,000); the decoder allocates the screen.
        QVERIFY(copied({{QString(pasteboard::gif), test::gif({30000, 1000}, {10, 1000})}}));
        QVERIFY(tickAndWait(recorded.monitor));
        QCOMPARE(recorded.candidates.size(), 1);
        QCOMPARE(recorded.skipped,
                 QList<ClipboardImageCaptureSkipReason>(2, ClipboardImageCaptureSkipReason::PixelLimit));
        // The same frame on a screen of its own size is taken, which shows that the refusal above
        // came from the screen.
        const QByteArray withinItsScreen = test::gif({10, 1000}, {10, 1000});
        QVERIFY(copied({{QString(pasteboard::gif), withinItsScreen}}));
        QVERIFY(tickAndWait(recorded.monitor));
        QCOMPARE(recorded.candidates.size(), 2);
        QCOMPARE(recorded.candidates.constLast().imageMetadata, (ClipImageMetadata{10, 1000, withinItsScreen.size()}));
    }

    /// An SVG offered as an image is no image of ours: no reader of it opens the files it names.
    void anSvgOfferedAsAnImageOpensNothingItNames()
    {
        // Made first and gone last: a reader stuck on it is let go before the monitor waits for it.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        test::WatchedFifo fifo(folder.filePath(QStringLiteral("fifo")));
        QVERIFY(fifo.made());
        RecordedMonitor recorded(*m_clipboard, m_source);
        // The SVG is offered under the PNG type and links to the named pipe as its picture. A
        // decoder that guessed the format from the bytes would open the pipe, and the pipe records
        // that.
        const QByteArray svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                              "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"50\" height=\"60\">"
                                              "<image xlink:href=\"%1\" width=\"50\" height=\"60\"/></svg>")
                                   .arg(fifo.path())
                                   .toUtf8();
        QVERIFY(copied({{QString(pasteboard::png), svg}}));
        QVERIFY(tickAndWait(recorded.monitor));
        QCOMPARE(recorded.candidates.size(), 0);
        QCOMPARE(skipEvent(recorded.log), QStringLiteral("clipboard-copy-skipped image-not-its-type image"));
        QVERIFY(!fifo.opened());
    }

    void ownWritesAreSeenUnlessTransient()
    {
        RecordedMonitor recorded(*m_clipboard, m_source);
        ClipboardWriter writer(*m_clipboard);
        writer.write(ClipPayload{ClipID::random(), ClipKind::Text, "mine", QStringLiteral("mine")}, false);
        QVERIFY(tickAndWait(recorded.monitor));
        QCOMPARE(recorded.texts(), QStringList{QStringLiteral("mine")});

        // Another write through the same writer, but marked transient: the monitor sees the change
        // and takes nothing, so text put there for a moment doesn't enter the history.
        writer.writeTransientText(QStringLiteral("expanded"));
        QVERIFY(tickAndWait(recorded.monitor));
        QCOMPARE(recorded.candidates.size(), 1);
    }

    void aChangeIsReadAtItsNotice()
    {
        // With an hour between timed looks, a candidate within two seconds can have come from the
        // change notice alone.
        RecordedMonitor recorded(*m_clipboard, m_source, std::chrono::hours(1));
        recorded.monitor.start();
        QVERIFY(copied({{kText, "noticed"}}));
        QTRY_COMPARE_WITH_TIMEOUT(recorded.texts(), QStringList{QStringLiteral("noticed")}, 2000);

        // Our own writes are announced as well, and read after the write has returned.
        ClipboardWriter(*m_clipboard).write(ClipPayload{ClipID::random(), ClipKind::Text, "mine", std::nullopt}, false);
        // Compared before the event loop turns: the write has returned and its read has not
        // brought anything yet.
        QCOMPARE(recorded.candidates.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(recorded.texts(), (QStringList{QStringLiteral("noticed"), QStringLiteral("mine")}),
                                  2000);

        recorded.monitor.stop();
        QVERIFY(copied({{kText, "while stopped"}}));
        // That something does not happen can't be waited for, so the test gives a wrong read 200
        // ms to show itself.
        QTest::qWait(200);
        QCOMPARE(recorded.candidates.size(), 2);
    }

    void onlyAnUnannouncedClipboardIsPolled()
    {
        // The X server announces every copy: nothing but the notice wakes the monitor.
        RecordedMonitor recorded(*m_clipboard, m_source, 20ms);
        recorded.monitor.start();
        // Running and polling are two states: a started monitor that relies on notices is running
        // without a timer.
        QVERIFY(recorded.monitor.isRunning());
        QVERIFY(!recorded.monitor.isPolling());
        QVERIFY(copied({{kText, "announced"}}));
        QTRY_COMPARE_WITH_TIMEOUT(recorded.texts(), QStringList{QStringLiteral("announced")}, 2000);
        QVERIFY(!recorded.monitor.isPolling());

        // A clipboard that keeps other applications' copies to itself is polled.
        FakeClipboard unannounced;
        RecordedMonitor polled(unannounced, m_source, 20ms);
        polled.monitor.start();
        QVERIFY(polled.monitor.isPolling());
        polled.monitor.stop();
        QVERIFY(!polled.monitor.isPolling());
        QVERIFY(!polled.monitor.isRunning());
    }

    void everyCopyOfABurstIsReadOnceInOrder()
    {
        constexpr int kCopies = 200;
        // Counts the format reads of every change by its change count. A second read of one change
        // would be seen here even if it brought no second candidate.
        CountingClipboard counting(*m_clipboard);
        RecordedMonitor recorded(counting, m_source, 500ms);
        HelperApplication::Options options;
        options.window = false;
        HelperApplication copier(options);
        QVERIFY(copier.started());
        recorded.monitor.start();

        QVERIFY(copier.burst(kCopies, 5, QStringLiteral("copy-")));
        QStringList expected;
        for (int index = 0; index < kCopies; ++index)
            expected.append(QStringLiteral("copy-%1").arg(index));
        QTRY_COMPARE_WITH_TIMEOUT(recorded.candidates.size(), kCopies, 10000);
        QCOMPARE(recorded.texts(), expected);
        // Longer than the 500 ms interval, so a repeated look by a timer would still fall within
        // the test.
        QTest::qWait(600);
        QCOMPARE(recorded.candidates.size(), kCopies);
        for (auto reads = counting.formatReads().cbegin(); reads != counting.formatReads().cend(); ++reads)
            QVERIFY2(reads.value() == 1,
                     qPrintable(QStringLiteral("change %1 read %2 times").arg(reads.key()).arg(reads.value())));
    }

    void aCopyIsTheCopiersEvenAfterASwitch()
    {
        const auto workspace = hostkit::createApplicationWorkspace(QStringLiteral("com.hollbeck.tovarine"));
        ActiveApplicationProvider provider(*workspace);
        RecordedMonitor recorded(*m_clipboard, provider);
        HelperApplication::Options options;
        options.windowClass = QStringLiteral("TovarineCopier");
        HelperApplication copier(options);
        QVERIFY(copier.started());
        WindowHelper other(QStringLiteral("TovarineOther"), QStringLiteral("Other"));
        QVERIFY(other.windowId() != 0);

        // The copy is made, another window comes to the front, and the monitor looks only after
        // that. Asking for the frontmost application at the time of the look would name the wrong
        // one, so the source has to come from the clipboard's owner.
        const qint64 before = m_clipboard->changeCount();
        QVERIFY(copier.copy({{QStringLiteral("UTF8_STRING"), "from the copier"}}));
        QVERIFY(other.bringToFront(*workspace));
        QTRY_VERIFY(m_clipboard->changeCount() != before);
        QVERIFY(tickAndWait(recorded.monitor));
        QCOMPARE(recorded.texts(), QStringList{QStringLiteral("from the copier")});
        QCOMPARE(recorded.candidates.constFirst().sourceApplication,
                 (SourceApplication{QStringLiteral("TovarineCopier"), QStringLiteral("TovarineCopier")}));

        // A command line tool has no window to be named by: the frontmost application is.
        options.window = false;
        HelperApplication tool(options);
        QVERIFY(tool.started());
        const qint64 beforeTool = m_clipboard->changeCount();
        QVERIFY(tool.copy({{QStringLiteral("UTF8_STRING"), "from a tool"}}));
        QTRY_VERIFY(m_clipboard->changeCount() != beforeTool);
        QVERIFY(tickAndWait(recorded.monitor));
        QCOMPARE(recorded.candidates.size(), 2);
        QCOMPARE(recorded.candidates.constLast().sourceApplication,
                 (SourceApplication{QStringLiteral("TovarineOther"), QStringLiteral("TovarineOther")}));
    }

    void aCopyAnnouncedTwiceIsReadOnce_data()
    {
        QTest::addColumn<bool>("duringTheRead");
        QTest::addColumn<bool>("atTheLastCopysTime");
        QTest::newRow("announced again after the read") << false << false;
        QTest::newRow("announced again after the read, taken at the last copy's time") << false << true;
        QTest::newRow("announced again while it is read") << true << false;
        QTest::newRow("announced again while it is read, taken at the last copy's time") << true << true;
    }

    void aCopyAnnouncedTwiceIsReadOnce()
    {
        QFETCH(bool, duringTheRead);
        QFETCH(bool, atTheLastCopysTime);
        using Wait = HelperApplication::Wait;
        HelperApplication owner(windowlessOwner());
        QVERIFY(owner.started());
        HeldReadsClipboard clipboard(*m_clipboard);
        // The long interval leaves notices and ticks as the sole causes of a read, so each case
        // can place them exactly.
        RecordedMonitor recorded(clipboard, m_source, std::chrono::hours(1));
        const QString utf8 = QStringLiteral("UTF8_STRING");
        // A notice heard but not looked at yet...
        qint64 before = m_clipboard->changeCount();
        QVERIFY(owner.copy({{utf8, "earlier"}}));
        QTRY_VERIFY(m_clipboard->changeCount() != before);
        // ...whose read runs once the next copy is made, before that copy's own notice is heard.
        const QByteArray bytes = "xxxx";
        const ClipboardContent content{{utf8, bytes}};
        before = m_clipboard->changeCount();
        // copyAgain repeats the window and time of the owner's last copy, so those can't be what
        // tells the two copies apart. Both calls leave the new notice unheard here; otherwise the
        // read below would no longer come before it.
        QVERIFY(atTheLastCopysTime ? owner.copyAgain(content, Wait::Blocked) : owner.copy(content, Wait::Blocked));
        if (duringTheRead) {
            // Has to be set before the monitor starts, or the first read could end at once and the
            // notice would no longer fall within it.
            clipboard.setHolding(true);
            recorded.monitor.start();
            recorded.monitor.tick();
            // Start and tick together must have made one read, not two.
            QTRY_COMPARE(clipboard.heldReads(), 1);
            // The notice is heard while the read is still held; the check after it makes sure that
            // the case really is the one its row names.
            QTRY_VERIFY(m_clipboard->changeCount() != before);
            QVERIFY(recorded.monitor.isReading());
            // The read ends after the notice's own look, queued before it, found it under way.
            clipboard.setHolding(false);
            // Holding is off by now, so this lets go of the one completion kept back, and later
            // reads pass straight through.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&clipboard] { clipboard.finishHeldReads(); }, Qt::QueuedConnection);
            QTRY_COMPARE(recorded.texts(), QStringList{QString::fromLatin1(bytes)});
        } else {
            QVERIFY(tickAndWait(recorded.monitor));
            QCOMPARE(recorded.texts(), QStringList{QString::fromLatin1(bytes)});
            // After the read the notice is let in, so that the next tick has a moved change count
            // to look at.
            QTRY_VERIFY(m_clipboard->changeCount() != before);
        }
        // The copy's own notice finds the copy already read: the owner is not asked again.
        QVERIFY(tickAndWait(recorded.monitor));
        QCOMPARE(recorded.candidates.size(), 1);

        // A new copy of the same bytes from the same owner is a copy of its own.
        recorded.monitor.start();
        QVERIFY(owner.copy(content));
        QTRY_COMPARE(recorded.candidates.size(), 2);
        QCOMPARE(recorded.candidates.constLast().data, bytes);
        QVERIFY(recorded.log.events().isEmpty());
    }

    void everyCopyAtOneTimeFromOneWindowIsRead()
    {
        HelperApplication owner(windowlessOwner());
        QVERIFY(owner.started());
        RecordedMonitor recorded(*m_clipboard, m_source, std::chrono::hours(1));
        recorded.monitor.start();
        QStringList texts;
        for (const QString& text : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}) {
            const ClipboardContent content{{QStringLiteral("UTF8_STRING"), text.toUtf8()}};
            // The window and time of the first copy, given again for each new text.
            QVERIFY(texts.isEmpty() ? owner.copy(content) : owner.copyAgain(content));
            texts.append(text);
            // Each text is waited for before the next copy is made. Otherwise a later copy could
            // replace one that had not been read yet.
            QTRY_COMPARE(recorded.texts(), texts);
        }
        QVERIFY(recorded.log.events().isEmpty());
    }

    void changesWhileStoppedAreOneChangeAtTheNextStart()
    {
        RecordedMonitor recorded(*m_clipboard, m_source);
        recorded.monitor.start();
        recorded.monitor.stop();
        QVERIFY(copied({{kText, "first"}}));
        QVERIFY(copied({{kText, "second"}}));
        QTest::qWait(100);
        QVERIFY(recorded.candidates.isEmpty());

        // A second stop, and below it a second start, must be harmless: the change is read once
        // and not once for each start.
        recorded.monitor.stop();
        recorded.monitor.start();
        recorded.monitor.start();
        QTRY_COMPARE(recorded.texts(), QStringList{QStringLiteral("second")});
        QTest::qWait(100);
        QCOMPARE(recorded.candidates.size(), 1);
    }

    void anOwnerThatStopsAnsweringCostsOneWait()
    {
        RecordedMonitor recorded(*m_clipboard, m_source);
        // The helper takes the clipboard and then stops answering. The change still arrives here
        // because the server announces it, not the owner.
        QVERIFY(copied({{kText, "hung"}}, true));

        // The longest time the event loop went without turning.
        QElapsedTimer sinceTurn;
        qint64 longestStall = 0;
        QTimer turns;
        // The longest time is updated when the timer fires, so a stall enters the figure at the
        // first turn after it.
        connect(&turns, &QTimer::timeout, this, [&] { longestStall = std::max(longestStall, sinceTurn.restart()); });
        sinceTurn.start();
        turns.start(5);
        recorded.monitor.start();
        QTRY_COMPARE_WITH_TIMEOUT(recorded.log.events(QStringLiteral("clipboard-owner-unanswered")).size(), 1, 20000);
        // Lets the timer fire once more, so that the stall just ended is in the figure before it
        // is compared.
        QTest::qWait(50);
        // The toolkit waits five seconds for one request; a second request would double that.
        QVERIFY2(longestStall < 8000, qPrintable(QString::number(longestStall)));
        QCOMPARE(recorded.log.events().constFirst().level(), AppLogLevel::Warning);

        longestStall = 0;
        sinceTurn.restart();
        QTest::qWait(500);
        // Later polls find the change already looked at and wait on nobody.
        QVERIFY2(longestStall < 2000, qPrintable(QString::number(longestStall)));
        QVERIFY(recorded.candidates.isEmpty());

        // A new owner that answers is read as usual, and the event count below stays at one: the
        // silent owner is not asked or reported again.
        QVERIFY(copied({{kText, "next"}}));
        QTRY_COMPARE(recorded.texts(), QStringList{QStringLiteral("next")});
        QCOMPARE(recorded.log.events().size(), 1);
    }

    void aCopyTheOwnerCannotDeliverIsSkippedWhileTheAppRuns_data()
    {
        QTest::addColumn<HelperApplication::Offer>("offer");
        QTest::addColumn<QString>("event");
        // Announces its true size of 40 bytes but would need about 40 seconds to send them, so
        // time alone is the reason to give up.
        HelperApplication::Offer slow;
        slow.size = 40;
        slow.announcedBytes = 40;
        slow.intervalMs = 1000;
        QTest::newRow("one byte a second") << slow << QStringLiteral("clipboard-copy-skipped copy-too-slow text");
        // An owner that sends nothing at all is logged under another operation and without a kind,
        // since nothing is known of the content.
        HelperApplication::Offer mute;
        mute.size = 40;
        mute.answers = false;
        QTest::newRow("never answers") << mute << QStringLiteral("clipboard-owner-unanswered owner-unanswered");
        // The announced size can't be relied on: what arrives has to be counted too, or this owner
        // could send as much as it likes.
        HelperApplication::Offer lying;
        lying.size = ClipboardMonitor::maximumTextBytes * 4;
        // The second chunk passes the limit: what the row sees is the size, however slowly
        // a loaded machine carries the chunks within the transfer's deadline.
        lying.chunkBytes = ClipboardMonitor::maximumTextBytes;
        lying.announcedBytes = 16;
        QTest::newRow("announces 16 bytes, sends four times the limit")
            << lying << QStringLiteral("clipboard-copy-skipped copy-too-large text");
        // 2 shifted by 30 bits is 2,147,483,648, which fits in a quint32 but not in a signed
        // 32-bit integer. The announcement alone refuses the copy, though the offer itself is 16
        // bytes long.
        HelperApplication::Offer huge;
        huge.size = 16;
        huge.announcedBytes = quint32(2) << 30;
        QTest::newRow("announces 2 GB") << huge << QStringLiteral("clipboard-copy-skipped copy-too-large text");
    }

    void aCopyTheOwnerCannotDeliverIsSkippedWhileTheAppRuns()
    {
        QFETCH(HelperApplication::Offer, offer);
        QFETCH(QString, event);
        HelperApplication owner(windowlessOwner());
        QVERIFY(owner.started());
        // Read at the change notice alone, as where the display announces every change.
        RecordedMonitor recorded(*m_clipboard, m_source, std::chrono::hours(1));
        recorded.monitor.start();

        // Started before the offer. The waiting macro below turns the event loop, so the timer
        // keeps firing unless something holds the main thread.
        const StallMeter stalls;
        QElapsedTimer sinceCopy;
        sinceCopy.start();
        QVERIFY(owner.offer(offer));
        QTRY_VERIFY_WITH_TIMEOUT(!recorded.log.events().isEmpty(), 10000);
        // One deadline for the whole transfer, about two seconds here; a deadline per
        // chunk would let the slow owner take forty. The margin is for a loaded machine.
        QVERIFY2(sinceCopy.elapsed() < 5000, qPrintable(QString::number(sinceCopy.elapsed())));
        // A read on the main thread would hold it for the whole deadline; a loaded
        // machine alone can hold it for tens of milliseconds.
        QVERIFY2(stalls.longest() < 1000, qPrintable(QString::number(stalls.longest())));
        QCOMPARE(skipEvent(recorded.log), event);
        QVERIFY(recorded.candidates.isEmpty());

        // The next copy is read as usual.
        QVERIFY(owner.copy({{QStringLiteral("UTF8_STRING"), "next"}}));
        // The failed transfer must leave the monitor able to read, and the event count below shows
        // that the old copy is not reported twice.
        QTRY_COMPARE(recorded.texts(), QStringList{QStringLiteral("next")});
        QCOMPARE(recorded.log.events().size(), 1);
    }

    void aStopDuringAReadTakesNothingUntilTheNextStart()
    {
        HelperApplication owner(windowlessOwner());
        QVERIFY(owner.started());
        RecordedMonitor recorded(*m_clipboard, m_source);
        recorded.monitor.start();
        // An image announced at its limit and sent a byte a second: the read lasts four seconds.
        HelperApplication::Offer slow;
        slow.target = QString(pasteboard::png);
        // At a byte a second, 64 bytes would take over a minute, so the read ends at its deadline.
        // That leaves time to copy and to stop while it is under way.
        slow.size = 64;
        slow.announcedBytes = quint32(ClipboardImageCaptureLimits::defaults().maximumEncodedByteCount());
        slow.intervalMs = 1000;
        QVERIFY(owner.offer(slow));
        // Returns once the owner has been asked for its data, so the copy below falls within the
        // read and not before it.
        QVERIFY(owner.awaitRead(10000));
        QElapsedTimer sinceRead;
        sinceRead.start();

        // A copy heard of during the read, then a stop before the read gives up.
        const qint64 before = m_clipboard->changeCount();
        QVERIFY(owner.copy({{QStringLiteral("UTF8_STRING"), "during the read"}}));
        QTRY_VERIFY(m_clipboard->changeCount() != before);
        // Guards the case itself: had the read ended by now, the stop would not come during a read
        // and the rest would prove nothing.
        QVERIFY2(recorded.monitor.isReading(), qPrintable(QString::number(sinceRead.elapsed())));
        recorded.monitor.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!recorded.monitor.isReading(), 10000);
        QTest::qWait(200);
        QVERIFY(recorded.candidates.isEmpty());
        // The read that gave up after the stop is not even logged as a skipped copy.
        QVERIFY(recorded.log.events().isEmpty());

        // The copy made during the read has not been looked at, so the next start finds it as a
        // new change.
        recorded.monitor.start();
        QTRY_COMPARE(recorded.texts(), QStringList{QStringLiteral("during the read")});
    }

    void copiesAtTheLimitsAreTakenAndCopiesOverThemSkipped_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<ClipKind>("kind");
        QTest::addColumn<bool>("taken");
        const QString text = QStringLiteral("UTF8_STRING");
        const QString files = QString(pasteboard::uriList);
        // The figures the README promises, written out: a limit that moves fails here.
        QTest::newRow("text of 1,048,576 bytes") << text << QByteArray(1048576, 'x') << ClipKind::Text << true;
        QTest::newRow("text of 1,048,577 bytes") << text << QByteArray(1048577, 'x') << ClipKind::Text << false;
        // At 22 bytes an entry, 10,000 files are 220,000 bytes, far below the limit in bytes, so
        // the count alone decides these two rows.
        QTest::newRow("10,000 files") << files << uriList(10000) << ClipKind::File << true;
        QTest::newRow("10,001 files") << files << uriList(10001) << ClipKind::File << false;
        // The list has 1,024 long entries, far below 10,000 files, so the size alone decides these
        // two rows.
        QTest::newRow("1,048,576 bytes of file names") << files << uriListOfBytes(1048576) << ClipKind::File << true;
        QTest::newRow("1,048,577 bytes of file names") << files << uriListOfBytes(1048577) << ClipKind::File << false;
    }

    void copiesAtTheLimitsAreTakenAndCopiesOverThemSkipped()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, bytes);
        QFETCH(ClipKind, kind);
        QFETCH(bool, taken);
        HelperApplication owner(windowlessOwner());
        QVERIFY(owner.started());
        // Read at the change notice alone, as where the display announces every change.
        RecordedMonitor recorded(*m_clipboard, m_source, std::chrono::hours(1));
        recorded.monitor.start();

        QVERIFY(owner.copy({{target, bytes}}));
        // Waits for either outcome, so a copy that is wrongly taken or wrongly skipped fails at
        // the comparisons below and not by a timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!recorded.candidates.isEmpty() || !recorded.log.events().isEmpty(), 10000);
        if (!taken) {
            QVERIFY(recorded.candidates.isEmpty());
            QCOMPARE(skipEvent(recorded.log),
                     QStringLiteral("clipboard-copy-skipped copy-too-large ") + rawValue(kind));
            QCOMPARE(recorded.notices,
                     QStringList{kind == ClipKind::File
                                     ? QStringLiteral("The copied files were not kept: they are over 10,000 files or "
                                                      "1 MiB of names, the most kept for a list of files.")
                                     : QStringLiteral("The copied text was not kept: it is over 1 MiB, the most kept "
                                                      "for a text.")});
            return;
        }
        QCOMPARE(recorded.candidates.size(), 1);
        const ClipboardCandidate& candidate = recorded.candidates.constFirst();
        QCOMPARE(candidate.kind, kind);
        // uriList ends each entry with a line break, so counting the breaks gives the number of
        // files sent.
        if (kind == ClipKind::File)
            QCOMPARE(FileListPayload::fromData(candidate.data).fileURLs().size(), bytes.count("\r\n"));
        else
            QCOMPARE(candidate.data, bytes);
        QVERIFY(recorded.log.events().isEmpty());
        QCOMPARE(recorded.notices, QStringList());
    }

    // A copied image that makes no clip is told, as a copy over a size limit is.
    void anImageNotKeptIsToldInTheUsersWords_data()
    {
        QTest::addColumn<ClipboardContent>("content");
        QTest::addColumn<QString>("notice");
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QByteArray png = test::encodedImage(image, "PNG");
        const QString notKept = QStringLiteral("The copied image was not kept: only PNG, TIFF, JPEG, HEIC and GIF "
                                               "images are kept.");
        // Values that change from pixel to pixel compress less well than one colour, so cutting
        // off a quarter takes away real pixel data while the header still gives a valid size.
        QImage noise(200, 200, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y) {
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x ^ y) % 256));
        }
        const QByteArray whole = test::encodedImage(noise, "PNG");
        // Its header and the start of its pixels, as a copy cut short sends them.
        QTest::newRow("truncated PNG") << ClipboardContent{{QString(pasteboard::png), whole.left(whole.size() * 3 / 4)}}
                                       << QStringLiteral("The copied image was not kept: it is cut short or damaged.");
        QTest::newRow("BMP") << ClipboardContent{{QStringLiteral("image/bmp"), test::encodedImage(image, "BMP")}}
                             << notKept;
        // A signature without a picture behind it: the type alone is enough to refuse the copy and
        // to choose the notice.
        QTest::newRow("WebP") << ClipboardContent{{QStringLiteral("image/webp"), QByteArray("RIFF0000WEBPVP8 ")}}
                              << notKept;
        QTest::newRow("text under a PNG type")
            << ClipboardContent{{QString(pasteboard::png), "no image header here"}}
            << QStringLiteral("The copied image was not kept: its data is not the kind of image it claims to be.");
        QImage wide(20000, 1300, QImage::Format_Mono);
        wide.fill(0);
        QTest::newRow("over 24 megapixels")
            << ClipboardContent{{QString(pasteboard::png), test::encodedImage(wide, "PNG")}}
            << QStringLiteral("The copied image was not kept: it is over 24 megapixels, the most kept for an image.");
        // An empty notice stands for an image that is kept; the test expects one candidate for it
        // and none for the other rows.
        QTest::newRow("a PNG kept") << ClipboardContent{{QString(pasteboard::png), png}} << QString();
    }

    void anImageNotKeptIsToldInTheUsersWords()
    {
        QFETCH(ClipboardContent, content);
        QFETCH(QString, notice);
        RecordedMonitor recorded(*m_clipboard, m_source);
        QVERIFY(copied(content));
        QVERIFY(tickAndWait(recorded.monitor));
        QCOMPARE(recorded.candidates.size(), notice.isEmpty() ? 1 : 0);
        QCOMPARE(recorded.notices, notice.isEmpty() ? QStringList() : QStringList{notice});
    }

private:
    /// Another client copies `content`; true once this process has seen the change.
    bool copied(const ClipboardContent& content, bool stopAnswering = false)
    {
        // Read before the owner is made, so a change that arrives while the helper starts is not
        // missed.
        const qint64 before = m_clipboard->changeCount();
        // The owner is kept in the list because an X11 selection lasts no longer than the client
        // that holds it; cleanup lets all of them go together.
        m_owners.push_back(std::make_unique<ClipboardOwner>(content, stopAnswering));
        return m_owners.back()->owns() && QTest::qWaitFor([&] { return m_clipboard->changeCount() != before; }, 10000);
    }

    std::unique_ptr<hostkit::Clipboard> m_clipboard;
    // Names one fixed application as the source, so tests that are not about the source do not
    // depend on which windows are open.
    FakeActiveApplicationProvider m_source;
    std::list<std::unique_ptr<ClipboardOwner>> m_owners;
};

// Starts a GUI application object, which the clipboard, the images and the platform check need.
QTEST_MAIN(TestClipboardMonitor)
#include "TestClipboardMonitor.moc"
