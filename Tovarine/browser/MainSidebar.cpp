/*
 * Builds the studio's left column once, as a fixed header, a scrolling list of filter sections and
 * a footer, and afterwards replaces just the sections. The view model is the source of the rows: a
 * change of its categories, selection or counts leads to `rebuildSections`, which throws the old
 * rows away and makes new ones through `makeSection`. A press on a row goes back to the view model
 * as a filter choice, so the highlight moves when the resulting signal causes the next rebuild.
 * Folding the types spans several rebuilds, tied together by `m_typesExpanded`, `m_typesFolding`
 * and the running animation. Settings, feedback and the category name sheet are reached through
 * the callbacks in `m_host`.
 */
#include "browser/MainSidebar.h"

#include "browser/MainSidebarRows.h"
#include "HostKit/MotionPreference.h"
#include "foundation/PrivacySafeError.h"
#include "identity/AppBrand.h"
#include "main/MainClipboardViewModel.h"
#include "presentation/MainSidebarPresentation.h"
#include "presentation/ShortcutGlyphs.h"
#include "style/AccessibleHeading.h"
#include "style/Palette.h"
#include "style/SymbolIcons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace tovarine {

namespace {

// The same 220 as `MainClipboardView::sidebarWidth`; change both together.
constexpr int kWidth = 220;
// Taken off both sides, this leaves 220 - 2 * 14 = 192 for the sections and the footer.
// `kHeaderInset` then takes 10 more from each side inside the headers.
constexpr int kColumnHorizontalInset = 14;
constexpr int kColumnVerticalInset = 18;
constexpr int kHeaderInset = 10;
constexpr int kHeaderHeight = 32;
// The gaps between the header, the sections and a section's title and rows are
// tighter than a desktop's usual 14, 22 and 7: the shortcut hint's own line takes
// their room, and the studio's default height then holds every row, Trash and a few
// user categories included, without scrolling.
constexpr int kHeaderGapBelow = 10;
constexpr int kTitleSize = 20;
constexpr int kMinimumGap = 8;
constexpr int kSectionSpacing = 12;
constexpr int kSectionRowSpacing = 4;
constexpr int kSectionHeaderSpacing = 6;
constexpr int kSectionHeaderGapBelow = 4;
constexpr int kSectionTitleSize = 11;
constexpr int kDividerMargin = 2;
constexpr QSize kDisclosureSize(14, 18);
constexpr int kDisclosureSymbolSize = 10;
constexpr QSize kNewCategorySize(18, 18);
constexpr int kNewCategorySymbolSize = 11;
constexpr int kFooterSpacing = 8;
constexpr int kVersionRowSpacing = 6;
constexpr int kVersionRowHeight = 18;
constexpr int kVersionRowSize = 11;
constexpr int kMenuButtonSize = 24;
constexpr int kMenuSymbolSize = 14;
constexpr int kHeaderLineSpacing = 2;

// `makeSection` recognises the categories section by comparing its title with this text, so it has
// to match what `MainSidebarPresentation` supplies. If the two differ, the button for a new
// category no longer appears.
const QString kCategoriesTitle = QStringLiteral("CATEGORIES");

// Copies the base font, so its family and other traits carry over. The size is in pixels, not
// points, to fit the fixed pixel heights of the rows around it.
QFont sizedFont(const QFont& base, int pixels, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Sets both text roles because labels and plain frames draw with `WindowText` while tool buttons
// draw with `ButtonText`. The colour is resolved against the widget's palette at the time of the
// call and stored in it.
void setTextColor(QWidget& widget, PaletteColor color)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, paletteColor(color, palette));
    palette.setColor(QPalette::ButtonText, paletteColor(color, palette));
    widget.setPalette(palette);
}

// The button shows no text, so `help` serves both as the tooltip and as the name a screen reader
// speaks. It takes no focus, which leaves the keyboard where it was when the button is clicked.
QToolButton* symbolButton(const QString& symbol, int symbolSize, QSize size, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol));
    button->setIconSize(QSize(symbolSize, symbolSize));
    button->setFixedSize(size);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

