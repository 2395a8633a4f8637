/*
 * Shows permission explanations and a live status card in a scroll area that sizes its own
 * content. The constructor builds the fixed cards once; the status card is emptied and refilled by
 * redrawStatus() on each statusChanged from the view model. Showing the pane or pressing Recheck
 * asks the model to check again, and the results are read back from the model during the redraw.
 * Sizing is a separate path: viewport resizes and layout requests of the content both end in
 * fitContent().
 */
#include "settings/PermissionsSettingsPane.h"

#include "presentation/PermissionsSettingsViewModel.h"
#include "settings/PermissionStatusRow.h"
#include "settings/SettingsPaneStyle.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace tovarine {

namespace {

constexpr int kQuickAddSpacing = 18;
constexpr int kAppIconSize = 58;
constexpr qreal kAppIconCornerRadius = 13;
constexpr int kDividerInset = 48;
constexpr int kStatusTextSpacing = 4;
constexpr int kMinimumGap = 12;

} // namespace

using namespace settingsstyle;

PermissionsSettingsPane::PermissionsSettingsPane(PermissionsSettingsViewModel& viewModel, QWidget* parent)
    : QScrollArea(parent)
    , m_viewModel(viewModel)
{
    // With automatic resizing off, the scroll area leaves the content's size to fitContent().
    // Turning it on would have two parties setting the size.
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    content->setAutoFillBackground(false);
    QVBoxLayout* column = makePaneColumn(content);

    // Captures the local column and content by reference, so it is only good for use within this
    // constructor.
    const auto addGroup = [&](const QString& title, QWidget* card) {
        auto* group = new QVBoxLayout;
        group->setSpacing(kGroupSpacing);
        group->addWidget(makeGroupTitle(title, content));
        group->addWidget(card);
        column->addLayout(group);
    };

    auto* explanationCard = new SettingsCard(content);
    auto* explanation = new QVBoxLayout;
    QLabel* explanationText =
        makeText(QStringLiteral("Input Monitoring lets Tovarine hear paste shortcuts and Text Expansion triggers; "
                                "paste permission lets it place selected clips into other apps. Recheck tests both "
                                "again."),
                 TextStyle::Subheadline, QFont::Medium, PaletteColor::Secondary, true, explanationCard);
    explanationText->setObjectName(QStringLiteral("explanation"));
    explanation->addWidget(explanationText);
    explanationCard->setCardLayout(explanation);
    addGroup(QStringLiteral("Permissions"), explanationCard);

    auto* quickAddCard = new SettingsCard(content);
    auto* quickAdd = new QHBoxLayout;
    quickAdd->setSpacing(kQuickAddSpacing);
    auto* appIcon = new QLabel(quickAddCard);
    appIcon->setObjectName(QStringLiteral("appIcon"));
    appIcon->setPixmap(roundedAppIcon(kAppIconSize, kAppIconCornerRadius, devicePixelRatioF()));
    appIcon->setFixedSize(kAppIconSize, kAppIconSize);
    appIcon->setAccessibleName(QString());
    quickAdd->addWidget(appIcon, 0, Qt::AlignVCenter);
    QLabel* guidance = makeText(permissionSessionGuidance(PermissionRecoveryGuidance::current()),
                                TextStyle::Subheadline, QFont::DemiBold, PaletteColor::Secondary, true, quickAddCard);
    guidance->setObjectName(QStringLiteral("sessionGuidance"));
    quickAdd->addWidget(guidance, 1);
    quickAddCard->setCardLayout(quickAdd);
    addGroup(QStringLiteral("Quick Add"), quickAddCard);

    auto* statusCard = new SettingsCard(content);
    statusCard->setObjectName(QStringLiteral("statusCard"));
    m_statusCard = statusCard;
    // Kept as a member because redrawStatus() empties and refills this same layout. Spacing and
    // card inset are zero since the rows and the status block bring their own kCardInset margins,
    // which lets the dividers sit directly between them.
    m_statusLayout = new QVBoxLayout;
    m_statusLayout->setSpacing(0);
    statusCard->setCardLayout(m_statusLayout, 0);
    addGroup(QStringLiteral("Permission Status"), statusCard);

    finishPaneColumn(column);
    setWidget(content);
    content->installEventFilter(this);

    // Once per check: the card is rebuilt, so not for each value that changed.
    connect(&m_viewModel, &PermissionsSettingsViewModel::statusChanged, this, &PermissionsSettingsPane::redrawStatus);
    // Fills the card from the model's present values, without a new check. It has to come after
    // the card and its layout exist.
    redrawStatus();
}

// The filter sees the layout request before the content does. Queuing the fit lets the content's
// layout update first; measuring right here could use the old heights.
bool PermissionsSettingsPane::eventFilter(QObject* watched, QEvent* event)
{
    // Once the content has taken in a change of its texts, fit it again.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &PermissionsSettingsPane::fitContent, Qt::QueuedConnection);
    return QScrollArea::eventFilter(watched, event);
}

// Fitting comes before the base class handles the resize, so the scroll range is worked out from
// the content's new size.
bool PermissionsSettingsPane::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize)
        fitContent();
    return QScrollArea::viewportEvent(event);
}

