/*
 * Checks the rows of the clip list: their measures and colours, the row menu and its keys, mouse
 * presses and drags, tooltips, accessible names and painting. Most tests build a PaneSetup, a
 * shown results pane over faked services whose callbacks record what the row actions asked for,
 * then act on a row and compare the records with the model's selection. The metrics, frame and
 * card tests call ClipRow's static functions directly and need no pane. Menus are read as text
 * through entriesOf(), so one comparison covers titles, keys and enabled states.
 */
#include "browser/ClearableClipSearchField.h"
#include "browser/ClipDragAndDrop.h"
#include "browser/ClipResultListRow.h"
#include "browser/ClipResultsListView.h"
#include "browser/ClipResultsPane.h"
#include "browser/ClipResultsPageNavigator.h"
#include "browser/ClipRow.h"
#include "main/ClipResultsListModel.h"
#include "support/BrowserFixture.h"
#include "support/WidgetTesting.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QToolTip>

using namespace tovarine;
using namespace tovarine::test;

namespace {

// Sets just what the tests vary; the other preferences keep their defaults. The source app is on
// unless a caller turns it off.
ClipListPresentationPreferences preferencesOf(ClipListDensity density, bool previewLine, bool sourceApp = true)
{
    ClipListPresentationPreferences preferences;
    preferences.density = density;
    preferences.metadataVisibility.showsPreviewLine = previewLine;
    preferences.metadataVisibility.showsSourceApp = sourceApp;
    return preferences;
}

/// The menu's entries as "title|keys|enabled", separators as "-".
QStringList entriesOf(const QMenu& menu)
{
    QStringList entries;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            entries.append(QStringLiteral("-"));
            continue;
        }
        // An entry without a shortcut leaves the middle part empty, as in "Assign Expansion
        // Shortcut...||on".
        const QString keys = action->shortcut().toString(QKeySequence::NativeText);
        entries.append(QStringLiteral("%1|%2|%3").arg(action->text(), keys, action->isEnabled() ? "on" : "off"));
    }
    return entries;
}

// Matches the exact text, trailing dots included, among the menu's own entries; submenus are not
// searched. Null when nothing matches.
QAction* entryTitled(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

/// A pane over `count` clips, laid out and shown, with the calls its row actions made.
struct PaneSetup {
    /// Shares are recorded only with `recordShares`.
    explicit PaneSetup(int count, QList<ClipMetadata> clips = {}, bool recordShares = false)
    {
        // With no clips given, the fixture makes and stores `count` of them. Otherwise the given
        // clips are used and `count` has no effect.
        if (clips.isEmpty())
            stored = fixture.main.storeClips(count);
        else {
            stored = clips;
            fixture.main.search.setClips(clips);
        }
        model = &fixture.main.make();
        // The callbacks capture `this`, so a setup has to stay where it was built for as long as
        // its pane lives.
        ClipResultsPane::Actions actions{
            .pasteAction = {},
            .pasteClipAction = [this](const ClipID& id) { pasted.append(id); },
            .pasteAsPlainTextAction =
                [this] {
                    // This action is given no ID, so the record is whatever clip is selected at
                    // the call. A row's entry must therefore have selected its own clip first to
                    // be recorded correctly.
                    if (model->selectedClipID())
                        plainPastes.append(*model->selectedClipID());
                },
            .saveClipAction = [this](const ClipID& id) { saved.append(id); },
            .groupSelectionAction = [] { return false; },
            .refreshAction = {},
            .presentShare = {},
        };
        // Otherwise the share action stays an empty function, as set above.
        if (recordShares)
            actions.presentShare = [this](const QList<ClipShareItem>&, QWidget* anchor, std::optional<QPoint> at) {
                shares.append({anchor, at});
            };
        pane = std::make_unique<ClipResultsPane>(*model, fixture.presentation, actions, navigator);
        pane->resize(390, 700);
        pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
    }

    QWidget* viewport() const { return pane->listView()->viewport(); }
    QPoint centreOfRow(int row) const
    {
        // visualRect() is in viewport coordinates, so the point fits events sent to viewport(),
        // not to the pane. It lies 40 pixels left of the row's middle.
        return pane->listView()->visualRect(pane->listModel()->index(row, 0)).center() - QPoint(40, 0);
    }

    BrowserFixture fixture;
    QList<ClipMetadata> stored;
    MainClipboardViewModel* model = nullptr;
    ClipResultsPageNavigator navigator;
    // Declared after the fixture and the navigator it is built on, so it is destroyed before them.
    std::unique_ptr<ClipResultsPane> pane;
    QList<ClipID> pasted;
    QList<ClipID> plainPastes;
    QList<ClipID> saved;
    // The widget the share menu is anchored to and, where given, the point it should open at.
    QList<std::pair<QWidget*, std::optional<QPoint>>> shares;
};

} // namespace

class TestClipResultListRow final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cardMetrics_data();
    void cardMetrics();
    void frameStyles_data();
    void frameStyles();
    void rowHeightsFollowTheDensity_data();
    void rowHeightsFollowTheDensity();
    void menuEntries_data();
    void menuEntries();
    void menuEntriesSelectFirstOnlyWhereTheyShould_data();
    void menuEntriesSelectFirstOnlyWhereTheyShould();
    void anEntryWhoseClipLeftTheListActsOnNoOtherClip_data();
    void anEntryWhoseClipLeftTheListActsOnNoOtherClip();
    void shareAndSaveFollowKindAndTrash_data();
    void shareAndSaveFollowKindAndTrash();
    void moveToCategoryListsTheCategories();
    void aPressSelectsOnceAndADoubleClickPastes();
    void aDragCarriesThePressedClip();
    void theMoreActionsButtonOpensTheSameMenu();
    void shareFromTheMenuOpensWhereTheMenuWas();
    void keysActOnlyWhileTheMenuIsOpen();
    void theKeysItsEntriesShowActWhileTheMenuIsOpen_data();
    void theKeysItsEntriesShowActWhileTheMenuIsOpen();
    void theButtonAndTheBadgeCarryTheirHelp();
    void theButtonAndTheBadgeCarryTheirAccessibleNames();
    void theListNeverTakesTheKeyboard();
    void aRepaintedCardShowsItsRowAsItIsNow_data();
    void aRepaintedCardShowsItsRowAsItIsNow();
    void timeTextIsTheLocalesShortTime_data();
    void timeTextIsTheLocalesShortTime();
    void aRowPaintsNothingOutsideItself();
};