/// Rows that may be shown shorter than they are, cut off at the bottom, while they
/// unfold or fold.
class FoldingRows final : public QWidget {
public:
    using QWidget::QWidget;
    /// Whole rows, except while folding limits the height: never squeezed to fit.
    QSize minimumSizeHint() const override
    {
        // At rest the maximum height is Qt's large default, so the minimum is the full height of
        // the rows and the scroll area has to scroll instead of squeezing them. While an animation
        // caps the height, the minimum follows the cap: rows needing 180 under a cap of 50 report
        // 50.
        const QSize whole = layout() ? layout()->minimumSize() : QSize(0, 0);
        return QSize(whole.width(), std::min(whole.height(), maximumHeight()));
    }
};

QString hintText(const KeyboardShortcut& shortcut)
{
    return shortcutModifierGlyphs(shortcut.modifiers) + shortcutKeyGlyph(shortcut.key);
}

} // namespace

QString MainSidebar::sidebarSymbol(const ClipFilter& filter)
{
    // There is no default case, so a compiler that checks switches over enumerations can point out
    // a newly added kind.
    switch (filter.kind()) {
    case ClipFilter::Kind::All:
        return QStringLiteral("clock");
    case ClipFilter::Kind::Pinned:
        return QStringLiteral("pin");
    case ClipFilter::Kind::Prompts:
        return QStringLiteral("text.bubble");
    case ClipFilter::Kind::Images:
        return QStringLiteral("photo");
    case ClipFilter::Kind::Text:
        return QStringLiteral("textformat");
    case ClipFilter::Kind::Links:
        return QStringLiteral("link");
    case ClipFilter::Kind::Code:
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case ClipFilter::Kind::Files:
        return QStringLiteral("doc");
    case ClipFilter::Kind::Trash:
        return QStringLiteral("trash");
    case ClipFilter::Kind::UserCategory:
        return QStringLiteral("folder");
    }
    // Reached only if `kind()` holds a value outside the cases above; the function must still
    // return a symbol then.
    return QStringLiteral("folder");
}