void PermissionsSettingsPane::fitContent()
{
    // The content takes the viewport's width and the height its wrapped texts
    // need there; the scroll area's own fitting sizes it by its narrowest form.
    QWidget* content = widget();
    // The viewport can be resized while no content is set, such as before setWidget() has run.
    if (!content)
        return;
    const int width = viewport()->width();
    // For a 400 by 300 viewport, texts needing 520 give a content of 400 by 520 that scrolls;
    // texts needing 200 give 400 by 300, which fills the view. A heightForWidth() of -1 also falls
    // back to the viewport's height.
    content->resize(width, qMax(viewport()->height(), content->heightForWidth(width)));
}

void PermissionsSettingsPane::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored, and start no check; a show made by the application does.
    QScrollArea::showEvent(event);
    if (!event->spontaneous())
        m_viewModel.recheck();
}

// Rebuilds the whole status card from the model: permission rows, then the status block with
// Recheck, then the optional guidance. No pointer to the old widgets survives a call, so nothing
// outside should hold on to them.
void PermissionsSettingsPane::redrawStatus()
{
    // A Recheck pressed from the keyboard keeps the keyboard in the new button.
    const QWidget* focused = QApplication::focusWidget();
    // This must be read before the loop below, because hiding the focused button moves the focus
    // away. The button is recognised by its object name, as no member points to it, and the
    // ancestor test rules out a namesake elsewhere.
    const bool recheckHadFocus =
        focused && focused->objectName() == QLatin1String("recheck") && m_statusCard->isAncestorOf(focused);
    while (QLayoutItem* item = m_statusLayout->takeAt(0)) {
        // Later, since the Recheck button being pressed may be among them; out of
        // the card at once, so only the new status shows.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt() passes ownership of the item to the caller. Deleting it frees the layout's
        // entry, not the widget it held, so the widget needs its own deleteLater().
        delete item;
    }

    const PermissionReadinessSnapshot& readiness = m_viewModel.readiness();
    const QList<PermissionState> rows = readiness.rows();
    for (qsizetype index = 0; index < rows.size(); ++index) {
        // No action: here no settings application grants either permission.
        m_statusLayout->addWidget(
            new PermissionStatusRow(rows.at(index), QStringLiteral("Open Settings"), {}, m_statusCard));
        // Compares by kind, so the last row gets no divider here; the one after the loop follows
        // it instead. Two rows of different kinds thus give row, divider, row, divider, block.
        // With no rows the loop never reaches last(), which needs a non-empty list.
        if (rows.at(index).kind != rows.last().kind)
            m_statusLayout->addWidget(makeDivider(Qt::Horizontal, DividerTone::Faint, kDividerInset, 0, m_statusCard));
    }
    m_statusLayout->addWidget(makeDivider(Qt::Horizontal, DividerTone::Faint, kDividerInset, 0, m_statusCard));

    auto* block = new QWidget(m_statusCard);
    block->setObjectName(QStringLiteral("statusBlock"));
    auto* blockRow = new QHBoxLayout(block);
    blockRow->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    blockRow->setSpacing(kMinimumGap);
    // All four lines depend on the message: without one, the block holds just the button, and the
    // stretch in the other branch pushes it to the trailing edge.
    if (const std::optional<QString>& message = m_viewModel.message()) {
        auto* texts = new QVBoxLayout;
        texts->setSpacing(kStatusTextSpacing);
        const auto addLine = [&](const QString& text, TextStyle style, std::optional<QFont::Weight> weight,
                                 PaletteColor color, const char* name) {
            QLabel* line = makeText(text, style, weight, color, true, block);
            line->setObjectName(QLatin1String(name));
            texts->addWidget(line);
        };
        addLine(*message, TextStyle::Caption, QFont::DemiBold, PaletteColor::Secondary, "statusMessage");
        addLine(readiness.pasteReadiness().statusMessage(), TextStyle::Caption, std::nullopt, PaletteColor::Secondary,
                "pasteStatus");
        addLine(readiness.pasteQueueReadiness().statusMessage(), TextStyle::Caption, std::nullopt,
                PaletteColor::Secondary, "pasteQueueStatus");
        addLine(m_viewModel.lastCheckedText(), TextStyle::Caption2, std::nullopt, PaletteColor::Tertiary,
                "lastChecked");
        blockRow->addLayout(texts, 1);
    } else {
        blockRow->addStretch(1);
    }
    QPushButton* recheck = makeSymbolButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Recheck"),
                                            SymbolButtonSize::Compact, block);
    recheck->setObjectName(QStringLiteral("recheck"));
    // The connection belongs to a button that is replaced at each redraw, so it is made anew each
    // time and ends with the old button.
    connect(recheck, &QPushButton::clicked, this, [this] { m_viewModel.recheck(); });
    blockRow->addWidget(recheck, 0, Qt::AlignVCenter);
    m_statusLayout->addWidget(block);
    if (recheckHadFocus)
        recheck->setFocus(Qt::OtherFocusReason);

    // The guidance brings its own divider, so without it the card ends at the status block with no
    // line hanging below.
    if (const std::optional<QString> guidance = m_viewModel.inputMonitoringGuidance()) {
        m_statusLayout->addWidget(makeDivider(Qt::Horizontal, DividerTone::Faint, kDividerInset, 0, m_statusCard));
        QLabel* line =
            makeText(*guidance, TextStyle::Caption, std::nullopt, PaletteColor::Secondary, true, m_statusCard);
        line->setObjectName(QStringLiteral("inputMonitoringGuidance"));
        line->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
        m_statusLayout->addWidget(line);
    }
}

} // namespace tovarine