// Enums travel as int, which Qt Test can store and print without further registration;
// cardMetrics() converts the density back.
void TestClipResultListRow::cardMetrics_data()
{
    QTest::addColumn<int>("density");
    QTest::addColumn<bool>("previewLine");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("outer");
    QTest::addColumn<int>("inner");
    QTest::addColumn<bool>("trailingTime");
    QTest::addColumn<bool>("metadataLine");
    QTest::addColumn<bool>("metadataTime");

    const int comfortable = int(ClipListDensity::Comfortable);
    const int compact = int(ClipListDensity::Compact);
    const int condensed = int(ClipListDensity::Condensed);
    const int normal = int(ClipRowLayoutMode::Normal);
    const int compactMode = int(ClipRowLayoutMode::Compact);
    const int condensedMode = int(ClipRowLayoutMode::Condensed);
    QTest::newRow("comfortable wide") << comfortable << true << 400 << normal << 68 << 68 << true << true << false;
    // Going from 400 to 320 wide changes the mode from normal to compact and moves the time from
    // the trailing edge to the metadata line. The outer height stays 68 while the inner one drops
    // to 66, or to 58 without the preview line.
    QTest::newRow("comfortable narrow") << comfortable << true << 320 << compactMode << 68 << 66 << false << true
                                        << true;
    QTest::newRow("comfortable narrow, no preview")
        << comfortable << false << 320 << compactMode << 68 << 58 << false << true << true;
    // The compact density is in compact mode even at 400. Here the outer height follows the
    // preview line: 66 with it, 58 without.
    QTest::newRow("compact") << compact << true << 400 << compactMode << 66 << 66 << false << true << true;
    QTest::newRow("compact, no preview") << compact << false << 400 << compactMode << 58 << 58 << false << true << true;
    // Condensed with the preview line: no metadata line, whatever is switched on.
    QTest::newRow("condensed") << condensed << true << 400 << condensedMode << 54 << 54 << false << false << false;
    // Without the preview line the metadata line takes its place and carries the time, and the
    // card shrinks from 54 to 44.
    QTest::newRow("condensed, no preview")
        << condensed << false << 400 << condensedMode << 44 << 44 << false << true << true;
}

void TestClipResultListRow::cardMetrics()
{
    QFETCH(int, density);
    QFETCH(bool, previewLine);
    QFETCH(int, width);
    ClipMetadata clip = makeClip(1'800'000'000);
    // Without a source application there would be no name to show, and the last check of this test
    // could not hold.
    clip.sourceApplication = SourceApplication{std::nullopt, QStringLiteral("Editor")};
    const ClipRowViewState row(clip, std::nullopt, TextExpansionPreferences::defaults(), 120);

    const ClipRowMetrics metrics = ClipRow::metrics(width, row, preferencesOf(ClipListDensity(density), previewLine));

    QTEST(int(metrics.mode), "mode");
    QTEST(metrics.outerHeight, "outer");
    QTEST(metrics.innerHeight, "inner");
    QTEST(metrics.showsTrailingTime, "trailingTime");
    QTEST(metrics.showsMetadataLine, "metadataLine");
    QTEST(metrics.showsMetadataTime, "metadataTime");
    // The time shows at most once.
    QVERIFY(!(metrics.showsTrailingTime && metrics.showsMetadataTime));
    // The source app is switched on and present in each row of the table, so its name must show
    // exactly where the metadata line does.
    QCOMPARE(metrics.showsSourceName, metrics.showsMetadataLine);
}

void TestClipResultListRow::frameStyles_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("accentFill");
    QTest::addColumn<double>("fillOpacity");
    QTest::addColumn<bool>("accentBorder");
    QTest::addColumn<double>("borderWidth");

    // Selection picks the fill colour and focus picks the border's colour and width. Focus also
    // deepens the fill of a selected card, from 0.11 to 0.18; an unselected one stays at 0.62.
    QTest::newRow("selected and focused") << true << true << true << 0.18 << true << 1.4;
    QTest::newRow("selected") << true << false << true << 0.11 << false << 1.0;
    QTest::newRow("focused") << false << true << false << 0.62 << true << 1.4;
    QTest::newRow("neither") << false << false << false << 0.62 << false << 1.0;
}

void TestClipResultListRow::frameStyles()
{
    QFETCH(bool, selected);
    QFETCH(bool, focused);
    QFETCH(bool, accentFill);
    QFETCH(double, fillOpacity);
    QFETCH(bool, accentBorder);
    QFETCH(double, borderWidth);
    QPalette palette;
    // Two colours that cannot be confused, so the checks do not depend on the desktop's theme.
    palette.setColor(QPalette::Highlight, QColor(10, 100, 200));
    palette.setColor(QPalette::Base, QColor(250, 250, 250));

    const ClipRowFrameStyle style = ClipRow::frameStyle(selected, focused, palette);

    const QColor fillBase = accentFill ? QColor(10, 100, 200) : QColor(250, 250, 250);
    // rgb() leaves the alpha out, so the colour is compared here and the opacity on the next line,
    // with a margin because QColor stores alpha as a whole number.
    QCOMPARE(style.fill.rgb(), fillBase.rgb());
    QVERIFY(qAbs(style.fill.alphaF() - fillOpacity) < 0.01);
    // Compares two truths: the border has the highlight colour exactly when the table says so, and
    // the other border colour is left open.
    QCOMPARE(style.border.rgb() == QColor(10, 100, 200).rgb(), accentBorder);
    QCOMPARE(style.borderWidth, borderWidth);
}

void TestClipResultListRow::rowHeightsFollowTheDensity_data()
{
    QTest::addColumn<int>("density");
    QTest::addColumn<bool>("previewLine");
    QTest::addColumn<int>("height");
    // The card's frame and the list's inset above and below.
    QTest::newRow("comfortable") << int(ClipListDensity::Comfortable) << true << 68 + 8;
    QTest::newRow("compact") << int(ClipListDensity::Compact) << true << 66 + 6;
    QTest::newRow("compact, no preview") << int(ClipListDensity::Compact) << false << 58 + 6;
    QTest::newRow("condensed") << int(ClipListDensity::Condensed) << true << 54 + 4;
    QTest::newRow("condensed, no preview") << int(ClipListDensity::Condensed) << false << 44 + 4;
}

