#include "browser/ClipResultsListView.h"

#include "browser/ClipDragAndDrop.h"
#include "browser/ClipResultsListAccessible.h"
#include "browser/ClipResultListRow.h"
#include "browser/ClipRow.h"
#include "main/ClipResultsListModel.h"
#include "main/MainClipboardViewModel.h"
#include "presentation/PreferenceSettingsViewModels.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace tovarine {

namespace {

/// Fusion draws the groove and the pages the same under the pointer or not: only a
/// hover that reaches or leaves the slider or an arrow changes a pixel. Qt repaints
/// at every change of the hovered part, the pointer's arrival when the studio maps
/// under it included. Drawing the bar costs about as much as the rows in view, and the
/// studio repaints whole at each show: what it drew is kept while nothing it shows
/// has changed, then copied.
class ResultsScrollBar final : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    bool event(QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::HoverEnter && type != QEvent::HoverMove && type != QEvent::HoverLeave)
            return QScrollBar::event(event);
        const QStyle::SubControl now = type == QEvent::HoverLeave
                                           ? QStyle::SC_None
                                           : partAt(static_cast<QHoverEvent*>(event)->position().toPoint());
        const bool unseen = isFusion() && drawsAlikeHovered(m_hovered) && drawsAlikeHovered(now);
        m_hovered = now;
        if (unseen)
            return true;
        return QScrollBar::event(event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressed = true;
        QScrollBar::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QScrollBar::mouseReleaseEvent(event);
        m_pressed = event->buttons() != Qt::NoButton;
        update();
    }

    void paintEvent(QPaintEvent* event) override
    {
        // A pressed part, or a style that animates the bar, is drawn as it comes.
        if (m_pressed || isSliderDown() || !isFusion() ||
            style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this)) {
            m_kept = QPixmap();
            QScrollBar::paintEvent(event);
            return;
        }
        // As the bar draws itself when nothing is pressed; parts that draw alike hovered are one look.
        const QStyle::SubControl shownHover = drawsAlikeHovered(m_hovered) ? QStyle::SC_None : m_hovered;
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.subControls = QStyle::SC_All;
        option.activeSubControls = shownHover;
        const Drawn drawn{
            .rect = option.rect,
            .ratio = devicePixelRatioF(),
            .minimum = option.minimum,
            .maximum = option.maximum,
            .position = option.sliderPosition,
            .pageStep = option.pageStep,
            .state = option.state,
            .hovered = shownHover,
            .palette = option.palette.cacheKey(),
            .style = style(),
        };
        if (m_kept.isNull() || !(drawn == m_drawn)) {
            m_drawn = drawn;
            m_kept = QPixmap(size() * drawn.ratio);
            m_kept.setDevicePixelRatio(drawn.ratio);
            m_kept.fill(Qt::transparent);
            QPainter painter(&m_kept);
            style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
        }
        QPainter(this).drawPixmap(0, 0, m_kept);
    }

private:
    /// What the bar's look depends on.
    struct Drawn {
        QRect rect;
        qreal ratio = 0;
        int minimum = 0;
        int maximum = 0;
        int position = 0;
        int pageStep = 0;
        QStyle::State state;
        QStyle::SubControl hovered = QStyle::SC_None;
        qint64 palette = 0;
        const QStyle* style = nullptr;

        bool operator==(const Drawn&) const = default;
    };

    bool isFusion() const { return style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0; }

    static bool drawsAlikeHovered(QStyle::SubControl part)
    {
        return part == QStyle::SC_None || part == QStyle::SC_ScrollBarGroove || part == QStyle::SC_ScrollBarAddPage ||
               part == QStyle::SC_ScrollBarSubPage;
    }

    QStyle::SubControl partAt(const QPoint& position) const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, position, this);
    }

    QStyle::SubControl m_hovered = QStyle::SC_None;
    bool m_pressed = false;
    Drawn m_drawn;
    QPixmap m_kept;
};

} // namespace

