/*
 * Writes clips of several kinds through ClipboardWriter and checks what arrives on the X11
 * clipboard. The content is read back in two ways: by helpers that act as other X11 clients, and
 * through the application's own Clipboard object. Most tests run on one real clipboard made at the
 * start, and the last one uses a fake that refuses to be replaced. Reads by others also move a
 * mark on the writer, which the waiting tests compare with a value taken after the write. Failing
 * writes are checked for their exact error and for leaving the earlier content in place.
 */
#include "HostKit/Clipboard.h"
#include "model/FileListPayload.h"
#include "platform/ClipboardWriter.h"
#include "platform/PasteboardFormats.h"
#include "support/EncodedImage.h"
#include "support/ErrorTesting.h"
#include "support/FakeClipboard.h"
#include "support/WindowHelper.h"
#include "support/X11Helper.h"

#include <QImage>
#include <QWindow>
#include <QTest>

using namespace tovarine;
using namespace tovarine::test;
using namespace std::chrono_literals;

namespace {

// Each call gets a new random id, so two payloads with equal data are still different clips.
// Leaving plainText out gives nullopt, which is how the rows reach the writer's fallback for clips
// without plain text.
ClipPayload payload(ClipKind kind, const QByteArray& data, std::optional<QString> plainText = std::nullopt)
{
    return ClipPayload{ClipID::random(), kind, data, std::move(plainText)};
}

QImage sampleImage()
{
    // One corner pixel differs from the fill: (2, 1) is the last column and last row of a 3 x 2
    // image.
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 40));
    image.setPixelColor(2, 1, QColor(10, 220, 90));
    return image;
}

/// A 1 x 1 GIF: the toolkit reads GIFs but writes none.
QByteArray gifOnePixel()
{
    return QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");
}

// The names are picked for their edge cases. The space in "a b.png" must become %20 in a URI but
// stay a space in plain text, b before a shows that the order is kept and not sorted, and c has no
// suffix.
const QList<QUrl> threeFiles{QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt")),
                             QUrl::fromLocalFile(QStringLiteral("/tmp/a b.png")),
                             QUrl::fromLocalFile(QStringLiteral("/home/someone/c"))};

QByteArray fileListData()
{
    // This is the stored form of a file clip, not what readers get: the writer has to decode it
    // before it can build the URI list or the names.
    return FileListPayload(threeFiles).encodedData();
}

} // namespace

