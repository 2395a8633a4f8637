/*
 * Puts the widgets of the preview pane through their states and compares callbacks, texts, sizes
 * and drawn pixels with fixed expectations. `main` first writes a private desktop entry with its
 * icon and points the XDG variables at it, then creates the application and hands the test object
 * to QtTest. The helpers at the top build view states and encoded image bytes, so the expected
 * numbers below follow from their arguments. Slots ending in `_data` fill a table whose rows the
 * slot of the same name fetches one by one. The image tests share one static decoder hook on
 * `ImagePreview`, which `cleanup` clears after each run.
 */
#include "HostKit/DesktopApplications.h"
#include "preview/ClipPreviewInformationSection.h"
#include "preview/PreviewActionControls.h"
#include "preview/PreviewBodies.h"
#include "support/FakeDesktopApplications.h"
#include "support/WidgetTesting.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <thread>

using namespace tovarine;
using namespace tovarine::test;

using InformationRows = QList<std::pair<QString, QString>>;

namespace {

// File name of the entry `prepareDesktop` writes. The icon test looks it up under the same id, so
// both must use this constant.
const QString kEntry = QStringLiteral("tovarine-test-source.desktop");
// No entry is written under this id, so the lookup through the private folders finds nothing and
// the icon has to fall back.
const QString kMissing = QStringLiteral("tovarine-test-missing.desktop");
// Empty until `prepareDesktop` has run. The tests with fake applications hand it on as the icon
// path of their entries.
QString g_iconPath;

/// GIO reads its folders once, at its first lookup: the entry and its icon go into a
/// private XDG_DATA_DIRS before anything else runs.
bool prepareDesktop(const QString& root)
{
    const QString data = root + QStringLiteral("/data");
    // Creates the data folder along with its subfolder. Opening a `QFile` for writing makes no
    // missing folders, so this has to come before the entry is written.
    QDir().mkpath(data + QStringLiteral("/applications"));
    g_iconPath = root + QStringLiteral("/source-icon.png");
    QImage icon(32, 32, QImage::Format_ARGB32);
    // `iconOfInstalledEntry` compares the middle pixel with this very colour, so the two must
    // change together. PNG keeps it exactly.
    icon.fill(QColor(220, 40, 160));
    if (!icon.save(g_iconPath))
        return false;
    QFile entry(data + QStringLiteral("/applications/") + kEntry);
    if (!entry.open(QIODevice::WriteOnly))
        return false;
    // The icon is given as an absolute path, which the desktop entry format takes as the file
    // itself, with no icon theme involved.
    entry.write("[Desktop Entry]\nType=Application\nName=Source Editor\nExec=/bin/false\nIcon=" +
                QFile::encodeName(g_iconPath) + "\n");
    entry.close();
    // Replaces the system's data folders instead of adding to them, so applications installed on
    // the host can't affect a lookup.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data));
    // Nothing creates this folder here. It keeps the user's own entries, which would otherwise
    // come first, out of the lookup.
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/home-data")));
    return true;
}

// Derives the id from the name: "Editor" gives "editor.desktop". The two optional fields stay
// empty.
OpenInApplicationViewState application(const QString& name)
{
    return {name.toLower() + QStringLiteral(".desktop"), name, std::nullopt, std::nullopt};
}

// Encodes in memory, with `format` being a Qt format name such as "png" or "jpeg". The array stays
// empty if Qt has no writer for that format.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

/// An image of one colour, so the bytes encoded are defined.
QImage filledImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(70, 130, 90));
    return image;
}