void TestClipResultListRow::rowHeightsFollowTheDensity()
{
    QFETCH(int, density);
    QFETCH(bool, previewLine);
    PaneSetup setup(12);
    // Changed after the pane is shown, so this also checks that rows already laid out take the new
    // height.
    setup.fixture.presentation.selectDensity(ClipListDensity(density));
    setup.fixture.presentation.setPreviewLineVisible(previewLine);
    QCoreApplication::processEvents();

    ClipResultsListView* list = setup.pane->listView();
    QFETCH(int, height);
    QTRY_COMPARE(list->visualRect(setup.pane->listModel()->index(0, 0)).height(), height);
    // Rows 1 to 4 must be as high as row 0.
    for (int row = 1; row < 5; ++row)
        QCOMPARE(list->visualRect(setup.pane->listModel()->index(row, 0)).height(),
                 list->visualRect(setup.pane->listModel()->index(0, 0)).height());
}

void TestClipResultListRow::menuEntries_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("entries");

    // Written in the form of entriesOf(). Delete is left out because the two cases below place
    // their delete entry differently.
    const QStringList single{
        "Copy|Ctrl+Return|on",
        "Paste as Plain Text|Ctrl+Shift+V|on",
        "Save Clip As...|Ctrl+S|on",
        "Share|Ctrl+Shift+S|on",
        "Rename...|Ctrl+R|on",
        "Assign Expansion Shortcut...||on",
        "Pin|Ctrl+P|on",
        "Move to Category|Ctrl+M|on",
    };
    QTest::newRow("one selected") << 1 << single + QStringList{"Delete|Backspace|on"};
    // With two clips selected, the group entries come first and the row's own Delete is gone;
    // Backspace belongs to "Delete Selected Clips" instead.
    QTest::newRow("two selected") << 2
                                  << QStringList{"Group Selected Clips|Ctrl+G|on", "Delete Selected Clips|Backspace|on",
                                                 "-"} +
                                         single;
}

void TestClipResultListRow::menuEntries()
{
    QFETCH(int, selected);
    PaneSetup setup(6);
    setup.model->selectClip(setup.stored[0].id);
    // Extends the selection from row 0 to row 1. The menu is filled for row 1 in both cases, so
    // with one clip selected it belongs to a row outside the selection.
    if (selected == 2)
        setup.model->extendSelectionDown();
    QCOMPARE(setup.model->selectedClipIDs().size(), selected);

    QMenu menu;
    setup.pane->rowDelegate()->fillMenu(menu, setup.model->clipRow(1));

    QTEST(entriesOf(menu), "entries");
}

// Of the four entries, saving alone acts on its row without selecting it; the others move the
// selection to the row.
void TestClipResultListRow::menuEntriesSelectFirstOnlyWhereTheyShould_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("selectsFirst");
    QTest::addColumn<QString>("call");

    QTest::newRow("Copy") << "Copy" << true << "copyClip";
    QTest::newRow("Paste as Plain Text") << "Paste as Plain Text" << true << "plain";
    QTest::newRow("Save Clip As...") << "Save Clip As..." << false << "save";
    QTest::newRow("Pin") << "Pin" << true << "setPinned";
}

void TestClipResultListRow::menuEntriesSelectFirstOnlyWhereTheyShould()
{
    QFETCH(QString, title);
    QFETCH(bool, selectsFirst);
    QFETCH(QString, call);
    PaneSetup setup(6);
    // Row 0 is selected and the menu belongs to row 3, so a moved selection and one left alone can
    // be told apart.
    setup.model->selectClip(setup.stored[0].id);
    const ClipID target = setup.stored[3].id;

    QMenu menu;
    setup.pane->rowDelegate()->fillMenu(menu, setup.model->clipRow(3));
    entryTitled(menu, title)->trigger();

    QCOMPARE(setup.model->selectedClipID(), selectsFirst ? target : setup.stored[0].id);
    // The plain paste is recorded from the selection, so finding row 3 here shows that the row was
    // selected before the action ran.
    if (call == QLatin1String("plain"))
        QCOMPARE(setup.plainPastes, QList<ClipID>{target});
    else if (call == QLatin1String("save"))
        QCOMPARE(setup.saved, QList<ClipID>{target});
    else if (call == QLatin1String("copyClip"))
        QCOMPARE(setup.fixture.main.paste.calls.calls(), QStringList{"copyClip " + target.text()});
    else
        QCOMPARE(setup.fixture.main.pins.calls.count(call), 1);
}

void TestClipResultListRow::anEntryWhoseClipLeftTheListActsOnNoOtherClip_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("removal");

    // Five entries by three kinds of removal make 15 data rows.
    for (const char* title : {"Copy", "Paste as Plain Text", "Pin", "Delete", "Share"}) {
        for (const char* removal : {"deletion", "retention", "new copy"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(title, removal))) << title << removal;
    }
}

