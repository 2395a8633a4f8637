/*
 * Checks the clip preview pane as a real widget: the body it picks, its action buttons and menu,
 * its layout at narrow widths and the way it paints. Most tests build a view state with
 * previewWith(), wrap it with fieldsFor(), whose actions write their names into a string list, and
 * then show the pane and act on it. That list and the fake applications are declared before the
 * pane, so they outlive the callbacks and references it holds. Tests that look at geometry or
 * pixels first wait until the window is exposed, since layout and painting are not settled before
 * that.
 */
#include "preview/ClipPreviewInformationSection.h"
#include "preview/ClipPreviewPane.h"
#include "preview/PreviewActionControls.h"
#include "preview/PreviewBodies.h"
#include "services/PreviewTextFormatter.h"
#include "support/FakeDesktopApplications.h"
#include "support/WidgetTesting.h"

#include <QBuffer>
#include <QImageWriter>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>

using namespace tovarine;
using namespace tovarine::test;

// Lets a body travel through the QVariant cells of the data table.
Q_DECLARE_METATYPE(tovarine::ClipPreviewViewState::Body::Value)

namespace {

using Body = ClipPreviewViewState::Body;

// Encodes a plain 120 by 80 picture in memory. The buffer writes straight into `bytes`, so the
// array is complete once the writer has run, and no image file has to be shipped with the test.
QByteArray pngBytes()
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(QColor(60, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

/// Counts the paints `widget` receives into `paints`.
class PaintWatch final : public QObject {
public:
    // The counter is held by reference and has to outlive the watch. Tests may set it back to zero
    // between steps. The filter ends by itself when the watch is destroyed.
    PaintWatch(QWidget& widget, int& paints)
        : m_paints(paints)
    {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The filter sits on this one widget, so paints of its children are not counted. Returning
        // false passes the event on, so the widget still paints as usual.
        m_paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }

private:
    int& m_paints;
};

// Without a clip, the ID and the information stay as noSelection() left them. The body is replaced
// in both cases, so a test can combine a clip with any body, even NoSelection.
ClipPreviewViewState previewWith(Body::Value body, bool withClip = true)
{
    ClipPreviewViewState preview = ClipPreviewViewState::noSelection();
    if (withClip) {
        preview.clipID = ClipID::random();
        preview.information =
            ClipPreviewInformationViewState{{QStringLiteral("Unknown"), std::nullopt}, QStringLiteral("Text"), 42, 7};
    }
    preview.body.value = std::move(body);
    return preview;
}

/// The pane's fields with every action recording its name into `calls`.
ClipPreviewPane::Fields fieldsFor(ClipPreviewViewState preview, QStringList& calls)
{
    // Makes a callback for a given name. The returned closure keeps the pointer, which is fine for
    // the string literals passed below, and a reference to `calls`, which must live as long as the
    // fields are used.
    const auto record = [&calls](const char* name) { return [&calls, name] { calls << QString::fromLatin1(name); }; };
    ClipPreviewPane::Fields fields;
    // Moved in first: the lines below read the clip ID from fields.preview, because the parameter
    // no longer holds its value.
    fields.preview = std::move(preview);
    const OpenInApplicationViewState editor{QStringLiteral("editor.desktop"), QStringLiteral("Editor"), std::nullopt,
                                            std::nullopt};
    fields.openInOptions = OpenInOptionsViewState(fields.preview.clipID, editor, {}, true, std::nullopt);
    fields.shareOptions = ClipShareOptionsViewState(fields.preview.clipID, ClipKind::Text, std::nullopt);
    fields.openInDefaultAction = record("openDefault");
    // This action and the share action receive an argument, so record() does not fit them and they
    // are written out.
    fields.openInApplicationAction = [&calls](const OpenInApplicationViewState&) { calls << QStringLiteral("open"); };
    fields.openInOtherApplicationAction = record("openOther");
    fields.shareAction = [&calls](QWidget*) { calls << QStringLiteral("share"); };
    fields.copyAction = record("copy");
    // The flags start switched on. A test turns off the ones it is about before it hands the
    // fields to the pane.
    fields.canEditText = true;
    fields.editTextAction = record("edit");
    fields.canSave = true;
    fields.saveAction = record("save");
    fields.pastePlainTextAction = record("pastePlain");
    fields.pinAction = record("pin");
    fields.canRename = true;
    fields.renameAction = record("rename");
    fields.deleteAction = record("delete");
    return fields;
}

// Checks that nothing in the pane is cut off at its present size. The pane must be shown and laid
// out first, as hidden labels are skipped.
void checkWhole(ClipPreviewPane& pane)
{
    for (QAbstractButton* button : pane.actionBar()->findChildren<QAbstractButton*>())
        QVERIFY2(liesInside(*button, pane), qPrintable(button->objectName()));
    // Exactly the size hint: the bar is neither squeezed by a narrow pane nor stretched by a wide
    // one.
    QCOMPARE(pane.actionBar()->width(), pane.actionBar()->sizeHint().width());
    for (QLabel* label : pane.findChildren<QLabel*>()) {
        // Values in the information rows are left out, so they may be shortened. Hidden and empty
        // labels have no text to show.
        if (!label->isVisible() || label->objectName() == QLatin1String("rowValue") || label->text().isEmpty())
            continue;
        QVERIFY2(showsWholeText(*label), qPrintable(label->text()));
    }
}

} // namespace

class TestClipPreviewPane final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // `name` goes into the file name of the saved picture, while `bodyName` is the object name the
    // body widget must carry. They differ where two bodies share a widget name: both image rows
    // expect "image".
    void bodies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Body::Value>("body");
        QTest::addColumn<QString>("bodyName");
        QTest::newRow("loading") << QStringLiteral("loading")
                                 << Body::Value(Body::Loading{QStringLiteral("Loading the clip's text."),
                                                              QStringLiteral("doc.text")})
                                 << QStringLiteral("loading");
        QTest::newRow("text") << QStringLiteral("text")
                              << Body::Value(Body::Text{QStringLiteral("let greeting = \"hello\"\nprint(greeting)")})
                              << QStringLiteral("text");
        QTest::newRow("image preview") << QStringLiteral("image-preview") << Body::Value(Body::ImagePreview{pngBytes()})
                                       << QStringLiteral("image");
        QTest::newRow("image") << QStringLiteral("image") << Body::Value(Body::Image{pngBytes()})
                               << QStringLiteral("image");
        // One item has text and no picture, the other a picture and no text, so both forms appear
        // in one group.
        QList<GroupedClipPreviewItem> items{{GroupedClipItemID::random(), 0, ClipKind::Text, QStringLiteral("First"),
                                             QStringLiteral("one"), std::nullopt, false},
                                            {GroupedClipItemID::random(), 1, ClipKind::Image, QStringLiteral("Second"),
                                             std::nullopt, pngBytes(), false}};
        QTest::newRow("group") << QStringLiteral("group") << Body::Value(Body::Group{items}) << QStringLiteral("group");
        QTest::newRow("placeholder") << QStringLiteral("placeholder")
                                     << Body::Value(Body::Placeholder{QStringLiteral("Preview Unavailable"),
                                                                      QStringLiteral("This clip has no preview."),
                                                                      QStringLiteral("doc.text")})
                                     << QStringLiteral("placeholder");
        // previewWith() still adds a clip here, so the information section is expected in this row
        // as well. The state with no clip at all is covered by noClip().
        QTest::newRow("no selection") << QStringLiteral("no-selection") << Body::Value(Body::NoSelection{})
                                      << QStringLiteral("noSelection");
    }

