/*
 * Shows the view model's excluded applications and passes edits back to it. Each program-driven
 * show calls load(), the add button sends a chosen path and a row's remove button sends an
 * identifier; these handlers do not touch the widgets themselves. The pane redraws when
 * rowsChanged or messageChanged arrives, reading the model's current state. A stack holds two
 * pages, and renderRows picks the empty card or the list.
 */
#include "settings/AppExclusionsSettingsPane.h"

#include "presentation/AppExclusionsSettingsViewModel.h"
#include "settings/AppExclusionRow.h"
#include "settings/SettingsPaneStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tovarine {

namespace {

using namespace settingsstyle;

constexpr int kEmptyMinimumHeight = 170;
constexpr int kListMinimumHeight = 180;
constexpr int kDescriptionMaximumWidth = 420;
constexpr int kDividerInset = 52;

/// A scroll view drawn on the card's fill.
class CardScrollArea final : public QScrollArea {
public:
    explicit CardScrollArea(QWidget* parent)
        : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // A filled viewport would cover the rounded corners with a square background; paintEvent
        // draws the fill itself.
        viewport()->setAutoFillBackground(false);
        // The rows' texts keep the window's colours, not the Base role's Text colour.
        viewport()->setBackgroundRole(QPalette::Window);
    }

protected:
    // A scroll area's paint events are those of its viewport, so the painter opens on the viewport
    // and not on the widget. It is ended before the base class runs, so that two painters are not
    // active on the viewport at once.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(viewport()->rect()), kCardCornerRadius, kCardCornerRadius);
        painter.fillPath(shape, cardFill(palette()));
        painter.end();
        QScrollArea::paintEvent(event);
    }
};

} // namespace

// The view model is held by reference and must outlive the pane. The widgets are made before the
// signals are connected and the two render functions are called, because those write to the
// labels, the rows and the stack.
AppExclusionsSettingsPane::AppExclusionsSettingsPane(AppExclusionsSettingsViewModel& viewModel,
                                                     ExclusionApplicationChooser chooseApplication, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_chooseApplication(std::move(chooseApplication))
{
    QVBoxLayout* column = makePaneColumn(this);

    auto* introduction = new SettingsCard(this);
    auto* introductionLayout = new QVBoxLayout;
    introductionLayout->setSpacing(8);
    introductionLayout->addWidget(makeGroupTitle(QStringLiteral("Skipped Before Saving"), introduction));
    introductionLayout->addWidget(
        makeText(QStringLiteral("Choose apps that should never feed future clipboard history. Copies from excluded "
                                "apps are rejected before payloads, previews, or search rows are saved."),
                 TextStyle::Subheadline, QFont::Medium, PaletteColor::Secondary, true, introduction));
    introduction->setCardLayout(introductionLayout);
    column->addWidget(introduction);

    m_listArea = new QStackedWidget(this);

    auto* emptyCard = new SettingsCard(m_listArea);
    emptyCard->setObjectName(QStringLiteral("emptyForm"));
    emptyCard->setMinimumHeight(kEmptyMinimumHeight);
    auto* emptyLayout = new QVBoxLayout;
    emptyLayout->setSpacing(10);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(makeSymbolLabel(QStringLiteral("app"), 28, PaletteColor::Secondary, emptyCard), 0,
                           Qt::AlignHCenter);
    // Left blank here: renderRows words the title and description by whether the view model is
    // enabled.
    m_emptyTitle = makeText({}, TextStyle::Headline, std::nullopt, PaletteColor::Primary, false, emptyCard);
    m_emptyTitle->setObjectName(QStringLiteral("emptyTitle"));
    emptyLayout->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    m_emptyDescription = makeText({}, TextStyle::Subheadline, std::nullopt, PaletteColor::Secondary, true, emptyCard);
    m_emptyDescription->setObjectName(QStringLiteral("emptyDescription"));
    m_emptyDescription->setAlignment(Qt::AlignHCenter);
    m_emptyDescription->setMaximumWidth(kDescriptionMaximumWidth);
    QSizePolicy descriptionPolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    descriptionPolicy.setHeightForWidth(true);
    m_emptyDescription->setSizePolicy(descriptionPolicy);
    // Centred at up to its maximum width, wrapping below it.
    auto* descriptionLine = new QHBoxLayout;
    descriptionLine->addStretch(1);
    // The stretch of 100 against 1 and 1 gives the text nearly the whole line until it reaches
    // 420; beyond that the sides share the rest, about 100 each on a line of 620.
    descriptionLine->addWidget(m_emptyDescription, 100);
    descriptionLine->addStretch(1);
    emptyLayout->addLayout(descriptionLine);
    emptyLayout->addStretch(1);
    emptyCard->setCardLayout(emptyLayout);
    m_emptyForm = emptyCard;
    m_listArea->addWidget(emptyCard);

    m_list = new CardScrollArea(m_listArea);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->setMinimumHeight(kListMinimumHeight);
    auto* rowsHolder = new QWidget(m_list);
    m_rows = new QVBoxLayout(rowsHolder);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // This stretch stays the last item of m_rows for good: it keeps a short list at the top, and
    // renderRows inserts before it and stops clearing when it alone is left.
    m_rows->addStretch(1);
    // setWidget turns on the holder's background fill, so the fill is switched off only
    // afterwards.
    m_list->setWidget(rowsHolder);
    // The scroll area fills what it holds; the rows lie on the card's fill instead.
    rowsHolder->setAutoFillBackground(false);
    m_listArea->addWidget(m_list);
    column->addWidget(m_listArea);

    auto* bottomBar = new QWidget(this);
    bottomBar->setObjectName(QStringLiteral("bottomBar"));
    auto* bottomLayout = new QHBoxLayout(bottomBar);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(12);
    m_add = makeSymbolButton(QStringLiteral("plus"), QStringLiteral("Add Application"), SymbolButtonSize::Regular,
                             bottomBar);
    m_add->setObjectName(QStringLiteral("addApplication"));
    m_add->setEnabled(m_viewModel.isEnabled());
    connect(m_add, &QPushButton::clicked, this, &AppExclusionsSettingsPane::onAddApplication);
    bottomLayout->addWidget(m_add, 0, Qt::AlignTop);
    m_message = makeText({}, TextStyle::Caption, std::nullopt, PaletteColor::Secondary, true, bottomBar);
    m_message->setObjectName(QStringLiteral("message"));
    bottomLayout->addWidget(m_message, 1);
    bottomLayout->addStretch(0);
    column->addWidget(bottomBar);
    finishPaneColumn(column);

    connect(&m_viewModel, &AppExclusionsSettingsViewModel::rowsChanged, this, &AppExclusionsSettingsPane::renderRows);
    connect(&m_viewModel, &AppExclusionsSettingsViewModel::messageChanged, this,
            &AppExclusionsSettingsPane::renderMessage);
    renderRows();
    renderMessage();
}

void AppExclusionsSettingsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window coming back from being minimized is no new visit.
    if (!event->spontaneous())
        m_viewModel.load();
}