// The order matters towards the end: `setShortcut` writes into `m_hint` and `rebuildSections`
// inserts into `m_sectionsLayout`, so both must exist before those calls. The view model is held
// by reference and has to outlive the sidebar.
MainSidebar::MainSidebar(MainClipboardViewModel& viewModel, UserDefaults settings, MainSidebarHost host,
                         QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_settings(std::move(settings))
    , m_host(std::move(host))
{
    // Anything but a stored false keeps the types shown.
    m_typesExpanded = m_settings.string(typesExpandedKey()) != QStringLiteral("false");

    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kColumnHorizontalInset, kColumnVerticalInset, kColumnHorizontalInset,
                               kColumnVerticalInset);
    // The gaps differ from place to place, so they are added one by one instead of through a
    // common spacing.
    column->setSpacing(0);

    // The Linux key names ("Ctrl+Alt+V") are too wide to sit beside the name in 220
    // points, so the hint takes a line of its own under it.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(kHeaderInset, 0, kHeaderInset, 0);
    headerLayout->setSpacing(kHeaderLineSpacing);
    auto* nameLine = new QWidget(header);
    nameLine->setMinimumHeight(kHeaderHeight);
    auto* nameLayout = new QHBoxLayout(nameLine);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    nameLayout->setSpacing(0);
    // The name gets the width that is left: 220 - 2 * 14 - 2 * 10 = 172, or 172 - 8 - 24 = 140
    // beside the menu button. It also takes the line's stretch, which pushes the button to the
    // right edge.
    auto* title = new ElidedTitleLabel(AppBrand::name(), nameLine);
    title->setObjectName(QStringLiteral("productName"));
    title->setFont(sizedFont(font(), kTitleSize, QFont::DemiBold));
    markAsAccessibleHeading(*title);
    nameLayout->addWidget(title, 1);
    if (m_host.commandMenu) {
        // No menu bar here: the studio's commands open from the header.
        const QString help =
            m_host.commandMenu->title().isEmpty() ? QStringLiteral("Menu") : m_host.commandMenu->title();
        QToolButton* menuButton = symbolButton(QStringLiteral("ellipsis"), kMenuSymbolSize,
                                               QSize(kMenuButtonSize, kMenuButtonSize), help, nameLine);
        menuButton->setObjectName(QStringLiteral("commandMenu"));
        // The tool button does not take ownership of the menu, so the menu stays with whoever
        // created it and must live as long as the button can be pressed.
        menuButton->setMenu(m_host.commandMenu);
        // One click opens the menu; the default mode would wait for a long press. The style sheet
        // below removes the arrow Qt draws on buttons that have a menu.
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
        nameLayout->addSpacing(kMinimumGap);
        nameLayout->addWidget(menuButton);
    }
    headerLayout->addWidget(nameLine);
    // Created without text; `setShortcut` fills it before the constructor ends.
    m_hint = new MainSidebarShortcutHint(QString(), header);
    m_hint->setObjectName(QStringLiteral("shortcutHint"));
    // The left alignment keeps the hint at its own width; without it the layout would stretch it
    // across the header.
    headerLayout->addWidget(m_hint, 0, Qt::AlignLeft);
    column->addWidget(header);
    column->addSpacing(kHeaderGapBelow);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("filters"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the scroll area size the inner widget to its viewport, so the rows fill the width and
    // the stretch below the sections has spare height to absorb.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The filters overflow only at short panel heights: a slim bar without arrows
    // says so without taking the rows' width or drawing a frame down the column.
    scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: 6px; background: transparent; margin: 0; border: none; }"
                       "QScrollBar::handle:vertical { background: palette(mid); border-radius: 3px; min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    auto* scrolled = new QWidget(scroll);
    scrolled->setAutoFillBackground(false);
    m_sectionsLayout = new QVBoxLayout(scrolled);
    m_sectionsLayout->setContentsMargins(0, 0, 0, 0);
    m_sectionsLayout->setSpacing(0);
    // Keeps the sections at the top when they are shorter than the viewport. `rebuildSections`
    // inserts at index 0, so this stretch stays last.
    m_sectionsLayout->addStretch(1);
    scroll->setWidget(scrolled);
    scroll->viewport()->setAutoFillBackground(false);
    // The list is the one stretching item of the column: it takes the height the header and footer
    // leave, which holds the footer at the bottom.
    column->addWidget(scroll, 1);

    column->addWidget(makeFooter());

    // Shows the default until the owner calls `setShortcut` with the configured one.
    setShortcut(KeyboardShortcut::defaultOpenStudio());
    // All three signals lead to a full rebuild, since the title, count and highlight of a row are
    // passed in when it is constructed.
    connect(&m_viewModel, &MainClipboardViewModel::userCategoriesChanged, this, &MainSidebar::rebuildSections);
    connect(&m_viewModel, &MainClipboardViewModel::selectedFilterChanged, this, &MainSidebar::rebuildSections);
    connect(&m_viewModel, &MainClipboardViewModel::sidebarCountsChanged, this, &MainSidebar::rebuildSections);
    rebuildSections();
}

// The visible hint is composed of glyphs, while the tooltip and the accessible name use the
// written form from `displayString()` after a lead that says what the shortcut does.
void MainSidebar::setShortcut(const KeyboardShortcut& shortcut)
{
    m_hint->setText(hintText(shortcut));
    const QString lead = QStringLiteral("Shortcut to open ") + AppBrand::name();
    m_hint->setToolTip(lead + QStringLiteral(": ") + shortcut.displayString());
    m_hint->setAccessibleName(lead + QStringLiteral(", ") + shortcut.displayString());
}

