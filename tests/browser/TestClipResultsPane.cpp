/*
 * Tests the results pane and the browser view around it: titles, empty states, filter chips,
 * search field, buttons, preview and sharing, and also how often and how exactly they paint. Most
 * tests put made-up clips into a fake search, build a model on it and drive either the model or
 * the widgets, then read the other side. Loads can land later, so tests wait for the model before
 * they look at the pane. Paint counts start only after earlier repaints are done. Renderings are
 * saved as images and checked for cut or misplaced widgets.
 */
#include "browser/ClearableClipSearchField.h"
#include "browser/ClipBrowserView.h"
#include "browser/ClipResultsListView.h"
#include "browser/ClipResultsPane.h"
#include "browser/EmptyStateView.h"
#include "browser/FilterChip.h"
#include "preview/ClipPreviewPane.h"
#include "support/BrowserFixture.h"
#include "support/FakeDesktopApplications.h"
#include "support/PostedEvents.h"
#include "support/WidgetTesting.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace tovarine;
using namespace tovarine::test;

namespace {

// One value for the whole run, so that the filter named "work" and the category in the title test
// mean the same category.
const UserClipCategoryID workID = UserClipCategoryID::random();

// Turns a name from a test table into a filter. A name that matches nothing gives the filter for
// all clips, so a misspelt one doesn't fail here.
ClipFilter filterNamed(const QString& name)
{
    // The deleted category gets a new random id, which no category in the tests has.
    if (name == QLatin1String("work") || name == QLatin1String("deleted category"))
        return ClipFilter::userCategory(name == QLatin1String("work") ? workID : UserClipCategoryID::random());
    for (const ClipFilter& filter : ClipFilter::systemCases() + ClipFilter::typeCases()) {
        if (filter.rawValue() == name)
            return filter;
    }
    return ClipFilter::all();
}

// A pane over the given clips, not yet shown: tests that need geometry or visibility call `show`
// themselves. The pane is declared after the fixture and the navigator, so it is destroyed before
// them.
struct PaneSetup {
    explicit PaneSetup(QList<ClipMetadata> clips)
    {
        // Set before the model is made, so that its first load already finds these clips.
        fixture.main.search.setClips(clips);
        model = &fixture.main.make();
        pane = std::make_unique<ClipResultsPane>(*model, fixture.presentation, actions(), navigator);
    }

    // The callbacks count in this object through `this`, so it has to stay in place for as long as
    // the pane lives.
    ClipResultsPane::Actions actions()
    {
        return ClipResultsPane::Actions{
            .pasteAction = [this] { ++pastes; },
            .pasteClipAction = {},
            .pasteAsPlainTextAction = {},
            .saveClipAction = {},
            .groupSelectionAction = [] { return false; },
            .refreshAction = [this] { ++refreshes; },
            .presentShare = {},
        };
    }

    void show(int width, int height = 640)
    {
        pane->resize(width, height);
        pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
    }