// Qt Test runs the private slots in order of declaration. A slot whose name ends in _data fills
// the table for the slot of the same name, which then runs once per row and fetches the columns by
// their names.
class TestClipboardWriter final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A failed check returns at once, so m_clipboard would stay null. Qt Test then runs none
        // of the test functions, and none of them has to check the pointer.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_clipboard = hostkit::makeSystemClipboard();
    }

    // This runs after each row, also after a failed one, so a foreign owner set up by one test
    // cannot still hold the clipboard when the next begins. Resetting an empty pointer does
    // nothing.
    void cleanup() { m_owner.reset(); }

    // The column "expected" maps each format to its exact bytes, and "absent" names formats that
    // must not be offered next to them.
    void writesWhatOtherClientsRead_data()
    {
        QTest::addColumn<ClipPayload>("payload");
        QTest::addColumn<bool>("asPlainText");
        QTest::addColumn<ClipboardContent>("expected");
        QTest::addColumn<QStringList>("absent");

        const QString text = pasteboard::text;
        const QString uriList = pasteboard::uriList;
        const QString copiedFiles = pasteboard::copiedFiles;
        const QStringList noFiles{uriList, copiedFiles};
        // Text, links and code give the same result with and without the plain text flag, so three
        // kinds times two flags make six rows. Files differ by the flag and get rows of their own
        // below.
        for (const bool asPlainText : {false, true}) {
            const char* how = asPlainText ? "as plain text" : "as is";
            // The data "stored" differs from the plain text, so this row fails if the writer takes
            // the data where plain text exists. The two escaped bytes are the UTF-8 form of é.
            QTest::addRow("text %s", how) << payload(ClipKind::Text, "stored", QStringLiteral("héllo")) << asPlainText
                                          << ClipboardContent{{text, "h\xc3\xa9llo"}} << noFiles;
            QTest::addRow("link %s", how)
                << payload(ClipKind::Link, "https://example.com/a?b=1", QStringLiteral("https://example.com/a?b=1"))
                << asPlainText << ClipboardContent{{text, "https://example.com/a?b=1"}} << noFiles;
            // With no plain text the data itself is expected as the text.
            QTest::addRow("code without plain text %s", how) << payload(ClipKind::Code, "let x = {}") << asPlainText
                                                             << ClipboardContent{{text, "let x = {}"}} << noFiles;
        }
        // The two file formats differ in their line ends. The URI list closes each line with CR
        // LF, the last one too, while the other format starts with the word copy, parts its lines
        // with a single LF and has none at the end. Plain text must not be offered here.
        QTest::newRow("three files") << payload(ClipKind::File, fileListData(), QStringLiteral("b.txt, a b.png, c"))
                                     << false
                                     << ClipboardContent{{uriList, "file:///tmp/b.txt\r\nfile:///tmp/a%20b.png\r\n"
                                                                   "file:///home/someone/c\r\n"},
                                                         {copiedFiles,
                                                          "copy\nfile:///tmp/b.txt\nfile:///tmp/a%20b.png\n"
                                                          "file:///home/someone/c"}}
                                     << QStringList{text};
        // The clip's own plain text wins over names derived from the list.
        QTest::newRow("files as plain text") << payload(ClipKind::File, fileListData(), QStringLiteral("plain")) << true
                                             << ClipboardContent{{text, "plain"}} << noFiles;
        // Without plain text the names come from the decoded list: the last part of each path,
        // joined by a comma and a space, so /tmp/b.txt, /tmp/a b.png and /home/someone/c give
        // "b.txt, a b.png, c".
        QTest::newRow("files as plain text without plain text")
            << payload(ClipKind::File, fileListData()) << true << ClipboardContent{{text, "b.txt, a b.png, c"}}
            << noFiles;
        // A group can be written as plain text alone. The same kind written as is fails, which
        // failedWritesLeaveTheEarlierContent covers.
        QTest::newRow("group as plain text") << payload(ClipKind::Group, "2 Clips", QStringLiteral("first\nsecond"))
                                             << true << ClipboardContent{{text, "first\nsecond"}} << noFiles;
    }

    void writesWhatOtherClientsRead()
    {
        QFETCH(ClipPayload, payload);
        QFETCH(bool, asPlainText);
        QFETCH(ClipboardContent, expected);
        QFETCH(QStringList, absent);

        // The writer is a temporary and gone before the first read, so the content has to outlive
        // it.
        ClipboardWriter(*m_clipboard).write(payload, asPlainText);
        for (const auto& [format, bytes] : expected) {
            const auto reading = readClipboard(format);
            QVERIFY(reading);
            QCOMPARE(reading->data, bytes);
            // An ordinary write must carry neither marker. The list is checked on each reading,
            // because the formats come along with every one of them.
            for (const QString& other : absent + QStringList{pasteboard::transientMarker, pasteboard::concealedMarker})
                QVERIFY2(!reading->formats.contains(other), qPrintable(other));
        }
    }

    // For the GIF rows the arguments are screen, frame and offset. With a 0 x 0 screen, a 10 x 20
    // frame at offset (5, 7) needs 5 + 10 by 7 + 20, hence the expected 15 x 27.
    void imagesAreOfferedAsStored_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QSize>("size");
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(QColor(20, 120, 200));
        QTest::newRow("PNG") << test::encodedImage(image, "PNG") << QString(pasteboard::png) << QSize(30, 20);
        QTest::newRow("JPEG") << test::encodedImage(image, "JPEG") << QString(pasteboard::jpeg) << QSize(30, 20);
        QTest::newRow("GIF") << gifOnePixel() << QString(pasteboard::gif) << QSize(1, 1);
        // The decoder takes the frame's size where the screen has none, and clips a frame
        // reaching past its screen.
        QTest::newRow("GIF of a 0 x 0 screen")
            << test::gif({0, 0}, {10, 20}, {5, 7}) << QString(pasteboard::gif) << QSize(15, 27);
        // The 30 x 40 frame is cut to the 10 x 20 screen, so the screen's size is expected.
        QTest::newRow("GIF whose frame reaches past its screen")
            << test::gif({10, 20}, {30, 40}) << QString(pasteboard::gif) << QSize(10, 20);
        QTest::newRow("TIFF") << test::encodedImage(image, "TIFF") << QString(pasteboard::tiff) << QSize(30, 20);
    }

    void imagesAreOfferedAsStored()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, type);
        QFETCH(QSize, size);
        // The plain text flag must make no difference to an image: it has no text to fall back to,
        // and both rounds expect the same bytes and no text format.
        for (const bool asPlainText : {false, true}) {
            ClipboardWriter(*m_clipboard).write(payload(ClipKind::Image, bytes), asPlainText);
            QCOMPARE(readTarget(type), bytes);
            // Our own reads find what was written, and so the same clip again.
            QCOMPARE(m_clipboard->formats(), QStringList{type});
            QCOMPARE(m_clipboard->data(type), bytes);

            // Other clients are offered PNG beside the stored type, although the application's own
            // formats() lists the stored type alone. In the PNG row the two are the same format.
            const auto png = readClipboard(QString(pasteboard::png));
            QVERIFY(png);
            QVERIFY(png->formats.contains(type));
            QVERIFY(!png->formats.contains(pasteboard::text));
            // The converted bytes are decoded again, and the size is compared with the row's
            // value, so a PNG with a wrong canvas would be noticed.
            const QImage converted = QImage::fromData(png->data, "PNG");
            QCOMPARE(converted.size(), size);
        }
    }

    void anImageWhoseHeaderReadsIsWrittenUndecoded()
    {
        // A 300 x 200 PNG cut off where its pixel data begins.
        const QByteArray whole = test::encodedImage(QImage(300, 200, QImage::Format_RGB32), "PNG");
        // The cut keeps the four letters of the chunk's name and nothing after them. The header
        // chunk stands before it and stays whole, so the size can still be read.
        const QByteArray bytes = whole.left(whole.indexOf("IDAT") + 4);
        // This guards the premise: if the decoder accepted the cut file, the test would no longer
        // show that writing works without a decode.
        QVERIFY(QImage::fromData(bytes).isNull());
        ClipboardWriter(*m_clipboard).write(payload(ClipKind::Image, bytes), false);
        QCOMPARE(readTarget(QString(pasteboard::png)), bytes);
    }

    void noConversionDecodesPastThePixelLimit()
    {
        // Its size query reports the frame (10 x 1,000); a decode would allocate the screen, 120 MB.
        const QByteArray bytes = test::gif({30000, 1000}, {10, 1000});
        // The limit has to look at the screen: 30,000 x 1,000 pixels at 4 bytes each are
        // 120,000,000 bytes, while the reported 10 x 1,000 frame needs 40,000.
        ClipboardWriter(*m_clipboard).write(payload(ClipKind::Image, bytes), false);
        QCOMPARE(readTarget(QString(pasteboard::gif)), bytes);
        const auto png = readClipboard(QString(pasteboard::png));
        // PNG can still be asked for, and the answer is an empty value, not a failed read. The
        // stored GIF above is handed out unchanged all the same.
        QVERIFY(png);
        QCOMPARE(png->data, QByteArray());
    }

    void onlyAnotherApplicationsReadMovesTheReadMark_data()
    {
        QTest::addColumn<ClipPayload>("payload");
        QTest::addColumn<QString>("format");
        QTest::newRow("text") << payload(ClipKind::Text, "read", QStringLiteral("read")) << QString(pasteboard::text);
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::gray);
        // The clip is stored as TIFF and read as PNG, so a read answered by a conversion has to
        // move the mark as well.
        QTest::newRow("image converted for the reader")
            << payload(ClipKind::Image, test::encodedImage(image, "TIFF")) << QString(pasteboard::png);
    }

    void onlyAnotherApplicationsReadMovesTheReadMark()
    {
        QFETCH(ClipPayload, payload);
        QFETCH(QString, format);
        ClipboardWriter writer(*m_clipboard);
        writer.writeTransient(payload);
        // The mark is taken after the write and before any read, so whatever raises it later is a
        // read of this content.
        const quint64 mark = writer.readMark();
        // Our own reads and a look at what is offered hand nothing out.
        QVERIFY(!m_clipboard->data(m_clipboard->formats()->constFirst())->isEmpty());
        QVERIFY(readClipboard());
        QCOMPARE(writer.readMark(), mark);
        // A receiver in another process reads nothing: the wait ends at its bound.
        test::WindowHelper receiver(QStringLiteral("TovarineTextTarget"), QStringLiteral("Paste target"));
        QVERIFY(receiver.windowId() != 0);
        // With no read to find, the wait has to last its full bound, which is kept at 1 ms so that
        // the test stays quick.
        const PasteReadWait unread = writer.waitForReadSince(mark, receiver.windowId(), 1ms);
        QCOMPARE(unread.reader, PasteboardReader::None);
        QVERIFY(unread.waited >= 1ms);

        const auto reading = readClipboard(format);
        QVERIFY(reading);
        QVERIFY(!reading->data.isEmpty());
        QVERIFY(writer.readMark() > mark);
        // That read was another application's, which polls as a clipboard tool does: it
        // ends no wait for the receiver's.
        QCOMPARE(writer.waitForReadSince(mark, receiver.windowId(), 1ms).reader, PasteboardReader::None);
    }

    // A sync loop in the receiving terminal polls through a new command each time: each
    // such command started after the write, and so did none of those above its shell.
    void aPollOfTheReceiversShellLoopIsNoReadOfTheReceiver()
    {
        // The receiver is started before the write. Its window and shell are therefore older than
        // the content, and the polling commands that come later can be told from them.
        test::FieldPasting pasting;
        pasting.shellLoopPolls = true;
        test::WindowHelper receiver(QStringLiteral("TovarineTextTarget"), QStringLiteral("Paste target"), QString(),
                                    pasting);
        QVERIFY(receiver.windowId() != 0);
        ClipboardWriter writer(*m_clipboard);
        writer.writeTransient(payload(ClipKind::Text, "polled", QStringLiteral("polled")));
        // Polls may already have been counted between the write and this line, so the loop below
        // waits for two reads beyond the mark and does not count from zero.
        const quint64 mark = writer.readMark();
        // Each command reads once: of two reads, one at least was a command's started after the write.
        QTRY_VERIFY_WITH_TIMEOUT(writer.readMark() >= mark + 2, 30000);
        // The reads are already past the mark when this wait begins, so None means that they were
        // judged by who made them and not merely missed.
        QCOMPARE(writer.waitForReadSince(mark, receiver.windowId(), 1ms).reader, PasteboardReader::None);
    }

    void transientWritesCarryTheMarkerInTheSameContent_data()
    {
        QTest::addColumn<bool>("asText");
        QTest::newRow("writeTransient") << false;
        QTest::newRow("writeTransientText") << true;
    }

    void transientWritesCarryTheMarkerInTheSameContent()
    {
        QFETCH(bool, asText);
        ClipboardWriter writer(*m_clipboard);
        // The count must rise by exactly one. Writing the text first and the marker after it would
        // raise it by two and let a clipboard watcher see the text unmarked in between.
        const qint64 before = m_clipboard->changeCount();
        if (asText)
            writer.writeTransientText(QStringLiteral("expanded"));
        else
            writer.writeTransient(payload(ClipKind::Text, "expanded", QStringLiteral("expanded")));
        QCOMPARE(m_clipboard->changeCount(), before + 1);

        // The marker works by being offered: its data is empty, so a reader has to look for the
        // format and not for bytes.
        const auto marker = readClipboard(QString(pasteboard::transientMarker));
        QVERIFY(marker);
        QVERIFY(marker->formats.contains(pasteboard::transientMarker));
        QVERIFY(marker->data.isEmpty());
        QVERIFY(!marker->formats.contains(pasteboard::concealedMarker));
        const auto text = readClipboard(QString(pasteboard::text));
        QVERIFY(text);
        QCOMPARE(text->data, QByteArray("expanded"));
    }

    void failedWritesLeaveTheEarlierContent_data()
    {
        QTest::addColumn<ClipPayload>("payload");
        QTest::addColumn<QString>("error");

        // This is valid JSON but no file list. The expected error is taken from the payload's own
        // decoder, so the row requires the writer to pass that error on unchanged.
        const QByteArray notAList("{\"version\": 1}");
        // The plain text is present here, yet a group written as is must be refused and not
        // quietly turned into text.
        QTest::newRow("group") << payload(ClipKind::Group, "2 Clips", QStringLiteral("2 Clips"))
                               << platformFailed("write-group-pasteboard");
        QTest::newRow("undecodable image")
            << payload(ClipKind::Image, "not an image") << platformFailed("write-image-pasteboard");
        // The byte 0xff cannot occur in UTF-8, so code without plain text has nothing valid to
        // offer.
        QTest::newRow("text that is not UTF-8")
            << payload(ClipKind::Code, "\xff\xfe\xfd") << platformFailed("write-text-pasteboard");
        QTest::newRow("no file list") << payload(ClipKind::File, notAList)
                                      << failureOf([&] { FileListPayload::fromData(notAList); });
    }

    void failedWritesLeaveTheEarlierContent()
    {
        QFETCH(ClipPayload, payload);
        QFETCH(QString, error);

        m_owner = std::make_unique<ClipboardOwner>(ClipboardContent{{QStringLiteral("text/plain"), "earlier"}});
        // Were the clipboard not held at this point, finding "earlier" afterwards would prove
        // nothing about the failed write.
        QVERIFY(m_owner->owns());
        // The transient form is used so that the last check can also show that no marker was left
        // behind by a write that failed.
        QCOMPARE(failureOf([&] { ClipboardWriter(*m_clipboard).writeTransient(payload); }), error);

        const auto reading = readClipboard(QStringLiteral("text/plain"));
        QVERIFY(reading);
        QCOMPARE(reading->data, QByteArray("earlier"));
        QVERIFY(!reading->formats.contains(pasteboard::transientMarker));
    }

    void aWriteThatDoesNotTakeTheClipboardFails_data()
    {
        QTest::addColumn<ClipPayload>("payload");
        QTest::addColumn<bool>("asPlainText");
        QTest::addColumn<QString>("error");

        QTest::newRow("text") << payload(ClipKind::Text, "a", QStringLiteral("a")) << false
                              << platformFailed("write-text-pasteboard");
        // This error has its own name, so an image that could not be put on the clipboard can be
        // told from one that does not decode, which gives write-image-pasteboard.
        QTest::newRow("image") << payload(ClipKind::Image, test::encodedImage(sampleImage())) << false
                               << platformFailed("write-image-pasteboard-not-owned");
        QTest::newRow("file list") << payload(ClipKind::File, fileListData()) << false
                                   << platformFailed("write-file-pasteboard");
        // The error follows what is written, not the clip's kind: a file list sent as plain text
        // fails as text.
        QTest::newRow("file list as plain text")
            << payload(ClipKind::File, fileListData()) << true << platformFailed("write-text-pasteboard");
    }

    void aWriteThatDoesNotTakeTheClipboardFails()
    {
        QFETCH(ClipPayload, payload);
        QFETCH(bool, asPlainText);
        QFETCH(QString, error);

        FakeClipboard clipboard;
        // The content is set before refusal is switched on, so it stands for what was there before
        // the write.
        clipboard.setContent({{QString(pasteboard::text), "earlier"}});
        clipboard.setRefusesReplacement(true);
        QCOMPARE(failureOf([&] { ClipboardWriter(clipboard).write(payload, asPlainText); }), error);
        // One recorded attempt shows that the writer did try and did not repeat the refused
        // replacement.
        QCOMPARE(clipboard.replacements().size(), 1);
        QCOMPARE(clipboard.content(), (ClipboardContent{{QString(pasteboard::text), "earlier"}}));
    }

private:
    // Made once and shared by the tests, so it still holds the content of the test before. A test
    // has to write its own content before it reads.
    std::unique_ptr<hostkit::Clipboard> m_clipboard;
    std::unique_ptr<ClipboardOwner> m_owner;
};

// The macro supplies main() with an application object made before the tests run. The moc file is
// included below because a Q_OBJECT class defined in a source file needs its generated code in the
// same unit.
QTEST_MAIN(TestClipboardWriter)
#include "TestClipboardWriter.moc"