/// A JPEG of `width` × `height` pixels whose EXIF block says orientation 6 (turn right).
QByteArray jpegRotatedRight(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QByteArray jpeg = encoded(image, "jpeg");
    // APP1 "Exif", big-endian TIFF with one IFD entry: Orientation (0x0112) = 6.
    QByteArray tiff = QByteArray::fromHex("4d4d002a00000008"
                                          "0001"
                                          "011200030000000100060000"
                                          "00000000");
    // The size is passed because the two null bytes belong to the identifier; without it the array
    // would end after "Exif".
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    // The length of a JPEG segment counts its own two bytes but not the marker. Here that is 6 +
    // 26 + 2 = 34, written high byte first as 00 22.
    const quint16 length = quint16(app1.size() + 2);
    QByteArray segment = QByteArray::fromHex("ffe1");
    segment.append(char(length >> 8)).append(char(length & 0xff)).append(app1);
    // The first two bytes of a JPEG are its start marker. The segment goes right behind them,
    // ahead of the segments the encoder wrote.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

/// A PNG header declaring `side` × `side` pixels, with nothing behind it.
QByteArray pngDeclaring(quint32 side)
{
    // Width and height follow the chunk name as big-endian 32-bit numbers, so the shifts run from
    // the high byte down. A side of 100000 is 0x000186a0 and gives 00 01 86 a0.
    QByteArray ihdr("IHDR");
    for (int shift : {24, 16, 8, 0})
        ihdr.append(char((side >> shift) & 0xff));
    for (int shift : {24, 16, 8, 0})
        ihdr.append(char((side >> shift) & 0xff));
    // Eight bits per channel, colour type 6 (RGB with alpha), then zero for compression, filter
    // and interlace.
    ihdr.append(QByteArray::fromHex("0806000000"));
    // The eight bytes of the PNG signature, then the chunk length 13: two sides of four bytes and
    // the five bytes above. The chunk name isn't counted.
    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d") + ihdr;
    // Fills the four bytes where the chunk's checksum sits.
    png.append(QByteArray(4, '\0'));
    return png;
}

// A count left empty means that its row is missing from the section, which `informationRows`
// checks.
ClipPreviewInformationViewState information(std::optional<qsizetype> characters, std::optional<qsizetype> words)
{
    ClipPreviewInformationViewState state;
    state.source = {QStringLiteral("Source Editor"), kEntry};
    state.contentType = QStringLiteral("Text");
    state.characterCount = characters;
    state.wordCount = words;
    return state;
}

} // namespace

