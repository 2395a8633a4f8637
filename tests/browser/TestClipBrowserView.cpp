/*
 * Checks that the clip browser keeps what the reader has open while its list changes: the preview
 * body, its scroll position and selection, open menus and a decoded image. BrowserSetup puts a
 * real view over faked services. A test shows it, focuses a clip, notes pointers and values, lets
 * changeList() publish a mutation and settle, then compares. PaintCounter watches paints for the
 * reopening test. The image decoder and the thread pool are process-wide, so tests that change
 * them have to put them back.
 */
#include "browser/ClipBrowserView.h"
#include "preview/ClipPreviewPane.h"
#include "preview/PreviewActionControls.h"
#include "preview/PreviewBodies.h"
#include "support/BrowserFixture.h"
#include "support/EncodedImage.h"
#include "support/FakeDesktopApplications.h"
#include "support/PostedEvents.h"
#include "support/WidgetTesting.h"

#include <QMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <QTest>
#include <QTextBlock>

#include <atomic>
#include <mutex>

using namespace tovarine;
using namespace tovarine::test;

namespace {

// Enough lines that a 640-pixel-high browser has to scroll; the reader's test also needs blocks
// 121 and 122 to exist.
constexpr int kLines = 200;

QString longText()
{
    QStringList lines;
    for (int line = 0; line < kLines; ++line)
        lines << QStringLiteral("line %1 of the long clip, with enough words to be read").arg(line);
    // Joined without a closing line break, so the 200 lines make 200 text blocks. A final break
    // would add an empty block 201 and fail the count in focusLongText().
    return lines.join(u'\n');
}

QByteArray pngBytes()
{
    QImage image(160, 100, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 60));
    return encodedImage(image);
}

/// 40 clips (a page and a part) whose first is a long text and whose second is an
/// image, each with its own summary, under a browser at the studio's size. With a
/// search debounce, pages are read off the main thread as in the application.
struct BrowserSetup {
    explicit BrowserSetup(quint64 searchDebounceNanoseconds = 0)
    {
        // Each clip's time is 60 less than the one before, from 1'800'000'000 for clip 0 down to
        // 1'799'997'660 for clip 39, so the list runs from newest to oldest.
        for (int index = 0; index < 40; ++index) {
            ClipMetadata clip = makeClip(1'800'000'000 - index * 60, index == 1 ? ClipKind::Image : ClipKind::Text,
                                         QStringLiteral("Clip %1").arg(index));
            clip.summary = QStringLiteral("Summary of clip %1").arg(index);
            clips.append(clip);
        }
        fixture.main.search.setClips(clips);
        // The stored text of clip 0 differs from its summary, which lets focusLongText() tell the
        // loaded preview from a placeholder.
        fixture.main.previews.setContent(clips[0].id,
                                         ClipPreviewContent{ClipPreviewContent::Text{clips[0], longText()}});
        fixture.main.previews.setContent(clips[1].id,
                                         ClipPreviewContent{ClipPreviewContent::ImagePreview{clips[1], pngBytes()}});
        // From clip 2 on, the stored preview equals the summary the list already carries.
        // theFirstFrameShowsTheFocusedClip() relies on this: the loaded text then gives no cause
        // to build the body again.
        for (int index = 2; index < clips.size(); ++index)
            fixture.main.previews.setContent(
                clips[index].id, ClipPreviewContent{ClipPreviewContent::Text{clips[index], clips[index].summary}});
        fixture.main.openIn.defaultApplication = OpenInApplicationViewState{
            QStringLiteral("editor.desktop"), QStringLiteral("Editor"), std::nullopt, std::nullopt};
        // The fixture hands out a reference, so this pointer owns nothing and is good for as long
        // as the fixture lives.
        model = &fixture.main.make(searchDebounceNanoseconds);
        browser =
            std::make_unique<ClipBrowserView>(*model, fixture.presentation, applications, ClipBrowserView::Actions{});
        browser->resize(1000, 640);
    }

    void show()
    {
        browser->show();
        QVERIFY(QTest::qWaitForWindowExposed(browser.get()));
        // The first page holds 30 of the 40 clips, which leaves 10 for the "page landed" change.
        QTRY_COMPARE(model->clips().size(), 30);
    }

