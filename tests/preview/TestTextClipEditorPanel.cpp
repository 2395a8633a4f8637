/*
 * Drives the floating text editor as a user would, with clicks, keys and window activation, and
 * checks the panel against the draft held by the view model. Each test selects a stored clip and
 * asks the model for a draft; the controller then shows a panel whose popup edits that draft. Text
 * flows from the editor into the draft and from there into the copy calls the fixture records. A
 * helper window lives for the whole run and takes the activation away where a test needs that.
 * Activation, focus and placement arrive through the window system, so they are waited for and not
 * checked at once.
 */
#include "support/DesktopKeyScheme.h"
#include "HostKit/ApplicationWorkspace.h"
#include "preview/TextClipEditorPanel.h"
#include "style/Palette.h"
#include "support/MainViewModelFixture.h"
#include "support/WidgetTesting.h"
#include "support/WindowHelper.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWindow>

using namespace tovarine;
using namespace tovarine::test;

namespace {

/// Whether `panel` lies in the middle of the available area of the pointer's screen.
bool isCentredOnPointerScreen(const QWidget& panel)
{
    // There is no screen under the pointer when it lies outside all of them; the primary screen is
    // taken then.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QPoint expected = screen->availableGeometry().center();
    const QPoint actual = panel.frameGeometry().center();
    // The horizontal and vertical offsets are added, so 2 and 2 still pass while 3 and 2 do not.
    // The slack allows for rounding and window frames.
    return (expected - actual).manhattanLength() <= 4;
}

// One stored clip, selected in a model of its own, so that a draft can be requested straight away.
// Each test creates a fresh one and shares nothing with the others.
struct EditorSetup {
    EditorSetup()
    {
        clips = fixture.storeClips(1);
        model = &fixture.make();
        // The request for a draft works on the selection, so without this there would be nothing
        // to edit.
        model->setSelectedClipID(clips[0].id);
    }

    /// Opens the editor on a new draft and types `typed` at the end of its text.
    TextClipEditorPopup* openAndType(TextClipEditorPanelController& controller, const QString& typed)
    {
        // The draft has to exist before the panel is shown. A null result, here or when the focus
        // doesn't arrive, is for the caller to check before using the popup.
        if (!model->requestEditSelectedText())
            return nullptr;
        controller.show(*model);
        TextClipEditorPopup* popup = controller.panel()->popup();
        if (!QTest::qWaitFor([popup] { return QApplication::focusWidget() == popup->editor(); }))
            return nullptr;
        // The fixture's draft reads "Draft", so typing " typed" at its end gives the "Draft typed"
        // the tests expect.
        popup->editor()->moveCursor(QTextCursor::End);
        QTest::keyClicks(popup->editor(), typed);
        return popup;
    }

    MainViewModelFixture fixture;
    QList<ClipMetadata> clips;
    // Obtained from `fixture` and not deleted here; use it no longer than the setup lives.
    MainClipboardViewModel* model = nullptr;
};

} // namespace