ClipResultsListView::ClipResultsListView(MainClipboardViewModel& viewModel, ClipListPresentationViewModel& presentation,
                                         ClipResultsListModel& model, ClipResultListRow& rowDelegate, QWidget* parent)
    : QListView(parent)
    , m_viewModel(viewModel)
    , m_presentation(presentation)
    , m_model(model)
    , m_rowDelegate(rowDelegate)
{
    installClipResultsListAccessibility();
    setModel(&model);
    setItemDelegate(&rowDelegate);
    setUniformItemSizes(true);
    setVerticalScrollBar(new ResultsScrollBar(Qt::Vertical, this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    QPalette opaque = viewport()->palette();
    opaque.setColor(QPalette::Base, paneBackground(palette()));
    viewport()->setPalette(opaque);
    viewport()->setAutoFillBackground(true);
    setDropIndicatorShown(false);

    const auto repaint = [this] { viewport()->update(); };
    connect(&viewModel, &MainClipboardViewModel::selectedClipIDChanged, this, repaint);
    connect(&viewModel, &MainClipboardViewModel::selectedClipIDsChanged, this, repaint);
    connect(&presentation, &ClipListPresentationViewModel::preferencesChanged, this,
            &ClipResultsListView::densityChanged);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ClipResultsListView::scheduleLoadMoreCheck);
    connect(&model, &QAbstractItemModel::rowsInserted, this, &ClipResultsListView::scheduleLoadMoreCheck);
    connect(&model, &QAbstractItemModel::modelReset, this, &ClipResultsListView::scheduleLoadMoreCheck);
}

QColor ClipResultsListView::paneBackground(const QPalette& palette)
{
    const QColor base = palette.color(QPalette::Base);
    const QColor window = palette.color(QPalette::Window);
    const auto mix = [](int over, int under) { return int(over * 0.62 + under * 0.38); };
    return QColor(mix(base.red(), window.red()), mix(base.green(), window.green()), mix(base.blue(), window.blue()));
}

void ClipResultsListView::densityChanged()
{
    // Uniform sizes are measured once; a new density measures again.
    scheduleDelayedItemsLayout();
    viewport()->update();
    scheduleLoadMoreCheck();
}

QRect ClipResultsListView::moreActionsRect(int row) const
{
    const QRect rowRect = visualRect(m_model.index(row, 0));
    const ClipListPresentationPreferences& preferences = m_presentation.preferences();
    return ClipResultListRow::moreActionsRect(rowRect, preferences.density, ClipRow::outerHeight(preferences));
}

std::optional<QRect> ClipResultsListView::badgeRect(int row) const
{
    const QRect rowRect = visualRect(m_model.index(row, 0));
    const ClipListPresentationPreferences& preferences = m_presentation.preferences();
    const QRect card = ClipResultListRow::cardRect(rowRect, preferences.density, ClipRow::outerHeight(preferences));
    return ClipRow::badgeRect(card, m_model.rowState(row), preferences, font());
}

void ClipResultsListView::openMoreActions(int row)
{
    const QRect button = moreActionsRect(row);
    m_rowDelegate.openMenu(m_model.rowState(row), viewport()->mapToGlobal(button.bottomLeft()), this);
}

ClipRowViewState ClipResultsListView::rowState(int row) const
{
    return m_model.rowState(row);
}

bool ClipResultsListView::isRowSelected(int row) const
{
    return m_viewModel.selectedClipIDs().contains(m_model.rowState(row).id);
}

void ClipResultsListView::scheduleLoadMoreCheck()
{
    if (m_loadCheckPending)
        return;
    m_loadCheckPending = true;
    // After the list has laid out the change that brought rows into view.
    QTimer::singleShot(0, this, [this] {
        m_loadCheckPending = false;
        loadMoreIfNeeded();
    });
}

void ClipResultsListView::loadMoreIfNeeded()
{
    const int rows = m_model.rowCount();
    if (rows == 0 || !m_viewModel.hasMoreClips())
        return;
    const QRect area = viewport()->rect();
    const QModelIndex last = indexAt(QPoint(area.center().x(), area.bottom()));
    const int lastRow = last.isValid() ? last.row() : rows - 1;
    // Only a row among the last few can start a load; the view model decides.
    if (rows >= MainClipboardViewModel::pagingThreshold && lastRow < rows - MainClipboardViewModel::pagingThreshold)
        return;
    m_viewModel.loadMoreClipsIfNeeded(m_viewModel.clips().at(lastRow).id);
}

void ClipResultsListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    scheduleLoadMoreCheck();
}

bool ClipResultsListView::viewportEvent(QEvent* event)
{
    // Rows draw alike in an active window and an inactive one (no style-drawn
    // selection), so the item view's repaint at each activation changed no pixel. A
    // palette whose groups differ still repaints the viewport through its own event.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        return QAbstractScrollArea::viewportEvent(event);
    return QListView::viewportEvent(event);
}

void ClipResultsListView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressedClipID.reset();
    m_pressPosition = event->position().toPoint();
    if (!index.isValid())
        return;
    const ClipID id = m_viewModel.clips().at(index.row()).id;
    if (event->button() == Qt::LeftButton && moreActionsRect(index.row()).contains(m_pressPosition)) {
        openMoreActions(index.row());
        return;
    }
    // The clip, not its row: a clip placed above before the drag starts shifts the rows.
    m_pressedClipID = id;
    // Selected as the button goes down, once per press.
    if (event->button() == Qt::LeftButton)
        m_viewModel.selectClip(id);
}

void ClipResultsListView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressedClipID || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    const ClipID id = *std::exchange(m_pressedClipID, std::nullopt);
    // A clip that left the list meanwhile is not dragged.
    const QList<ClipMetadata>& clips = m_viewModel.clips();
    if (std::none_of(clips.begin(), clips.end(), [&id](const ClipMetadata& clip) { return clip.id == id; }))
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(makeDragItemProvider(id));
    drag->exec(Qt::MoveAction);
}

void ClipResultsListView::mouseReleaseEvent(QMouseEvent*)
{
    m_pressedClipID.reset();
}

void ClipResultsListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || event->button() != Qt::LeftButton)
        return;
    if (moreActionsRect(index.row()).contains(event->position().toPoint()))
        return;
    // The second press of a double click selects like any press, then pastes.
    const ClipID id = m_viewModel.clips().at(index.row()).id;
    m_viewModel.selectClip(id);
    m_rowDelegate.pasteClip(id);
}

void ClipResultsListView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    m_rowDelegate.openMenu(m_model.rowState(index.row()), event->globalPos(), this);
}

void ClipResultsListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (isClipDrag(*event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ClipResultsListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (isClipDrag(*event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ClipResultsListView::dropEvent(QDropEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    std::optional<ClipID> before;
    if (index.isValid())
        before = m_viewModel.clips().at(index.row()).id;
    const bool accepted = loadDroppedClipID(
        *event, this, [this, before](const ClipID& dragged) { m_viewModel.reorderClip(dragged, before); });
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace tovarine