// Flips and stores the choice, rebuilds the sections, then animates the height of the new rows.
// The rebuild must come before the animation because it replaces the widget that is to be
// animated.
void MainSidebar::toggleTypesExpanded()
{
    m_typesExpanded = !m_typesExpanded;
    try {
        // Written as its text, which reads back the same from the file and from
        // QSettings' in-process cache.
        m_settings.set(typesExpandedKey(), m_typesExpanded ? QStringLiteral("true") : QStringLiteral("false"),
                       QStringLiteral("save-sidebar-types-expanded"));
    } catch (const PrivacySafeError&) {
        // An unwritable settings file keeps the choice for this session only.
    }
    // An animation stopped midway does not emit `finished`, so its handler does not run;
    // `m_typesFolding` is therefore set afresh below. A second toggle during a fold starts again
    // from the full range, not from the height reached.
    if (m_typesAnimation)
        m_typesAnimation->stop();
    const bool animate = m_host.motion && !m_host.motion->reduceMotion();
    // True only for an animated collapse. `m_typesExpanded` is already false then, and without
    // this flag the rebuild would drop the rows before they could be seen folding.
    m_typesFolding = animate && !m_typesExpanded;
    rebuildSections();
    // Searched under the new `m_sections`, so the holder of the previous rows, which still awaits
    // deletion, cannot be found by mistake. It is null when `makeSection` made no holder.
    QPointer<QWidget> rows = m_sections->findChild<QWidget*>(QStringLiteral("typeRows"));
    if (!animate || !rows)
        return;

    // Taken from the rows' layout before any cap is set. With a full height of 180, unfolding runs
    // from 0 to 180 and folding from 180 to 0.
    const int fullHeight = rows->sizeHint().height();
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(typesAnimationMilliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(m_typesExpanded ? 0 : fullHeight);
    animation->setEndValue(m_typesExpanded ? fullHeight : 0);
    // Applied at once, so that unfolding rows are not painted at full height before the first
    // animation step.
    rows->setMaximumHeight(animation->startValue().toInt());
    connect(animation, &QVariantAnimation::valueChanged, rows, [rows](const QVariant& value) {
        if (rows)
            rows->setMaximumHeight(value.toInt());
    });
    // Bound to the sidebar and not to the rows: a rebuild during the animation deletes the rows,
    // yet the end of a fold must still clear `m_typesFolding`. The guarded pointer is null by
    // then, so the other branch leaves deleted rows alone.
    connect(animation, &QAbstractAnimation::finished, this, [this, rows] {
        if (m_typesFolding) {
            // Cleared before the rebuild, which reads it; with the flag still set the presentation
            // would be asked for the type rows again.
            m_typesFolding = false;
            rebuildSections();
        } else if (rows) {
            // Lifts the cap after unfolding, so that rows that later need more height are not cut
            // off at the animation's end value.
            rows->setMaximumHeight(QWIDGETSIZE_MAX);
        }
    });
    // Kept so that the next toggle can stop it. The animation deletes itself once stopped, and the
    // `QPointer` then becomes null without further care.
    m_typesAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QList<MainSidebarFilterButton*> MainSidebar::filterButtons() const
{
    // Looks under the current sections only, which leaves out replaced rows that are not deleted
    // yet. The list is empty before the first rebuild. The pointers are good until the next
    // rebuild, so callers should not keep them.
    return m_sections ? m_sections->findChildren<MainSidebarFilterButton*>() : QList<MainSidebarFilterButton*>();
}

MainSidebarFilterButton* MainSidebar::filterButton(const ClipFilter& filter) const
{
    for (MainSidebarFilterButton* button : filterButtons()) {
        // Compares the property `makeSection` stored on the row. A filter without a row at the
        // moment, such as one whose section is folded away, yields null.
        if (button->property("filter").value<ClipFilter>() == filter)
            return button;
    }
    return nullptr;
}

void MainSidebar::rebuildSections()
{
    // The old rows go on a later turn: this may run inside one of their own presses.
    if (m_sections) {
        // The old widget lives on until the event loop deletes it. Without its name, a lookup for
        // "sections" finds the new one; hidden and out of the layout, it neither shows nor takes
        // room meanwhile.
        m_sections->setObjectName(QString());
        m_sections->hide();
        m_sectionsLayout->removeWidget(m_sections);
        m_sections->deleteLater();
    }
    m_sections = new QWidget(m_sectionsLayout->parentWidget());
    m_sections->setObjectName(QStringLiteral("sections"));
    auto* layout = new QVBoxLayout(m_sections);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSectionSpacing);
    // The second argument asks for the type rows while they are shown and also while they fold
    // away. During a fold it is false || true, and after the fold false || false.
    const QList<MainSidebarSection> sections =
        MainSidebarPresentation::sections(m_viewModel.userCategories(), m_typesExpanded || m_typesFolding);
    for (const MainSidebarSection& section : sections)
        layout->addWidget(makeSection(section, m_sections));
    m_sectionsLayout->insertWidget(0, m_sections);
}

// Stacks an optional divider, an optional header and the rows into one widget. The result belongs
// to `parent`, and the buttons and rows in it are wired to the sidebar, so the whole section can
// be discarded without any undoing.
QWidget* MainSidebar::makeSection(const MainSidebarSection& section, QWidget* parent)
{
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSectionRowSpacing);

    if (section.isSeparated) {
        auto* divider = new QFrame(view);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setFixedHeight(1);
        setTextColor(*divider, PaletteColor::Quaternary);
        layout->addSpacing(kDividerMargin);
        layout->addWidget(divider);
        layout->addSpacing(kDividerMargin);
    }

    if (section.title) {
        auto* header = new QWidget(view);
        header->setObjectName(QStringLiteral("sectionHeader"));
        auto* headerLayout = new QHBoxLayout(header);
        headerLayout->setContentsMargins(kHeaderInset, 0, kHeaderInset, kSectionHeaderGapBelow);
        headerLayout->setSpacing(kSectionHeaderSpacing);
        if (section.isCollapsible) {
            // Follows `m_typesExpanded` alone, so the chevron and its help text change as soon as
            // a fold begins, while the rows are still visible.
            const QString help = m_typesExpanded ? QStringLiteral("Collapse Types") : QStringLiteral("Expand Types");
            QToolButton* disclosure =
                symbolButton(m_typesExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                             kDisclosureSymbolSize, kDisclosureSize, help, header);
            disclosure->setObjectName(QStringLiteral("disclosure"));
            connect(disclosure, &QToolButton::clicked, this, &MainSidebar::toggleTypesExpanded);
            headerLayout->addWidget(disclosure);
        }
        auto* title = new QLabel(*section.title, header);
        title->setObjectName(QStringLiteral("sectionTitle"));
        title->setFont(sizedFont(font(), kSectionTitleSize, QFont::Bold));
        setTextColor(*title, PaletteColor::Tertiary);
        headerLayout->addWidget(title);
        headerLayout->addStretch(1);
        // The button for a new category belongs to this one section. The stretch added before it
        // moves it to the right end of the header.
        if (*section.title == kCategoriesTitle) {
            QToolButton* add = symbolButton(QStringLiteral("plus"), kNewCategorySymbolSize, kNewCategorySize,
                                            QStringLiteral("New Category"), header);
            add->setObjectName(QStringLiteral("newCategory"));
            connect(add, &QToolButton::clicked, this, &MainSidebar::beginCreateCategory);
            headerLayout->addWidget(add);
        }
        layout->addWidget(header);
    }

    // A collapsible section's rows sit in a holder of their own, which unfolds and folds
    // them by its height.
    QVBoxLayout* rowsLayout = layout;
    // A collapsed section without items gets no holder, which is how `toggleTypesExpanded` sees
    // that there is nothing to animate. Sections that do not collapse put their rows straight into
    // the section's layout.
    if (section.isCollapsible && !section.items.isEmpty()) {
        auto* rows = new FoldingRows(view);
        rows->setObjectName(QStringLiteral("typeRows"));
        rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(kSectionRowSpacing);
        // Stops the layout from imposing size limits on the holder, so the animated maximum height
        // decides how much of the rows shows.
        rowsLayout->setSizeConstraint(QLayout::SetNoConstraint);
        layout->addWidget(rows);
    }
    for (const MainSidebarItem& item : section.items) {
        // Copied because the callbacks below outlive `section`, which is part of a list local to
        // `rebuildSections`.
        const ClipFilter filter = item.filter;
        auto* row = new MainSidebarFilterButton(
            item.title(), sidebarSymbol(filter), m_viewModel.sidebarCount(filter),
            filter == m_viewModel.selectedFilter(), [this, filter] { m_viewModel.selectFilter(filter); }, view);
        row->setObjectName(QStringLiteral("filter-") + filter.rawValue());
        // `filterButton` finds the row through this property.
        row->setProperty("filter", QVariant::fromValue(filter));
        // Rows of user categories accept dropped clips, because a drop means moving the clip into
        // that category. Other filters have no category id and get neither a drop action nor a
        // menu.
        if (const std::optional<UserClipCategoryID>& category = filter.userCategoryID()) {
            const UserClipCategoryID id = *category;
            // The sidebar outlives the row: a count change may rebuild the rows before the drop lands.
            row->setDropAction([this, id](const ClipID& clip) { m_viewModel.moveClip(clip, id); }, this);
            if (item.canRename) {
                row->setContextMenuPolicy(Qt::CustomContextMenu);
                // The position arrives in the row's own coordinates; `showRowMenu` needs the row
                // to turn it into a screen position.
                connect(row, &QWidget::customContextMenuRequested, this,
                        [this, row, id](const QPoint& position) { showRowMenu(row, id, position); });
            }
        }
        rowsLayout->addWidget(row);
    }
    return view;
}

