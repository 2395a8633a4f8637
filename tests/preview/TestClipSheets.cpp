/*
 * Checks the modal sheets for naming categories and for renaming, moving and giving shortcuts to
 * clips, by typing and clicking as a user would. The category sheet reports to callbacks given by
 * its host, while the clip sheets read and change a view model, whose fixture records the calls
 * that reach its services. A clip sheet test therefore stores its data, makes the model, asks it
 * to open the matching editor and then builds the sheet on it. Results are read from the model and
 * the recorded calls as well as from the widgets. Sheets are shown through showSheet(), because
 * focus and default buttons depend on an active window.
 */
#include "preview/CategoryNameSheet.h"
#include "preview/ClipSheets.h"
#include "support/MainViewModelFixture.h"
#include "style/Palette.h"
#include "support/WidgetTesting.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tovarine;
using namespace tovarine::test;

namespace {

// Both dates are the same fixed moment, so the category does not depend on the clock.
UserClipCategory categoryOf(const UserClipCategoryID& id, const QString& name)
{
    const Date at = Date::fromSecondsSince1970(1'700'000'000);
    return UserClipCategory::validated(id, name, 0, at, at);
}

/// A sheet shown over `host`, as the studio shows it.
void showSheet(QWidget& host, QDialog& sheet)
{
    // The host comes first, since the sheet is a child window that is modal to it.
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // Activation is up to the window system and takes effect later, so it is polled for. The
    // checks of the focused widget and the keys sent afterwards rely on it.
    sheet.activateWindow();
    QTRY_VERIFY(sheet.isActiveWindow());
}

/// The header and the buttons are whole, the texts inside the sheet.
void checkRendering(QDialog& sheet, const QString& name)
{
    // Saved before the checks, so a picture is there to look at when one of them fails.
    QVERIFY(!saveRendering(sheet, name).isEmpty());
    for (QLabel* label : sheet.findChildren<QLabel*>()) {
        // Hidden parts, such as an error label without an error or a remove button with nothing to
        // remove, are passed over.
        if (!label->isVisible())
            continue;
        QVERIFY2(showsWholeText(*label), qPrintable(label->text()));
        QVERIFY2(liesInside(*label, sheet), qPrintable(label->text()));
    }
    for (QPushButton* button : sheet.findChildren<QPushButton*>()) {
        if (!button->isVisible())
            continue;
        QVERIFY2(showsWholeLabel(*button), qPrintable(button->text()));
        QVERIFY2(liesInside(*button, sheet), qPrintable(button->text()));
    }
}

/// Ends the sheet one of the three ways a user can.
void cancelBy(const QString& how, QDialog& sheet, QPushButton* cancel)
{
    // Any word other than "escape" and "button" closes the window, which is what the "close" rows
    // use. The button is needed for its own case alone.
    if (how == QLatin1String("escape"))
        QTest::keyClick(&sheet, Qt::Key_Escape);
    else if (how == QLatin1String("button"))
        cancel->click();
    else
        sheet.close();
}

} // namespace

class TestClipSheets final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The ID tells which sheet is meant, and equality tells whether its content is the same too.
    // Renaming one category from "Work" and from "Home" gives equal IDs but unequal contexts,
    // since the name is left out of the ID.
    void contextIds()
    {
        const UserClipCategoryID category = UserClipCategoryID::random();
        QCOMPARE(CategoryNameSheetContext::create().id(), QStringLiteral("create"));
        const auto first = CategoryNameSheetContext::rename(category, QStringLiteral("Work"));
        const auto second = CategoryNameSheetContext::rename(category, QStringLiteral("Home"));
        QCOMPARE(first.id(), QStringLiteral("rename-") + category.text());
        QCOMPARE(first.id(), second.id());
        QVERIFY(first != second);
        QCOMPARE(first, CategoryNameSheetContext::rename(category, QStringLiteral("Work")));
        // The same name does not make a create context equal to a rename context.
        QVERIFY(CategoryNameSheetContext::create(QStringLiteral("Work")) != first);
    }

