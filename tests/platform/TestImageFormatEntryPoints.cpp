/*
 * Feeds image bytes that are not the PNG their label claims through the ways a clip's image is
 * captured, written, converted, saved, shared or previewed, and compares the result as a short
 * text. A data row names an entry point and its expected words; outcomeAt builds a new store,
 * writer and paste service, drives that entry point and puts its result or failure into words. One
 * test passes an SVG that points at a named pipe, the other a well-formed BMP. The rows share one
 * clipboard, made in initTestCase, which needs X11.
 */
#include "HostKit/Clipboard.h"
#include "platform/ClipboardMonitor.h"
#include "platform/ClipboardWriter.h"
#include "platform/PasteboardFormats.h"
#include "services/ClipSaveShareServices.h"
#include "services/ImageSource.h"
#include "services/LocalPasteService.h"
#include "services/PreviewImageRenderer.h"
#include "support/ErrorTesting.h"
#include "support/FakeActiveApplicationProvider.h"
#include "support/PasteFixture.h"
#include "support/RecordingPasteDispatcher.h"
#include "support/TestSupport.h"
#include "support/WatchedFifo.h"
#include "support/X11Helper.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

using namespace tovarine;
using namespace tovarine::test;
using namespace std::chrono_literals;

namespace {

/// Each place that takes a clip's image bytes from the clipboard or hands them on.
enum class EntryPoint { Capture, Copy, Paste, TransientWrite, Conversion, Save, Share, Preview };

/// An SVG whose only drawing is the image at `path`: a reader that takes it for an image
/// opens that file to draw it.
QByteArray svgNaming(const QString& path)
{
    // The path replaces %1 as it is, without XML escaping, so it must hold no quote or ampersand.
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                          "width=\"50\" height=\"60\"><image xlink:href=\"%1\" width=\"50\" height=\"60\"/></svg>")
        .arg(path)
        .toUtf8();
}

} // namespace

// Makes the enum storable in a QVariant, which is how the data tables hand it to QFETCH.
Q_DECLARE_METATYPE(EntryPoint)

class TestImageFormatEntryPoints final : public QObject {
    Q_OBJECT

    std::unique_ptr<hostkit::Clipboard> m_clipboard;
    FakeActiveApplicationProvider m_source;
    // Gives a logger to the monitor and to the save and share services, which take one when built.
    RecordingLog m_log;

    /// What `entryPoint` makes of `bytes` stored or offered as a PNG, in words.
    QString outcomeAt(EntryPoint entryPoint, const QByteArray& bytes)
    {
        PasteStoreFixture store;
        // The bytes go straight into the store and not through capture, so copy, paste, save and
        // share meet them as a stored clip even though capture would have refused them.
        const ClipID id = store.addClip(ClipKind::Image, ClipPayload{ClipID::random(), ClipKind::Image, bytes});
        ClipboardWriter writer(*m_clipboard);
        RecordingPasteDispatcher dispatcher;
        LocalPasteService paste(&store.clips, store.payloads, &store.groups, writer, dispatcher, 0, 0);
        switch (entryPoint) {
        case EntryPoint::Capture: {
            // Built, and given its callback, before the bytes are offered, so that the offer comes
            // as a change within the monitor's life.
            ClipboardMonitor monitor(*m_clipboard, m_source, 20ms, m_log.logger());
            QList<ClipboardCandidate> candidates;
            monitor.setOnCandidate(
                [&candidates](const ClipboardCandidate& candidate) { candidates.append(candidate); });
            // A failed offer has words of its own; otherwise it would look like a refusal and the
            // row could pass without testing anything.
            if (!offerAsPng(bytes))
                return QStringLiteral("not offered");
            // One poll by hand, as the monitor is not started. Reading may go on after tick
            // returns, so the list is looked at only once isReading is false; an earlier look
            // would find it empty and report "not kept" too soon.
            monitor.tick();
            if (!QTest::qWaitFor([&monitor] { return !monitor.isReading(); }, 10000))
                return QStringLiteral("not read");
            return candidates.isEmpty() ? QStringLiteral("not kept") : QStringLiteral("kept");
        }
        case EntryPoint::Copy:
            // failureOf gives the failure as text, in the form that platformFailed and
            // invalidState build for the expected column.
            return failureOf([&] { paste.copyClip(id); });
        case EntryPoint::Paste: {
            const QString failure = failureOf([&] { paste.pasteClip(id); });
            // A recorded dispatch outweighs the failure text, so a row that expects the failure
            // also proves that no paste was sent.
            return dispatcher.calls().isEmpty() ? failure : QStringLiteral("pasted");
        }
        case EntryPoint::TransientWrite:
            // The payload is built here from the bytes, so this path does not read the store.
            return failureOf([&] { writer.writeTransient(ClipPayload{id, ClipKind::Image, bytes}); });
        case EntryPoint::Conversion: {
            if (!offerAsPng(bytes))
                return QStringLiteral("not offered");
            // Another application asks for a type the bytes were not offered in.
            const auto reading = readClipboard(QStringLiteral("image/bmp"));
            // No reading at all is kept apart from a reading without data; just the second shows
            // that the bytes were refused.
            if (!reading)
                return QStringLiteral("not read");
            return reading->data.isEmpty() ? QStringLiteral("nothing converted") : QStringLiteral("converted");
        }
        case EntryPoint::Save:
            return failureOf([&] { LocalClipSaveService(store.clips, store.payloads, m_log.logger()).saveItem(id); });
        case EntryPoint::Share:
            return failureOf(
                [&] { LocalClipShareService(store.clips, store.payloads, m_log.logger()).shareItems(id); });
        case EntryPoint::Preview: {
            // The bytes the preview is given, decoded as the preview's body decodes them.
            const QByteArray shown = PreviewImageRenderer::boundedPreviewData(bytes).value_or(QByteArray());
            // If the renderer gives nothing, empty bytes are decoded in its place, so a refusal
            // there and a failed decoding both come out as text and not as a crash on a missing
            // value.
            return ImageSource(shown).read().isNull() ? QStringLiteral("no image") : QStringLiteral("an image");
        }
        }
        // Reached only by a value outside the enum, since each case returns.
        return {};
    }