QWidget* MainSidebar::makeFooter()
{
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("footer"));
    auto* layout = new QVBoxLayout(footer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kFooterSpacing);

    // The callback is handed over as it stands, so `m_host` must be filled in before the footer is
    // built.
    auto* settings = new MainSidebarFooterButton(QStringLiteral("Settings"), QStringLiteral("gearshape"),
                                                 QStringLiteral("Ctrl+,"), m_host.showSettings, footer);
    settings->setObjectName(QStringLiteral("settings"));
    layout->addWidget(settings);

    auto* versionRow = new QWidget(footer);
    versionRow->setObjectName(QStringLiteral("versionRow"));
    versionRow->setFixedHeight(kVersionRowHeight);
    // Set on the row so that the labels inside inherit it without each being given a font.
    versionRow->setFont(sizedFont(font(), kVersionRowSize, QFont::DemiBold));
    auto* rowLayout = new QHBoxLayout(versionRow);
    rowLayout->setContentsMargins(kHeaderInset, 0, 0, 0);
    rowLayout->setSpacing(kVersionRowSpacing);
    auto* version = new QLabel(m_host.appVersionLabel, versionRow);
    version->setObjectName(QStringLiteral("version"));
    // The label shows just the text it was given; a screen reader also hears that it is the
    // version.
    version->setAccessibleName(QStringLiteral("Version ") + m_host.appVersionLabel);
    setTextColor(*version, PaletteColor::Tertiary);
    rowLayout->addWidget(version);
    auto* bar = new QLabel(QStringLiteral("|"), versionRow);
    bar->setAccessibleName(QString());
    setTextColor(*bar, PaletteColor::Tertiary);
    rowLayout->addWidget(bar);
    auto* feedback = new QToolButton(versionRow);
    feedback->setObjectName(QStringLiteral("feedback"));
    feedback->setText(QStringLiteral("Feedback"));
    feedback->setAutoRaise(true);
    feedback->setToolButtonStyle(Qt::ToolButtonTextOnly);
    feedback->setToolTip(QStringLiteral("Send Feedback"));
    feedback->setAccessibleName(QStringLiteral("Send Feedback"));
    feedback->setFocusPolicy(Qt::NoFocus);
    feedback->setCursor(Qt::PointingHandCursor);
    setTextColor(*feedback, PaletteColor::Secondary);
    connect(feedback, &QToolButton::clicked, this, [this] {
        // An empty `std::function` throws when called, so a host without a feedback action makes
        // the click do nothing.
        if (m_host.openFeedback)
            m_host.openFeedback();
    });
    rowLayout->addWidget(feedback);
    rowLayout->addStretch(1);
    layout->addWidget(versionRow);
    return footer;
}