    // Null while the pane's body is some other widget, so callers use it both to reach the text
    // and to wait for a text clip to be shown.
    QPlainTextEdit* textBody() const { return qobject_cast<QPlainTextEdit*>(browser->previewPane()->body()); }

    /// Focuses the long text and waits for its whole text.
    void focusLongText()
    {
        QVERIFY(model->selectClip(clips[0].id));
        // "Summary of clip 0" does not end with these words, so the wait ends at the loaded long
        // text and not at the summary. The pointer is fetched anew on each try because the body
        // may be replaced meanwhile.
        QTRY_VERIFY(textBody() && textBody()->toPlainText().endsWith(QStringLiteral("to be read")));
        QCOMPARE(textBody()->blockCount(), kLines);
    }

    /// One change of the list that leaves the focused clip where it is, settled.
    void changeList(const QString& change)
    {
        // The branch is picked by the row names of addListChanges(). A name that matches none
        // changes nothing and just settles, so a new row there needs a branch here.
        MainClipboardViewModel& m = *model;
        if (change == QLatin1String("page landed")) {
            m.loadMoreClips();
            QTRY_VERIFY(!m.isLoadingMoreClips());
            QCOMPARE(m.clips().size(), 40);
        } else if (change == QLatin1String("new copy placed")) {
            // Later than any clip of the setup, whose times end at 1'800'000'000, so it is placed
            // above the focused clip and pushes it down a row.
            fixture.main.publisher.publish(ClipboardHistoryMutation::inserted(makeClip(1'900'000'000)));
            // The list had 30 clips before as well, so the size alone would not show that the copy
            // arrived. The title does: the setup's own clips are called "Clip 0" to "Clip 39".
            QTRY_COMPARE(m.clips().size(), 30);
            QTRY_COMPARE(m.clips().first().title, QStringLiteral("Title"));
        } else if (change == QLatin1String("clip deleted elsewhere")) {
            // Row 5 is on the loaded page but is not the focused clip, so the selection has no
            // reason to move.
            const ClipID gone = clips[5].id;
            fixture.main.publisher.publish(ClipboardHistoryMutation::deleted(gone));
            QTRY_VERIFY(std::none_of(m.clips().cbegin(), m.clips().cend(),
                                     [&gone](const ClipMetadata& clip) { return clip.id == gone; }));
        } else if (change == QLatin1String("count refresh")) {
            // Set before the mutation is published, so that the refresh it causes already reads
            // 4321. The mutation itself brings no new clip.
            fixture.main.sidebarCounts.counts = SidebarCounts({{ClipFilter::all(), 4321}});
            fixture.main.publisher.publish(ClipboardHistoryMutation::ignoredDuplicate(ClipKind::Text));
            QTRY_COMPARE(m.sidebarCounts(), fixture.main.sidebarCounts.counts);
        } else if (change == QLatin1String("list reloaded")) {
            fixture.main.publisher.publish(ClipboardHistoryMutation::updated(clips[3].id));
            QTRY_VERIFY(!m.isLoadingFirstPage());
        }
        // The refreshed preview and options come back a moment later.
        QVERIFY(fixture.main.settle());
    }

    BrowserFixture fixture;
    FakeDesktopApplications applications;
    QList<ClipMetadata> clips;
    MainClipboardViewModel* model = nullptr;
    // Declared last and so destroyed first, before the model, the fixture and the applications it
    // was built on.
    std::unique_ptr<ClipBrowserView> browser;
};

/// Counts the paints each widget inside `root` receives while it lives.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget& root)
        : m_root(root)
    {
        // Installed on the application rather than on the widgets, so paints of children created
        // after the counter are seen too.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PaintCounter() override { QCoreApplication::instance()->removeEventFilter(this); }

    /// The widgets painted more than once, by class and object name.
    QStringList paintedAgain() const
    {
        QStringList names;
        // Iterating a QMap yields its values, here the pairs of name and count, not the widget
        // keys.
        for (const auto& [name, count] : m_paints) {
            if (count > 1)
                names << name;
        }
        return names;
    }
    // Lets a test wait for a first paint; without one, an empty paintedAgain() would prove
    // nothing.
    bool painted() const { return !m_paints.isEmpty(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            // A widget is not its own ancestor, hence the separate test for the root.
            // isAncestorOf() stops at window borders, so menus opened from the pane are not
            // counted.
            if (widget == &m_root || m_root.isAncestorOf(widget)) {
                // The first paint creates the entry with a count of zero. The name is stored now
                // because the widget may be gone when paintedAgain() runs; the pointer serves as a
                // key and is not followed later.
                auto& [name, count] = m_paints[widget];
                name = QStringLiteral("%1 %2").arg(QString::fromLatin1(widget->metaObject()->className()),
                                                   widget->objectName());
                ++count;
            }
        }
        // Returning true would swallow the event and leave the widget unpainted.
        return false;
    }

private:
    QWidget& m_root;
    QMap<const QWidget*, std::pair<QString, int>> m_paints;
};

// Shared by two tests, so the text and the image preview go through the same five changes. The row
// name doubles as the value changeList() compares.
void addListChanges()
{
    QTest::addColumn<QString>("change");
    for (const char* change :
         {"page landed", "new copy placed", "clip deleted elsewhere", "count refresh", "list reloaded"})
        QTest::newRow(change) << QString::fromLatin1(change);
}

} // namespace

class TestClipBrowserView final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each test function and data row, failed ones included, so a decoder
    // set by one test does not stay for the next.
    void cleanup() { ImagePreview::setDecoderForTesting({}); }

    void theReaderKeepsItsPlace_data() { addListChanges(); }

    // Puts the reader in the middle of the text with a selection and an open menu, changes the
    // list, then expects the very same widgets with the same state. Equal text in a new body would
    // not do.
    void theReaderKeepsItsPlace()
    {
        QFETCH(QString, change);
        BrowserSetup setup;
        setup.show();
        setup.focusLongText();
        QPlainTextEdit* text = setup.textBody();
        const QPointer<ClipPreviewPane> pane = setup.browser->previewPane();
        // A guarded pointer turns null if the change destroys the body, where the plain one would
        // dangle.
        const QPointer<QPlainTextEdit> body = text;
        text->verticalScrollBar()->setValue(120);
        QTextCursor selection = text->textCursor();
        selection.setPosition(text->document()->findBlockByNumber(121).position());
        selection.setPosition(text->document()->findBlockByNumber(122).position() + 4, QTextCursor::KeepAnchor);
        text->setTextCursor(selection);
        // Repeated because setting the cursor can scroll the view to it.
        text->verticalScrollBar()->setValue(120);
        // Read back, since the bar clamps to its range. A value of zero would make the later
        // comparison pass for a body that had jumped to the top.
        const int scrolled = text->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);
        setup.browser->previewPane()->openMoreActions();
        QVERIFY(setup.browser->previewPane()->moreActionsMenu());

        setup.changeList(change);

        QCOMPARE(setup.model->selectedClipID(), std::optional(setup.clips[0].id));
        QCOMPARE(setup.browser->previewPane(), pane.data());
        QVERIFY(body);
        QCOMPARE(setup.browser->previewPane()->body(), body.data());
        QCOMPARE(body->verticalScrollBar()->value(), scrolled);
        QCOMPARE(body->textCursor().selectionStart(), selection.selectionStart());
        QCOMPARE(body->textCursor().selectionEnd(), selection.selectionEnd());
        QMenu* menu = pane->moreActionsMenu();
        QVERIFY(menu && menu->isVisible());
        QVERIFY(!saveRendering(*setup.browser, QStringLiteral("browser-text-kept-1000x640")).isEmpty());
        QVERIFY(liesInside(*pane->actionBar(), *setup.browser));
        QVERIFY(liesInside(*body, *setup.browser));
        menu->close();
    }