    /// `bytes` on the clipboard as our own content, offered as a PNG.
    bool offerAsPng(const QByteArray& bytes)
    {
        auto content = std::make_unique<QMimeData>();
        // PNG is the one type set, so a request for image/bmp can be met only by converting these
        // bytes.
        content->setData(QString(pasteboard::png), bytes);
        return m_clipboard->replace(std::move(content));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Qt Test runs no test function once this one fails, so on another platform plugin the
        // rows are not tried at all.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_clipboard = hostkit::makeSystemClipboard();
    }

    void anSvgUnderAnImageTypeOpensNothingItNames_data()
    {
        QTest::addColumn<EntryPoint>("entryPoint");
        QTest::addColumn<QString>("outcome");
        // Capture refuses by handing over no candidate, while the copy, paste and transient write
        // rows expect one and the same write failure.
        QTest::newRow("capture") << EntryPoint::Capture << QStringLiteral("not kept");
        QTest::newRow("copy") << EntryPoint::Copy << platformFailed("write-image-pasteboard");
        QTest::newRow("paste") << EntryPoint::Paste << platformFailed("write-image-pasteboard");
        QTest::newRow("transient write") << EntryPoint::TransientWrite << platformFailed("write-image-pasteboard");
        QTest::newRow("conversion for another application")
            << EntryPoint::Conversion << QStringLiteral("nothing converted");
        QTest::newRow("save") << EntryPoint::Save << invalidState("save-undecodable-image");
        QTest::newRow("share") << EntryPoint::Share << invalidState("share-undecodable-image");
        QTest::newRow("preview") << EntryPoint::Preview << QStringLiteral("no image");
    }

    void anSvgUnderAnImageTypeOpensNothingItNames()
    {
        QFETCH(EntryPoint, entryPoint);
        QFETCH(QString, outcome);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The pipe stands where the SVG's image would be and records whether anything opened it.
        WatchedFifo fifo(folder.filePath(QStringLiteral("fifo")));
        QVERIFY(fifo.made());
        const QString reached = outcomeAt(entryPoint, svgNaming(fifo.path()));
        // Checked before the outcome, so that an opened pipe is what gets reported even when the
        // words differ too.
        QVERIFY2(!fifo.opened(), "the file the SVG names was opened");
        QCOMPARE(reached, outcome);
    }

    /// Bytes of a format the app does not keep are refused under any image type, even
    /// where the toolkit could read them.
    void bytesOfAnotherFormatAreRefused_data()
    {
        QTest::addColumn<EntryPoint>("entryPoint");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("capture") << EntryPoint::Capture << QStringLiteral("not kept");
        QTest::newRow("copy") << EntryPoint::Copy << platformFailed("write-image-pasteboard");
        QTest::newRow("conversion for another application")
            << EntryPoint::Conversion << QStringLiteral("nothing converted");
        QTest::newRow("save") << EntryPoint::Save << invalidState("save-undecodable-image");
    }

    void bytesOfAnotherFormatAreRefused()
    {
        QFETCH(EntryPoint, entryPoint);
        QFETCH(QString, outcome);
        // A true 4 by 3 BMP written by the toolkit itself, so a refusal cannot be put down to
        // damaged bytes.
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        // Must succeed: a failed save could leave the array empty, and empty bytes might be
        // refused as well, which would say nothing about BMP.
        QVERIFY(image.save(&buffer, "BMP"));
        QCOMPARE(outcomeAt(entryPoint, bmp), outcome);
    }
};

QTEST_MAIN(TestImageFormatEntryPoints)
#include "TestImageFormatEntryPoints.moc"