void MainSidebar::beginCreateCategory()
{
    // The error text lives in the view model and survives a closed sheet. Clearing it first keeps
    // a message from an earlier attempt out of the new sheet.
    m_viewModel.clearCategoryNameError();
    if (m_host.showCategoryNameSheet)
        m_host.showCategoryNameSheet(CategoryNameSheetContext::create(QString()));
}

// Looks the category up by id to start the sheet with its present name. If the category has gone
// since the menu was opened, nothing opens and the error text is left as it was.
void MainSidebar::beginRenameCategory(const UserClipCategoryID& id)
{
    for (const UserClipCategory& category : m_viewModel.userCategories()) {
        if (category.id != id)
            continue;
        m_viewModel.clearCategoryNameError();
        if (m_host.showCategoryNameSheet)
            m_host.showCategoryNameSheet(CategoryNameSheetContext::rename(id, category.name));
        return;
    }
}

// The menu is a child of the sidebar, not of the row, because a rebuild may delete the row while
// the menu is open. For the same reason the action captures the id and not the row.
void MainSidebar::showRowMenu(MainSidebarFilterButton* row, const UserClipCategoryID& id, const QPoint& position)
{
    // Built when opened, so it names the category as it is now.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("categoryMenu"));
    // `popup` returns at once and nobody keeps the pointer, so the menu frees itself on closing;
    // otherwise each opening would leave one more menu behind on the sidebar.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Rename"), this, [this, id] { beginRenameCategory(id); });
    menu->popup(row->mapToGlobal(position));
}

} // namespace tovarine