// Holds no state of its own: each slot builds the widgets it needs, so the slots don't depend on
// their order.
class TestPreviewComponents final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this after each test function and each data row, also after a failure. The
    // hooks installed below capture locals of their test by reference, so a hook left in place
    // would outlive what it refers to.
    void cleanup() { ImagePreview::setDecoderForTesting(nullptr); }

    void shareControl()
    {
        QList<QWidget*> anchors;
        ClipShareOptionsViewState enabled(ClipID::random(), ClipKind::Text, std::nullopt);
        // The callback receives the anchor for whatever is opened. The comparison below expects
        // the control itself there, not the button inside it.
        ShareControl control(enabled, [&](QWidget* anchor) { anchors << anchor; });
        QCOMPARE(control.toolTip(), QStringLiteral("Share selected clip"));
        control.button()->click();
        QCOMPARE(anchors, QList<QWidget*>{&control});

        // Records into the same list as the enabled control, so a count that stays at 1 shows that
        // the click on the disabled button called nothing.
        ShareControl disabled(ClipShareOptionsViewState::unavailable(), [&](QWidget* anchor) { anchors << anchor; });
        QVERIFY(!disabled.button()->isEnabled());
        QVERIFY(!disabled.button()->chrome().isEnabled);
        disabled.button()->click();
        QCOMPARE(anchors.size(), 1);
    }

    // Describes the menu as a flat list with "--" for a separator. The order is default,
    // alternates, "Other...", and each of the later two groups brings its own divider when it has
    // entries.
    void openInMenu_data()
    {
        QTest::addColumn<bool>("withDefault");
        QTest::addColumn<int>("alternates");
        QTest::addColumn<bool>("other");
        QTest::addColumn<QStringList>("entries");
        const QString divider = QStringLiteral("--");
        QTest::newRow("default only") << true << 0 << false << QStringList{QStringLiteral("Open in Editor")};
        QTest::newRow("alternates") << true << 2 << false
                                    << QStringList{QStringLiteral("Open in Editor"), divider,
                                                   QStringLiteral("Open in Alt0"), QStringLiteral("Open in Alt1")};
        QTest::newRow("other") << true << 0 << true
                               << QStringList{QStringLiteral("Open in Editor"), divider, QStringLiteral("Other...")};
        QTest::newRow("everything") << true << 1 << true
                                    << QStringList{QStringLiteral("Open in Editor"), divider,
                                                   QStringLiteral("Open in Alt0"), divider, QStringLiteral("Other...")};
        // Without a default the list begins with the divider of "Other...", and a closing entry
        // states that there is no application. `openInMenu` expects that last entry to be
        // disabled.
        QTest::newRow("not enabled") << false << 0 << true
                                     << QStringList{divider, QStringLiteral("Other..."),
                                                    QStringLiteral("No application available")};
    }

    // Builds the options from the row, compares the menu entry by entry, then triggers the buttons
    // and entries and compares the log of callbacks.
    void openInMenu()
    {
        QFETCH(bool, withDefault);
        QFETCH(int, alternates);
        QFETCH(bool, other);
        QFETCH(QStringList, entries);
        QList<OpenInApplicationViewState> alternateList;
        for (int index = 0; index < alternates; ++index)
            alternateList << application(QStringLiteral("Alt%1").arg(index));
        const OpenInApplicationViewState editor = application(QStringLiteral("Editor"));
        const OpenInOptionsViewState options(ClipID::random(), withDefault ? std::optional(editor) : std::nullopt,
                                             alternateList, other, std::nullopt);
        // The three callbacks write to one log, so a comparison covers which of them ran, in what
        // order and with which application.
        QStringList calls;
        OpenInControl control(
            options, [&] { calls << QStringLiteral("default"); },
            [&](const OpenInApplicationViewState& chosen) { calls << QStringLiteral("app ") + chosen.displayName; },
            [&] { calls << QStringLiteral("other"); });
        QStringList shown;
        for (QAction* action : control.menu()->actions())
            shown << (action->isSeparator() ? QStringLiteral("--") : action->text());
        QCOMPARE(shown, entries);

        // No default application disables the whole control, even though this row offers
        // "Other...". Clicks on both buttons must leave the log empty and the menu closed.
        if (!withDefault) {
            QVERIFY(!control.openButton()->isEnabled());
            QVERIFY(!control.menuButton()->isEnabled());
            QVERIFY(!control.menu()->isEnabled());
            QCOMPARE(control.openButton()->toolTip(), QStringLiteral("Open in"));
            control.openButton()->click();
            control.menuButton()->click();
            QVERIFY(!control.menu()->isVisible());
            QCOMPARE(calls, QStringList());
            QVERIFY(!control.menu()->actions().last()->isEnabled());
            return;
        }
        QCOMPARE(control.openButton()->toolTip(), QStringLiteral("Open in Editor"));
        control.openButton()->click();
        // The first entry names the default application but reports it through the callback for a
        // chosen application. The log therefore reads "default" for the button and "app Editor"
        // for the entry.
        control.menu()->actions().first()->trigger();
        QCOMPARE(calls, (QStringList{QStringLiteral("default"), QStringLiteral("app Editor")}));
        if (other) {
            // With a default present "Other..." closes the list, so the last action is the right
            // one. In the row without a default the notice comes after it.
            control.menu()->actions().last()->trigger();
            QCOMPARE(calls.last(), QStringLiteral("other"));
        }
    }

    // Qt reads "&" in an action's text as a mnemonic mark, so the control has to double each one.
    // "Draw && Paint" must reach the action with four ampersands to be drawn with two.
    void anAmpersandInANameIsShownAsWritten()
    {
        const OpenInOptionsViewState options(ClipID::random(), application(QStringLiteral("Scan & Print")),
                                             {application(QStringLiteral("Draw && Paint"))}, false, std::nullopt);
        OpenInControl control(
            options, [] {}, [](const OpenInApplicationViewState&) {}, [] {});
        QStringList shown;
        for (QAction* action : control.menu()->actions()) {
            // What the menu draws: "&&" as "&", a lone "&" as a mnemonic mark, not drawn.
            QString text;
            const QString written = action->text();
            // On an ampersand the index moves on and the character after it is taken instead: "&&"
            // gives "&", "&P" gives "P". A lone ampersand at the end has nothing after it and ends
            // the loop.
            for (qsizetype i = 0; i < written.size(); ++i) {
                if (written[i] == QLatin1Char('&') && ++i >= written.size())
                    break;
                text += written[i];
            }
            if (!action->isSeparator())
                shown << text;
        }
        QCOMPARE(shown, (QStringList{QStringLiteral("Open in Scan & Print"), QStringLiteral("Open in Draw && Paint")}));

        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        // Opened at the lower left corner of the control, which has to be on screen first for the
        // position to be mapped.
        control.menu()->popup(control.mapToGlobal(QPoint(0, control.height())));
        QVERIFY(QTest::qWaitForWindowExposed(control.menu()));
        QVERIFY(!saveRendering(*control.menu(), QStringLiteral("open-in-menu-ampersand")).isEmpty());
        // A menu narrower than its hint would cut the names off.
        QVERIFY(control.menu()->width() >= control.menu()->sizeHint().width());
        control.menu()->hide();
    }

    // Places an enabled and a disabled control and the share control in one row, to see that none
    // is squeezed or pushed out of it.
    void openInRendering()
    {
        QWidget row;
        // The layout makes the row the parent of the widgets added to it, so the row deletes the
        // three controls allocated here.
        auto* layout = new QHBoxLayout(&row);
        const OpenInOptionsViewState options(ClipID::random(), application(QStringLiteral("Editor")), {}, true,
                                             std::nullopt);
        auto* enabled = new OpenInControl(
            options, [] {}, [](const OpenInApplicationViewState&) {}, [] {});
        auto* disabled = new OpenInControl(
            OpenInOptionsViewState::unavailable(), [] {}, [](const OpenInApplicationViewState&) {}, [] {});
        auto* share = new ShareControl(ClipShareOptionsViewState(ClipID::random(), ClipKind::Text, std::nullopt),
                                       [](QWidget*) {});
        layout->addWidget(enabled);
        layout->addWidget(disabled);
        layout->addWidget(share);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QVERIFY(!saveRendering(row, QStringLiteral("open-in-control")).isEmpty());
        QCOMPARE(enabled->menuButton()->size(), QSize(34, 32));
        QVERIFY(enabled->openButton()->width() >= enabled->openButton()->sizeHint().width());
        QVERIFY(liesInside(*disabled, row));
        QVERIFY(liesInside(*share, row));
    }

    void informationRows_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("counts");
        QTest::addColumn<InformationRows>("rows");
        using Rows = InformationRows;
        // These two rows come first whatever the counts are; the other data rows append to them.
        const Rows head{{QStringLiteral("Source"), QStringLiteral("Source Editor")},
                        {QStringLiteral("Content type"), QStringLiteral("Text")}};
        QTest::newRow("no counts") << QStringLiteral("en_US") << false << head;
        QTest::newRow("en_US") << QStringLiteral("en_US") << true
                               << head + Rows{{QStringLiteral("Characters"), QStringLiteral("12,345")},
                                              {QStringLiteral("Words"), QStringLiteral("2,001")}};
        // The same two numbers as above, so the difference lies in the grouping mark alone: 12345
        // reads "12,345" in en_US and "12.345" in de_DE.
        QTest::newRow("de_DE") << QStringLiteral("de_DE") << true
                               << head + Rows{{QStringLiteral("Characters"), QStringLiteral("12.345")},
                                              {QStringLiteral("Words"), QStringLiteral("2.001")}};
    }

    void informationRows()
    {
        QFETCH(QString, locale);
        QFETCH(bool, counts);
        // The alias matters here: the comma inside the pair type would split the arguments of the
        // macro.
        QFETCH(InformationRows, rows);
        // A default-constructed locale copies the current default, which is kept to be put back.
        const QLocale previous;
        QLocale::setDefault(QLocale(locale));
        FakeDesktopApplications applications;
        ClipPreviewInformationSection section(
            counts ? information(12345, 2001) : information(std::nullopt, std::nullopt), applications);
        // The default locale applies to the whole process, so it is restored at once. The section
        // must therefore format its numbers while it is constructed: by the time `rows()` is read,
        // the row's locale is gone.
        QLocale::setDefault(previous);
        QCOMPARE(section.rows(), rows);
        // One divider for each row, the last one included.
        QCOMPARE(section.dividers().size(), rows.size());

        section.resize(540, section.sizeHint().height());
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        QVERIFY(!saveRendering(section, QStringLiteral("information-") + QTest::currentDataTag()).isEmpty());
        for (QLabel* label : section.findChildren<QLabel*>()) {
            QVERIFY2(liesInside(*label, section), qPrintable(label->text()));
            // Value labels have to lie inside the section but are excused from showing their whole
            // text; the titles are not.
            if (label->objectName() != QLatin1String("rowValue"))
                QVERIFY2(showsWholeText(*label), qPrintable(label->text()));
        }
    }

    // Ids with a path in them, without the ".desktop" ending, empty or absent must end in the
    // fallback without any lookup.
    void iconIdsNeverLookedUp_data()
    {
        QTest::addColumn<std::optional<QString>>("id");
        QTest::newRow("parent path") << std::optional(QStringLiteral("../x.desktop"));
        QTest::newRow("path") << std::optional(QStringLiteral("a/b.desktop"));
        QTest::newRow("bare name") << std::optional(QStringLiteral("firefox"));
        QTest::newRow("empty") << std::optional(QString());
        QTest::newRow("none") << std::optional<QString>();
    }

    void iconIdsNeverLookedUp()
    {
        QFETCH(std::optional<QString>, id);
        FakeDesktopApplications applications;
        // The fake does have an entry with this very id and a real icon. A fallback therefore
        // comes from the id being turned down, not from a search that found nothing.
        applications.installed = {{id.value_or(QString()), QString(), QStringLiteral("X"), g_iconPath}};
        SourceApplicationIcon icon(id, 18, applications);
        QVERIFY(icon.showsFallback());
        QCOMPARE(applications.lookups(), QStringList());
    }

    // Goes through the real desktop applications first, reading the entry `prepareDesktop` wrote,
    // then through a fake that logs its lookups.
    void iconOfInstalledEntry()
    {
        const std::unique_ptr<hostkit::DesktopApplications> applications = hostkit::createDesktopApplications();
        SourceApplicationIcon icon(kEntry, 18, *applications);
        QVERIFY(!icon.showsFallback());
        icon.show();
        QVERIFY(QTest::qWaitForWindowExposed(&icon));
        const QImage drawn = icon.grab().toImage();
        // The middle is taken from the grabbed image's own size, so it holds at any device pixel
        // ratio.
        QCOMPARE(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2), QColor(220, 40, 160));

        SourceApplicationIcon missing(kMissing, 18, *applications);
        QVERIFY(missing.showsFallback());

        // One lookup, however often it is drawn.
        FakeDesktopApplications fake;
        fake.installed = {{kEntry, QString(), QStringLiteral("Source Editor"), g_iconPath}};
        SourceApplicationIcon counted(kEntry, 18, fake);
        counted.show();
        QVERIFY(QTest::qWaitForWindowExposed(&counted));
        // `repaint` draws at once, whereas several calls to `update` could be merged into one
        // paint event. The log must still show the single lookup.
        for (int paint = 0; paint < 5; ++paint)
            counted.repaint();
        QCOMPARE(fake.lookups(), QStringList{QStringLiteral("id:") + kEntry});
        QVERIFY(!counted.showsFallback());
    }

    void imageDecodes_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QSize>("size");
        // Stored 40 wide and 20 high; turned right, it is 20 wide and 40 high.
        QTest::newRow("exif orientation 6") << jpegRotatedRight(40, 20) << true << QSize(20, 40);
        QTest::newRow("png") << encoded(filledImage(30, 10), "png") << true << QSize(30, 10);
        QTest::newRow("garbage") << QByteArray("not an image at all, just bytes") << false << QSize();
        // At four bytes a pixel, an image of this size would take 40 GB. The decode must end as a
        // failure on the header's claim.
        QTest::newRow("100000 x 100000 declared") << pngDeclaring(100'000) << false << QSize();
    }

    // Each row waits for the decode to end, then expects either the image at its displayed size or
    // the placeholder, but not both.
    void imageDecodes()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, decodes);
        QFETCH(QSize, size);
        ImagePreview preview(data);
        preview.resize(300, 200);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        // Waits for the state to leave `Decoding` rather than to reach `Decoded`, so that rows
        // meant to fail go on as soon as they have failed.
        QTRY_VERIFY(preview.state() != ImagePreview::State::Decoding);
        QCOMPARE(preview.state() == ImagePreview::State::Decoded, decodes);
        // A child counts as visible when its parents are shown too, which is why the preview is
        // shown before this check.
        QCOMPARE(preview.placeholder()->isVisible(), !decodes);
        if (decodes) {
            QCOMPARE(preview.image().size(), size);
        } else {
            QCOMPARE(preview.placeholder()->messageLabel()->text(),
                     QStringLiteral("This image format cannot be rendered here."));
            QCOMPARE(preview.placeholder()->titleLabel()->text(), QStringLiteral("Preview Not Supported"));
            QVERIFY(!saveRendering(preview, QStringLiteral("image-not-supported")).isEmpty());
        }
    }

    // Starts a decode that hangs, replaces its data, and lets the first one finish after the
    // second. The late result must change neither the image nor the state.
    void supersededDecodeNeverShows()
    {
        const QByteArray slow = encoded(filledImage(50, 50), "png");
        const QByteArray fast = encoded(filledImage(10, 20), "png");
        std::atomic<bool> release = false;
        // The hook holds back the slow bytes until `release` is set and passes other bytes
        // straight through. The flag is atomic because the hook runs on another thread than the
        // test.
        ImagePreview::setDecoderForTesting([&](const QByteArray& data) {
            while (data == slow && !release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return ImagePreview::decode(data);
        });
        ImagePreview preview(slow);
        // Attached after construction, so the count covers what follows the first request: one
        // change, to `Decoded`, for the fast image.
        QSignalSpy states(&preview, &ImagePreview::stateChanged);
        preview.setData(fast);
        QTRY_COMPARE(preview.state(), ImagePreview::State::Decoded);
        QCOMPARE(preview.image().size(), QSize(10, 20));
        release = true;
        // Waits for the held decode to finish on its pool thread. The event processing below then
        // delivers what that thread posted to this one; without it the check could pass before the
        // late result arrived.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // Had the late result been taken, the size would now be 50 × 50.
        QCOMPARE(preview.image().size(), QSize(10, 20));
        QCOMPARE(states.count(), 1);
    }

    void theImageFillsItsFittedPlaceAtEverySize()
    {
        // 2:1, so each size leaves a band above and below or beside it.
        ImagePreview preview(encoded(filledImage(60, 30), "png"));
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QTRY_COMPARE(preview.state(), ImagePreview::State::Decoded);
        const QColor fill(70, 130, 90);
        // The corners are the outermost pixels of the fitted rectangle, so a picture drawn one
        // pixel short there shows another colour and fails.
        const auto checkFitted = [&](const QRect& fitted, const QColor& color) {
            const QImage shown = preview.grab().toImage();
            for (const QPoint& inside : {fitted.topLeft(), fitted.bottomRight(), fitted.center()})
                QCOMPARE(shown.pixelColor(inside), color);
            for (const QPoint& outside : {fitted.topLeft() - QPoint(1, 1), fitted.bottomRight() + QPoint(1, 1)})
                QVERIFY(shown.pixelColor(outside) != color);
        };
        // The image scales until one side fits and is centred along the other. In 120 × 120 it
        // becomes 120 × 60 with (120 − 60) / 2 = 30 above; in 200 × 50 it becomes 100 × 50 with 50
        // to the left. The first size returns at the end, so a picture kept from a size in between
        // would be noticed.
        for (const auto& [size, fitted] :
             {std::pair{QSize(120, 120), QRect(0, 30, 120, 60)}, std::pair{QSize(200, 50), QRect(50, 0, 100, 50)},
              std::pair{QSize(40, 100), QRect(0, 40, 40, 20)}, std::pair{QSize(120, 120), QRect(0, 30, 120, 60)}}) {
            preview.resize(size);
            checkFitted(fitted, fill);
        }
        // Other bytes at the same size: the new image, not the old one scaled before.
        QImage other(60, 30, QImage::Format_RGB32);
        other.fill(QColor(200, 40, 40));
        preview.setData(encoded(other, "png"));
        QTRY_COMPARE(preview.state(), ImagePreview::State::Decoded);
        // The preview still has the 120 × 120 of the loop's last step, hence the same rectangle.
        checkFitted(QRect(0, 30, 120, 60), QColor(200, 40, 40));
    }

    // The decoder waits for a flag that a timer on the event loop sets. If the decode blocked that
    // loop, the timer could not fire and the decode would not end.
    void eventLoopTurnsDuringDecode()
    {
        std::atomic<bool> release = false;
        ImagePreview::setDecoderForTesting([&](const QByteArray& data) {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return ImagePreview::decode(data);
        });
        ImagePreview preview(encoded(filledImage(4000, 3000), "png"));
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] {
            // The fifth tick, some 50 ms after the start, lets the decoder go on.
            if (++ticks == 5)
                release = true;
        });
        timer.start(10);
        // A large image on top of the wait for the ticks gets more time than the macro's usual
        // five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(preview.state() == ImagePreview::State::Decoded, 20000);
        QVERIFY(ticks >= 5);
    }

    // Covers four items: image with text, truncated text, neither, and text too long for a row.
    // Contents are compared first, then the drawing of the cards.
    void groupRows()
    {
        QList<GroupedClipPreviewItem> items;
        const QByteArray png = encoded(filledImage(60, 30), "png");
        QString longText;
        for (int line = 1; line <= 20; ++line)
            longText += QStringLiteral("line %1\n").arg(line);
        // Carries both an image and text, and the row must show the image alone.
        items << GroupedClipPreviewItem{GroupedClipItemID::random(),
                                        0,
                                        ClipKind::Image,
                                        QStringLiteral("Screenshot"),
                                        QStringLiteral("ignored text"),
                                        png,
                                        false};
        // The last field marks the text as truncated, which adds a blank line and a notice below
        // it.
        items << GroupedClipPreviewItem{GroupedClipItemID::random(),
                                        1,
                                        ClipKind::Text,
                                        QStringLiteral("Notes"),
                                        QStringLiteral("short\ntext"),
                                        std::nullopt,
                                        true};
        items << GroupedClipPreviewItem{
            GroupedClipItemID::random(), 2, ClipKind::Link, QStringLiteral("Bare"), std::nullopt, std::nullopt, false};
        items << GroupedClipPreviewItem{
            GroupedClipItemID::random(), 3, ClipKind::Code, QStringLiteral("Long"), longText, std::nullopt, false};
        GroupPreview group(items);
        const QList<GroupPreviewItemRow*> rows = group.rows();
        QCOMPARE(rows.size(), 4);
        // Badges count from one while the items' indexes start at zero.
        QCOMPARE(rows[0]->badgeText(), QStringLiteral("1"));
        QCOMPARE(rows[1]->badgeText(), QStringLiteral("2"));
        QCOMPARE(rows[2]->badgeText(), QStringLiteral("3"));
        QCOMPARE(rows[0]->systemImage(), QStringLiteral("photo"));
        for (int index = 1; index < 4; ++index)
            QCOMPARE(rows[index]->systemImage(), QStringLiteral("doc.text"));
        // Image over text; neither: title only.
        QVERIFY(rows[0]->imagePreview() && !rows[0]->textLabel());
        QVERIFY(!rows[2]->imagePreview() && !rows[2]->textLabel());
        QCOMPARE(rows[1]->textLabel()->text(), QStringLiteral("short\ntext\n\nPreview truncated for fast browsing."));
        QCOMPARE(rows[3]->textLabel()->text().split(u'\n').size(), 12);
        QCOMPARE(rows[3]->textLabel()->text().split(u'\n').last(), QStringLiteral("line 12"));

        // On the preview's card, as the pane shows it: each item draws a card of its own
        // over it, with the card showing in the gaps between them.
        QWidget card;
        card.setBackgroundRole(QPalette::Base);
        card.setAutoFillBackground(true);
        card.resize(560, 620);
        // Done before the card is shown, so that the group appears together with it. The card is
        // the group's parent until the end of the test.
        group.setParent(&card);
        group.resize(card.size());
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        // The first row's image decodes in the background; a rendering taken earlier would lack
        // it.
        QTRY_VERIFY(rows[0]->imagePreview()->state() == ImagePreview::State::Decoded);
        QVERIFY(!saveRendering(card, QStringLiteral("group-preview")).isEmpty());
        QVERIFY(showsWholeText(*rows[1]->titleLabel()));
        const QImage drawn = card.grab().toImage();
        const qreal ratio = drawn.devicePixelRatio();
        const QColor base = card.palette().color(QPalette::Base);
        for (int index = 0; index < 2; ++index) {
            const QRect item(rows[index]->mapTo(&card, QPoint(0, 0)), rows[index]->size());
            // Positions are in widget coordinates and the grabbed image is in device pixels, hence
            // the factor. Six below the item's bottom edge lies in the gap, where the card's base
            // colour must show.
            const QColor gap = drawn.pixelColor(QPoint(item.center().x(), item.bottom() + 6) * ratio);
            // Six in from the left edge lies within the item's own card, beside its content, and
            // must differ from the base colour.
            const QColor inside = drawn.pixelColor(QPoint(item.left() + 6, item.center().y()) * ratio);
            QCOMPARE(gap, base);
            QVERIFY2(inside != base, qPrintable(inside.name()));
        }
        // The card goes first; the preview is this frame's own.
        group.setParent(nullptr);
    }

    void placeholderRendering()
    {
        PreviewPlaceholder placeholder(QStringLiteral("No Clip Selected"),
                                       QStringLiteral("Select a clip to see its preview and actions."),
                                       QStringLiteral("doc.text"));
        placeholder.resize(560, 400);
        placeholder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&placeholder));
        QVERIFY(!saveRendering(placeholder, QStringLiteral("placeholder")).isEmpty());
        QVERIFY(showsWholeText(*placeholder.titleLabel()));
        QVERIFY(showsWholeText(*placeholder.messageLabel()));
        // The window is 560 wide, so this shows that the message keeps to its own limit and wraps
        // instead of spreading out.
        QVERIFY(placeholder.messageLabel()->width() <= 360);
    }
};

// Written out instead of using `QTEST_MAIN`, which would create the application before the
// environment could be set. The folder is declared first and so is removed last, after the
// application. A failed preparation ends the run with 1 before any test.
int main(int argc, char** argv)
{
    QTemporaryDir root;
    if (!root.isValid() || !prepareDesktop(root.path()))
        return 1;
    QApplication app(argc, argv);
    TestPreviewComponents test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestPreviewComponents.moc"