    void categorySheetSaves()
    {
        QWidget host;
        QStringList saved;
        int cancels = 0;
        // The cancel callback comes before the save callback. The name to start with is three
        // spaces, which makes the save button start disabled.
        CategoryNameSheet sheet(
            QStringLiteral("New Category"), QStringLiteral("Create a local category for organizing clips."),
            QStringLiteral("Create"), std::nullopt, [&] { ++cancels; }, [&](const QString& name) { saved << name; },
            QStringLiteral("   "), &host);
        QCOMPARE(sheet.windowModality(), Qt::WindowModal);
        QCOMPARE(sheet.parentWidget(), &host);
        showSheet(host, sheet);
        QCOMPARE(sheet.width(), 340);
        QCOMPARE(QApplication::focusWidget(), sheet.nameField());

        // Only spaces: the button is off, but Return in the field saves the text as typed, once.
        QVERIFY(!sheet.saveButton()->isEnabled());
        QTest::keyClick(sheet.nameField(), Qt::Key_Return);
        QCOMPARE(saved, QStringList{QStringLiteral("   ")});
        // The sheet does not judge the name itself: it hands the text over and stays open, and the
        // host answers with an error to show.
        sheet.setErrorMessage(QStringLiteral("Category names cannot be empty."));
        QVERIFY(sheet.errorLabel()->isVisible());
        QVERIFY(sheet.isVisible());
        checkRendering(sheet, QStringLiteral("category-sheet-error"));

        // Puts the cursor at the end with nothing selected. The field could otherwise have its
        // text selected, and typing would replace the three spaces instead of giving "   Work".
        sheet.nameField()->end(false);
        QTest::keyClicks(sheet.nameField(), QStringLiteral("Work"));
        QVERIFY(sheet.saveButton()->isEnabled());
        sheet.saveButton()->click();
        QCOMPARE(saved.last(), QStringLiteral("   Work"));
        QCOMPARE(saved.size(), 2);
        // An empty optional takes the error away and hides its label again.
        sheet.setErrorMessage(std::nullopt);
        QVERIFY(!sheet.errorLabel()->isVisible());
        checkRendering(sheet, QStringLiteral("category-sheet"));
        // Neither saving nor showing an error may count as a cancel.
        QCOMPARE(cancels, 0);
    }

    void returnInTheFieldSubmitsOnce_data()
    {
        QTest::addColumn<QString>("sheet");
        // A submission that keeps the sheet open with its default button on: Return
        // must not also reach that button.
        QTest::newRow("category") << QStringLiteral("category");
        QTest::newRow("rename refused") << QStringLiteral("rename");
    }

    // Both cases leave the sheet open after Return, so a key press that also reached the default
    // button would show as a second save.
    void returnInTheFieldSubmitsOnce()
    {
        QFETCH(QString, sheet);
        QWidget host;
        // The save callback just records the name, so nothing dismisses the sheet, and the
        // starting name "Work" keeps its button enabled.
        if (sheet == QLatin1String("category")) {
            QStringList saved;
            CategoryNameSheet category(
                QStringLiteral("New Category"), QStringLiteral("Create a local category for organizing clips."),
                QStringLiteral("Create"), std::nullopt, [] {}, [&](const QString& name) { saved << name; },
                QStringLiteral("Work"), &host);
            showSheet(host, category);
            QVERIFY(category.saveButton()->isEnabled());
            QTest::keyClick(category.nameField(), Qt::Key_Return);
            QCOMPARE(saved, QStringList{QStringLiteral("Work")});
            return;
        }
        MainViewModelFixture fixture;
        const QList<ClipMetadata> clips = fixture.storeClips(1);
        MainClipboardViewModel& model = fixture.make();
        model.requestRenameClip(clips[0].id);
        // Makes the service refuse the new title. The model then keeps its rename target, so the
        // sheet stays open as this case needs.
        fixture.renaming.calls.fail(QStringLiteral("setFriendlyTitle"),
                                    PrivacySafeError::persistenceFailed(QStringLiteral("rename")), -1);
        ClipRenameSheet rename(model, &host);
        showSheet(host, rename);
        // Typing replaces a selection, so the field ends up as "Notes" and not as the old title
        // with "Notes" added.
        rename.titleField()->selectAll();
        QTest::keyClicks(rename.titleField(), QStringLiteral("Notes"));
        QTest::keyClick(rename.titleField(), Qt::Key_Return);
        QCOMPARE(fixture.renaming.calls.count(QStringLiteral("setFriendlyTitle")), 1);
        // The target is still set, which shows that the submission was refused and the sheet was
        // not closed by it.
        QVERIFY(model.renameTarget().has_value());
    }