    BrowserFixture fixture;
    MainClipboardViewModel* model = nullptr;
    ClipResultsPageNavigator navigator;
    std::unique_ptr<ClipResultsPane> pane;
    int pastes = 0;
    int refreshes = 0;
};

// Clips from newest to oldest, one minute apart, so that the list order follows the index. The
// kinds go round through six values, and clips 0, 3, 6 and so on are pinned. The title must
// contain %1, which becomes the index: "Clip %1" gives "Clip 0", "Clip 1" and so on.
QList<ClipMetadata> clipsTitled(int count, const QString& title)
{
    QList<ClipMetadata> clips;
    for (int index = 0; index < count; ++index) {
        ClipMetadata clip = makeClip(1'800'000'000 - index * 60, ClipKind(index % 6), title.arg(index));
        // Longer than a row is wide, so that the renderings show how the line is cut.
        clip.summary =
            QStringLiteral("A preview line long enough to be cut at the end of the row, number %1").arg(index);
        clip.sourceApplication = SourceApplication{std::nullopt, QStringLiteral("Text Editor")};
        if (index % 3 == 0)
            clip.pinnedAt = clip.createdAt;
        clips.append(clip);
    }
    return clips;
}

/// Counts the paints one widget receives.
class PaintCount final : public QObject {
public:
    // Watches from outside as an event filter, so the widget needs no subclass. Paints of its
    // children are not counted, as they arrive at the children.
    explicit PaintCount(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        // Passes the event on; returning true would keep the widget from painting at all.
        return false;
    }
};

// Describes the bar to its style in the way the bar does itself. QScrollBar keeps its own function
// for this protected, so the values are read through the public getters.
QStyleOptionSlider scrollBarOption(const QScrollBar& bar)
{
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.subControls = QStyle::SC_All;
    return option;
}

/// The scroll bar as the style draws it with `hovered` under the pointer.
QImage drawnHovering(const QScrollBar& bar, QStyle::SubControl hovered)
{
    // Draws into an image and never touches the widget, so the hovered look can be compared
    // without a pointer and without causing a paint that a test would count.
    QStyleOptionSlider option = scrollBarOption(bar);
    option.activeSubControls = hovered;
    if (hovered != QStyle::SC_None)
        option.state |= QStyle::State_MouseOver;
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    // A new image has undefined contents. Without the fill, pixels the style leaves alone could
    // differ between two equal drawings.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    bar.style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, &bar);
    return image;
}

/// Waits until the loads have landed and the repaints they asked for have been made,
/// so that a count of paints starting now sees only what comes after.
bool settlePaints(MainViewModelFixture& main)
{
    // Loads come first, since each one that lands can ask for a new layout and with it a new
    // repaint. If they don't settle, the result is false and the calling test fails at its
    // QVERIFY.
    if (!main.settle())
        return false;
    // Item views lay out on a timer of their own and then post their repaint.
    QTest::qWait(50);
    // The repaints posted during the wait are still in the queue, so it has to be emptied too.
    return waitForPostedEvents();
}

// Hands the bar a hover event directly, so the result doesn't depend on where the real pointer is.
// The event is handled before the call returns, but a repaint it asks for comes later.
void hover(QScrollBar& bar, QEvent::Type type, const QPoint& position)
{
    QHoverEvent event(type, position, bar.mapToGlobal(position), QPointF(-1, -1));
    QCoreApplication::sendEvent(&bar, &event);
}

void loadNextPage(MainClipboardViewModel& model)
{
    model.loadMoreClips();
    // Returns only when the page has landed, so that two calls in a row load two pages.
    QTRY_VERIFY(!model.isLoadingMoreClips());
}

} // namespace

class TestClipResultsPane final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void headerTitles_data();
    void headerTitles();
    void emptyStates_data();
    void emptyStates();
    void aHistoryStillBeingReadIsNotEmpty_data();
    void aHistoryStillBeingReadIsNotEmpty();
    void theCountShowsLoadedClips();
    void emptyTrashOnlyUnderTrash();
    void chipsInOrderAndReachedByAWheel();
    void theChipRowShowsThatMoreFollow();
    void aChipForTheCurrentFilterReloads();
    void pageStepsWithoutAListGoThroughTheViewModel();
    void theSearchFieldDrivesTheModel();
    void refreshAndListOptions();
    void previewWiring_data();
    void previewWiring();
    void previewShowsNoSelectionWithoutClips();
    void sharingTheSelectedClip_data();
    void sharingTheSelectedClip();
    void renderings_data();
    void renderings();
    void anActivationRepaintsNoRow();
    void paintsNothingBehindIt();
    void theScrollBarRepaintsOnlyForAHoverItShows();
    void theScrollBarShowsWhatAPlainOneShows();
    void emptyStateRenderings_data();
    void emptyStateRenderings();
};

void TestClipResultsPane::headerTitles_data()
{
    // The query is the raw text of the search field, the filter a name that `filterNamed`
    // understands, and the title what the header must show for the two together.
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("title");

    QTest::newRow("all") << ""
                         << "all"
                         << "Recent";
    QTest::newRow("pinned") << ""
                            << "pinned"
                            << "Pinned";
    QTest::newRow("prompts") << ""
                             << "prompts"
                             << "Prompts";
    QTest::newRow("images") << ""
                            << "images"
                            << "Images";
    QTest::newRow("text") << ""
                          << "text"
                          << "Text";
    QTest::newRow("links") << ""
                           << "links"
                           << "Links";
    QTest::newRow("code") << ""
                          << "code"
                          << "Code";
    QTest::newRow("files") << ""
                           << "files"
                           << "Files";
    QTest::newRow("trash") << ""
                           << "trash"
                           << "Trash";
    QTest::newRow("category") << ""
                              << "work"
                              << "Work";
    // A filter whose category is gone has no name to show and falls back to a general word.
    QTest::newRow("deleted category") << ""
                                      << "deleted category"
                                      << "Category";
    // A search text goes before the filter: with "abc" the header doesn't say "Trash".
    QTest::newRow("search") << "abc"
                            << "trash"
                            << "Search Results";
    // Spaces, line breaks and tabs alone are no search, so the filter names the list again.
    QTest::newRow("white space only") << " \n\t"
                                      << "images"
                                      << "Images";
}