    void bodies()
    {
        QFETCH(QString, name);
        QFETCH(Body::Value, body);
        QFETCH(QString, bodyName);
        FakeDesktopApplications applications;
        QStringList calls;
        ClipPreviewPane pane(fieldsFor(previewWith(body), calls), applications);
        QCOMPARE(pane.body()->objectName(), bodyName);
        // The loading body holds its placeholder as a descendant, which findChild() finds. The
        // body for no selection is itself the placeholder, and findChild() does not return the
        // widget it is called on, hence the cast there.
        if (bodyName == QLatin1String("loading")) {
            QVERIFY(pane.body()->findChild<QProgressBar*>());
            QCOMPARE(pane.body()->findChild<PreviewPlaceholder*>()->titleLabel()->text(),
                     QStringLiteral("Preparing Preview"));
        }
        if (bodyName == QLatin1String("noSelection")) {
            auto* placeholder = qobject_cast<PreviewPlaceholder*>(pane.body());
            QCOMPARE(placeholder->titleLabel()->text(), QStringLiteral("No Clip Selected"));
            QCOMPARE(placeholder->messageLabel()->text(), QStringLiteral("Choose a clip to preview it."));
            QCOMPARE(placeholder->systemImage(), QStringLiteral("sidebar.left"));
        }
        if (bodyName == QLatin1String("text"))
            QVERIFY(qobject_cast<QPlainTextEdit*>(pane.body())->toPlainText().startsWith(QStringLiteral("let")));
        QVERIFY(pane.findChild<ClipPreviewInformationSection*>());

        // The same pane is resized instead of built anew, so the second pass also checks that a
        // layout already on screen adapts.
        for (const int width : {580, ClipPreviewPane::kMinimumWidth}) {
            pane.resize(width, 620);
            pane.show();
            QVERIFY(QTest::qWaitForWindowExposed(&pane));
            // The picture may not be decoded yet when the window appears. Without this wait the
            // saved rendering could show the pane before its image.
            if (auto* image = pane.body()->findChild<ImagePreview*>())
                QTRY_COMPARE(image->state(), ImagePreview::State::Decoded);
            // Gives the event loop time for pending layout and paint work before the pane is
            // measured.
            QTest::qWait(20);
            QVERIFY(!saveRendering(pane, QStringLiteral("pane-%1-%2").arg(name).arg(width)).isEmpty());
            checkWhole(pane);
        }
    }

