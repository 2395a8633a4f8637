/*
 * Builds the results column: search field, filter chips, header, and a stack that shows either the
 * clip list or an empty state. User input goes to the view model or to the actions handed in, and
 * the view model's signals come back to the small update methods, each of which reads the current
 * state afresh. Page keys pass through the navigator, whose table and row order are filled in by
 * the bridge created here. The constructor builds the widgets first, then connects the signals,
 * then runs each update once.
 */
#include "browser/ClipResultsPane.h"

#include "browser/ClearableClipSearchField.h"
#include "browser/ClipResultListRow.h"
#include "browser/ClipResultsListView.h"
#include "browser/ClipResultsPageNavigator.h"
#include "browser/EmptyStateView.h"
#include "browser/FilterChip.h"
#include "browser/ListOptionsPopover.h"
#include "main/ClipResultsListModel.h"
#include "main/MainClipboardViewModel.h"
#include "presentation/PreferenceSettingsViewModels.h"
#include "style/CountBadge.h"
#include "style/Palette.h"
#include "style/SymbolIcons.h"
#include "style/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace tovarine {

namespace {

// The button has no text, so `help` serves both as tooltip and as the name a screen reader speaks.
// It takes no keyboard focus, so a click leaves the focus where it was, for instance in the search
// field.
QToolButton* symbolButton(const QString& symbol, int frame, int glyph, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(symbolIcon(symbol));
    button->setIconSize(QSize(glyph, glyph));
    button->setFixedSize(frame, frame);
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// The order here is also the order of `m_chips`: `updateChips` pairs the two lists by index, so
// both must be built from this one list.
const QList<ClipFilter>& ClipResultsPane::chipFilters()
{
    static const QList<ClipFilter> filters{ClipFilter::all(),    ClipFilter::prompts(), ClipFilter::text(),
                                           ClipFilter::images(), ClipFilter::links(),   ClipFilter::code(),
                                           ClipFilter::files()};
    return filters;
}

QString ClipResultsPane::chipTitle(const ClipFilter& filter)
{
    return filter == ClipFilter::all() ? QStringLiteral("All") : filter.displayName();
}

// Search text wins over the filter, and a user category's name over the filter's own. Text of
// spaces only does not count as a search here, while `updateResults` does count it.
QString ClipResultsPane::listTitle(const QString& queryText, const ClipFilter& filter,
                                   const QList<UserClipCategory>& userCategories)
{
    if (!queryText.trimmed().isEmpty())
        return QStringLiteral("Search Results");
    if (const std::optional<UserClipCategoryID>& id = filter.userCategoryID()) {
        for (const UserClipCategory& category : userCategories) {
            if (category.id == *id)
                return category.name;
        }
    }
    // Also reached when the filter names a category that is not in `userCategories`, such as one
    // not loaded yet.
    return filter.displayName();
}

ClipResultsPane::ClipResultsPane(MainClipboardViewModel& viewModel, ClipListPresentationViewModel& presentation,
                                 Actions actions, ClipResultsPageNavigator& navigator, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_presentation(presentation)
    , m_actions(std::move(actions))
    , m_navigator(navigator)
{
    setMinimumWidth(minimumWidth);
    setMaximumWidth(maximumWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Its fill is opaque: nothing behind it is painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    // The model and the row delegate come before the list, which takes both by reference. All are
    // children of the pane, directly or through the stack, and are deleted with it.
    m_model = new ClipResultsListModel(viewModel, this);
    m_rowDelegate = new ClipResultListRow(viewModel, presentation,
                                          ClipResultListRow::Actions{
                                              .pasteClip = m_actions.pasteClipAction,
                                              .pasteAsPlainText = m_actions.pasteAsPlainTextAction,
                                              .saveClip = m_actions.saveClipAction,
                                              .presentShare = m_actions.presentShare,
                                          },
                                          this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 16);
    layout->setSpacing(0);
    layout->addWidget(makeSearchArea());
    layout->addSpacing(18);
    layout->addWidget(makeHeader());
    layout->addSpacing(8);

    // A stacked widget makes the first page added its current one, so the list is what shows until
    // `updateResults` decides otherwise.
    m_results = new QStackedWidget(this);
    m_list = new ClipResultsListView(viewModel, presentation, *m_model, *m_rowDelegate, m_results);
    m_emptyState = new EmptyStateView(QString(), QString(), QString(), m_results);
    m_results->addWidget(m_list);
    m_results->addWidget(m_emptyState);
    layout->addWidget(m_results, 1);
    m_bridge = new ClipSelectionVisibilityBridge(viewModel, *m_list, navigator, this);

    using VM = MainClipboardViewModel;
    connect(&viewModel, &VM::queryTextChanged, this, [this] {
        updateTitle();
        updateResults();
    });
    // The stacked page is left alone here: `clipsChanged` and `isLoadingFirstPageChanged` switch
    // it once the new filter's clips or loading state are known.
    connect(&viewModel, &VM::selectedFilterChanged, this, [this] {
        updateTitle();
        updateChips();
        updateTrashButton();
    });
    connect(&viewModel, &VM::selectedFilterReannounced, this, &ClipResultsPane::updateTitle);
    connect(&viewModel, &VM::userCategoriesChanged, this, &ClipResultsPane::updateTitle);
    connect(&viewModel, &VM::clipsChanged, this, [this] {
        updateCount();
        updateTrashButton();
        updateResults();
    });
    connect(&viewModel, &VM::isLoadingFirstPageChanged, this, &ClipResultsPane::updateResults);
    // The signals report later changes only, so the state the view model already has is put in by
    // hand.
    updateTitle();
    updateChips();
    updateCount();
    updateTrashButton();
    updateResults();
}

ClipResultsPane::~ClipResultsPane() = default;

// Runs before the header, the list and the stack exist, so the code that runs at once may use only
// the view model. The callbacks run later, on user input, and may use the rest.
QWidget* ClipResultsPane::makeSearchArea()
{
    auto* area = new QWidget(this);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    SearchFieldActions fieldActions{
        .onMoveUp = [this] { m_viewModel.selectPreviousClip(); },
        .onMoveDown = [this] { m_viewModel.selectNextClip(); },
        .onExtendSelectionUp = [this] { m_viewModel.extendSelectionUp(); },
        .onExtendSelectionDown = [this] { m_viewModel.extendSelectionDown(); },
        .onPageUp = [this] { movePageSelection(false); },
        .onPageDown = [this] { movePageSelection(true); },
        .onCommit =
            [this] {
                // An action left unset makes the key do nothing.
                if (m_actions.pasteAction)
                    m_actions.pasteAction();
            },
        .onGroupSelection =
            [this] {
                if (m_actions.groupSelectionAction)
                    m_actions.groupSelectionAction();
            },
        .onDeleteForward = [this] { m_viewModel.deleteSelected(); },
    };
    // Text goes both ways: the callbacks carry what is typed to the view model, and
    // `queryTextChanged` puts the model's text back into the field, so a query set elsewhere shows
    // here too.
    m_searchField = new ClearableClipSearchField([this](const QString& text) { m_viewModel.setQueryText(text); },
                                                 [this](const QString& text) { m_viewModel.updateSearch(text); },
                                                 std::move(fieldActions), area);
    m_searchField->setFixedHeight(30);
    m_searchField->setText(m_viewModel.queryText());
    connect(&m_viewModel, &MainClipboardViewModel::queryTextChanged, m_searchField,
            [this] { m_searchField->setText(m_viewModel.queryText()); });
    column->addWidget(m_searchField);

    m_chipScroll = new QScrollArea(area);
    m_chipScroll->setFrameShape(QFrame::NoFrame);
    m_chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipScroll->setWidgetResizable(true);
    m_chipScroll->setFocusPolicy(Qt::NoFocus);
    m_chipScroll->viewport()->setAutoFillBackground(false);
    auto* row = new QWidget(m_chipScroll);
    row->setAutoFillBackground(false);
    auto* chips = new QHBoxLayout(row);
    chips->setContentsMargins(0, 1, 0, 1);
    chips->setSpacing(8);
    for (const ClipFilter& filter : chipFilters()) {
        FilterChip* chip = makeFilterChip(filter);
        // A wheel turn over a chip reaches the chip first, so the pane watches each chip as well
        // as the scroll area and its viewport.
        chip->installEventFilter(this);
        chips->addWidget(chip, 0, Qt::AlignVCenter);
        m_chips.append(chip);
    }
    chips->addStretch(1);
    m_chipScroll->setWidget(row);
    // Measured once the chips are in the row; before that the size hint would not include their
    // height.
    m_chipScroll->setFixedHeight(row->sizeHint().height());
    m_chipScroll->viewport()->installEventFilter(this);
    m_chipScroll->installEventFilter(this);
    column->addWidget(m_chipScroll);

    // The row is wider than the column: a cue at each end that has chips past it.
    const QColor background = ClipResultsListView::paneBackground(palette());
    // The cues are children of the scroll area, not of the scrolled row, so they stay at the ends
    // while the chips move beneath them. Their background is the pane's own colour, taken when
    // they are built.
    for (Qt::Edge edge : {Qt::LeftEdge, Qt::RightEdge}) {
        auto* cue = new FilterChipOverflowCue(edge, background, m_chipScroll);
        cue->setObjectName(edge == Qt::RightEdge ? QStringLiteral("moreChipsAfter")
                                                 : QStringLiteral("moreChipsBefore"));
        connect(cue, &QAbstractButton::clicked, this, [this, edge] {
            QScrollBar* bar = m_chipScroll->horizontalScrollBar();
            // Two thirds of the visible width keeps some chips in view as a landmark: a strip 300
            // wide moves by 200. The scroll bar itself holds the value inside its range at either
            // end.
            const int step = m_chipScroll->viewport()->width() * 2 / 3;
            bar->setValue(bar->value() + (edge == Qt::RightEdge ? step : -step));
        });
        (edge == Qt::RightEdge ? m_chipsAfter : m_chipsBefore) = cue;
    }
    QScrollBar* bar = m_chipScroll->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ClipResultsPane::placeChipCues);
    // The range changes when the strip or the row of chips changes width, which can bring a cue in
    // or take it away without any scrolling.
    connect(bar, &QScrollBar::rangeChanged, this, &ClipResultsPane::placeChipCues);
    placeChipCues();
    return area;
}

// Places both cues from one size hint, centred in height: a cue 24 high in a strip 32 high starts
// at 4. Both cues must exist before this is called.
void ClipResultsPane::placeChipCues()
{
    const QScrollBar* bar = m_chipScroll->horizontalScrollBar();
    const QSize cue = m_chipsAfter->sizeHint();
    const int y = (m_chipScroll->height() - cue.height()) / 2;
    m_chipsBefore->setGeometry(0, y, cue.width(), cue.height());
    m_chipsAfter->setGeometry(m_chipScroll->width() - cue.width(), y, cue.width(), cue.height());
    // With a range of 0 to 150, position 0 shows only the right cue, 80 shows both and 150 only
    // the left. When all chips fit, minimum and maximum are equal and both stay hidden.
    m_chipsBefore->setVisible(bar->value() > bar->minimum());
    m_chipsAfter->setVisible(bar->value() < bar->maximum());
    m_chipsBefore->raise();
    m_chipsAfter->raise();
}

// The selected state passed in is the one at the time of building; `updateChips` keeps it current
// afterwards.
FilterChip* ClipResultsPane::makeFilterChip(const ClipFilter& filter)
{
    // Also for the current filter: choosing it again reloads its first page.
    return new FilterChip(
        chipTitle(filter), filter == m_viewModel.selectedFilter(), [this, filter] { m_viewModel.selectFilter(filter); },
        this);
}

QWidget* ClipResultsPane::makeHeader()
{
    auto* header = new QWidget(this);
    // As high as the tallest button in it, so the header keeps its height when the trash button
    // comes and goes.
    header->setFixedHeight(30);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    m_title = new QLabel(header);
    QFont titleFont = font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    // A category's name is free text; plain format shows any markup in it as typed instead of
    // rendering it.
    m_title->setTextFormat(Qt::PlainText);
    // An ignored width keeps a long title from forcing the pane wider; the stretch then gives the
    // label whatever the buttons leave over.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);

    m_listOptions = symbolButton(QStringLiteral("slider.horizontal.3"), 30, 16, QStringLiteral("List Options"), header);
    connect(m_listOptions, &QToolButton::clicked, this, &ClipResultsPane::toggleListOptions);
    row->addWidget(m_listOptions);

    m_count = new CountBadge(24, 8, textFont(TextStyle::Caption, QFont::DemiBold, font()), header);
    row->addWidget(m_count);

    m_refresh = symbolButton(QStringLiteral("arrow.clockwise"), 24, 16, QStringLiteral("Refresh"), header);
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        if (m_actions.refreshAction)
            m_actions.refreshAction();
    });
    row->addWidget(m_refresh);

    m_emptyTrash = symbolButton(QStringLiteral("trash.slash"), 24, 16, QStringLiteral("Empty Trash"), header);
    connect(m_emptyTrash, &QToolButton::clicked, this, [this] { m_viewModel.requestEmptyTrash(); });
    row->addWidget(m_emptyTrash);
    return header;
}

void ClipResultsPane::updateTitle()
{
    m_title->setText(listTitle(m_viewModel.queryText(), m_viewModel.selectedFilter(), m_viewModel.userCategories()));
}

void ClipResultsPane::updateChips()
{
    const QList<ClipFilter>& filters = chipFilters();
    for (qsizetype index = 0; index < filters.size(); ++index)
        m_chips[index]->setSelected(filters[index] == m_viewModel.selectedFilter());
}

void ClipResultsPane::updateCount()
{
    // The clips loaded so far, not the store's total.
    m_count->setText(QString::number(m_viewModel.clips().size()));
}

void ClipResultsPane::updateTrashButton()
{
    // Whether the button shows depends on the filter, and whether it can be pressed on the view
    // model, so this runs after a change of the filter and after a change of the clips.
    m_emptyTrash->setVisible(m_viewModel.selectedFilter() == ClipFilter::trash());
    m_emptyTrash->setEnabled(m_viewModel.canEmptyTrash());
}

// Three cases in order: any clip shows the list, even while a page is loading; no clips during the
// first load changes nothing; otherwise the empty state appears, worded by whether there is search
// text.
void ClipResultsPane::updateResults()
{
    if (!m_viewModel.clips().isEmpty()) {
        m_results->setCurrentWidget(m_list);
        return;
    }
    // No clips yet is not no clips: the page on its way decides. Until it lands what is
    // shown stays (at start, the list), so the studio never says "No Clips" over a history
    // still being read, and the first page needs no change of page under the pointer.
    if (m_viewModel.isLoadingFirstPage())
        return;
    // Untrimmed: a search of one space is a search that found nothing.
    if (m_viewModel.queryText().isEmpty())
        m_emptyState->setContent(QStringLiteral("No Clips"), QStringLiteral("doc.on.clipboard"),
                                 QStringLiteral("Copied text and images appear here."));
    else
        m_emptyState->setContent(QStringLiteral("No Results"), QStringLiteral("magnifyingglass"),
                                 QStringLiteral("Try a different search or filter."));
    // Switched to last, so the empty state does not appear with the words of an earlier case.
    m_results->setCurrentWidget(m_emptyState);
}

void ClipResultsPane::setSearchFocusRequest(int request)
{
    m_searchField->setFocusRequest(request);
}

ListOptionsPopover* ClipResultsPane::listOptionsPopover() const
{
    return m_listOptionsPopover;
}

bool ClipResultsPane::isShowingListOptions() const
{
    return m_listOptionsPopover && m_listOptionsPopover->isVisible();
}

// One button both opens and closes: a click while the popover is visible closes it and builds
// nothing.
void ClipResultsPane::toggleListOptions()
{
    if (isShowingListOptions()) {
        m_listOptionsPopover->close();
        return;
    }
    if (!m_listOptionsPopover) {
        m_listOptionsPopover = new ListOptionsPopover(m_presentation, this);
        // Closing deletes the popover, so a pointer to it from `listOptionsPopover` must not be
        // kept past that point.
        m_listOptionsPopover->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_listOptionsPopover->showBelow(*m_listOptions);
}

bool ClipResultsPane::showsList() const
{
    return m_results->currentWidget() == m_list;
}

// Tries the rows really on screen first, then falls back to the view model's fixed step. The
// fallback covers a navigator without a table or rows, a hidden list (the empty state is showing),
// a target outside the stored order, and a clip the view model would not select.
void ClipResultsPane::movePageSelection(bool down)
{
    const std::optional<ClipID> focused = m_viewModel.selectedClipID();
    if (QListView* table = m_navigator.tableView(); table && !m_navigator.rowIDs().isEmpty() && table->isVisible()) {
        const int target = m_navigator.targetRow(down, focused, *table);
        // The stored order can be older than the view model's clips, so the row is turned into a
        // clip ID and the selection must succeed before the list scrolls.
        if (target >= 0 && target < m_navigator.rowIDs().size() &&
            m_viewModel.selectClip(m_navigator.rowIDs().at(target))) {
            // With rows 10 to 14 in view, page down selects 15 and puts it at the top. A reveal
            // the bridge has queued runs later and only ensures visibility, so it leaves a row
            // that is already fully in view where it is.
            revealTableRow(target, *table);
            return;
        }
    }
    if (down)
        m_viewModel.selectNextClipPage(MainClipboardViewModel::defaultPageSelectionStep);
    else
        m_viewModel.selectPreviousClipPage(MainClipboardViewModel::defaultPageSelectionStep);
}

// Receives events of the chips, the scroll area and its viewport. A resize is only noted and
// passed on, since the scroll area still has to lay itself out; a purely vertical wheel turn is
// used up here.
bool ClipResultsPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_chipScroll && event->type() == QEvent::Resize)
        placeChipCues();
    // The chip row has no scroll bar: a vertical wheel scrolls it sideways.
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        // A wheel or touchpad that already moves sideways is left to the scroll area's own
        // handling.
        if (delta.y() != 0 && delta.x() == 0) {
            QScrollBar* bar = m_chipScroll->horizontalScrollBar();
            // Turning the wheel down gives a negative delta, so the value grows and later chips
            // come into view: a usual notch of -120 moves the row 60 to the right.
            bar->setValue(bar->value() - delta.y() / 2);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ClipResultsPane::paintEvent(QPaintEvent* event)
{
    // Only what is dirty: behind a repainted scroll bar, not the whole pane.
    QPainter painter(this);
    // The pane is marked as painting itself opaquely, so Qt clears nothing behind it: each dirty
    // pixel has to be filled here or it keeps old content. The colour is the list's own, so no
    // edge shows between them.
    painter.fillRect(event->rect(), ClipResultsListView::paneBackground(palette()));
}

} // namespace tovarine