    void theOpenInMenuStaysOpen()
    {
        BrowserSetup setup;
        setup.show();
        setup.focusLongText();
        OpenInControl* openIn = setup.browser->previewPane()->openInControl();
        // The options arrive after the clip is focused, and a click on a disabled button would
        // open nothing.
        QTRY_VERIFY(openIn->menuButton()->isEnabled());
        openIn->menuButton()->click();
        QVERIFY(openIn->menu()->isVisible());
        const QList<QAction*> entries = openIn->menu()->actions();
        setup.changeList(QStringLiteral("new copy placed"));
        QCOMPARE(setup.browser->previewPane()->openInControl(), openIn);
        QVERIFY(openIn->menu()->isVisible());
        // Compares the action pointers, so entries rebuilt with the same titles would fail too.
        QCOMPARE(openIn->menu()->actions(), entries);
        openIn->menu()->close();
    }

    void anImageIsDecodedOncePerSelection_data() { addListChanges(); }

    void anImageIsDecodedOncePerSelection()
    {
        QFETCH(QString, change);
        // Shared with the decoder and atomic, because decodes run on pool threads and one may
        // still hold the counter when this function has returned.
        auto decodes = std::make_shared<std::atomic<int>>(0);
        ImagePreview::setDecoderForTesting([decodes](const QByteArray& data) {
            ++*decodes;
            return ImagePreview::decode(data);
        });
        BrowserSetup setup;
        setup.show();
        setup.focusLongText();
        // The image is already listed as clip 1; listing it must not decode it.
        QCOMPARE(decodes->load(), 0);
        QVERIFY(setup.model->selectClip(setup.clips[1].id));
        QTRY_VERIFY(setup.browser->previewPane()->body()->findChild<ImagePreview*>());
        const QPointer<ImagePreview> image = setup.browser->previewPane()->body()->findChild<ImagePreview*>();
        QTRY_COMPARE(image->state(), ImagePreview::State::Decoded);
        // Lets the late preview refresh come in before counting, so a second decode it caused
        // would show here as 2.
        QVERIFY(setup.fixture.main.settle());
        QCOMPARE(decodes->load(), 1);

        setup.changeList(change);

        QVERIFY(image);
        QCOMPARE(image->state(), ImagePreview::State::Decoded);
        QCOMPARE(decodes->load(), 1);
        QVERIFY(!saveRendering(*setup.browser, QStringLiteral("browser-image-1000x640")).isEmpty());
        QVERIFY(liesInside(*image, *setup.browser));

        // Another selection is another decode.
        QVERIFY(setup.model->selectClip(setup.clips[0].id));
        QTRY_VERIFY(setup.textBody());
        QVERIFY(setup.model->selectClip(setup.clips[1].id));
        // Looked up again on each try, since the way over the text clip gives the pane another
        // body and the earlier pointer no longer applies.
        QTRY_VERIFY(setup.browser->previewPane()->body()->findChild<ImagePreview*>() &&
                    setup.browser->previewPane()->body()->findChild<ImagePreview*>()->state() ==
                        ImagePreview::State::Decoded);
        QCOMPARE(decodes->load(), 2);
    }