    // The string has 16,001 code units but reads as a single character, since combining marks join
    // the letter before them. A limit counted in characters would let all of it through to the
    // text layout, so the limit has to count code units.
    void aLongCharacterIsLaidOutBounded()
    {
        // One letter under thousands of marks, in the body and as the source's name.
        const QString marked = QStringLiteral("a") + QString(16'000, QChar(0x0301));
        ClipPreviewViewState preview = previewWith(Body::Text{marked});
        preview.information->source.displayName = marked;
        FakeDesktopApplications applications;
        QStringList calls;
        ClipPreviewPane pane(fieldsFor(preview, calls), applications);
        pane.resize(620, 620);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));

        const QString shown = marked.left(PreviewTextFormatter::shownCharacterCodeUnits);
        QCOMPARE(qobject_cast<QPlainTextEdit*>(pane.body())->toPlainText(), shown);
        // findChild() returns a single label, the first it meets. The source is the first
        // information row, as the last check of this test also relies on.
        const auto* source = pane.findChild<QLabel*>(QStringLiteral("rowValue"));
        QVERIFY(source);
        // The row may cut the name shorter than the body does, so the label is held to being a
        // beginning of the name and no longer than the body's text, not to an exact length.
        QVERIFY(marked.startsWith(source->text()));
        QVERIFY2(source->text().size() <= shown.size(), qPrintable(QString::number(source->text().size())));
        // Only the label is shortened; the section still hands out the full name.
        QCOMPARE(pane.findChild<ClipPreviewInformationSection*>()->rows().first().second, marked);
    }

    // Changes the palette and the size of a pane on screen and looks at the pixels. A card drawn
    // once and kept would fail here, with the old colour after a palette change or a bare strip
    // after widening.
    void theCardFollowsItsSizeAndColours()
    {
        FakeDesktopApplications applications;
        QStringList calls;
        ClipPreviewPane pane(fieldsFor(previewWith(Body::NoSelection{}, false), calls), applications);
        pane.resize(580, 620);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        auto* card = pane.findChild<QWidget*>(QStringLiteral("previewCard"));
        QVERIFY(card);
        // Near the card's lower trailing corner, where neither the body nor the rounding draws.
        const auto cardColour = [&pane, card] {
            // The spot is worked out anew on each call, so it moves with the card's edge after a
            // resize. mapTo() turns it into pane coordinates because the picture is taken of the
            // whole pane.
            const QPoint spot = card->mapTo(&pane, QPoint(card->width() - 20, card->height() - 4));
            return pane.grab().toImage().pixelColor(spot);
        };
        // The second round shows that the colour of the first is really replaced. The pane also
        // grows by 60 in each round, from 580 to 640 and then to 700.
        for (const QColor base : {QColor(Qt::red), QColor(Qt::blue)}) {
            QPalette palette = pane.palette();
            palette.setColor(QPalette::Base, base);
            pane.setPalette(palette);
            QTest::qWait(20);
            const QColor drawn = cardColour();
            // Loose bounds, so the card need not show the base colour exactly; the right channel
            // just has to dominate.
            QVERIFY2(base == Qt::red ? drawn.red() > 150 && drawn.blue() < 100
                                     : drawn.blue() > 150 && drawn.red() < 100,
                     qPrintable(drawn.name()));
            // Wider: the card's new part is drawn too.
            pane.resize(pane.width() + 60, 620);
            QTest::qWait(20);
            // An exact match this time: the colour has not changed since the last grab, only the
            // size has.
            QCOMPARE(cardColour(), drawn);
        }
    }

    // Covers both the cost and the look of the pane's background. A child that does not declare
    // itself opaque makes Qt repaint what lies behind it with every update, which the counters
    // would show.
    void paintsNothingBehindItAndLooksTheSame()
    {
        FakeDesktopApplications applications;
        QStringList calls;
        QWidget window;
        window.resize(580, 620);
        // The window is the parent and owns the pane, so it is not deleted here. The pane starts
        // at the window's origin and fills it, which lets the pixel check below use window
        // coordinates.
        auto* pane =
            new ClipPreviewPane(fieldsFor(previewWith(Body::NoSelection{}, false), calls), applications, &window);
        pane->resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* card = pane->findChild<QWidget*>(QStringLiteral("previewCard"));
        QVERIFY(card);
        // Lets the first paints finish before the watches are installed, so they are not counted.
        QTest::qWait(20);
        int behindPane = 0;
        int behindCard = 0;
        PaintWatch watchWindow(window, behindPane);
        PaintWatch watchPane(*pane, behindCard);
        pane->update();
        QTest::qWait(20);
        QCOMPARE(behindPane, 0);
        // The pane's own update has just been counted here, because the watch for the card sits on
        // the pane. Without the reset the next check would fail at once.
        behindCard = 0;
        card->update();
        QTest::qWait(20);
        QCOMPARE(behindCard, 0);

        // The look is the pane's tint over the window background, as it was blended before.
        QImage expected(1, 1, QImage::Format_RGB32);
        // Works out the expected colour on a single opaque pixel: window colour first, then the
        // tint at 38 percent. A channel of 240 under a tint of 200 gives 240 * 0.62 + 200 * 0.38,
        // about 225.
        expected.fill(window.palette().color(QPalette::Window));
        QColor tint = pane->palette().color(QPalette::Button);
        tint.setAlphaF(0.38f);
        // The painter is a temporary and ends with this statement, so the image can be read right
        // after it.
        QPainter(&expected).fillRect(expected.rect(), tint);
        // Four pixels in from the lower left corner, where the pane's ground shows and not the
        // card.
        QCOMPARE(window.grab().toImage().pixelColor(4, pane->height() - 4), expected.pixelColor(0, 0));
    }

    void noClip()
    {
        FakeDesktopApplications applications;
        QStringList calls;
        // Saving and renaming stay allowed in these fields, so whatever is disabled below must
        // follow from the missing clip.
        ClipPreviewPane::Fields fields = fieldsFor(previewWith(Body::NoSelection{}, false), calls);
        fields.canEditText = false;
        ClipPreviewPane pane(std::move(fields), applications);
        pane.resize(580, 620);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QVERIFY(!pane.copyButton()->isEnabled());
        QVERIFY(!pane.pinButton()->isEnabled());
        QVERIFY(!pane.moreActionsButton()->isEnabled());
        QVERIFY(!pane.findChild<ClipPreviewInformationSection*>());
        // A click on a disabled button does nothing by itself. openMoreActions() goes past the
        // button, so it has to refuse on its own when there is no clip.
        pane.copyButton()->click();
        pane.pinButton()->click();
        pane.moreActionsButton()->click();
        pane.openMoreActions();
        QVERIFY(!pane.moreActionsMenu());
        // The menu's shortcuts must not work from the pane either, and the empty list below covers
        // keys and clicks together.
        QTest::keyClick(&pane, Qt::Key_R, Qt::ControlModifier);
        QTest::keyClick(&pane, Qt::Key_Backspace);
        QCOMPARE(calls, QStringList());
    }

    // The rows mix the values, so a flag wired to the wrong entry shows up: "no save" has renaming
    // and editing on with saving off.
    void flagsFollowTheirOwnValues_data()
    {
        QTest::addColumn<bool>("canRename");
        QTest::addColumn<bool>("canSave");
        QTest::addColumn<bool>("canEdit");
        QTest::newRow("all") << true << true << true;
        QTest::newRow("no rename") << false << true << false;
        QTest::newRow("no save") << true << false << true;
        QTest::newRow("neither") << false << false << false;
    }

    void flagsFollowTheirOwnValues()
    {
        QFETCH(bool, canRename);
        QFETCH(bool, canSave);
        QFETCH(bool, canEdit);
        FakeDesktopApplications applications;
        QStringList calls;
        ClipPreviewPane::Fields fields = fieldsFor(previewWith(Body::Text{QStringLiteral("x")}), calls);
        fields.canRename = canRename;
        fields.canSave = canSave;
        fields.canEditText = canEdit;
        ClipPreviewPane pane(std::move(fields), applications);
        pane.resize(580, 620);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QVERIFY(pane.copyButton()->isEnabled());
        QCOMPARE(pane.editButton()->isEnabled(), canEdit);
        // The menu does not exist until it is asked for, so the pointer has to be fetched after
        // the click.
        QVERIFY(!pane.moreActionsMenu());
        pane.moreActionsButton()->click();
        QMenu* menu = pane.moreActionsMenu();
        QVERIFY(menu);
        QStringList entries;
        // Folds an entry into one string of text, shortcut and enabled state, such as
        // "Rename...|Ctrl+R|1". One comparison then covers the order and number of entries too.
        for (QAction* action : menu->actions())
            entries << action->text() + QLatin1Char('|') + action->shortcut().toString() + QLatin1Char('|') +
                           (action->isEnabled() ? QLatin1Char('1') : QLatin1Char('0'));
        const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
        // Pasting as plain text and deleting have no flag in this table and are expected to be on
        // in all rows.
        QCOMPARE(entries, (QStringList{QStringLiteral("Rename...|Ctrl+R|") + flag(canRename),
                                       QStringLiteral("Save Clip As...|Ctrl+S|") + flag(canSave),
                                       QStringLiteral("Paste as Plain Text|Ctrl+Shift+V|1"),
                                       QStringLiteral("Delete|Backspace|1")}));
        // A key of the open menu runs its entry once and closes the menu.
        QTest::keyClick(menu, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(calls, QStringList{QStringLiteral("pastePlain")});
        // The menu goes away through the event loop, so its end is polled for and not checked at
        // once.
        QTRY_VERIFY(!pane.moreActionsMenu());
        // Closed: its keys run nothing.
        QTest::keyClick(&pane, Qt::Key_Backspace);
        QTest::keyClick(&pane, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(calls.size(), 1);

        pane.copyButton()->click();
        pane.editButton()->click();
        // mid(1) skips the "pastePlain" recorded from the menu. Where editing is off, the click on
        // the disabled button adds nothing.
        QCOMPARE(calls.mid(1), canEdit ? (QStringList{QStringLiteral("copy"), QStringLiteral("edit")})
                                       : QStringList{QStringLiteral("copy")});
    }

    void pinFollowsState_data()
    {
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("pinned") << true << QStringLiteral("pin.slash") << QStringLiteral("Unpin selected clip");
        QTest::newRow("not pinned") << false << QStringLiteral("pin") << QStringLiteral("Pin selected clip");
    }

    // Symbol and tooltip name what a click will do, not the present state: a pinned clip shows
    // "pin.slash" and offers to unpin. The click itself runs the same action either way, so
    // telling the two apart is left to the receiver.
    void pinFollowsState()
    {
        QFETCH(bool, pinned);
        QFETCH(QString, symbol);
        QFETCH(QString, tooltip);
        FakeDesktopApplications applications;
        QStringList calls;
        ClipPreviewViewState preview = previewWith(Body::Text{QStringLiteral("x")});
        preview.isPinned = pinned;
        ClipPreviewPane pane(fieldsFor(preview, calls), applications);
        QCOMPARE(pane.pinButton()->systemImage(), symbol);
        QCOMPARE(pane.pinButton()->toolTip(), tooltip);
        pane.pinButton()->click();
        QCOMPARE(calls, QStringList{QStringLiteral("pin")});
    }

    // The minimum is written as a number here, so a change to the pane's own minimum has to be
    // made in this test too.
    void narrowPaneKeepsTheBar()
    {
        FakeDesktopApplications applications;
        QStringList calls;
        ClipPreviewPane pane(fieldsFor(previewWith(Body::Text{QStringLiteral("x")}), calls), applications);
        QCOMPARE(pane.minimumWidth(), 560);
        pane.resize(560, 620);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QCOMPARE(pane.actionBar()->width(), pane.actionBar()->sizeHint().width());
        QVERIFY(liesInside(*pane.actionBar(), pane));
        // At a width of 560 the bar may reach 542 at most, which keeps a margin of 18 on that
        // side.
        QVERIFY(pane.actionBar()->geometry().right() <= pane.width() - 18);
    }
};

// Widgets need a full QApplication, which this form of main creates.
QTEST_MAIN(TestClipPreviewPane)
#include "TestClipPreviewPane.moc"