    void cancelOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("escape") << QStringLiteral("escape");
        QTest::newRow("cancel button") << QStringLiteral("button");
        QTest::newRow("window close") << QStringLiteral("close");
    }

    // Runs the same way of leaving against all four sheets. They sit in blocks of their own, so
    // one is destroyed before the next opens over the shared host.
    void cancelOnce()
    {
        QFETCH(QString, how);
        QWidget host;
        {
            // Declared before the sheet, whose callback counts into it by reference.
            int cancels = 0;
            CategoryNameSheet sheet(
                QStringLiteral("Rename Category"), QStringLiteral("Update the local category name."),
                QStringLiteral("Rename"), std::nullopt, [&] { ++cancels; }, [](const QString&) {},
                QStringLiteral("Work"), &host);
            showSheet(host, sheet);
            cancelBy(how, sheet, sheet.cancelButton());
            QCOMPARE(cancels, 1);
            // The sheet waits for its host.
            QVERIFY(sheet.isVisible());
            // dismiss() is the host's way to close the sheet. It must not report another cancel,
            // which the second count checks.
            sheet.dismiss();
            QVERIFY(!sheet.isVisible());
            QCOMPARE(cancels, 1);
        }

        MainViewModelFixture fixture;
        const QList<ClipMetadata> clips = fixture.storeClips(1);
        MainClipboardViewModel& model = fixture.make();
        // The request sets the rename target that the sheet works on, so it has to come before the
        // sheet is built.
        model.requestRenameClip(clips[0].id);
        {
            ClipRenameSheet sheet(model, &host);
            showSheet(host, sheet);
            cancelBy(how, sheet, sheet.cancelButton());
            QCOMPARE(model.renameTarget(), std::nullopt);
            // Leaving the sheet drops the target without a call to the renaming service.
            QCOMPARE(fixture.renaming.calls.calls(), QStringList());
        }
        model.requestExpansionShortcutAssignment(clips[0].id);
        {
            ClipExpansionShortcutSheet sheet(model, &host);
            showSheet(host, sheet);
            cancelBy(how, sheet, sheet.cancelButton());
            QCOMPARE(model.expansionShortcutEditor(), std::nullopt);
        }
        // The categories are stored before make() is called again, so the new model starts out
        // with one to move to. The rest of the test uses this model.
        fixture.userCategories.stored = {categoryOf(UserClipCategoryID::random(), QStringLiteral("Work"))};
        MainClipboardViewModel& withCategories = fixture.make();
        withCategories.requestMoveSelectedCategoryPicker();
        // Confirms that the picker is open, or the check for a closed one at the end would prove
        // nothing.
        QVERIFY(withCategories.moveCategoryPicker().has_value());
        {
            ClipMoveCategorySheet sheet(withCategories, &host);
            showSheet(host, sheet);
            cancelBy(how, sheet, sheet.cancelButton());
            QCOMPARE(withCategories.moveCategoryPicker(), std::nullopt);
        }
    }

    void moveSheet()
    {
        QWidget host;
        MainViewModelFixture fixture;
        const UserClipCategoryID work = UserClipCategoryID::random();
        const UserClipCategoryID home = UserClipCategoryID::random();
        // The order matters: the rows of the sheet are expected as "Work" and then "Home".
        fixture.userCategories.stored = {categoryOf(work, QStringLiteral("Work")),
                                         categoryOf(home, QStringLiteral("Home"))};
        const QList<ClipMetadata> clips = fixture.storeClips(1);
        MainClipboardViewModel& model = fixture.make();
        model.requestMoveSelectedCategoryPicker();
        ClipMoveCategorySheet sheet(model, &host);
        showSheet(host, sheet);
        QCOMPARE(sheet.width(), 320);
        // The row heights and texts are read after the sheet is shown, when its layout is in
        // place.
        const QList<QAbstractButton*> rows = sheet.targetButtons();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0]->text(), QStringLiteral("Work"));
        QCOMPARE(rows[1]->text(), QStringLiteral("Home"));
        QCOMPARE(rows[0]->height(), 36);
        QVERIFY(!sheet.emptyLabel()->isVisible());
        checkRendering(sheet, QStringLiteral("move-sheet"));

        // Choosing closes the picker first; the move runs on the chosen category.
        rows[1]->click();
        QCOMPARE(model.moveCategoryPicker(), std::nullopt);
        // Comparing the whole list also shows that the move ran once and that nothing else was
        // asked of the service. The second row was clicked, so the call carries the ID of "Home".
        QCOMPARE(fixture.categories.calls.calls(), QStringList{QStringLiteral("moveClipToUserCategory ") +
                                                               clips[0].id.text() + QLatin1Char(' ') + home.text()});
    }

    // No category is stored and no picker was requested, so the sheet has nothing to list. It must
    // then explain itself and still offer a way out.
    void moveSheetWithoutTargets()
    {
        QWidget host;
        MainViewModelFixture fixture;
        MainClipboardViewModel& model = fixture.make();
        ClipMoveCategorySheet sheet(model, &host);
        showSheet(host, sheet);
        QVERIFY(sheet.targetButtons().isEmpty());
        QVERIFY(sheet.emptyLabel()->isVisible());
        QCOMPARE(sheet.emptyLabel()->text(), QStringLiteral("No custom categories available."));
        QList<QPushButton*> visible;
        // Buttons that exist but are hidden do not count: the user should see Cancel and nothing
        // else.
        for (QPushButton* button : sheet.findChildren<QPushButton*>())
            if (button->isVisible())
                visible << button;
        QCOMPARE(visible.size(), 1);
        QCOMPARE(visible[0]->text(), QStringLiteral("Cancel"));
        checkRendering(sheet, QStringLiteral("move-sheet-empty"));
    }

    void renameSheet_data()
    {
        QTest::addColumn<QString>("friendlyTitle");
        QTest::addColumn<bool>("resetEnabled");
        // An empty string in this column means that the clip gets no friendly title at all, as the
        // test body sets one only when there is text. There is then nothing to reset, so the reset
        // button is expected to be off.
        QTest::newRow("automatic title") << QString() << false;
        QTest::newRow("friendly title") << QStringLiteral("Standup") << true;
    }

    void renameSheet()
    {
        QFETCH(QString, friendlyTitle);
        QFETCH(bool, resetEnabled);
        QWidget host;
        MainViewModelFixture fixture;
        ClipMetadata clip = makeClip(1'000, ClipKind::Text, QStringLiteral("Meeting notes"));
        if (!friendlyTitle.isEmpty())
            clip.friendlyTitle = friendlyTitle;
        fixture.search.setClips({clip});
        MainClipboardViewModel& model = fixture.make();
        // Asked for before the sheet exists, so the model's draft is ready for the field to show.
        model.requestRenameClip(clip.id);
        ClipRenameSheet sheet(model, &host);
        showSheet(host, sheet);
        QCOMPARE(sheet.width(), 360);
        QCOMPARE(QApplication::focusWidget(), sheet.titleField());
        QCOMPARE(sheet.titleField()->text(), model.renameTitleDraft());
        QCOMPARE(sheet.resetButton()->isEnabled(), resetEnabled);
        QVERIFY(sheet.saveButton()->isEnabled());
        checkRendering(sheet, QStringLiteral("rename-sheet-") +
                                  (resetEnabled ? QStringLiteral("titled") : QStringLiteral("untitled")));

        if (resetEnabled) {
            sheet.resetButton()->click();
            // The "-" at the end of the recorded call stands for no title: resetting clears the
            // friendly title instead of saving an automatic one as if it had been typed.
            QCOMPARE(fixture.renaming.calls.calls(),
                     QStringList{QStringLiteral("setFriendlyTitle ") + clip.id.text() + QStringLiteral(" -")});
            QCOMPARE(model.renameTarget(), std::nullopt);
            return;
        }
        // The draft follows the field, the field the draft.
        sheet.titleField()->selectAll();
        QTest::keyClicks(sheet.titleField(), QStringLiteral("Notes"));
        QCOMPARE(model.renameTitleDraft(), QStringLiteral("Notes"));
        // The doubled space is on purpose. Draft and field keep it as it is, while the save on
        // Return passes on "Weekly notes" with a single space, so the tidying belongs to saving
        // and not to typing.
        model.setRenameTitleDraft(QStringLiteral("Weekly  notes"));
        QCOMPARE(sheet.titleField()->text(), QStringLiteral("Weekly  notes"));
        QTest::keyClick(sheet.titleField(), Qt::Key_Return);
        QCOMPARE(fixture.renaming.calls.calls(),
                 QStringList{QStringLiteral("setFriendlyTitle ") + clip.id.text() + QStringLiteral(" Weekly notes")});
    }

    // Follows one clip through both forms of the sheet: first without a shortcut, where the sheet
    // assigns one, then with a saved one, where it edits or removes it.
    void expansionSheet()
    {
        QWidget host;
        MainViewModelFixture fixture;
        const QList<ClipMetadata> clips = fixture.storeClips(1);
        MainClipboardViewModel& model = fixture.make();
        model.requestExpansionShortcutAssignment(clips[0].id);
        {
            ClipExpansionShortcutSheet sheet(model, &host);
            showSheet(host, sheet);
            QCOMPARE(sheet.width(), 380);
            QCOMPARE(sheet.titleLabel()->text(), QStringLiteral("Assign Expansion Shortcut"));
            QVERIFY(!sheet.removeButton()->isVisible());
            QCOMPARE(sheet.saveButton()->text(), QStringLiteral("Assign"));
            QCOMPARE(QApplication::focusWidget(), sheet.shortcutField());
            QVERIFY(sheet.enabledBox()->isChecked());
            checkRendering(sheet, QStringLiteral("expansion-sheet-new"));

            // A refused code: the sheet stays with the error in red.
            QTest::keyClicks(sheet.shortcutField(), QStringLiteral("has space"));
            // The draft takes the text as typed, even a code that will be refused. The refusal
            // comes with saving.
            QCOMPARE(model.expansionShortcutDraft(), QStringLiteral("has space"));
            // Set up before Return is pressed, so the attempt to save meets the error.
            fixture.assignments.calls.fail(
                QStringLiteral("assignShortcut"),
                PrivacySafeError::invalidState(QStringLiteral("expansion-shortcut-invalid")));
            QTest::keyClick(sheet.shortcutField(), Qt::Key_Return);
            // Filtered by name, so other calls to the same service do not disturb the count.
            QCOMPARE(fixture.assignments.calls.calls().filter(QStringLiteral("assignShortcut")).size(), 1);
            QVERIFY(model.expansionShortcutEditor().has_value());
            QVERIFY(sheet.errorLabel()->isVisible());
            // Compared with the red worked out from the sheet's own palette, so the check holds
            // for light and dark colours alike.
            QCOMPARE(sheet.errorLabel()->palette().color(QPalette::WindowText),
                     paletteColor(PaletteColor::Red, sheet.palette()));
            checkRendering(sheet, QStringLiteral("expansion-sheet-error"));

            // Cancel closes it, empties the code, turns Enabled back on and takes the error away.
            sheet.enabledBox()->setChecked(false);
            // The box writes through to the model. Turning it off first gives the cancel below
            // something to put back.
            QVERIFY(!model.expansionShortcutEnabledDraft());
            sheet.cancelButton()->click();
            QCOMPARE(model.expansionShortcutEditor(), std::nullopt);
            QCOMPARE(model.expansionShortcutDraft(), QString());
            QVERIFY(model.expansionShortcutEnabledDraft());
            QCOMPARE(model.errorMessage(), std::nullopt);
            QVERIFY(!sheet.errorLabel()->isVisible());
            QCOMPARE(sheet.shortcutField()->text(), QString());
        }

        // Saves a shortcut through the model with no sheet involved, then opens the editor again,
        // which now finds an existing one.
        model.requestExpansionShortcutAssignment(clips[0].id);
        model.setExpansionShortcutDraft(QStringLiteral(";sig"));
        // The refusal set up earlier was used up by the first attempt, so this save succeeds.
        QVERIFY(model.saveExpansionShortcutAssignment());
        model.requestExpansionShortcutAssignment(clips[0].id);
        ClipExpansionShortcutSheet sheet(model, &host);
        showSheet(host, sheet);
        // Title, remove button, button text and field now all differ from the first sheet, because
        // the clip already has ";sig".
        QCOMPARE(sheet.titleLabel()->text(), QStringLiteral("Edit Expansion Shortcut"));
        QVERIFY(sheet.removeButton()->isVisible());
        QCOMPARE(sheet.saveButton()->text(), QStringLiteral("Save"));
        QCOMPARE(sheet.shortcutField()->text(), QStringLiteral(";sig"));
        checkRendering(sheet, QStringLiteral("expansion-sheet-existing"));
        // Return on the checkbox is the default button's.
        sheet.enabledBox()->setFocus();
        QTest::keyClick(sheet.enabledBox(), Qt::Key_Return);
        QCOMPARE(model.expansionShortcutEditor(), std::nullopt);
    }
};

// The sheets are widgets and need a full QApplication, which also gives access to the focused
// widget.
QTEST_MAIN(TestClipSheets)
#include "TestClipSheets.moc"