void TestClipResultsPane::headerTitles()
{
    QFETCH(QString, query);
    QFETCH(QString, filter);
    // The only category there is. The filter for the deleted one therefore finds no match in this
    // list.
    const QList<UserClipCategory> categories{
        UserClipCategory::validated(workID, QStringLiteral("Work"), 0, Date(), Date())};

    QTEST(ClipResultsPane::listTitle(query, filterNamed(filter), categories), "title");
}

void TestClipResultsPane::emptyStates_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("header");

    // Under a filter too; the empty state reads the text untrimmed, the header trims.
    QTest::newRow("no text") << ""
                             << "No Clips"
                             << "Trash";
    QTest::newRow("one space") << " "
                               << "No Results"
                               << "Trash";
    QTest::newRow("a search") << "zz"
                              << "No Results"
                              << "Search Results";
}

void TestClipResultsPane::emptyStates()
{
    QFETCH(QString, query);
    PaneSetup setup({});
    setup.model->selectFilter(ClipFilter::trash());
    setup.model->updateSearch(query);
    // The empty state isn't shown while the first page is still loading, so the checks have to
    // wait for it.
    QTRY_VERIFY(!setup.model->isLoadingFirstPage());

    QVERIFY(!setup.pane->showsList());
    QTEST(setup.pane->emptyState()->titleLabel()->text(), "title");
    QTEST(setup.pane->titleLabel()->text(), "header");

    // Rows arriving bring the list back.
    setup.fixture.main.publisher.publish(ClipboardHistoryMutation::inserted(makeClip(1'900'000'000)));
    // The inserted clip isn't in the trash, so the filter has to change before it can show. With a
    // search text it might still be left out, so this part runs without one only.
    if (query.isEmpty()) {
        setup.model->selectFilter(ClipFilter::all());
        QTRY_VERIFY(setup.pane->showsList());
    }
}

void TestClipResultsPane::aHistoryStillBeingReadIsNotEmpty_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("showsList");

    // The last column says what must be on show when the load is done; before that it is the list
    // in both cases.
    QTest::newRow("clips") << 3 << true;
    QTest::newRow("none") << 0 << false;
}

void TestClipResultsPane::aHistoryStillBeingReadIsNotEmpty()
{
    QFETCH(int, stored);
    QFETCH(bool, showsList);
    BrowserFixture fixture;
    fixture.main.storeClips(stored);
    // Held before the model is made, because making it starts the first load. The load then stays
    // open until the release below, and the state in between can be looked at.
    fixture.main.search.calls.hold(QStringLiteral("searchPage"));
    MainClipboardViewModel& model = fixture.main.make(MainClipboardViewModel::defaultSearchDebounceNanoseconds);
    ClipResultsPageNavigator navigator;
    ClipResultsPane pane(model, fixture.presentation, {}, navigator);
    pane.resize(390, 640);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    auto* results = pane.listView()->parentWidget();
    // The list sits directly in the stacked widget that swaps it with the empty state. If that
    // changes, the cast gives null and this spy watches nothing.
    QSignalSpy changes(qobject_cast<QStackedWidget*>(results), &QStackedWidget::currentChanged);

    // The first page is on its way: the list stays, never "No Clips" over a history being read.
    QVERIFY(model.isLoadingFirstPage());
    QVERIFY(pane.showsList());

    fixture.main.search.calls.release(QStringLiteral("searchPage"));
    QTRY_VERIFY(!model.isLoadingFirstPage());
    QCOMPARE(pane.showsList(), showsList);
    // With clips the list was never swapped out and back.
    QCOMPARE(changes.size(), showsList ? 0 : 1);
    if (!showsList)
        QCOMPARE(pane.emptyState()->titleLabel()->text(), QStringLiteral("No Clips"));
}

void TestClipResultsPane::theCountShowsLoadedClips()
{
    PaneSetup setup(clipsTitled(70, QStringLiteral("Clip %1")));
    // The badge counts what is loaded and not what is stored: 70 clips show as 30, then 60, then
    // 70.
    QCOMPARE(setup.pane->countBadge()->text(), QStringLiteral("30"));
    loadNextPage(*setup.model);
    QCOMPARE(setup.pane->countBadge()->text(), QStringLiteral("60"));
    loadNextPage(*setup.model);
    QCOMPARE(setup.pane->countBadge()->text(), QStringLiteral("70"));
}

void TestClipResultsPane::emptyTrashOnlyUnderTrash()
{
    ClipMetadata trashed = makeClip(1'700'000'000);
    // Marks the clip as deleted, which is what puts it under the trash filter.
    trashed.deletionState = ClipDeletionState::Deleted;
    PaneSetup setup({makeClip(1'800'000'000)});
    setup.show(390);
    QToolButton* button = setup.pane->emptyTrashButton();
    QVERIFY(!button->isVisible());

    setup.model->selectFilter(ClipFilter::trash());
    QVERIFY(button->isVisible());
    // There is one stored clip but none in the trash, so the button shows and can't be pressed.
    QVERIFY(!button->isEnabled());
    QCOMPARE(button->toolTip(), QStringLiteral("Empty Trash"));

    setup.fixture.main.search.setClips({makeClip(1'800'000'000), trashed});
    // Selected once more after the clips were replaced, so that the button is judged with one clip
    // in the trash.
    setup.model->selectFilter(ClipFilter::trash());
    QVERIFY(button->isEnabled());
    button->click();
    // The click only asks for confirmation; nothing is checked here about clips being removed.
    QVERIFY(setup.model->isShowingEmptyTrashConfirmation());
}

void TestClipResultsPane::chipsInOrderAndReachedByAWheel()
{
    PaneSetup setup(clipsTitled(3, QStringLiteral("Clip %1")));
    // At its narrowest the pane can't show all seven chips, so the last one has to be scrolled to.
    setup.show(ClipResultsPane::minimumWidth);
    QStringList titles;
    for (const FilterChip* chip : setup.pane->chips())
        titles.append(chip->text());
    QCOMPARE(titles, (QStringList{"All", "Prompts", "Text", "Images", "Links", "Code", "Files"}));
    QVERIFY(setup.pane->chips().first()->isSelected());

    QScrollArea* scroll = setup.pane->chipScrollArea();
    QCOMPARE(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const FilterChip* last = setup.pane->chips().last();
    // Ends as soon as the last chip is in view. The limit of 40 turns lets a row that doesn't
    // scroll fail at the check below and not loop forever.
    for (int turn = 0; turn < 40 && !liesInside(*last, *scroll->viewport()); ++turn) {
        const QPointF at = scroll->viewport()->rect().center();
        // One notch of an ordinary wheel, 120 units downwards. The row has to turn this vertical
        // movement into a horizontal one, since a plain mouse wheel has no other.
        QWheelEvent wheel(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(scroll->viewport(), &wheel);
    }
    QVERIFY(liesInside(*last, *scroll->viewport()));
}

void TestClipResultsPane::theChipRowShowsThatMoreFollow()
{
    PaneSetup setup(clipsTitled(3, QStringLiteral("Clip %1")));
    setup.show(390);
    QScrollArea* scroll = setup.pane->chipScrollArea();
    FilterChipOverflowCue* after = setup.pane->chipsAfterCue();
    FilterChipOverflowCue* before = setup.pane->chipsBeforeCue();
    const FilterChip* last = setup.pane->chips().last();
    // The row is wider than the column: the last chip is out of sight and the cue says so.
    QVERIFY(!liesInside(*last, *scroll->viewport()));
    QVERIFY(after->isVisible());
    // At the start nothing is hidden on the left, so there is nothing to go back to.
    QVERIFY(!before->isVisible());
    QVERIFY(liesInside(*after, *scroll));
    QCOMPARE(after->accessibleName(), QStringLiteral("More filters"));
    // Saved here and again at the end of the row, so that both cues can be looked at as images.
    QVERIFY(!saveRendering(*setup.pane, QStringLiteral("chips-start")).isEmpty());

    // Pressing it scrolls on until the last chip shows; then the cue points back.
    for (int press = 0; press < 5 && after->isVisible(); ++press)
        QTest::mouseClick(after, Qt::LeftButton);
    // The loop above stops after five presses at the latest, so a cue that never goes away fails
    // here.
    QVERIFY(!after->isVisible());
    QVERIFY(liesInside(*last, *scroll->viewport()));
    QVERIFY(before->isVisible());
    QVERIFY(!saveRendering(*setup.pane, QStringLiteral("chips-end")).isEmpty());
    // One press back is enough to hide something on the right again, which brings the first cue
    // back.
    QTest::mouseClick(before, Qt::LeftButton);
    QVERIFY(after->isVisible());
}

void TestClipResultsPane::aChipForTheCurrentFilterReloads()
{
    PaneSetup setup(clipsTitled(3, QStringLiteral("Clip %1")));
    setup.show(390);
    // Counted after showing the pane, so that only the click can add to it.
    const int before = setup.fixture.main.search.requests().size();
    QTest::mouseClick(setup.pane->chips().first(), Qt::LeftButton);
    // The first chip is already selected, and still the click must send exactly one new search.
    QCOMPARE(setup.fixture.main.search.requests().size(), before + 1);

    // Chip 3 is "Images" in the order All, Prompts, Text, Images.
    QTest::mouseClick(setup.pane->chips().at(3), Qt::LeftButton);
    QCOMPARE(setup.model->selectedFilter(), ClipFilter::images());
    QVERIFY(setup.pane->chips().at(3)->isSelected());
    // Selecting one chip has to release the other, as there is one filter at a time.
    QVERIFY(!setup.pane->chips().first()->isSelected());
}

void TestClipResultsPane::pageStepsWithoutAListGoThroughTheViewModel()
{
    // The pane is never shown here, so there are no visible rows to measure a page by.
    PaneSetup setup(clipsTitled(20, QStringLiteral("Clip %1")));
    const QList<ClipMetadata> clips = setup.model->clips();
    setup.model->selectClip(clips[2].id);

    setup.pane->movePageSelection(true);
    // In that case a page is five rows: from row 2 down to 7, and back up to 2.
    QCOMPARE(setup.model->selectedClipID(), clips[7].id);
    setup.pane->movePageSelection(false);
    QCOMPARE(setup.model->selectedClipID(), clips[2].id);
}

void TestClipResultsPane::theSearchFieldDrivesTheModel()
{
    PaneSetup setup(clipsTitled(5, QStringLiteral("Clip %1")));
    setup.show(390);
    KeyboardSearchField* field = setup.pane->searchField()->field();
    // Typed key by key, so that the text takes the way through the field and not straight into the
    // model.
    QTest::keyClicks(field, QStringLiteral("Clip 3"));
    QCOMPARE(setup.model->queryText(), QStringLiteral("Clip 3"));
    // Only one of the clips 0 to 4 matches "Clip 3". The query text is there at once, while the
    // result may need a moment.
    QTRY_COMPARE(setup.model->clips().size(), 1);
    QCOMPARE(setup.pane->titleLabel()->text(), QStringLiteral("Search Results"));

    // A query reset elsewhere empties the field.
    setup.model->updateSearch(QString());
    QCOMPARE(setup.pane->searchField()->text(), QString());
}

void TestClipResultsPane::refreshAndListOptions()
{
    PaneSetup setup(clipsTitled(3, QStringLiteral("Clip %1")));
    setup.show(390);
    // The refresh goes out through the action given to the pane, which the setup counts.
    setup.pane->refreshButton()->click();
    QCOMPARE(setup.refreshes, 1);
    QCOMPARE(setup.pane->refreshButton()->toolTip(), QStringLiteral("Refresh"));
    QCOMPARE(setup.pane->listOptionsButton()->toolTip(), QStringLiteral("List Options"));

    QVERIFY(!setup.pane->isShowingListOptions());
    setup.pane->toggleListOptions();
    QVERIFY(setup.pane->isShowingListOptions());
    setup.pane->toggleListOptions();
    // Closing is waited for, while opening shows at once.
    QTRY_VERIFY(!setup.pane->isShowingListOptions());
}

void TestClipResultsPane::previewWiring_data()
{
    // The control is the button to press. The call is what must be recorded, and "edit" stands for
    // the callback of the browser and not for a call of a fake.
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("call");

    QTest::newRow("copy") << "copy"
                          << "copyClip";
    QTest::newRow("pin") << "pin"
                         << "setPinned";
    QTest::newRow("edit") << "edit"
                          << "edit";
}

void TestClipResultsPane::previewWiring()
{
    QFETCH(QString, control);
    QFETCH(QString, call);
    // Built by hand without `PaneSetup`, because the browser view makes its own results pane and
    // preview.
    BrowserFixture fixture;
    fixture.main.storeClips(3);
    MainClipboardViewModel& model = fixture.main.make();
    FakeDesktopApplications applications;
    int edits = 0;
    ClipBrowserView browser(
        model, fixture.presentation, applications,
        ClipBrowserView::Actions{.pane = {}, .saveSelectedAction = {}, .editTextAction = [&edits] { ++edits; }});
    browser.resize(1000, 640);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    // The buttons act on the previewed clip, so one has to be there before any is pressed.
    QTRY_VERIFY(model.selectedPreview().clipID.has_value());
    browser.rebuildPreview();

    ClipPreviewPane* preview = browser.previewPane();
    if (control == QLatin1String("copy"))
        preview->copyButton()->click();
    else if (control == QLatin1String("pin"))
        preview->pinButton()->click();
    else
        preview->editButton()->click();

    // The edit callback is expected once when the selected text can be edited, and not at all
    // otherwise.
    if (call == QLatin1String("edit"))
        QCOMPARE(edits, model.canEditSelectedText() ? 1 : 0);
    else if (call == QLatin1String("copyClip"))
        QCOMPARE(fixture.main.paste.calls.count(call), 1);
    else
        QCOMPARE(fixture.main.pins.calls.count(call), 1);
}

void TestClipResultsPane::previewShowsNoSelectionWithoutClips()
{
    BrowserFixture fixture;
    MainClipboardViewModel& model = fixture.main.make();
    FakeDesktopApplications applications;
    ClipBrowserView browser(model, fixture.presentation, applications, {});
    browser.resize(1000, 640);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    QVERIFY(model.clips().isEmpty());
    // Without a clip the pane has no action bar to offer.
    QVERIFY(!browser.previewPane()->copyButton() || !browser.previewPane()->copyButton()->isEnabled() ||
            !browser.previewPane()->copyButton()->isVisible());
    QVERIFY(browser.width() >= ClipBrowserView::minimumWidth);
    // At 1000 pixels wide the results pane must keep within its limits and leave the rest to the
    // preview.
    QVERIFY(browser.resultsPane()->width() >= ClipResultsPane::minimumWidth);
    QVERIFY(browser.resultsPane()->width() <= ClipResultsPane::maximumWidth);
}

void TestClipResultsPane::sharingTheSelectedClip_data()
{
    // `presented` is how often the share callback ran, and `showsError` whether a message stands
    // afterwards. An attempt that fails counts as presented once and leaves a message.
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("presentThrows");
    QTest::addColumn<int>("presented");
    QTest::addColumn<bool>("showsError");

    QTest::newRow("no focused clip") << false << false << 0 << true;
    QTest::newRow("presenting fails") << true << true << 1 << true;
    QTest::newRow("presented") << true << false << 1 << false;
}

void TestClipResultsPane::sharingTheSelectedClip()
{
    QFETCH(bool, focused);
    QFETCH(bool, presentThrows);
    BrowserFixture fixture;
    fixture.main.storeClips(2);
    MainClipboardViewModel& model = fixture.main.make();
    FakeDesktopApplications applications;
    int presented = 0;
    ClipBrowserView::Actions actions;
    // Counts before it throws, so a failing attempt is counted too. It captures local variables by
    // reference and may be called only while this test runs.
    actions.pane.presentShare = [&](const QList<ClipShareItem>&, QWidget*, std::optional<QPoint>) {
        ++presented;
        if (presentThrows)
            throw PrivacySafeError::invalidState(QStringLiteral("share-missing-anchor"));
    };
    ClipBrowserView browser(model, fixture.presentation, applications, actions);
    // Nothing is shared behind a message that stands in for the list, so only the row
    // without a focus starts with one: it is kept.
    if (!focused) {
        model.setSelectedClipID(std::nullopt);
        model.reportStartupError(QStringLiteral("earlier"));
    }

    // Called without an anchor widget. An exception from the callback has to be caught inside this
    // call, or it would end the test.
    browser.shareSelectedClip(nullptr);

    QTEST(presented, "presented");
    QTEST(model.errorMessage().has_value(), "showsError");
    if (presentThrows)
        QVERIFY(model.errorMessage() != QStringLiteral("earlier"));
}

void TestClipResultsPane::anActivationRepaintsNoRow()
{
    PaneSetup setup(clipsTitled(12, QStringLiteral("Clip %1")));
    setup.show(420);
    // Item views paint their rows on the viewport, so that is the widget to count on.
    QWidget* rows = setup.pane->listView()->viewport();
    QVERIFY(settlePaints(setup.fixture.main));
    PaintCount count(*rows);
    // Sent to the pane directly, so the test needs no second window to take the activation away.
    for (const QEvent::Type type : {QEvent::WindowActivate, QEvent::WindowDeactivate, QEvent::WindowActivate}) {
        QEvent event(type);
        QCoreApplication::sendEvent(setup.pane.get(), &event);
    }
    // Repaints are posted and not made at once, so the zero below means something only after a
    // wait.
    QTest::qWait(50);
    QCOMPARE(count.paints, 0);
    // A change of what the rows show still paints them.
    setup.model->selectNextClip();
    // Proves that the counter works; a filter on the wrong widget would pass the check for zero as
    // well.
    QTRY_VERIFY(count.paints > 0);
}

void TestClipResultsPane::paintsNothingBehindIt()
{
    // Declared before the setup and so destroyed after it. The setup deletes the pane, which then
    // leaves its parent; in the other order the window would delete its child and the setup would
    // delete it again.
    QWidget window;
    PaneSetup setup(clipsTitled(12, QStringLiteral("Clip %1")));
    window.resize(420, 640);
    setup.pane->setParent(&window);
    setup.pane->resize(window.size());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(settlePaints(setup.fixture.main));
    PaintCount behind(window);
    PaintCount pane(*setup.pane);
    // Asks for a repaint of the whole pane. If the pane didn't fill its own background, Qt would
    // paint the window below it first.
    setup.pane->update();
    QTRY_VERIFY(pane.paints > 0);
    // Compared only once the pane has painted, since any paint of the window belonging to it would
    // have come before.
    QCOMPARE(behind.paints, 0);
}

void TestClipResultsPane::theScrollBarRepaintsOnlyForAHoverItShows()
{
    PaneSetup setup(clipsTitled(70, QStringLiteral("Clip %1")));
    setup.show(420);
    QScrollBar* bar = setup.pane->listView()->verticalScrollBar();
    QVERIFY(bar->isVisible());
    if (bar->style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QSKIP("the pages are known to draw alike hovered under Fusion only");
    // Taken while the bar is at its top, so the page area below the slider is there to point at.
    const QStyleOptionSlider option = scrollBarOption(*bar);
    const auto partRect = [&](QStyle::SubControl part) {
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
    };
    // What a hovered page or groove would draw is what is on screen already; a hovered slider differs.
    const QImage plain = drawnHovering(*bar, QStyle::SC_None);
    // This comparison is the ground for the paint counts below: a hover that changes no pixel
    // needs no repaint.
    QCOMPARE(drawnHovering(*bar, QStyle::SC_ScrollBarAddPage), plain);
    QCOMPARE(drawnHovering(*bar, QStyle::SC_ScrollBarGroove), plain);
    QVERIFY(drawnHovering(*bar, QStyle::SC_ScrollBarSlider) != plain);

    QVERIFY(settlePaints(setup.fixture.main));
    PaintCount count(*bar);
    const QPoint page = partRect(QStyle::SC_ScrollBarAddPage).center();
    hover(*bar, QEvent::HoverEnter, page);
    // A second move within the same area, to cover moves as well as the entering.
    hover(*bar, QEvent::HoverMove, page + QPoint(0, 5));
    QTest::qWait(50);
    QCOMPARE(count.paints, 0);
    // Now the look does change, so a paint must follow.
    hover(*bar, QEvent::HoverMove, partRect(QStyle::SC_ScrollBarSlider).center());
    QTRY_VERIFY(count.paints > 0);
    const int onSlider = count.paints;
    // Leaving the slider has to paint too, or it would stay drawn as hovered.
    hover(*bar, QEvent::HoverMove, page);
    QTRY_VERIFY(count.paints > onSlider);
}

void TestClipResultsPane::theScrollBarShowsWhatAPlainOneShows()
{
    PaneSetup setup(clipsTitled(70, QStringLiteral("Clip %1")));
    setup.show(420);
    QScrollBar* bar = setup.pane->listView()->verticalScrollBar();
    QVERIFY(bar->isVisible());
    // An ordinary bar as the model to compare with. It is never shown and gets its size and values
    // from the tested one.
    QScrollBar plain(Qt::Vertical);
    // It gets the same hover events as the tested bar below, and Qt's scroll bar follows the
    // hovered part only with this attribute.
    plain.setAttribute(Qt::WA_Hover);
    // Copies the state of the tested bar on every call and compares the two pixel by pixel. The
    // range goes before the value, because a value is held within the range: a new bar goes from 0
    // to 99, so 500 would become 99.
    const auto sameAsPlain = [&] {
        plain.resize(bar->size());
        plain.setRange(bar->minimum(), bar->maximum());
        plain.setPageStep(bar->pageStep());
        plain.setValue(bar->value());
        const auto pixels = [](QWidget& widget) {
            // Images of different formats are never equal, so both are brought to the same one.
            return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        };
        return pixels(*bar) == pixels(plain);
    };
    QVERIFY(sameAsPlain());
    // Drawn again when what it shows moves, and when a part it draws differently is hovered.
    bar->setValue(bar->maximum());
    QVERIFY(sameAsPlain());
    // In the middle there is page area above and below the slider, which neither end shows.
    bar->setValue(bar->maximum() / 2);
    QVERIFY(sameAsPlain());
    // Taken after the bar has moved, as the slider's place depends on the value.
    QStyleOptionSlider option = scrollBarOption(*bar);
    const QPoint slider =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar).center();
    // Both bars get the same event at the same point, so they must also look alike when hovered.
    hover(*bar, QEvent::HoverEnter, slider);
    hover(plain, QEvent::HoverEnter, slider);
    QVERIFY(sameAsPlain());
    hover(*bar, QEvent::HoverLeave, QPoint(-1, -1));
    hover(plain, QEvent::HoverLeave, QPoint(-1, -1));
    // After the pointer has left, no trace of the hover may stay in either bar.
    QVERIFY(sameAsPlain());
}

void TestClipResultsPane::renderings_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("density");
    // Two widths with three densities each make six cases, with tags such as "pane-370-compact".
    // The tag is also the name of the saved image.
    for (const int width : {370, 410}) {
        for (const auto& [name, density] :
             {std::pair{"comfortable", ClipListDensity::Comfortable}, std::pair{"compact", ClipListDensity::Compact},
              std::pair{"condensed", ClipListDensity::Condensed}})
            QTest::addRow("pane-%d-%s", width, name) << width << int(density);
    }
}

void TestClipResultsPane::renderings()
{
    QFETCH(int, width);
    QFETCH(int, density);
    // Too long for either width, so that every row has to shorten its title.
    PaneSetup setup(clipsTitled(12, QStringLiteral("A clip title far too long to fit on one line of the list %1")));
    // Gives the second clip a text shortcut, so that one row is drawn with it. The clip's id is
    // needed twice, as the key and inside the assignment.
    setup.fixture.main.assignments.stored.insert(
        setup.model->clips().at(1).id,
        ExpansionShortcutAssignment(ExpansionShortcutAssignmentID::random(), setup.model->clips().at(1).id,
                                    QStringLiteral("sig"), std::nullopt, true, Date(), Date()));
    // The assignment was put straight into the fake's store, so the model has to be told to read
    // it.
    setup.model->refreshTextExpansionPresentation();
    setup.fixture.presentation.selectDensity(ClipListDensity(density));
    setup.model->selectClip(setup.model->clips().at(0).id);
    // Selects the second row as well, so that the image shows a selection of more than one.
    setup.model->extendSelectionDown();
    setup.show(width, 720);
    QCoreApplication::processEvents();

    QVERIFY(!saveRendering(*setup.pane, QString::fromLatin1(QTest::currentDataTag())).isEmpty());
    // Fixed texts whole; the list's titles are painted elided.
    QVERIFY(showsWholeText(*setup.pane->titleLabel()));
    QVERIFY(showsWholeText(*setup.pane->countBadge()));
    QVERIFY(liesInside(*setup.pane->refreshButton(), *setup.pane));
    QVERIFY(liesInside(*setup.pane->listOptionsButton(), *setup.pane));
    // A chip smaller than its size hint has been squeezed by the layout and would cut its text.
    for (const FilterChip* chip : setup.pane->chips())
        QCOMPARE(chip->size(), chip->sizeHint());
    // Only the first chip is checked, because the row is wider than the pane and scrolls.
    QVERIFY(liesInside(*setup.pane->chips().first(), *setup.pane));
    QVERIFY(liesInside(*setup.pane->listView(), *setup.pane));
}

void TestClipResultsPane::emptyStateRenderings_data()
{
    // The empty text leads to the message for no clips, and "zz" to the one for no results.
    QTest::addColumn<QString>("query");
    QTest::newRow("empty-no-clips") << "";
    QTest::newRow("empty-no-results") << "zz";
}

void TestClipResultsPane::emptyStateRenderings()
{
    QFETCH(QString, query);
    PaneSetup setup({});
    setup.model->updateSearch(query);
    // The list stays up while the first page loads, so an image taken earlier would show no empty
    // state.
    QTRY_VERIFY(!setup.model->isLoadingFirstPage());
    // The smallest width is the hardest for the texts; if they are whole here, there is more room
    // everywhere else.
    setup.show(ClipResultsPane::minimumWidth, 600);

    QVERIFY(!saveRendering(*setup.pane, QString::fromLatin1(QTest::currentDataTag())).isEmpty());
    const EmptyStateView* empty = setup.pane->emptyState();
    QVERIFY(empty->isVisible());
    QVERIFY(showsWholeText(*empty->titleLabel()));
    QVERIFY(showsWholeText(*empty->descriptionLabel()));
    // The description wraps within this limit and doesn't grow with the pane.
    QVERIFY(empty->descriptionLabel()->width() <= EmptyStateView::maximumDescriptionWidth);
    QVERIFY(liesInside(*empty->descriptionLabel(), *setup.pane));
}

QTEST_MAIN(TestClipResultsPane)
#include "TestClipResultsPane.moc"