class TestTextClipEditorPanel final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests; if a check fails here, QtTest skips them all. The key scheme
    // comes first because the tests send shortcuts such as Ctrl+Return and rely on how the toolkit
    // reads them.
    void initTestCase()
    {
        QVERIFY2(test::useTheApplicationsKeysUnderTheDesktopsScheme(),
                 "the toolkit does not follow the key scheme of XDG_CURRENT_DESKTOP");
        m_workspace = hostkit::createApplicationWorkspace(QStringLiteral("tovarine-test"));
        m_helper = std::make_unique<WindowHelper>(QStringLiteral("TovarineEditorHelper"), QStringLiteral("Helper"));
        // Later tests bring this window to the front, which needs a real window id.
        QVERIFY(m_helper->windowId() != 0);
    }

    void cleanupTestCase() { m_helper.reset(); }

    void showActivatesAndCentres()
    {
        // Another window is active beforehand, so the panel has to gain the activation by itself.
        QVERIFY(m_helper->bringToFront(*m_workspace));
        EditorSetup setup;
        QVERIFY(setup.model->requestEditSelectedText());
        TextClipEditorPanelController controller;
        controller.show(*setup.model);
        TextClipEditorPanel* panel = controller.panel();
        QVERIFY(panel);
        QCOMPARE(panel->objectName(), QStringLiteral("com.hollbeck.tovarine.text-editor"));
        QCOMPARE(panel->windowTitle(), QStringLiteral("Edit Clip"));
        QCOMPARE(panel->size(), QSize(760, 540));
        QVERIFY(panel->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(panel->windowFlags() & Qt::WindowStaysOnTopHint);
        QTRY_VERIFY(panel->isActiveWindow());
        QTRY_VERIFY(isCentredOnPointerScreen(*panel));
        QTRY_COMPARE(QApplication::focusWidget(), panel->popup()->editor());
        QCOMPARE(panel->popup()->editor()->toPlainText(), setup.model->textEditorDraft()->draftText());
        QVERIFY(!saveRendering(*panel, QStringLiteral("editor-760x540")).isEmpty());
        checkWhole(*panel->popup());

        // Moved away and activated again: back in the middle.
        panel->move(panel->pos() + QPoint(-120, -90));
        QTRY_VERIFY(!isCentredOnPointerScreen(*panel));
        // The panel has to lose the activation before it can gain it again; asking an active
        // window to activate would bring no change for it to react to.
        QVERIFY(m_helper->bringToFront(*m_workspace));
        QTRY_VERIFY(!panel->isActiveWindow());
        panel->windowHandle()->requestActivate();
        QTRY_VERIFY(panel->isActiveWindow());
        QTRY_VERIFY(isCentredOnPointerScreen(*panel));
        // Ends the editing and discards the draft too, as `showAgain` verifies.
        controller.tearDown(true);
    }

    // `ends` says whether the panel goes and the draft with it. Plain copying keeps both, and so
    // does copy and close when the copy fails.
    void endings_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("ends");
        QTest::newRow("escape") << QStringLiteral("escape") << true;
        QTest::newRow("header close") << QStringLiteral("close") << true;
        QTest::newRow("cancel") << QStringLiteral("cancel") << true;
        QTest::newRow("window close") << QStringLiteral("window") << true;
        QTest::newRow("copy") << QStringLiteral("copy") << false;
        QTest::newRow("copy and close failing") << QStringLiteral("save-failing") << false;
        QTest::newRow("copy and close") << QStringLiteral("save") << true;
        QTest::newRow("ctrl+shift+c") << QStringLiteral("copy-key") << false;
        QTest::newRow("ctrl+return") << QStringLiteral("save-key") << true;
    }

    void endings()
    {
        QFETCH(QString, how);
        QFETCH(bool, ends);
        EditorSetup setup;
        QVERIFY(setup.model->requestEditSelectedText());
        TextClipEditorPanelController controller;
        controller.show(*setup.model);
        // Closing may delete the panel. The guarded pointer turns null then, and the check for an
        // ended panel accepts either a deleted or a hidden one.
        QPointer<TextClipEditorPanel> panel = controller.panel();
        QTRY_VERIFY(panel->isActiveWindow());
        TextClipEditorPopup* popup = panel->popup();
        QTRY_COMPARE(QApplication::focusWidget(), popup->editor());
        // Set up before the button is pressed, so that the next copy fails.
        if (how == QLatin1String("save-failing"))
            setup.fixture.editor.calls.fail(QStringLiteral("copyDraftText"),
                                            PrivacySafeError::persistenceFailed(QStringLiteral("copy")));
        if (how == QLatin1String("escape"))
            QTest::keyClick(popup->editor(), Qt::Key_Escape);
        else if (how == QLatin1String("close"))
            popup->closeButton()->click();
        else if (how == QLatin1String("cancel"))
            popup->cancelButton()->click();
        else if (how == QLatin1String("window"))
            panel->close();
        else if (how == QLatin1String("copy"))
            popup->copyButton()->click();
        else if (how.startsWith(QLatin1String("save-failing")) || how == QLatin1String("save"))
            popup->saveButton()->click();
        else if (how == QLatin1String("copy-key"))
            QTest::keyClick(popup->editor(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        else if (how == QLatin1String("save-key"))
            QTest::keyClick(popup->editor(), Qt::Key_Return, Qt::ControlModifier);

        const qsizetype copies = setup.fixture.editor.calls.calls().filter(QStringLiteral("copyDraftText")).size();
        // Each way named with "copy" or beginning with "save" must ask for one copy, the failing
        // one included. Escape, close, cancel and closing the window must ask for none.
        QCOMPARE(copies, how.contains(QLatin1String("copy")) || how.startsWith(QLatin1String("save")) ? 1 : 0);
        if (ends) {
            QTRY_VERIFY(!controller.panel());
            QCOMPARE(setup.model->textEditorDraft(), std::nullopt);
            QTRY_VERIFY(!panel || !panel->isVisible());
        } else {
            // A close that came late would go unnoticed if the panel were checked at once, so the
            // event loop gets 50 ms to carry it out.
            QTest::qWait(50);
            QVERIFY(controller.panel());
            QVERIFY(controller.panel()->isVisible());
            QVERIFY(setup.model->textEditorDraft().has_value());
            // The editor takes text on: no stray key reached it.
            QCOMPARE(popup->editor()->toPlainText(), setup.model->textEditorDraft()->draftText());
            controller.tearDown(true);
        }
    }

    // Showing a visible panel again must reuse it and return the focus to its editor; showing
    // after it was hidden must build a new one around the same draft.
    void showAgain()
    {
        EditorSetup setup;
        QVERIFY(setup.model->requestEditSelectedText());
        TextClipEditorPanelController controller;
        controller.show(*setup.model);
        QPointer<TextClipEditorPanel> first = controller.panel();
        QTRY_VERIFY(first->isActiveWindow());
        controller.show(*setup.model);
        QCOMPARE(controller.panel(), first.data());
        QTRY_COMPARE(QApplication::focusWidget(), first->popup()->editor());

        // Hidden: a new panel, the draft kept.
        first->hide();
        controller.show(*setup.model);
        QVERIFY(controller.panel() != first.data());
        QVERIFY(setup.model->textEditorDraft().has_value());
        QTRY_VERIFY(controller.panel()->isActiveWindow());
        controller.tearDown(true);
        QCOMPARE(setup.model->textEditorDraft(), std::nullopt);
    }

    // Takes the popup on its own, without a panel around it, first with a draft and then without.
    // The test deletes both popups itself.
    void casingAndNoDraft()
    {
        EditorSetup setup;
        QVERIFY(setup.model->requestEditSelectedText());
        TextClipEditorPanelController controller;
        TextClipEditorPopup* popup = controller.makeHostingController(*setup.model);
        QVERIFY(popup->casingButton()->menu()->actions().isEmpty());
        // The menu is empty until it is about to open. Emitting the signal fills it without
        // putting it on screen.
        Q_EMIT popup->casingButton()->menu()->aboutToShow();
        QStringList titles;
        for (QAction* action : popup->casingButton()->menu()->actions())
            titles << action->text();
        QCOMPARE(titles, (QStringList{QStringLiteral("Sc Sentence case"), QStringLiteral("lc lower case"),
                                      QStringLiteral("UC UPPER CASE"), QStringLiteral("CC Capitalized Case"),
                                      QStringLiteral("aC aLtErNaTiNg cAsE"), QStringLiteral("TC Title Case"),
                                      QStringLiteral("iC InVeRsE CaSe")}));
        QVERIFY(popup->casingButton()->isEnabled());
        // Index 2 is "UPPER CASE" in the list above. The change goes to the draft, and the editor
        // must show the same text afterwards.
        popup->casingButton()->menu()->actions()[2]->trigger();
        QCOMPARE(popup->editor()->toPlainText(), setup.model->textEditorDraft()->draftText());
        delete popup;

        // From here on there is no draft: the popup must come up with empty text, no casing choice
        // and no source line.
        setup.model->cancelTextEditorDraft();
        auto* empty = controller.makeHostingController(*setup.model);
        // At its smallest size the popup has the least room for its labels and buttons, which is
        // when `checkWhole` tells the most.
        empty->resize(TextClipEditorPopup::kMinimumSize);
        empty->show();
        QVERIFY(QTest::qWaitForWindowExposed(empty));
        QCOMPARE(empty->editor()->toPlainText(), QString());
        QVERIFY(!empty->casingButton()->isEnabled());
        QVERIFY(!empty->sourceLabel()->isVisible());
        QVERIFY(!saveRendering(*empty, QStringLiteral("editor-popup-520x380")).isEmpty());
        checkWhole(*empty);
        delete empty;
    }

    // Each row names what happens after typing and the draft expected then. The casing row picks
    // upper case, so it also shows that the conversion starts from the typed text.
    void typedTextReachesTheDraft_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<QString>("draft");
        QTest::newRow("copy") << QStringLiteral("copy") << QStringLiteral("Draft typed");
        QTest::newRow("copy key") << QStringLiteral("copy-key") << QStringLiteral("Draft typed");
        QTest::newRow("casing") << QStringLiteral("casing") << QStringLiteral("DRAFT TYPED");
        QTest::newRow("shown again") << QStringLiteral("show") << QStringLiteral("Draft typed");
        QTest::newRow("hidden, then shown") << QStringLiteral("hide-show") << QStringLiteral("Draft typed");
    }

    void typedTextReachesTheDraft()
    {
        QFETCH(QString, then);
        QFETCH(QString, draft);
        EditorSetup setup;
        TextClipEditorPanelController controller;
        TextClipEditorPopup* popup = setup.openAndType(controller, QStringLiteral(" typed"));
        QVERIFY(popup);
        QCOMPARE(popup->editor()->toPlainText(), QStringLiteral("Draft typed"));

        if (then == QLatin1String("copy")) {
            popup->copyButton()->click();
        } else if (then == QLatin1String("copy-key")) {
            QTest::keyClick(popup->editor(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        } else if (then == QLatin1String("casing")) {
            QMenu* menu = popup->casingButton()->menu();
            Q_EMIT menu->aboutToShow();
            menu->actions()[2]->trigger();
        } else if (then == QLatin1String("show")) {
            controller.show(*setup.model);
        } else {
            // A new panel replaces the hidden one, so `popup` must not be used after this. The
            // check of the editor's text below asks the controller again.
            controller.panel()->hide();
            controller.show(*setup.model);
        }

        // Compared without waiting: each of these actions must have handed the typed text to the
        // draft by the time it returns.
        QCOMPARE(setup.model->textEditorDraft()->draftText(), draft);
        QVERIFY(setup.model->textEditorDraft()->isDirty());
        QTRY_COMPARE(controller.panel()->popup()->editor()->toPlainText(), draft);
        // The recorded call carries the text it was given, so this shows that the typed words were
        // copied, and copied once.
        if (then.startsWith(QLatin1String("copy")))
            QCOMPARE(setup.fixture.editor.calls.calls().filter(QStringLiteral("copyDraftText")),
                     QStringList{QStringLiteral("copyDraftText ") + draft});
        controller.tearDown(true);
    }

    void aFailedCopyShowsItsMessage_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("copy") << QStringLiteral("copy");
        QTest::newRow("copy and close") << QStringLiteral("save");
        QTest::newRow("copy and close key") << QStringLiteral("save-key");
    }

    // Runs the same action twice. The first copy fails and must leave panel, text and draft in
    // place with a message; the second succeeds.
    void aFailedCopyShowsItsMessage()
    {
        QFETCH(QString, how);
        EditorSetup setup;
        TextClipEditorPanelController controller;
        TextClipEditorPopup* popup = setup.openAndType(controller, QStringLiteral(" kept"));
        QVERIFY(popup);
        // Without this, a label that was visible all along would pass for the message.
        QVERIFY(!popup->errorLabel()->isVisible());
        // Counts for one call: the second press below goes through without anything being reset.
        setup.fixture.editor.calls.fail(QStringLiteral("copyDraftText"),
                                        PrivacySafeError::persistenceFailed(QStringLiteral("copy")));
        const auto press = [&] {
            if (how == QLatin1String("copy"))
                popup->copyButton()->click();
            else if (how == QLatin1String("save"))
                popup->saveButton()->click();
            else
                QTest::keyClick(popup->editor(), Qt::Key_Return, Qt::ControlModifier);
        };
        press();

        QVERIFY(setup.model->errorMessage().has_value());
        QVERIFY(popup->errorLabel()->isVisible());
        QCOMPARE(popup->errorLabel()->text(), *setup.model->errorMessage());
        // Two of the three ways would close the panel after a successful copy, but a failure has
        // to keep it open.
        QVERIFY(controller.panel() && controller.panel()->isVisible());
        QCOMPARE(setup.model->textEditorDraft()->draftText(), QStringLiteral("Draft kept"));
        QCOMPARE(popup->editor()->toPlainText(), QStringLiteral("Draft kept"));
        QVERIFY(!saveRendering(*controller.panel(), QStringLiteral("editor-copy-failed-760x540")).isEmpty());
        // The message takes room in the popup, so labels, buttons and dividers are checked again
        // with it showing.
        checkWhole(*popup);
        QVERIFY(liesInside(*popup->errorLabel(), *popup));

        // The next copy succeeds: the message goes.
        press();
        // A plain copy leaves the panel open, so the test ends it. The other two ways close it and
        // drop the draft themselves.
        if (how == QLatin1String("copy")) {
            QVERIFY(!popup->errorLabel()->isVisible());
            controller.tearDown(true);
        } else {
            QTRY_VERIFY(!controller.panel());
            QCOMPARE(setup.model->textEditorDraft(), std::nullopt);
        }
    }

private:
    // Checks the layout and the dividers of a popup that is already on screen; on a hidden one the
    // labels would all be skipped.
    static void checkWhole(TextClipEditorPopup& popup)
    {
        for (QLabel* label : popup.findChildren<QLabel*>()) {
            // Hidden or empty labels, such as the error line before a failure, have nothing to cut
            // off.
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            QVERIFY2(showsWholeText(*label), qPrintable(label->text()));
            QVERIFY2(liesInside(*label, popup), qPrintable(label->text()));
        }
        for (QPushButton* button : {popup.cancelButton(), popup.copyButton(), popup.saveButton()})
            QVERIFY2(liesInside(*button, popup), qPrintable(button->objectName()));

        // The two dividers draw the faint separator line over the window, not the text colour.
        const QList<QFrame*> dividers = popup.findChildren<QFrame*>(QStringLiteral("divider"));
        QCOMPARE(dividers.size(), 2);
        const QImage drawn = popup.grab().toImage();
        const QColor window = popup.palette().color(QPalette::Window);
        const QColor line = paletteColor(PaletteColor::Tertiary, popup.palette());
        const qreal alpha = line.alphaF();
        for (QFrame* divider : dividers) {
            QCOMPARE(divider->height(), 1);
            // The middle of the divider, first in the popup's coordinates and then in device
            // pixels of the grabbed image.
            const QPoint middle = divider->mapTo(&popup, QPoint(divider->width() / 2, 0)) * drawn.devicePixelRatio();
            const QColor pixel = drawn.pixelColor(middle);
            // Mixes one channel of the translucent line colour over the window colour. With alpha
            // 0.25, a line value of 0 over 240 gives 0 × 0.25 + 240 × 0.75 = 180. The checks allow
            // 6 either way per channel for rounding while drawing.
            const auto blend = [alpha](int top, int under) { return qRound(top * alpha + under * (1 - alpha)); };
            QVERIFY2(qAbs(pixel.red() - blend(line.red(), window.red())) <= 6, qPrintable(pixel.name()));
            QVERIFY2(qAbs(pixel.green() - blend(line.green(), window.green())) <= 6, qPrintable(pixel.name()));
            QVERIFY2(qAbs(pixel.blue() - blend(line.blue(), window.blue())) <= 6, qPrintable(pixel.name()));
        }
    }

    // Created once in `initTestCase` and handed to the helper each time it is brought to the
    // front.
    std::unique_ptr<hostkit::ApplicationWorkspace> m_workspace;
    std::unique_ptr<WindowHelper> m_helper;
};

QTEST_MAIN(TestTextClipEditorPanel)
#include "TestTextClipEditorPanel.moc"
