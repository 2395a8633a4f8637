/*
 * Runs a whole AppContainer against the X11 test display, with other clients owning the clipboard
 * and holding the text fields, and checks what crosses between them. Inbound, a test owner takes
 * the clipboard, the monitor captures it, the history publishes a mutation and HistoryRecorder
 * collects it for the test thread to poll; outbound, the paste service or the expansion monitor
 * puts a stored clip back on the clipboard or into a field. The tests share one home folder, one
 * log and one container slot, which init() and cleanup() empty around each run. A recorder has to
 * subscribe before the monitor starts, or the first capture could pass unheard. The program has
 * its own main() because the desktop entry and the data path must exist before the application
 * object does.
 */
#include "support/ContainerFixture.h"

#include "HostKit/ApplicationWorkspace.h"
#include "HostKit/KeyPoster.h"
#include "backup/LocalBackupService.h"
#include "platform/PasteDispatcher.h"
#include "platform/TextExpansionMonitor.h"
#include "platform/ClipboardMonitor.h"
#include "platform/PasteboardFormats.h"
#include "services/ClipboardCaptureService.h"
#include "services/ClipboardHistoryEvents.h"
#include "services/ExclusionService.h"
#include "services/LocalPasteService.h"
#include "services/LocalTextExpansionAssignmentService.h"
#include "services/PreferenceStores.h"
#include "services/SearchServices.h"
#include "storage/repositories/SQLitePayloadRepository.h"
#include "support/BusyCores.h"
#include "support/EncodedImage.h"
#include "support/WindowHelper.h"
#include "support/X11Helper.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QRasterWindow>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <list>
#include <optional>
#include <thread>

using namespace tovarine;

namespace {

// Upper bound for the polling checks, which end as soon as their condition holds, so a large value
// costs time only when a test fails. Checks that something does not happen use a fixed qWait
// instead.
constexpr int kTimeoutMs = 15000;
// Stored key codes.
constexpr quint16 kS = 1, kG = 5, kI = 34, kGrave = 50;

/// What a subscriber of the history heard, from whichever thread.
struct HistoryRecorder {
    // Guards `heard`: the callback may append on a publishing thread while the test thread reads.
    std::mutex lock;
    // In order of arrival, which is what lets since() take a position in the list as a point in
    // time.
    QList<ClipboardHistoryMutation> heard;
    // Declared last on purpose: `lock` and `heard` are constructed before a callback can arrive,
    // and this is released before they are destroyed.
    std::shared_ptr<ClipboardHistoryEventSubscription> subscription;

    // The callback keeps `this`, so the recorder has to stay at one address; its mutex makes it
    // non-copyable, which ensures that. In the tests it is a local, so it goes before cleanup()
    // destroys the container that publishes to it.
    explicit HistoryRecorder(ClipboardHistoryEventPublishing& events)
        : subscription(events.subscribe([this](const ClipboardHistoryMutation& mutation) {
            const std::lock_guard<std::mutex> guard(lock);
            heard.append(mutation);
        }))
    {
    }

    /// The inserted clips that `matches` accepts.
    QList<ClipMetadata> inserted(const std::function<bool(const ClipMetadata&)>& matches)
    {
        // `matches` runs with the lock held, and std::mutex is not recursive, so a predicate must
        // not call back into this recorder.
        const std::lock_guard<std::mutex> guard(lock);
        QList<ClipMetadata> clips;
        // Mutations of other kinds, such as updates and clears, give a null pointer here and are
        // passed over, so a clip that is merely used again does not raise the count.
        for (const ClipboardHistoryMutation& mutation : heard) {
            if (const auto* insert = mutation.as<ClipboardHistoryMutation::Inserted>();
                insert && matches(insert->metadata))
                clips.append(insert->metadata);
        }
        return clips;
    }

    // Compares the whole title. The tests look clips up by the text they copied, which works for
    // short texts whose title is the text itself.
    QList<ClipMetadata> inserted(const QString& title)
    {
        return inserted([&](const ClipMetadata& clip) { return clip.title == title; });
    }

    QList<ClipMetadata> insertedOfKind(ClipKind kind)
    {
        return inserted([&](const ClipMetadata& clip) { return clip.kind == kind; });
    }

    /// Everything heard from the `from`th event on.
    QList<ClipboardHistoryMutation> since(qsizetype from)
    {
        // The result is a copy, so it can be examined after the lock is released. A `from` equal
        // to the current size gives an empty list, which makes it usable in a polling check before
        // anything new has arrived.
        const std::lock_guard<std::mutex> guard(lock);
        return heard.mid(from);
    }

    // Taken before an action as a mark for since(): with 2 events heard, since(2) holds just what
    // the action caused.
    qsizetype size()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return heard.size();
    }
};

/// A 1 x 1 GIF: the toolkit reads GIFs but writes none.
QByteArray gifOnePixel()
{
    return QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");
}

ClipboardCandidate textCandidate(const QString& text)
{
    // The bytes and the plain text carry the same string, as for a plain text copy. captured()
    // feeds this to the capture service directly, without the clipboard.
    ClipboardCandidate candidate;
    candidate.kind = ClipKind::Text;
    candidate.data = text.toUtf8();
    candidate.plainText = text;
    candidate.capturedAt = Date::now();
    return candidate;
}