// Opens a menu for a clip, removes that clip from the list by one of three ways, then triggers an
// entry. Doing nothing passes, and so does acting on the menu's own clip; reaching for the
// selected clip or the one now in that row fails.
void TestClipResultListRow::anEntryWhoseClipLeftTheListActsOnNoOtherClip()
{
    QFETCH(QString, title);
    QFETCH(QString, removal);
    // Two pages of 30 are loaded from 70 clips, so row 45 lies on the second page and a list cut
    // back to one page loses it.
    PaneSetup setup(70);
    setup.model->loadMoreClips();
    QTRY_COMPARE(setup.model->clips().size(), 60);
    const ClipID focused = setup.stored[0].id;
    // The first clip is selected without the test asking for it.
    QCOMPARE(setup.model->selectedClipID(), focused);
    const ClipID menuClip = setup.stored[45].id;

    // The menu is built for row 45 and stays open while the list changes under it.
    QMenu menu;
    setup.pane->rowDelegate()->fillMenu(menu, setup.model->clipRow(45));
    MainViewModelFixture& main = setup.fixture.main;
    if (removal == QLatin1String("deletion")) {
        main.publisher.publish(ClipboardHistoryMutation::deleted(menuClip));
    } else if (removal == QLatin1String("retention")) {
        // Rows 40 to 59 go by 20 separate mutations, the menu's clip among them.
        for (int row = 40; row < 60; ++row)
            main.publisher.publish(ClipboardHistoryMutation::deleted(setup.stored[row].id));
    } else {
        // One new copy: placed at the top, it cuts the list back to one page.
        main.publisher.publish(ClipboardHistoryMutation::inserted(makeClip(1'900'000'000)));
    }
    // The entry must not be triggered earlier, or the clip would still be there and the case would
    // not be tested.
    QTRY_VERIFY(!idsOf(setup.model->clips()).contains(menuClip));
    QCOMPARE(setup.model->selectedClipID(), focused);
    QCoreApplication::processEvents();
    // Forgets what the setup and the list change called, so that what remains comes from the
    // triggered entry.
    for (FakeCalls* calls : {&main.paste.calls, &main.pins.calls, &main.deletion.calls, &main.share.calls})
        calls->clearCalls();

    entryTitled(menu, title)->trigger();
    QCoreApplication::processEvents();

    // Nothing may name any clip but the menu's own.
    QStringList named = main.paste.calls.calls() + main.pins.calls.calls() + main.deletion.calls.calls();
    // Other calls the share fake records are passed over; this is the one looked at for a clip's
    // ID.
    for (const QString& call : main.share.calls.calls()) {
        if (call.startsWith(QLatin1String("shareItems")))
            named.append(call);
    }
    // A plain paste is recorded under the selected clip, so an entry that fell back to the
    // selection would show up here with the wrong ID.
    for (const ClipID& id : std::as_const(setup.plainPastes))
        named.append(QStringLiteral("plain ") + id.text());
    for (const QString& call : std::as_const(named))
        QVERIFY2(call.contains(menuClip.text()), qPrintable(call));
    // Even an entry that selects its row first must leave the selection alone when that row has
    // gone.
    QCOMPARE(setup.model->selectedClipID(), focused);
}

// Sharing is offered for text and images, saving for every kind listed. In the trash both are off,
// even for text.
void TestClipResultListRow::shareAndSaveFollowKindAndTrash_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("trashed");
    QTest::addColumn<bool>("share");
    QTest::addColumn<bool>("save");

    QTest::newRow("text") << int(ClipKind::Text) << false << true << true;
    QTest::newRow("image") << int(ClipKind::Image) << false << true << true;
    QTest::newRow("link") << int(ClipKind::Link) << false << false << true;
    QTest::newRow("code") << int(ClipKind::Code) << false << false << true;
    QTest::newRow("file") << int(ClipKind::File) << false << false << true;
    QTest::newRow("group") << int(ClipKind::Group) << false << false << true;
    QTest::newRow("text in the trash") << int(ClipKind::Text) << true << false << false;
}

void TestClipResultListRow::shareAndSaveFollowKindAndTrash()
{
    QFETCH(int, kind);
    QFETCH(bool, trashed);
    ClipMetadata clip = makeClip(1'800'000'000, ClipKind(kind));
    if (trashed)
        clip.deletionState = ClipDeletionState::Deleted;
    // The count is 0 because the clip is given; PaneSetup ignores it then.
    PaneSetup setup(0, {clip});
    // A trashed clip is listed under the trash filter, so the filter must be set before row 0 is
    // asked for.
    if (trashed)
        setup.model->selectFilter(ClipFilter::trash());
    QCOMPARE(setup.model->clips().size(), 1);

    QMenu menu;
    setup.pane->rowDelegate()->fillMenu(menu, setup.model->clipRow(0));

    QTEST(entryTitled(menu, QStringLiteral("Share"))->isEnabled(), "share");
    QTEST(entryTitled(menu, QStringLiteral("Save Clip As..."))->isEnabled(), "save");
}

void TestClipResultListRow::moveToCategoryListsTheCategories()
{
    PaneSetup setup(3);
    QMenu menu;
    setup.pane->rowDelegate()->fillMenu(menu, setup.model->clipRow(0));
    QMenu* categories = entryTitled(menu, QStringLiteral("Move to Category"))->menu();
    // With no category the submenu is not left empty but holds one disabled entry saying so.
    QCOMPARE(entriesOf(*categories), QStringList{"No Categories||off"});

    const UserClipCategory category = *setup.model->createUserCategory(QStringLiteral("Work & Play"));
    // Makes sure the list is on all clips again before row 0 is asked for.
    setup.model->selectFilter(ClipFilter::all());
    // A new menu, because the first was filled before the category existed.
    QMenu second;
    setup.pane->rowDelegate()->fillMenu(second, setup.model->clipRow(0));
    categories = entryTitled(second, QStringLiteral("Move to Category"))->menu();
    // The placeholder is gone now that there is a real category. The check that follows reads
    // iconText(), which Qt derives from the text by dropping mnemonic marks, so a lone ampersand
    // in the text would be lost there.
    QCOMPARE(categories->actions().size(), 1);
    // Shown verbatim: the ampersand is no mnemonic.
    QCOMPARE(categories->actions().first()->iconText(), QStringLiteral("Work & Play"));
    categories->actions().first()->trigger();
    QCOMPARE(setup.fixture.main.categories.calls.count(QStringLiteral("moveClipToUserCategory")), 1);
    QCOMPARE(setup.model->selectedClipID(), setup.stored[0].id);
    Q_UNUSED(category)
}

void TestClipResultListRow::aPressSelectsOnceAndADoubleClickPastes()
{
    PaneSetup setup(8);
    setup.model->selectClip(setup.stored[0].id);

    // Press without release: the selection must already change on the press.
    QTest::mousePress(setup.viewport(), Qt::LeftButton, {}, setup.centreOfRow(3));
    QCOMPARE(setup.model->selectedClipID(), setup.stored[3].id);
    // Held and moved a little, the press selects nothing more.
    setup.model->selectClip(setup.stored[1].id);
    QTest::mouseMove(setup.viewport(), setup.centreOfRow(3) + QPoint(2, 1));
    // Row 1 was selected through the model while the button was down. If the move had selected
    // again, row 3 would be back.
    QCOMPARE(setup.model->selectedClipID(), setup.stored[1].id);
    QTest::mouseRelease(setup.viewport(), Qt::LeftButton, {}, setup.centreOfRow(3) + QPoint(2, 1));
    QCOMPARE(setup.model->selectedClipID(), setup.stored[1].id);
    // The next press selects again.
    QTest::mousePress(setup.viewport(), Qt::LeftButton, {}, setup.centreOfRow(3));
    QTest::mouseRelease(setup.viewport(), Qt::LeftButton, {}, setup.centreOfRow(3));
    QCOMPARE(setup.model->selectedClipID(), setup.stored[3].id);

    // Qt Test's double click contains two presses on the row, yet the clip must be pasted once.
    QTest::mouseDClick(setup.viewport(), Qt::LeftButton, {}, setup.centreOfRow(5));
    QCOMPARE(setup.model->selectedClipID(), setup.stored[5].id);
    QCOMPARE(setup.pasted, QList<ClipID>{setup.stored[5].id});
}

// The drag has to carry the clip that was under the pointer at the press, even if the list shifts
// before the pointer moves far enough to start the drag.
void TestClipResultListRow::aDragCarriesThePressedClip()
{
    PaneSetup setup(12);
    const ClipID pressed = setup.stored[3].id;
    const QPoint at = setup.centreOfRow(3);
    QTest::mousePress(setup.viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(setup.model->selectedClipID(), pressed);

    // A copy arrives between the press and the move: every row below the top shifts down.
    setup.fixture.main.publisher.publish(ClipboardHistoryMutation::inserted(makeClip(1'900'000'000)));
    // 12 clips and the new one still fit on a page of 30, so the count grows to 13. Row 3 now
    // holds what was in row 2.
    QTRY_COMPARE(setup.model->clips().size(), 13);
    QVERIFY(setup.model->clips().at(3).id != pressed);

    // Three times the distance at which Qt lets a drag begin, so a single move is enough.
    const QPoint to = at + QPoint(0, 3 * QApplication::startDragDistance());
    // Built by hand so that the move clearly carries the held left button; a move without it would
    // start no drag.
    QMouseEvent move(QEvent::MouseMove, to, setup.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(setup.viewport(), &move);

    // The drag has run (the offscreen platform ends it at once) and waits for its deletion.
    const QList<QDrag*> drags = setup.pane->listView()->findChildren<QDrag*>();
    QCOMPARE(drags.size(), 1);
    const auto* content = qobject_cast<const ClipDragMimeData*>(drags.first()->mimeData());
    QVERIFY(content);
    // Decodes the bytes as a drop would, so this covers the way from the press to the ID that
    // arrives.
    QCOMPARE(decodeDroppedClipID(content->clipIDBytes()), std::optional(pressed));
    QTest::mouseRelease(setup.viewport(), Qt::LeftButton, {}, to);
}

void TestClipResultListRow::theMoreActionsButtonOpensTheSameMenu()
{
    PaneSetup setup(4);
    ClipResultListRow* rows = setup.pane->rowDelegate();

    const QPoint button = setup.pane->listView()->moreActionsRect(2).center();
    QTest::mouseClick(setup.viewport(), Qt::LeftButton, {}, button);
    QTRY_VERIFY(rows->activeMenu() && rows->activeMenu()->isVisible());
    const QStringList fromButton = entriesOf(*rows->activeMenu());
    rows->activeMenu()->close();
    // Waits until the first menu is forgotten; otherwise the next wait could be met by the old
    // menu.
    QTRY_VERIFY(!rows->activeMenu());

    // A secondary click on the same row, sent to the viewport with both the local and the screen
    // position.
    QContextMenuEvent secondary(QContextMenuEvent::Mouse, setup.centreOfRow(2),
                                setup.viewport()->mapToGlobal(setup.centreOfRow(2)));
    QCoreApplication::sendEvent(setup.viewport(), &secondary);
    QTRY_VERIFY(rows->activeMenu());
    QCOMPARE(entriesOf(*rows->activeMenu()), fromButton);
    QCOMPARE(fromButton.first(), QStringLiteral("Copy|Ctrl+Return|on"));
    rows->activeMenu()->close();
}

// The share menu opens where the row's menu was, over the list, not at a corner of the studio.
void TestClipResultListRow::shareFromTheMenuOpensWhereTheMenuWas()
{
    // The third argument turns on the recording of shares, which is off by default.
    PaneSetup setup(4, {}, true);
    ClipResultListRow* rows = setup.pane->rowDelegate();
    const QPoint at = setup.viewport()->mapToGlobal(setup.centreOfRow(2));
    QContextMenuEvent secondary(QContextMenuEvent::Mouse, setup.centreOfRow(2), at);
    QCoreApplication::sendEvent(setup.viewport(), &secondary);
    QTRY_VERIFY(rows->activeMenu());
    QAction* share = nullptr;
    for (QAction* action : rows->activeMenu()->actions()) {
        if (action->text() == QLatin1String("Share"))
            share = action;
    }
    QVERIFY(share && share->isEnabled());
    // Triggered while the menu is still open, as a user's click would do.
    share->trigger();
    QCOMPARE(setup.shares.size(), 1);
    QCOMPARE(setup.shares.first().first, setup.pane->listView());
    // The screen point of the secondary click must come through unchanged.
    QCOMPARE(setup.shares.first().second, std::optional(at));
    QCOMPARE(setup.model->selectedClipID(), std::optional(setup.stored[2].id));
}

void TestClipResultListRow::theButtonAndTheBadgeCarryTheirHelp()
{
    PaneSetup setup(3);
    setup.fixture.main.assignments.assignShortcut(QStringLiteral("sig"), setup.stored[0].id,
                                                  Date::fromSecondsSince1970(1'800'000'000));
    setup.model->refresh();
    // Finds the first clip by ID together with its badge, and gives -1 until the refresh has
    // brought the badge in.
    const auto badgedRow = [&setup] {
        const QList<ClipRowViewState> shown = setup.model->clipRows();
        for (int index = 0; index < shown.size(); ++index) {
            if (shown[index].id == setup.stored[0].id && shown[index].expansionBadge)
                return index;
        }
        return -1;
    };
    QTRY_VERIFY(badgedRow() >= 0);
    const int badged = badgedRow();

    ClipResultListRow* rows = setup.pane->rowDelegate();
    ClipResultsListView* list = setup.pane->listView();
    const QModelIndex first = setup.pane->listModel()->index(badged, 0);
    const QRect rowRect = list->visualRect(first);
    const QFont font = list->font();
    // The badge is placed inside the card, so the row's rectangle is first reduced to the card's.
    // The density named here has to agree with the preferences passed beside it, or the point
    // would miss the badge.
    const std::optional<QRect> badge =
        ClipRow::badgeRect(ClipResultListRow::cardRect(rowRect, ClipListDensity::Comfortable,
                                                       ClipRow::outerHeight(setup.fixture.presentation.preferences())),
                           setup.model->clipRows()[badged], setup.fixture.presentation.preferences(), font);
    QVERIFY(badge);

    struct Spot {
        QPoint position;
        QString help;
    };
    // The button, the badge, and a point 30 pixels from the row's left edge that has no help of
    // its own.
    for (const Spot& spot : {Spot{list->moreActionsRect(badged).center(), QStringLiteral("More actions")},
                             Spot{badge->center(), QStringLiteral("Text Expansion shortcut")},
                             Spot{rowRect.topLeft() + QPoint(30, rowRect.height() / 2), QString()}}) {
        // Asks the delegate directly; the event sent next checks that the same answer also reaches
        // the screen through the list.
        QCOMPARE(rows->helpText(rowRect, first, spot.position, font), spot.help);
        // The list hands the tooltip request to the row.
        QHelpEvent request(QEvent::ToolTip, spot.position, setup.viewport()->mapToGlobal(spot.position));
        QCoreApplication::sendEvent(setup.viewport(), &request);
        // A tip shown before may take a moment to go, so this waits until none is visible or the
        // one left has no text.
        if (spot.help.isEmpty())
            QTRY_VERIFY(!QToolTip::isVisible() || QToolTip::text().isEmpty());
        else
            QTRY_COMPARE(QToolTip::text(), spot.help);
        // Cleared so that the next spot does not find this spot's text.
        QToolTip::hideText();
    }
}

namespace {

/// The accessible form of `object` under `from`, searched child by child.
QAccessibleInterface* accessibleBelow(QAccessibleInterface* from, const QObject* object)
{
    // Depth first, and null in gives null out, so an object without an accessible form ends its
    // branch instead of failing.
    if (!from)
        return nullptr;
    if (from->object() == object)
        return from;
    for (int index = 0; index < from->childCount(); ++index) {
        if (QAccessibleInterface* found = accessibleBelow(from->child(index), object))
            return found;
    }
    return nullptr;
}

// Accessible rectangles are in screen coordinates while the list's are in the viewport's; this
// converts the latter.
QRect onScreen(const QWidget& viewport, const QRect& rect)
{
    return QRect(viewport.mapToGlobal(rect.topLeft()), rect.size());
}

} // namespace

// Walks the accessible tree from the pane to the list, its rows, and each row's button and badge.
// It compares roles, names and rectangles with what the list draws, then presses the button by its
// accessible action and expects the menu a click opens.
void TestClipResultListRow::theButtonAndTheBadgeCarryTheirAccessibleNames()
{
    PaneSetup setup(3);
    setup.fixture.main.assignments.assignShortcut(QStringLiteral("sig"), setup.stored[1].id,
                                                  Date::fromSecondsSince1970(1'800'000'000));
    setup.model->refresh();
    // Rows are looked up by ID because the test does not assume where a clip stands after the
    // refresh.
    const auto rowOf = [&setup](const ClipID& id) {
        const QList<ClipRowViewState> shown = setup.model->clipRows();
        for (int index = 0; index < shown.size(); ++index) {
            if (shown[index].id == id)
                return index;
        }
        return -1;
    };
    QTRY_VERIFY(rowOf(setup.stored[1].id) >= 0 && setup.model->clipRows()[rowOf(setup.stored[1].id)].expansionBadge);
    ClipResultsListView* list = setup.pane->listView();
    // The badged clip is also the selected one, which is why `badged` can stand for the expected
    // selected state in the loop below.
    setup.model->selectClip(setup.stored[1].id);

    // The list is reached from the pane, and its rows are its children.
    QAccessibleInterface* listFace = accessibleBelow(QAccessible::queryAccessibleInterface(setup.pane.get()), list);
    QVERIFY(listFace);
    QCOMPARE(listFace->role(), QAccessible::List);
    QCOMPARE(listFace->childCount(), 3);

    // One row with a badge and one without, so the button is tested both with a sibling and alone.
    for (const ClipMetadata& clip : {setup.stored[1], setup.stored[0]}) {
        const int row = rowOf(clip.id);
        const ClipRowViewState state = setup.model->clipRows()[row];
        const bool badged = state.expansionBadge.has_value();
        QCOMPARE(badged, clip.id == setup.stored[1].id);
        QAccessibleInterface* rowFace = listFace->child(row);
        QVERIFY(rowFace && rowFace->isValid());
        QCOMPARE(rowFace->role(), QAccessible::ListItem);
        QCOMPARE(rowFace->text(QAccessible::Name), state.title);
        QCOMPARE(rowFace->parent(), listFace);
        QCOMPARE(listFace->indexOfChild(rowFace), row);
        QCOMPARE(rowFace->state().selected, badged);
        // Child 0 is the button; child 1, the badge, exists only where the row has one.
        QCOMPARE(rowFace->childCount(), badged ? 2 : 1);

        QAccessibleInterface* button = rowFace->child(0);
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("More actions"));
        QCOMPARE(button->rect(), onScreen(*setup.viewport(), list->moreActionsRect(row)));
        QCOMPARE(button->parent(), rowFace);
        // A hit test goes down one level at a time: the list answers with the row, and the row
        // with the button.
        QCOMPARE(listFace->childAt(button->rect().center().x(), button->rect().center().y()), rowFace);
        QCOMPARE(rowFace->childAt(button->rect().center().x(), button->rect().center().y()), button);
        if (badged) {
            QAccessibleInterface* badge = rowFace->child(1);
            QVERIFY(badge);
            QCOMPARE(badge->role(), QAccessible::StaticText);
            QCOMPARE(badge->text(QAccessible::Name), QStringLiteral("Text Expansion shortcut"));
            QCOMPARE(badge->text(QAccessible::Value), *state.expansionBadge);
            QCOMPARE(badge->rect(), onScreen(*setup.viewport(), *list->badgeRect(row)));
            // The badge is plain text to a reader and offers nothing to press.
            QVERIFY(!badge->actionInterface());
        }

        // Pressing the button opens the row's menu, as a click on it does.
        ClipResultListRow* rows = setup.pane->rowDelegate();
        // A real click comes first, to learn the entries and the position that the accessible
        // press must reproduce.
        QTest::mouseClick(setup.viewport(), Qt::LeftButton, {}, list->moreActionsRect(row).center());
        QTRY_VERIFY(rows->activeMenu() && rows->activeMenu()->isVisible());
        const QStringList fromClick = entriesOf(*rows->activeMenu());
        const QPoint clickedAt = rows->activeMenu()->pos();
        rows->activeMenu()->close();
        QTRY_VERIFY(!rows->activeMenu());
        QAccessibleActionInterface* actions = button->actionInterface();
        QVERIFY(actions);
        QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        actions->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(rows->activeMenu() && rows->activeMenu()->isVisible());
        QCOMPARE(entriesOf(*rows->activeMenu()), fromClick);
        QCOMPARE(rows->activeMenu()->pos(), clickedAt);
        rows->activeMenu()->close();
        // The menu must be gone before the loop goes on to the other row, which opens its own.
        QTRY_VERIFY(!rows->activeMenu());
    }
}

void TestClipResultListRow::keysActOnlyWhileTheMenuIsOpen()
{
    PaneSetup setup(4);
    setup.model->selectClip(setup.stored[0].id);
    // Two clips are selected so that the menu holds the entries for Ctrl+G and Backspace, the keys
    // tried below.
    setup.model->extendSelectionDown();
    ClipResultListRow* rows = setup.pane->rowDelegate();
    QTest::mouseClick(setup.viewport(), Qt::LeftButton, {}, setup.pane->listView()->moreActionsRect(0).center());
    QTRY_VERIFY(rows->activeMenu());
    // Opened and closed once, so the entries and their shortcuts have existed; keys that lived on
    // after the menu would act below.
    rows->activeMenu()->close();
    QTRY_VERIFY(!rows->activeMenu());

    // The keys go to the pane and to the viewport, the two places where a leftover shortcut might
    // catch them.
    for (QWidget* target : {static_cast<QWidget*>(setup.pane.get()), setup.viewport()}) {
        QTest::keyClick(target, Qt::Key_G, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_Backspace);
    }
    QCOMPARE(setup.fixture.main.combine.calls.count(QStringLiteral("createCombinedTextClip")), 0);
    // The whole log must be empty, so a call of another name would fail as well.
    QCOMPARE(setup.fixture.main.deletion.calls.calls(), QStringList{});
}

void TestClipResultListRow::theKeysItsEntriesShowActWhileTheMenuIsOpen_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("acted");
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    QTest::newRow("Share, Ctrl+Shift+S") << int(Qt::Key_S) << (ctrl | Qt::ShiftModifier) << QStringLiteral("share");
    QTest::newRow("Save Clip As..., Ctrl+S") << int(Qt::Key_S) << ctrl << QStringLiteral("save");
    QTest::newRow("Paste as Plain Text, Ctrl+Shift+V")
        << int(Qt::Key_V) << (ctrl | Qt::ShiftModifier) << QStringLiteral("plain paste");
    // The counter-case: Ctrl+K belongs to no entry, so nothing may be recorded and the menu has to
    // stay open.
    QTest::newRow("a key no entry shows") << int(Qt::Key_K) << ctrl << QString();
}

void TestClipResultListRow::theKeysItsEntriesShowActWhileTheMenuIsOpen()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, acted);
    PaneSetup setup(4, {}, true);
    ClipResultListRow* rows = setup.pane->rowDelegate();
    QContextMenuEvent secondary(QContextMenuEvent::Mouse, setup.centreOfRow(2),
                                setup.viewport()->mapToGlobal(setup.centreOfRow(2)));
    QCoreApplication::sendEvent(setup.viewport(), &secondary);
    QTRY_VERIFY(rows->activeMenu() && rows->activeMenu()->isVisible());
    // Guarded, because a key that acts closes the menu and may delete it before the checks read
    // it.
    const QPointer<QMenu> menu = rows->activeMenu();

    QTest::keyClick(menu.data(), Qt::Key(key), modifiers);
    // The menu was opened on row 2, so that is the clip an acting key must name.
    const QList<ClipID> row{setup.stored[2].id};
    // Each record is compared in every data row, so a key that set off a second action would fail
    // too.
    QCOMPARE(setup.shares.size(), acted == QLatin1String("share") ? 1 : 0);
    QCOMPARE(setup.saved, acted == QLatin1String("save") ? row : QList<ClipID>{});
    QCOMPARE(setup.plainPastes, acted == QLatin1String("plain paste") ? row : QList<ClipID>{});
    // An entry's key closes the menu as a click on the entry does.
    QCOMPARE(menu && menu->isVisible(), acted.isEmpty());
    // Still open in the row whose key does nothing.
    if (menu)
        menu->close();
}

void TestClipResultListRow::theListNeverTakesTheKeyboard()
{
    PaneSetup setup(4);
    QWidget* field = setup.pane->searchField()->field();
    setup.pane->activateWindow();
    // The search field gets the focus first, as a user typing a search would have it when clicking
    // a row.
    field->setFocus();
    QTest::mouseClick(setup.viewport(), Qt::LeftButton, {}, setup.centreOfRow(1));
    QCOMPARE(setup.pane->listView()->focusPolicy(), Qt::NoFocus);
    // Both are asked because the viewport is a widget of its own and could take the focus by
    // itself.
    QVERIFY(!setup.pane->listView()->hasFocus());
    QVERIFY(!setup.viewport()->hasFocus());
}

namespace {

enum class RowChange { Title, Snippet, Pinned, Badge, Source, Time, Kind, Width, Density, Selection };

/// One card painted on white, as the list paints it.
QImage paintedCard(const ClipRowViewState& row, int width, ClipListDensity density, bool selected = false)
{
    // Four pixels higher than the 76-pixel row painted on it; 76 is the comfortable card's 68 and
    // its inset of 8.
    QImage image(width, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // A fixed palette and font, so two images differ only through the arguments.
    const QPalette palette(Qt::black, Qt::white);
    ClipRow::paint(painter, QRect(0, 0, width, 76), row, selected, false, preferencesOf(density, true), palette,
                   QFont());
    painter.end();
    return image;
}

} // namespace

void TestClipResultListRow::aRepaintedCardShowsItsRowAsItIsNow_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("title") << int(RowChange::Title);
    QTest::newRow("snippet") << int(RowChange::Snippet);
    QTest::newRow("pinned") << int(RowChange::Pinned);
    QTest::newRow("badge") << int(RowChange::Badge);
    QTest::newRow("source") << int(RowChange::Source);
    QTest::newRow("time") << int(RowChange::Time);
    QTest::newRow("kind") << int(RowChange::Kind);
    QTest::newRow("width") << int(RowChange::Width);
    QTest::newRow("density") << int(RowChange::Density);
    QTest::newRow("selection") << int(RowChange::Selection);
}

// Paints a row, changes one thing, and paints it again under the same clip ID. The result must
// equal the card of a clip never painted before, so nothing kept from the first painting may show
// through.
void TestClipResultListRow::aRepaintedCardShowsItsRowAsItIsNow()
{
    QFETCH(int, change);
    ClipMetadata clip = makeClip(1'800'000'000, ClipKind::Text, QStringLiteral("Quarterly figures"));
    clip.summary = QStringLiteral("Revenue rose in every region");
    clip.sourceApplication = SourceApplication{std::nullopt, QStringLiteral("Editor")};
    const ClipRowViewState before(clip, std::nullopt, TextExpansionPreferences::defaults(), 120);
    // The copy keeps the ID, so a card remembered by ID alone would come back with the old
    // content.
    ClipRowViewState after = before;
    int width = 380;
    ClipListDensity density = ClipListDensity::Comfortable;
    bool selected = false;
    switch (RowChange(change)) {
    case RowChange::Title:
        after.title = QStringLiteral("Minutes of the meeting");
        break;
    case RowChange::Snippet:
        after.snippet = QStringLiteral("Nothing was decided");
        break;
    case RowChange::Pinned:
        after.isPinned = true;
        break;
    case RowChange::Badge:
        after.expansionBadge = QStringLiteral("sig");
        break;
    case RowChange::Source:
        after.sourceName = QStringLiteral("Terminal");
        break;
    case RowChange::Time:
        // Three hours later, so the short time text differs on a 12-hour and on a 24-hour clock.
        after.createdAt = before.createdAt.addingSeconds(3 * 3600);
        break;
    case RowChange::Kind:
        after.kind = ClipKind::Link;
        break;
    case RowChange::Width:
        width = 300;
        break;
    case RowChange::Density:
        density = ClipListDensity::Compact;
        break;
    case RowChange::Selection:
        selected = true;
        break;
    }
    // Every density shows the time somewhere; compact shows the source and kind too.
    const ClipListDensity shownBefore = RowChange(change) == RowChange::Source || RowChange(change) == RowChange::Kind
                                            ? ClipListDensity::Compact
                                            : ClipListDensity::Comfortable;
    // Moves the changed card to the density of the first one unless density is the change itself.
    // For "source" both are painted compact; for "density" the first is comfortable and the second
    // stays compact.
    if (density == ClipListDensity::Comfortable)
        density = shownBefore;

    // This has to be painted first: it is the earlier painting whose traces must not appear in the
    // next image.
    const QImage first = paintedCard(before, 380, shownBefore);
    const QImage repainted = paintedCard(after, width, density, selected);
    // The same row under a clip never painted: what a card of that row looks like.
    ClipRowViewState fresh = after;
    // Apart from the ID, the row is the same, so the two cards have to match pixel for pixel.
    fresh.id = ClipID::random();
    const QImage expected = paintedCard(fresh, width, density, selected);

    // Makes sure that the change is visible at all; without this, a card that ignored it would
    // pass the comparison.
    QVERIFY(repainted != first);
    QCOMPARE(repainted, expected);
}

void TestClipResultListRow::timeTextIsTheLocalesShortTime_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("seconds");
    // 1'800'000'000 is a multiple of 60, so it starts a minute: 59.9 seconds later is still that
    // minute and 60 is the next. The value -30.5 lies before 1970, at 23:59:29.5 UTC.
    for (const char* locale : {"C", "en_US", "de_DE"}) {
        // Instants within one minute and one second apart, and across a minute's end.
        for (const double seconds :
             {1'800'000'000.0, 1'800'000'000.4, 1'800'000'001.2, 1'800'000'059.9, 1'800'000'060.0, -30.5}) {
            // One decimal keeps the row names apart, as the first two instants differ by 0.4
            // seconds.
            const QByteArray name = QByteArray(locale) + ' ' + QByteArray::number(seconds, 'f', 1);
            QTest::newRow(name.constData()) << QString::fromLatin1(locale) << seconds;
        }
    }
}

void TestClipResultListRow::timeTextIsTheLocalesShortTime()
{
    QFETCH(QString, locale);
    QFETCH(double, seconds);
    // A default-built QLocale is a copy of the current default, kept to be put back at the end.
    const QLocale previous;
    // Each locale's texts, also after others' were asked for.
    for (const char* other : {"C", "en_US", "de_DE"}) {
        // Asks for a time under each locale first, so a text or format remembered from another one
        // would show up in the result.
        QLocale::setDefault(QLocale(QString::fromLatin1(other)));
        ClipRow::timeText(Date::fromSecondsSince1970(1'800'000'000.0));
    }
    QLocale::setDefault(QLocale(locale));
    const Date date = Date::fromSecondsSince1970(seconds);
    const QString expected = QLocale(locale).toString(date.toDateTime().toLocalTime().time(), QLocale::ShortFormat);
    const QString text = ClipRow::timeText(date);
    // Put back before the comparison, because a failing QCOMPARE returns at once and would leave
    // the changed default to later tests.
    QLocale::setDefault(previous);
    QCOMPARE(text, expected);
}

namespace {

/// The list of three clips, the middle one titled `middleTitle`, as the pane shows it,
/// with the middle row's rectangle in the viewport.
std::pair<QImage, QRect> renderedList(const QString& middleTitle, const QString& name)
{
    const QList<ClipMetadata> clips{
        makeClip(1'800'000'300, ClipKind::Text, QStringLiteral("Quarterly figures")),
        makeClip(1'800'000'200, ClipKind::Text, middleTitle),
        makeClip(1'800'000'100, ClipKind::Text, QStringLiteral("Minutes of the meeting")),
    };
    PaneSetup setup(3, clips);
    const ClipResultsListModel& model = *setup.pane->listModel();
    QRect middle;
    for (int row = 0; row < model.rowCount(); ++row) {
        // The middle clip is found by its ID instead of by assuming it is row 1.
        if (model.rowState(row).id == clips[1].id)
            middle = setup.pane->listView()->visualRect(model.index(row, 0));
    }
    // An empty result if the row was not found or has nothing above it, since the test needs
    // neighbours on both sides. The caller sees this as a null image.
    if (middle.isNull() || middle.top() <= 0)
        return {};
    saveRendering(*setup.pane, name);
    // Grabs the viewport and not the pane, so the image and the row's rectangle share one
    // coordinate system.
    return {setup.viewport()->grab().toImage(), middle};
}

/// `image` with `area` (in widget coordinates) painted over.
QImage without(QImage image, const QRect& area)
{
    const qreal ratio = image.devicePixelRatio();
    QPainter painter(&image);
    // The same colour goes over the same area in both images, so what differs inside the row no
    // longer counts.
    painter.fillRect(QRectF(area.topLeft() * ratio, area.size() * ratio), Qt::magenta);
    return image;
}

} // namespace

void TestClipResultListRow::aRowPaintsNothingOutsideItself()
{
    // One letter under a column of marks far taller than any row, between two others.
    const QString marked = QStringLiteral("a") + QString(2000, QChar(0x0301));
    // The plain list serves as the reference: the same three clips, the middle one without marks.
    const auto [plain, plainMiddle] = renderedList(QStringLiteral("a"), QStringLiteral("rows-plain"));
    const auto [drawn, middle] = renderedList(marked, QStringLiteral("rows-marked"));
    QVERIFY(!plain.isNull() && !drawn.isNull());
    // The marks must not make the row taller or move it; blanking the same area in both images
    // depends on this too.
    QCOMPARE(middle, plainMiddle);
    // The marks are drawn, within their own row only.
    QVERIFY(drawn != plain);
    // With the middle row blanked, a mark that reached into a neighbouring row would be a
    // differing pixel.
    QVERIFY(without(drawn, middle) == without(plain, middle));
}

QTEST_MAIN(TestClipResultListRow)
#include "TestClipResultListRow.moc"