void AppExclusionsSettingsPane::onAddApplication()
{
    if (!m_chooseApplication)
        return;
    if (const std::optional<QString> path = m_chooseApplication())
        m_viewModel.addApplication(*path);
}

// Rebuilds the whole list rather than patching it: clear down to the stretch, add a row per entry
// with dividers between, then choose the page.
void AppExclusionsSettingsPane::renderRows()
{
    // Rows go later: a row's own remove button may be what changed the list.
    while (m_rows->count() > 1) {
        // Three rows lie here as row, divider, row, divider, row, stretch, so five items go and
        // the count of 1 ends the loop.
        QLayoutItem* item = m_rows->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // Hidden at once, as the deletion waits for the event loop and the old row would
            // otherwise stay in view beside the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands over the layout item, which does not own its widget, so it is deleted
        // separately.
        delete item;
    }

    const QList<AppExclusionRowViewState>& rows = m_viewModel.rows();
    QWidget* holder = m_list->widget();
    for (qsizetype index = 0; index < rows.size(); ++index) {
        const AppExclusionRowViewState& row = rows[index];
        // Copied for the callback, since `row` refers into the model's list, which a removal may
        // change.
        const QString bundleIdentifier = row.bundleIdentifier;
        auto* entry = new AppExclusionRow(
            row, [this, bundleIdentifier] { m_viewModel.removeExclusion(bundleIdentifier); }, holder);
        // count() - 1 is the index of the stretch, so each insert lands just above it and the
        // model's order is kept.
        m_rows->insertWidget(m_rows->count() - 1, entry);
        if (index + 1 < rows.size())
            m_rows->insertWidget(m_rows->count() - 1,
                                 makeDivider(Qt::Horizontal, DividerTone::Mid, kDividerInset, 0, holder));
    }

    if (rows.isEmpty()) {
        const bool enabled = m_viewModel.isEnabled();
        m_emptyTitle->setText(enabled ? QStringLiteral("No excluded apps")
                                      : QStringLiteral("App exclusions unavailable"));
        m_emptyDescription->setText(
            enabled
                ? QStringLiteral(
                      "Add sensitive apps so future copies from them are skipped before clipboard history is saved.")
                : QStringLiteral("Local services are unavailable, so exclusions cannot be edited in this launch."));
        m_listArea->setCurrentWidget(m_emptyForm);
    } else {
        m_listArea->setCurrentWidget(m_list);
    }
}

void AppExclusionsSettingsPane::renderMessage()
{
    const std::optional<QString>& message = m_viewModel.message();
    // No message clears the text and hides the label; a message that is present but empty keeps
    // the label visible.
    m_message->setText(message.value_or(QString()));
    m_message->setVisible(message.has_value());
}

} // namespace tovarine