QStringList payloadFiles(const QString& root)
{
    // A missing or empty folder gives an empty list and no error, so a caller that loops over the
    // result must first check that there is something in it.
    QStringList files;
    for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files.append(it.next());
    return files;
}

} // namespace

// The container's members working together against the test display and another
// application: copies into the history, pastes and expansions out of it, and a
// restore run from a worker.
class TestAppContainerWiring final : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ContainerHome> m_home;
    // Emptied before each test and data row, because the tests compare exact numbers of events.
    test::RecordingLog m_log;
    // Built inside each test, after init() has prepared the folder, so that a test can act before
    // the container exists or before its monitor starts.
    std::unique_ptr<AppContainer> m_container;
    // Owners stay alive until cleanup(), since a clipboard owner has to answer requests for its
    // content after copy() has returned. An older one therefore loses the clipboard to its
    // successor and not through its own destruction.
    std::list<std::unique_ptr<test::ClipboardOwner>> m_owners;

    // Lies in the folder that init() removes and recreates; the payload files are looked for
    // beside it, under given/Payloads.
    QString givenPath() const { return m_home->path(QStringLiteral("given/Tovarine.sqlite")); }

    // The result tells whether the new owner holds the clipboard, so a copy that did not take
    // fails at its own line and not later as a timeout in the history.
    bool copy(const test::ClipboardContent& content)
    {
        m_owners.push_back(std::make_unique<test::ClipboardOwner>(content));
        return m_owners.back()->owns();
    }

    bool copyText(const QString& text) { return copy({{QString(pasteboard::text), text.toUtf8()}}); }

    // Stores through the service on the calling thread, so it works while the monitor is stopped
    // and the clip is there on return. The result is dereferenced at once: pass only text the
    // service keeps.
    ClipID captured(const QString& text) { return m_container->captureService().capture(textCandidate(text))->id; }

    // With no application recorded yet the target is null and this is false, so it can be polled
    // from the start.
    bool targetIs(quintptr window) const
    {
        const PasteTargetApplicationPtr target = m_container->pasteDispatcher().previouslyActiveApplication();
        return target && target->windowId() == window;
    }

    /// `field` in front and recorded as the container's paste target, then a window of
    /// ours in front, as the studio over it.
    void recordThenCoverWithOurs(const test::WindowHelper& field, QRasterWindow& ours)
    {
        // The order matters. The field must be recorded as the target before our window takes the
        // front, or the later paste would have no known place to go. Our window must then be
        // exposed before it asks for activation, and the last wait confirms that the container's
        // own workspace sees it in front.
        QVERIFY(field.windowId() != 0);
        QVERIFY(field.bringToFront(m_container->workspace()));
        QTRY_VERIFY_WITH_TIMEOUT(targetIs(field.windowId()), kTimeoutMs);
        ours.resize(200, 120);
        ours.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ours));
        ours.requestActivate();
        QTRY_VERIFY_WITH_TIMEOUT(test::isFrontmost(m_container->workspace(), ours.winId()), kTimeoutMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The tests work with X11 window ids and selections. On another platform plugin they would
        // end in unrelated timeouts; a failure here keeps the test functions from running at all.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_home = std::make_unique<test::ContainerHome>();
    }

    void init()
    {
        // Runs before each data row too. The database and payloads of the previous run are removed
        // with their folder, so counts such as one image clip or one search result start from an
        // empty history.
        m_home->reset();
        QDir(m_home->path(QStringLiteral("given"))).removeRecursively();
        QDir().mkpath(m_home->path(QStringLiteral("given")));
        m_log.clear();
    }

    void cleanup()
    {
        // Runs after a failed check as well. The container goes first, while the clipboard owners
        // still live, so its monitor does not watch them disappear during teardown.
        m_container.reset();
        m_owners.clear();
    }

    void cleanupTestCase() { m_home.reset(); }

    void copiesReachTheHistoryOnceStarted()
    {
        // Owned before the container exists and replaced before the monitor starts; the last check
        // on this text shows that such earlier content is not picked up.
        QVERIFY(copyText(QStringLiteral("owned before")));
        m_container = std::make_unique<AppContainer>(givenPath(), m_log.logger());
        HistoryRecorder history(m_container->historyEvents());

        QVERIFY(copyText(QStringLiteral("copied before start")));
        // Absence cannot be polled for, so the test gives a wrongly running monitor time to act
        // before it counts zero.
        QTest::qWait(1200);
        QCOMPARE(history.inserted(QStringLiteral("copied before start")).size(), 0);
        // Starting reads what the clipboard holds at that moment: the text copied above arrives
        // without another copy.
        m_container->pasteboardMonitor().start();
        QTRY_COMPARE_WITH_TIMEOUT(history.inserted(QStringLiteral("copied before start")).size(), 1, kTimeoutMs);

        QVERIFY(copyText(QStringLiteral("hello")));
        QTRY_COMPARE_WITH_TIMEOUT(history.inserted(QStringLiteral("hello")).size(), 1, kTimeoutMs);
        const ClipID hello = history.inserted(QStringLiteral("hello")).constFirst().id;
        const SearchPage page =
            m_container->searchService().searchPage({QStringLiteral("hello"), ClipFilter::all(), 10});
        QCOMPARE(page.items.size(), 1);
        QCOMPARE(page.items[0].id, hello);

        // Moves the clipboard away from "hello", so that reading "hello" back below can come only
        // from copyClip().
        QVERIFY(copyText(QStringLiteral("something else")));
        QTRY_COMPARE_WITH_TIMEOUT(history.inserted(QStringLiteral("something else")).size(), 1, kTimeoutMs);
        m_container->pasteService().copyClip(hello);
        // A failed read counts as an empty reading, so the comparison is tried again until the new
        // content can be read.
        QTRY_COMPARE_WITH_TIMEOUT(
            test::readClipboard(QString(pasteboard::text)).value_or(test::ClipboardReading{}).data, QByteArray("hello"),
            kTimeoutMs);
        // The container's own write to the clipboard must not come back as a second clip.
        QCOMPARE(history.inserted(QStringLiteral("hello")).size(), 1);
        QCOMPARE(history.inserted(QStringLiteral("owned before")).size(), 0);

        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QByteArray png = test::encodedImage(image);
        QVERIFY(copy({{QString(pasteboard::png), png}}));
        QTRY_COMPARE_WITH_TIMEOUT(history.insertedOfKind(ClipKind::Image).size(), 1, kTimeoutMs);
        const QStringList files = payloadFiles(m_home->path(QStringLiteral("given/Payloads")));
        // Without this, the loop below would pass over an empty list and prove nothing.
        QVERIFY(!files.isEmpty());
        for (const QString& path : files) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The first 16 bytes of a PNG are its 8-byte signature, then the 4-byte length and
            // 4-byte name of its first chunk. Finding them in a file would mean that the image
            // lies there as plain bytes; the repository must still return it unchanged.
            QVERIFY(!file.readAll().contains(png.left(16)));
        }
        QCOMPARE(m_container->payloadRepository().payload(history.insertedOfKind(ClipKind::Image)[0].id)->data, png);

        // 20000 x 1300 is 26,000,000 pixels, yet at one bit each they take 2500 bytes a row, about
        // 3.25 MB, and a blank image encodes to far less. The skip is thus caused by the pixel
        // count and not by the size of the copied data.
        QImage wide(20000, 1300, QImage::Format_Mono);
        wide.fill(0);
        QVERIFY(copy({{QString(pasteboard::png), test::encodedImage(wide)}}));
        QTRY_COMPARE_WITH_TIMEOUT(m_log.events(QStringLiteral("image-capture-skipped")).size(), 1, kTimeoutMs);
        const AppLogEvent skipped = m_log.events(QStringLiteral("image-capture-skipped"))[0];
        QCOMPARE(skipped.level(), AppLogLevel::Notice);
        QCOMPARE(skipped.category(), AppLogCategory::Capture);
        QCOMPARE(skipped.message(), QStringLiteral("Clipboard image skipped by capture safety limit"));
        QCOMPARE(skipped.metadata(), (LogMetadata{{QStringLiteral("kind"), QStringLiteral("image")},
                                                  {QStringLiteral("result"), QStringLiteral("pixelLimit")}}));
        // Still the blue image alone: the skipped one left no clip behind.
        QCOMPARE(history.insertedOfKind(ClipKind::Image).size(), 1);
    }

    void imageClipsAreWrittenBackAsStored_data()
    {
        // `size` is what the PNG offered on write-back must decode to; `bytes` must return
        // unchanged under `type`.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QSize>("size");
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(QColor(200, 60, 20));
        QTest::newRow("PNG") << test::encodedImage(image, "PNG") << QString(pasteboard::png) << QSize(30, 20);
        QTest::newRow("JPEG") << test::encodedImage(image, "JPEG") << QString(pasteboard::jpeg) << QSize(30, 20);
        QTest::newRow("GIF") << gifOnePixel() << QString(pasteboard::gif) << QSize(1, 1);
        QTest::newRow("TIFF") << test::encodedImage(image, "TIFF") << QString(pasteboard::tiff) << QSize(30, 20);
        QTest::newRow("BigTIFF, little-endian")
            << test::bigTiff({30, 20}, qRgb(200, 60, 20), false) << QString(pasteboard::tiff) << QSize(30, 20);
        QTest::newRow("BigTIFF, big-endian")
            << test::bigTiff({30, 20}, qRgb(200, 60, 20), true) << QString(pasteboard::tiff) << QSize(30, 20);
    }

    void imageClipsAreWrittenBackAsStored()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, type);
        QFETCH(QSize, size);
        m_container = std::make_unique<AppContainer>(givenPath(), m_log.logger());
        HistoryRecorder history(m_container->historyEvents());
        m_container->pasteboardMonitor().start();
        QVERIFY(copy({{type, bytes}}));
        QTRY_COMPARE_WITH_TIMEOUT(history.insertedOfKind(ClipKind::Image).size(), 1, kTimeoutMs);
        const ClipID image = history.insertedOfKind(ClipKind::Image).constFirst().id;
        // Takes the clipboard away from the image. Otherwise the reads at the end could be
        // answered by the first owner, and the test would pass without any write-back.
        QVERIFY(copyText(QStringLiteral("copied after the image")));
        QTRY_COMPARE_WITH_TIMEOUT(history.inserted(QStringLiteral("copied after the image")).size(), 1, kTimeoutMs);

        // Marks the point before the write-back. Using a stored clip again must publish one update
        // for that clip and nothing more; the 300 ms give a stray second event, such as a capture
        // of the container's own write, time to show.
        const qsizetype before = history.size();
        m_container->pasteService().copyClip(image);
        QTRY_COMPARE_WITH_TIMEOUT(history.since(before).size(), 1, kTimeoutMs);
        QCOMPARE(history.since(before).constFirst(), ClipboardHistoryMutation::updated(image));
        QTest::qWait(300);
        QCOMPARE(history.since(before).size(), 1);
        QCOMPARE(m_container->payloadRepository().payload(image)->data, bytes);

        // The stored type must give the stored bytes exactly. The content must also be readable as
        // PNG, where a JPEG, GIF or TIFF row can be compared by size alone, because its bytes are
        // those of another format.
        QCOMPARE(test::readTarget(type), bytes);
        const auto png = test::readClipboard(QString(pasteboard::png));
        QVERIFY(png);
        QCOMPARE(QImage::fromData(png->data, "PNG").size(), size);
    }

    // An image is kept only where its bytes are the image its type names and its reader
    // decodes them: any other bytes under an image type, and image types not kept, make no
    // image clip, and the copy is skipped with its reason unless another of its types holds
    // the image.
    void onlyImagesOfTheirTypeAreKept_data()
    {
        // An empty `kept` marks a row that must make no image clip, and `skipped` is then the
        // complete metadata of the log event. In the other rows `skipped` is not compared.
        QTest::addColumn<test::ClipboardContent>("content");
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<LogMetadata>("skipped");
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 200));
        const QByteArray png = test::encodedImage(image, "PNG");
        const QByteArray jpeg = test::encodedImage(image, "JPEG");
        const QByteArray tiff = test::encodedImage(image, "TIFF");
        const QByteArray svg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\">"
                             "<rect width=\"30\" height=\"20\" fill=\"blue\"/></svg>");
        const QString pngType(pasteboard::png), jpegType(pasteboard::jpeg), gifType(pasteboard::gif),
            tiffType(pasteboard::tiff);
        // The metadata is compared as a whole, so the "types" key may be present only in rows
        // whose reason reports the types.
        const auto skipped = [](const char* reason, const char* types = nullptr) {
            LogMetadata metadata{{QStringLiteral("kind"), QStringLiteral("image")},
                                 {QStringLiteral("reason"), QString::fromLatin1(reason)}};
            if (types)
                metadata.emplace(QStringLiteral("types"), QString::fromLatin1(types));
            return metadata;
        };
        const LogMetadata notItsType = skipped("image-not-its-type");
        const LogMetadata none;
        QTest::newRow("PNG") << test::ClipboardContent{{pngType, png}} << png << none;
        QTest::newRow("JPEG") << test::ClipboardContent{{jpegType, jpeg}} << jpeg << none;
        QTest::newRow("GIF") << test::ClipboardContent{{gifType, gifOnePixel()}} << gifOnePixel() << none;
        QTest::newRow("TIFF") << test::ClipboardContent{{tiffType, tiff}} << tiff << none;
        const QByteArray bigLittle = test::bigTiff({30, 20}, qRgb(40, 90, 200), false);
        const QByteArray bigBig = test::bigTiff({30, 20}, qRgb(40, 90, 200), true);
        QTest::newRow("BigTIFF, little-endian") << test::ClipboardContent{{tiffType, bigLittle}} << bigLittle << none;
        QTest::newRow("BigTIFF, big-endian") << test::ClipboardContent{{tiffType, bigBig}} << bigBig << none;
        QTest::newRow("SVG as PNG") << test::ClipboardContent{{pngType, svg}} << QByteArray() << notItsType;
        QTest::newRow("SVG as JPEG") << test::ClipboardContent{{jpegType, svg}} << QByteArray() << notItsType;
        QTest::newRow("SVG as GIF") << test::ClipboardContent{{gifType, svg}} << QByteArray() << notItsType;
        QTest::newRow("SVG as TIFF") << test::ClipboardContent{{tiffType, svg}} << QByteArray() << notItsType;
        // The bytes are a readable PNG, so this row is refused for the mismatch with its type
        // alone and not because decoding failed.
        QTest::newRow("PNG as JPEG") << test::ClipboardContent{{jpegType, png}} << QByteArray() << notItsType;
        // The PNG entry fails its check, and the next type of the same copy supplies the image:
        // one clip with the JPEG bytes, and no skip event.
        QTest::newRow("SVG as PNG beside a JPEG")
            << test::ClipboardContent{{pngType, svg}, {jpegType, jpeg}} << jpeg << none;

        // The header and its size read, the pixels cut off: no image anything could show.
        QImage noisy(300, 300, QImage::Format_RGB32);
        // The three channels vary from pixel to pixel, so the 90,000 pixels compress badly and 900
        // bytes end well inside the pixel data. At x = 1, y = 2, for example, they are 33, 2 and
        // 3. A plain colour could shrink until the cut removed little or nothing.
        for (int y = 0; y < noisy.height(); ++y) {
            for (int x = 0; x < noisy.width(); ++x)
                noisy.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * y) % 256, (x ^ y) % 256));
        }
        const QByteArray largePng = test::encodedImage(noisy, "PNG");
        QTest::newRow("PNG cut short") << test::ClipboardContent{{pngType, largePng.left(900)}} << QByteArray()
                                       << skipped("image-unreadable");
        QTest::newRow("PNG cut short beside a TIFF")
            << test::ClipboardContent{{pngType, largePng.left(900)}, {tiffType, tiff}} << tiff << none;
        // BMP and WebP are whole, valid images under their own types; they are refused for the
        // type, which the event then names.
        QTest::newRow("BMP") << test::ClipboardContent{{QStringLiteral("image/bmp"), test::encodedImage(image, "BMP")}}
                             << QByteArray() << skipped("image-type-not-kept", "image/bmp");
        QTest::newRow("WebP") << test::ClipboardContent{{QStringLiteral("image/webp"),
                                                         test::encodedImage(image, "WEBP")}}
                              << QByteArray() << skipped("image-type-not-kept", "image/webp");
    }

    void onlyImagesOfTheirTypeAreKept()
    {
        QFETCH(test::ClipboardContent, content);
        QFETCH(QByteArray, kept);
        QFETCH(LogMetadata, skipped);
        m_container = std::make_unique<AppContainer>(givenPath(), m_log.logger());
        HistoryRecorder history(m_container->historyEvents());
        m_container->pasteboardMonitor().start();
        QVERIFY(copy(content));
        // Waits for whichever outcome the row expects, so the text copied next cannot replace this
        // content before it has been read.
        if (kept.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(m_log.events(QStringLiteral("clipboard-copy-skipped")).size(), 1, kTimeoutMs);
            const AppLogEvent event = m_log.events(QStringLiteral("clipboard-copy-skipped")).constFirst();
            QCOMPARE(event.level(), AppLogLevel::Notice);
            QCOMPARE(event.category(), AppLogCategory::Capture);
            QCOMPARE(event.metadata(), skipped);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(history.insertedOfKind(ClipKind::Image).size(), 1, kTimeoutMs);
            const ClipID image = history.insertedOfKind(ClipKind::Image).constFirst().id;
            QCOMPARE(m_container->payloadRepository().payload(image)->data, kept);
        }
        // Captures are stored in order: once the next copy is in, the one before is all there is of it.
        QVERIFY(copyText(QStringLiteral("copied after the image")));
        QTRY_COMPARE_WITH_TIMEOUT(history.inserted(QStringLiteral("copied after the image")).size(), 1, kTimeoutMs);
        // One of the two counts is 1 and the other 0. A row that both kept an image and logged a
        // skip would pass the branch above and fail here.
        QCOMPARE(history.insertedOfKind(ClipKind::Image).size(), kept.isEmpty() ? 0 : 1);
        QCOMPARE(m_log.events(QStringLiteral("clipboard-copy-skipped")).size(), kept.isEmpty() ? 1 : 0);
    }

    void copiesAreNamedAfterTheApplicationThatMadeThem()
    {
        m_container = std::make_unique<AppContainer>(givenPath(), m_log.logger());
        // The exclusion names a desktop entry, the one main() writes. The editor's window class
        // does not match it; its _GTK_APPLICATION_ID does, once ".desktop" is added.
        m_container->exclusionService().addExclusion(
            AppExclusion{QStringLiteral("org.example.Editor.desktop"), QStringLiteral("Example Editor"), Date::now()});
        HistoryRecorder history(m_container->historyEvents());
        const auto workspace = hostkit::createApplicationWorkspace(QStringLiteral("com.hollbeck.tovarine"));
        test::HelperApplication::Options options;
        options.windowClass = QStringLiteral("TovarineGtkEditor");
        options.properties = {{QStringLiteral("_GTK_APPLICATION_ID"), QStringLiteral("org.example.Editor")}};
        test::HelperApplication editor(options);
        QVERIFY(editor.started());
        test::WindowHelper other(QStringLiteral("TovarineOther"), QStringLiteral("Other"));
        // With this window in front, the editor copies from the background, so naming the front
        // application as the source would let the excluded text through.
        QVERIFY(other.bringToFront(*workspace));
        m_container->pasteboardMonitor().start();

        // Copied in the excluded editor from the background, and copied there just
        // before another window comes forward.
        QVERIFY(editor.copy({{QStringLiteral("UTF8_STRING"), "secret from the background"}}));
        QTest::qWait(300);
        // Makes the switch certain to be missed: the copy and the change of window both happen
        // while the monitor is stopped. When it starts again, the clipboard belongs to the editor
        // but another window is in front.
        m_container->pasteboardMonitor().stop();
        QVERIFY(editor.copy({{QStringLiteral("UTF8_STRING"), "secret before a switch"}}));
        QVERIFY(other.bringToFront(*workspace));
        m_container->pasteboardMonitor().start();
        QTest::qWait(800);

        // Without the GTK property and without a desktop entry, the window class is what remains
        // to identify this application, and it serves as both identifier and name below.
        options.windowClass = QStringLiteral("TovarineAllowed");
        options.properties.clear();
        test::HelperApplication allowed(options);
        QVERIFY(allowed.started());
        QVERIFY(allowed.copy({{QStringLiteral("UTF8_STRING"), "allowed"}}));
        QTRY_COMPARE_WITH_TIMEOUT(history.inserted(QStringLiteral("allowed")).size(), 1, kTimeoutMs);
        QCOMPARE(history.inserted(QStringLiteral("allowed")).constFirst().sourceApplication,
                 (SourceApplication{QStringLiteral("TovarineAllowed"), QStringLiteral("TovarineAllowed")}));
        // Checked after the allowed copy has arrived, which shows that capture was working and
        // that the two secrets were left out by the exclusion.
        QCOMPARE(history.inserted(QStringLiteral("secret from the background")).size(), 0);
        QCOMPARE(history.inserted(QStringLiteral("secret before a switch")).size(), 0);
    }

    void pastesAndExpandsIntoTheApplicationBefore()
    {
        m_container = std::make_unique<AppContainer>(givenPath(), m_log.logger());
        // Both clips are stored without touching the clipboard, so what the field receives later
        // must come from the paste and the expansion.
        const ClipID pasted = captured(QStringLiteral("pasted from the history"));
        const ClipID signature = captured(QStringLiteral("Kind regards"));
        const auto workspace = hostkit::createApplicationWorkspace(QStringLiteral("com.hollbeck.tovarine"));

        test::WindowHelper field(QStringLiteral("TovarineTextTarget"), QStringLiteral("Paste target"), QString());
        QVERIFY(field.bringToFront(*workspace));
        // The target may be null until the switch is noticed, so that is tested first. This window
        // has no desktop entry, and its identifier is its window class.
        QTRY_VERIFY_WITH_TIMEOUT(m_container->pasteDispatcher().previouslyActiveApplication() &&
                                     m_container->pasteDispatcher().previouslyActiveApplication()->bundleIdentifier() ==
                                         QStringLiteral("TovarineTextTarget"),
                                 kTimeoutMs);
        QRasterWindow ours;
        ours.resize(200, 120);
        ours.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ours));
        ours.requestActivate();
        QTRY_VERIFY_WITH_TIMEOUT(test::isFrontmost(*workspace, ours.winId()), kTimeoutMs);

        // The paste brings the field back to the front.
        test::ActivationNotices notices(m_container->workspace());
        m_container->pasteService().pasteClip(pasted);
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), QStringLiteral("pasted from the history"), kTimeoutMs);

        // The trigger is a backquote in front of the shortcut, so typing `sig must produce the
        // signature clip. Preferences and shortcut are in place before the monitor starts.
        m_container->textExpansionPreferenceStore().saveTextExpansionPreferences(
            TextExpansionPreferences(true, ExpansionTriggerPlacement::Prefix, QStringLiteral("`"), true, false));
        m_container->textExpansionAssignmentService().assignShortcut(QStringLiteral("sig"), signature, Date::now());
        m_container->textExpansionMonitor().start();
        QTRY_VERIFY_WITH_TIMEOUT(m_container->textExpansionMonitor().isMonitoring(), kTimeoutMs);
        // The paste's return to the field may reach the container's workspace folded with
        // the switch to our window before it, as no change at all. Once that workspace has
        // named our window, the switch back to the field is a notice of its own.
        QVERIFY(test::activateForTheUser(ours.winId()));
        QVERIFY(notices.waitUntilLast(ours.winId()));
        QVERIFY(field.bringToFront(*workspace));
        QVERIFY(notices.waitUntilLast(field.windowId()));
        const auto typist = hostkit::createKeyPoster();
        // Posts `sig as the stored codes 50, 1, 34, 5. Each key is released before the next, so
        // none is left down when the expansion begins.
        for (quint16 key : {kGrave, kS, kI, kG}) {
            QVERIFY(typist->postKey(key, true, 0));
            QVERIFY(typist->postKey(key, false, 0));
        }
        // The signature follows the earlier paste directly: the four typed characters must be gone
        // from the field.
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), QStringLiteral("pasted from the historyKind regards"), kTimeoutMs);
        QCOMPARE(m_log.events(QStringLiteral("paste-not-delivered")).size(), 0);
    }

    // GNOME Terminal asks each new clipboard owner for its formats and drops a paste key
    // that comes before the answer: in front at once, it still pastes the first time.
    void pastesIntoGnomeTerminalOnTheFirstTry()
    {
        m_container = std::make_unique<AppContainer>(givenPath(), m_log.logger());
        const ClipID clip = captured(QStringLiteral("echo pasted"));
        const auto workspace = hostkit::createApplicationWorkspace(QStringLiteral("com.hollbeck.tovarine"));
        test::WindowHelper terminal(test::FieldToolkit::GnomeTerminal, QStringLiteral("TovarineTextTarget"),
                                    QStringLiteral("Paste target"), QString());
        QVERIFY(terminal.windowId() != 0);
        QVERIFY(terminal.bringToFront(*workspace));
        QTRY_VERIFY_WITH_TIMEOUT(targetIs(terminal.windowId()), kTimeoutMs);
        // Confirms the condition this test is about; with a target that does not ask, the paste
        // would take the other path and the test would show nothing.
        QVERIFY(m_container->pasteDispatcher().previouslyActiveApplicationAsksEachNewClipboardOwner());

        // A mark in the running count of reads. If it stands at 3, the terminal's window must have
        // made a read numbered above 3, that is, one after the paste began. Return is sent only
        // then, so that it cannot overtake the pasted text.
        const quint64 reads = m_container->clipboard().ownContentReads();
        m_container->pasteService().pasteClip(clip);
        QTRY_VERIFY_WITH_TIMEOUT(m_container->clipboard().lastOwnContentReadBy(terminal.windowId()) > reads,
                                 kTimeoutMs);
        QVERIFY(test::typeAsAnotherClient({"Return"}));
        QTRY_COMPARE_WITH_TIMEOUT(terminal.text(), QStringLiteral("echo pasted"), kTimeoutMs);
        QCOMPARE(m_log.events(QStringLiteral("paste-not-delivered")).size(), 0);
    }

    void pastesPlainTextOnceItsKeysAreLetGo_data()
    {
        QTest::addColumn<test::FieldToolkit>("toolkit");
        QTest::newRow("a Qt editor") << test::FieldToolkit::Qt;
        QTest::newRow("a GTK editor") << test::FieldToolkit::Gtk;
    }

    // Ctrl+Shift+V in the studio as a person presses it: the keys are still down when the
    // paste begins. Typed among them, the paste key would reach the editor as
    // Ctrl+Shift+V, which pastes nothing there.
    void pastesPlainTextOnceItsKeysAreLetGo()
    {
        QFETCH(test::FieldToolkit, toolkit);
        m_container = std::make_unique<AppContainer>(givenPath(), m_log.logger());
        const ClipID clip = captured(QStringLiteral("pasted plain"));
        test::WindowHelper field(toolkit, QStringLiteral("TovarineTextTarget"), QStringLiteral("Paste target"),
                                 QString());
        QRasterWindow ours;
        recordThenCoverWithOurs(field, ours);
        // Pressed by a separate client and left down, modifiers first, so the server reports them
        // as held when the paste is requested.
        QVERIFY(test::typeAsAnotherClient({"down+Control_L", "down+Shift_L", "down+v"}));

        m_container->pasteService().pastePlainText(clip);
        // Proves that the paste is being held back while the keys are down. Releasing them before
        // this point could let the test pass without any waiting.
        QTRY_VERIFY_WITH_TIMEOUT(m_container->pasteDispatcher().scheduledPastesWaiting() > 0, kTimeoutMs);
        ours.hide();
        QVERIFY(test::typeAsAnotherClient({"up+v", "up+Shift_L", "up+Control_L"}));
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), QStringLiteral("pasted plain"), kTimeoutMs);
        // The held paste has been delivered and taken off the count, not left to run a second
        // time.
        QCOMPARE(m_container->pasteDispatcher().scheduledPastesWaiting(), 0);
    }

    void aKeyTypedAfterThePasteFollowsTheClip_data()
    {
        QTest::addColumn<test::FieldToolkit>("toolkit");
        QTest::addColumn<bool>("busy");
        // Four rows: both fields on an idle machine, then both under load, where a paste that is
        // too slow would be overtaken by the key.
        for (const bool busy : {false, true}) {
            const char* load = busy ? ", beside a busy loop per core" : "";
            QTest::addRow("xterm%s", load) << test::FieldToolkit::Terminal << busy;
            QTest::addRow("a GTK editor%s", load) << test::FieldToolkit::Gtk << busy;
        }
    }

    // Return in the studio, then a key 150 ms later, as a person types on: the window that
    // asks nothing of a new clipboard owner is not waited for, so the paste lands first.
    void aKeyTypedAfterThePasteFollowsTheClip()
    {
        QFETCH(test::FieldToolkit, toolkit);
        QFETCH(bool, busy);
        m_container = std::make_unique<AppContainer>(givenPath(), m_log.logger());
        const ClipID clip = captured(QStringLiteral("echo pasted"));
        test::WindowHelper field(toolkit, QStringLiteral("TovarineTextTarget"), QStringLiteral("Paste target"),
                                 QString());
        QRasterWindow ours;
        recordThenCoverWithOurs(field, ours);
        // These fields must be on the path without waiting, or the 150 ms below would measure
        // something else.
        QVERIFY(!m_container->pasteDispatcher().previouslyActiveApplicationAsksEachNewClipboardOwner());
        // Left empty in the idle rows. The load starts only after the windows are in place, so it
        // slows the paste and not the setup.
        std::optional<test::BusyCores> load;
        if (busy)
            load.emplace();

        // The studio hides as the paste begins.
        m_container->pasteService().pasteClip(clip);
        ours.hide();
        // This delay is part of what is tested and must not become a wait for the paste, which
        // would remove the race with the key.
        QTest::qWait(150);
        const bool terminal = test::isTerminal(toolkit);
        QVERIFY(terminal ? test::typeAsAnotherClient({"x", "Return"}) : test::typeAsAnotherClient({"x"}));
        load.reset();
        // "echo pasted" has no x of its own, so an x means the typed key has arrived. The whole
        // text is compared after that: "xecho pasted" would pass the wait and fail the comparison.
        QTRY_VERIFY_WITH_TIMEOUT(field.text().contains(QLatin1Char('x')), kTimeoutMs);
        QCOMPARE(field.text(), QStringLiteral("echo pastedx"));
    }

    void aRestoreFromAWorkerPausesCaptureAndReloads()
    {
        m_container = std::make_unique<AppContainer>(givenPath(), m_log.logger());
        captured(QStringLiteral("kept in the archive"));
        BackupPreferences preferences = m_container->backupPreferenceStore().loadBackupPreferences();
        // Keeps the archive outside the folder of the database that the restore replaces.
        preferences.backupDirectoryPath = m_home->path(QStringLiteral("given-backups"));
        m_container->backupPreferenceStore().saveBackupPreferences(preferences);
        const BackupListItem backup = m_container->backupService().createBackup(BackupKind::Manual, Date::now());
        // Exists only in the live history, so its absence at the end shows that the restore
        // replaced the history and did not merge into it.
        captured(QStringLiteral("after the backup"));
        m_container->pasteboardMonitor().start();

        // Written and read on different threads, hence atomic. `runningAtClear` starts as true so
        // that a clear that is never observed fails the test instead of passing it.
        std::atomic<bool> cleared = false, runningAtClear = true, clearedBeforeReturn = false, restored = false,
                          finished = false;
        const auto subscription = m_container->historyEvents().subscribe([&](const ClipboardHistoryMutation& mutation) {
            // Counts only a clear that takes pinned clips too. The monitor's state is stored
            // before `cleared` is set, so whoever sees `cleared` also sees the state that belongs
            // to it.
            if (const auto* clear = mutation.as<ClipboardHistoryMutation::Cleared>(); clear && !clear->keepPinned) {
                runningAtClear = m_container->pasteboardMonitor().isRunning();
                cleared = true;
            }
        });
        // An exception leaving a thread function would end the process; here it leaves `restored`
        // false and the test reports it. `finished` is set last, after the other results are in
        // place.
        std::thread worker([&] {
            try {
                m_container->backupService().restoreBackup(backup.id);
                clearedBeforeReturn = cleared.load();
                restored = true;
            } catch (...) {
            }
            finished = true;
        });
        // Polling keeps the main thread's event loop running while the worker restores. Going
        // straight to join() would block work the restore posts to this thread.
        QTRY_VERIFY_WITH_TIMEOUT(finished, kTimeoutMs);
        worker.join();
        QVERIFY(restored);
        QVERIFY(clearedBeforeReturn);
        QVERIFY(!runningAtClear);
        // Capture resumes through a call posted to the main thread, without the worker waiting for it.
        QTRY_VERIFY_WITH_TIMEOUT(m_container->pasteboardMonitor().isRunning(), kTimeoutMs);

        // An empty query with the open filter lists the whole history up to 10 clips, so a single
        // result means that nothing but the archived clip is left.
        const SearchPage page = m_container->searchService().searchPage({QString(), ClipFilter::all(), 10});
        QCOMPARE(page.items.size(), 1);
        QCOMPARE(page.items[0].title, QStringLiteral("kept in the archive"));
    }
};

int main(int argc, char** argv)
{
    // GIO reads the data folders once, at its first lookup: the editor's entry must
    // be in place before the application starts.
    QTemporaryDir data;
    const QString applications = data.path() + QStringLiteral("/applications");
    QFile entry(applications + QStringLiteral("/org.example.Editor.desktop"));
    // Gives up before any test runs if the entry cannot be written, since the exclusion test would
    // otherwise fail for a reason that is hard to see.
    if (!data.isValid() || !QDir().mkpath(applications) || !entry.open(QIODevice::WriteOnly) ||
        entry.write("[Desktop Entry]\nType=Application\nExec=true\nName=Example Editor\n") <= 0)
        return 1;
    // Flushes the buffered text to disk, so the entry is complete when it is looked up.
    entry.close();
    // The temporary folder is put first and the existing list kept. Setting the variable replaces
    // the standard default, so when it was empty the default is written out: the result is the
    // temporary path, then /usr/local/share:/usr/share, and the system's own entries stay visible.
    const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data.path()) + ':' +
                                 (dirs.isEmpty() ? QByteArrayLiteral("/usr/local/share:/usr/share") : dirs));

    QGuiApplication app(argc, argv);
    TestAppContainerWiring test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestAppContainerWiring.moc"