    void aSupersededDecodeIsSkipped()
    {
        // One worker, held by the first decode, while the preview moves on twice.
        QThreadPool& pool = *QThreadPool::globalInstance();
        const int threads = pool.maxThreadCount();
        pool.setMaxThreadCount(1);
        // The pool is shared by the whole process; the guard restores its size also when a failed
        // check returns early.
        const auto restore = qScopeGuard([&pool, threads] { pool.setMaxThreadCount(threads); });
        auto release = std::make_shared<std::atomic<bool>>(false);
        auto decoded = std::make_shared<QStringList>();
        auto mutex = std::make_shared<std::mutex>();
        ImagePreview::setDecoderForTesting([release, decoded, mutex](const QByteArray& data) {
            {
                // The lock covers just the append. Held during the wait below, it would block the
                // test's own look at the list.
                const std::lock_guard lock(*mutex);
                decoded->append(QString::fromLatin1(data));
            }
            // Keeps the single worker busy with "first", so later requests queue up behind it.
            while (data == "first" && !release->load())
                QThread::msleep(2);
            // Only "third" yields an image, so reaching the Decoded state proves whose result was
            // taken.
            return data == "third" ? ImagePreview::decode(pngBytes()) : QImage();
        });
        {
            ImagePreview preview(QByteArrayLiteral("first"));
            // Waits until the worker has begun "first". Replaced before that, it could be skipped
            // as well and would be missing from the expected list.
            QTRY_VERIFY([&] {
                const std::lock_guard lock(*mutex);
                return decoded->size() == 1;
            }());
            QSignalSpy landed(&preview, &ImagePreview::stateChanged);
            // "second" is replaced while the worker is still held, so it is never decoded: the
            // list ends as first, third.
            preview.setData(QByteArrayLiteral("second"));
            preview.setData(QByteArrayLiteral("third"));
            release->store(true);
            QTRY_COMPARE(preview.state(), ImagePreview::State::Decoded);
            // Waits out the worker and then the results it posted, so a late signal from "first"
            // would be counted before the count is compared with 1.
            pool.waitForDone();
            // Each decode posts its result before it ends.
            QVERIFY(waitForPostedEvents());
            QCOMPARE(landed.count(), 1);
            const std::lock_guard lock(*mutex);
            QCOMPARE(*decoded, (QStringList{QStringLiteral("first"), QStringLiteral("third")}));
        }
    }

    void theFirstFrameShowsTheFocusedClip()
    {
        BrowserSetup setup;
        setup.show();
        setup.focusLongText();
        setup.browser->hide();
        // Focused and shown in the same turn: the preview is current before any paint.
        QVERIFY(setup.model->selectClip(setup.clips[4].id));
        setup.browser->show();
        // Checked straight after show(), with no turn of the event loop between, so the body must
        // have been brought up to date within that call.
        QVERIFY(setup.textBody());
        QCOMPARE(setup.textBody()->toPlainText(), QStringLiteral("Summary of clip 4"));
        QVERIFY(QTest::qWaitForWindowExposed(setup.browser.get()));
        const QPointer<QWidget> body = setup.browser->previewPane()->body();
        QVERIFY(setup.fixture.main.settle());
        // The hydrated text is the same: nothing is built again after the first paint.
        QCOMPARE(setup.browser->previewPane()->body(), body.data());
    }

    void reopeningOnTheSameClipPaintsThePaneOnce()
    {
        // The opening page lands after the first frame.
        BrowserSetup setup(1);
        setup.show();
        setup.focusLongText();
        QVERIFY(setup.fixture.main.settle());
        const QPointer<QWidget> body = setup.browser->previewPane()->body();
        setup.browser->hide();
        // Renamed while hidden: the reopened page carries a new header, nothing the pane shows.
        setup.clips[0].title = QStringLiteral("Renamed");
        // The list and the preview must both carry the new title, as the reopening reloads each of
        // them.
        setup.fixture.main.search.setClips(setup.clips);
        setup.fixture.main.previews.setContent(
            setup.clips[0].id, ClipPreviewContent{ClipPreviewContent::Text{setup.clips[0], longText()}});
        // As the studio opens: the show, then the opening reset, which reloads the list
        // and the focused clip's preview and options.
        PaintCounter paints(*setup.browser->previewPane());
        setup.browser->show();
        setup.model->prepareForMainWindowOpen();
        QVERIFY(QTest::qWaitForWindowExposed(setup.browser.get()));
        // Without a first paint, the empty result expected at the end would say nothing.
        QTRY_VERIFY(paints.painted());
        QTRY_COMPARE_WITH_TIMEOUT(setup.model->selectedPreview().title, QStringLiteral("Renamed"), 15000);
        // Late refreshes must have landed before the paints are judged, or a second frame could
        // come after the check.
        QVERIFY(setup.fixture.main.settle());
        QCOMPARE(setup.model->selectedClipID(), std::optional(setup.clips[0].id));
        QCOMPARE(setup.model->selectedPreview().title, QStringLiteral("Renamed"));
        // The same clip: the body the reader left, and one frame for the whole pane.
        QCOMPARE(setup.browser->previewPane()->body(), body.data());
        QCOMPARE(paints.paintedAgain(), QStringList());
    }
};

QTEST_MAIN(TestClipBrowserView)
#include "TestClipBrowserView.moc"
