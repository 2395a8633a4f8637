/*
 * Shows one clip's body on a rounded card, with a bar of action buttons above it and an optional
 * information section below. The constructor builds the controls once; setFields then swaps in a
 * new m_fields, updates the controls and rebuilds the body or the information where they differ.
 * Clicks look up their callback in m_fields when they happen, so a swap needs no reconnecting. The
 * "More actions" menu is created on demand and watched through an event filter that matches its
 * shortcut keys.
 */
#include "preview/ClipPreviewPane.h"

#include "preview/ClipPreviewInformationSection.h"
#include "preview/PreviewActionControls.h"
#include "preview/PreviewBodies.h"
#include "style/Palette.h"
#include "style/SymbolIcons.h"
#include "style/TextStyles.h"

#include "services/PreviewTextFormatter.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tovarine {

namespace {

constexpr int kMargin = 18;
constexpr int kBodyMargin = 16;
constexpr int kCardRadius = 10;

/// The pane's tint over the window background, as one opaque colour: the pane and
/// the card fill with it instead of blending over what lies under them.
QColor paneBackdrop(const QPalette& palette)
{
    QColor tint = palette.color(QPalette::Button);
    // Mixes 38% of the Button colour into the Window colour: a channel of 200 over one of 100
    // comes out near 138 (76 + 62).
    tint.setAlphaF(0.38f);
    // Blended by the same painter that blended the tint on screen, to the same pixel.
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(palette.color(QPalette::Window));
    // The temporary painter ends with this statement, so the pixel is complete when it is read
    // below.
    QPainter(&pixel).fillRect(pixel.rect(), tint);
    return pixel.pixelColor(0, 0);
}

/// The card the body lies on. Its antialiased shape costs more than any other part
/// of the studio's frame, and the studio repaints whole at each show: it is drawn
/// once per size and colours, over the pane's backdrop, then copied opaque.
class PreviewCard final : public QWidget {
public:
    PreviewCard()
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Qt no longer clears the area before paintEvent, so each paint has to cover the whole
        // rectangle, the corners outside the rounded shape included.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QColor fill = palette().color(QPalette::Base);
        fill.setAlphaF(0.72f);
        QColor border = paletteColor(PaletteColor::Primary, palette());
        // Scales the alpha instead of setting it, so a palette colour that is already translucent
        // stays in proportion: 0.5 becomes 0.04.
        border.setAlphaF(border.alphaF() * 0.08f);
        const QColor backdrop = paneBackdrop(palette());
        const qreal ratio = devicePixelRatioF();
        // The cached pixmap is measured in device pixels, the widget in logical ones: 400 x 300 at
        // a ratio of 1.5 needs 600 x 450. A null pixmap has size 0 x 0, so the first paint takes
        // this branch too. Whatever else comes to affect the drawing has to join this test, or the
        // card keeps its stale image.
        if (m_drawn.size() != size() * ratio || m_drawn.devicePixelRatio() != ratio || m_fill != fill ||
            m_border != border || m_backdrop != backdrop) {
            m_fill = fill;
            m_border = border;
            m_backdrop = backdrop;
            m_drawn = QPixmap(size() * ratio);
            // Set before the painter opens, so that the painter works in logical coordinates and
            // rect() spans the whole pixmap.
            m_drawn.setDevicePixelRatio(ratio);
            // Fills the corners that the rounded path leaves out with the pane's own colour, which
            // hides the card's square outline.
            m_drawn.fill(backdrop);
            QPainter painter(&m_drawn);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath card;
            card.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
            painter.fillPath(card, fill);
            painter.setPen(QPen(border, 1.0));
            // A pen of width 1 lies half on each side of its path. Moving the path in by 0.5 keeps
            // the whole stroke inside the widget, and the radius shrinks by the same 0.5 to stay
            // concentric with the fill.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius - 0.5,
                                    kCardRadius - 0.5);
        }
        QPainter(this).drawPixmap(0, 0, m_drawn);
    }

private:
    QPixmap m_drawn;
    // The colours m_drawn was painted with; they change only together with it, in paintEvent.
    QColor m_fill;
    QColor m_border;
    QColor m_backdrop;
};

// Returns a parentless holder that owns `content` through its layout; the caller has to place the
// holder or delete it.
QWidget* withMargin(QWidget* content, int margin)
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(content);
    // The holder takes over the name as it is now, so the content has to be named before it is
    // wrapped.
    holder->setObjectName(content->objectName());
    return holder;
}

/// Whether `a` and `b` draw the same body. Bytes and texts are compared by their
/// data first: a republished preview usually shares them, and a photo's bytes are
/// long. The two image cases draw alike.
bool drawsSameBody(const ClipPreviewViewState::Body& a, const ClipPreviewViewState::Body& b)
{
    using Body = ClipPreviewViewState::Body;
    // Gives the bytes of either image case, or null for a body that is no image.
    const auto imageBytes = [](const Body& body) -> const QByteArray* {
        if (const auto* image = body.as<Body::ImagePreview>())
            return &image->data;
        if (const auto* image = body.as<Body::Image>())
            return &image->data;
        return nullptr;
    };
    // An image against anything else is a difference, since `right` is then null. Buffers that are
    // shared count as equal without a walk through their bytes.
    if (const QByteArray* left = imageBytes(a)) {
        const QByteArray* right = imageBytes(b);
        return right && (left->isSharedWith(*right) || *left == *right);
    }
    const auto* left = a.as<Body::Text>();
    const auto* right = b.as<Body::Text>();
    if (left && right)
        return left->text.isSharedWith(right->text) || left->text == right->text;
    // Reached by the remaining cases and by mixed pairs, such as a text against an image.
    return a == b;
}

/// The "More actions" entries: title, key, the flag that enables it besides a clip
/// being present (none: always), and the action.
struct MoreActionEntry {
    const char* title;
    QKeySequence key;
    // Pointers to members rather than values: they are resolved against m_fields at the time of
    // use, so an entry stays valid after setFields replaces the fields.
    bool ClipPreviewPane::Fields::*flag;
    std::function<void()> ClipPreviewPane::Fields::*action;
};

// The order here is the order in the menu, and applyControlStates pairs entries with the menu's
// actions by index. A separator or an extra action in the menu would shift that pairing.
QList<MoreActionEntry> moreActionEntries()
{
    using Fields = ClipPreviewPane::Fields;
    return {
        {"Rename...", QKeySequence(Qt::CTRL | Qt::Key_R), &Fields::canRename, &Fields::renameAction},
        {"Save Clip As...", QKeySequence(Qt::CTRL | Qt::Key_S), &Fields::canSave, &Fields::saveAction},
        {"Paste as Plain Text", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), nullptr, &Fields::pastePlainTextAction},
        {"Delete", QKeySequence(Qt::Key_Backspace), nullptr, &Fields::deleteAction}};
}

} // namespace

// `applications` is kept by reference and handed to each information section, so it has to outlive
// the pane. The build order matters: the controls exist before applyControlStates uses them, and
// the card is in m_content before the information is added below it.
ClipPreviewPane::ClipPreviewPane(Fields fields, hostkit::DesktopApplications& applications, QWidget* parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
    , m_applications(applications)
{
    setMinimumWidth(kMinimumWidth);
    // Its fill is opaque: nothing behind it is painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The header: the bar at the trailing edge, never compressed.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(kMargin, kMargin, kMargin, 14);
    header->setSpacing(0);
    // The stretch takes the spare width and pushes the bar to the trailing edge.
    header->addStretch(1);
    m_bar = new QWidget;
    m_bar->setObjectName(QStringLiteral("actionBar"));
    m_bar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(8);
    header->addWidget(m_bar);
    layout->addLayout(header);

    // Every control calls the fields it shows at the moment, never those it was built with.
    m_copy = new PreviewActionButton(PreviewActionLabel{QStringLiteral("doc.on.doc"), QStringLiteral("Copy")},
                                     PreviewActionEmphasis::Primary);
    m_copy->setObjectName(QStringLiteral("copy"));
    m_copy->setToolTip(QStringLiteral("Copy selected clip"));
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        // An empty std::function throws when called, so each handler tests its callback first; a
        // field left unset makes the control do nothing.
        if (hasClip() && m_fields.copyAction)
            m_fields.copyAction();
    });
    bar->addWidget(m_copy);

    m_edit = new PreviewActionButton(PreviewIconActionLabel{QStringLiteral("square.and.pencil")},
                                     PreviewActionEmphasis::Standard);
    m_edit->setObjectName(QStringLiteral("edit"));
    m_edit->setToolTip(QStringLiteral("Edit selected text"));
    m_edit->setAccessibleName(QStringLiteral("Edit selected text"));
    connect(m_edit, &QAbstractButton::clicked, this, [this] {
        // Editing hangs on its own flag, the same one that enables the button in
        // applyControlStates.
        if (m_fields.canEditText && m_fields.editTextAction)
            m_fields.editTextAction();
    });
    bar->addWidget(m_edit);

    m_openIn = new OpenInControl(
        m_fields.openInOptions,
        [this] {
            if (m_fields.openInDefaultAction)
                m_fields.openInDefaultAction();
        },
        [this](const OpenInApplicationViewState& application) {
            if (m_fields.openInApplicationAction)
                m_fields.openInApplicationAction(application);
        },
        [this] {
            if (m_fields.openInOtherApplicationAction)
                m_fields.openInOtherApplicationAction();
        });
    bar->addWidget(m_openIn);
    // The control passes the widget to anchor to, and the pane forwards it unchanged to the share
    // callback.
    m_share = new ShareControl(m_fields.shareOptions, [this](QWidget* anchor) {
        if (m_fields.shareAction)
            m_fields.shareAction(anchor);
    });
    bar->addWidget(m_share);

    m_pin = new PreviewActionButton(PreviewIconActionLabel{QStringLiteral("pin")}, PreviewActionEmphasis::Standard);
    m_pin->setObjectName(QStringLiteral("pin"));
    connect(m_pin, &QAbstractButton::clicked, this, [this] {
        if (hasClip() && m_fields.pinAction)
            m_fields.pinAction();
    });
    bar->addWidget(m_pin);

    m_more = new PreviewSymbolButton(QStringLiteral("ellipsis"), 16, QSize(38, 32));
    m_more->setToolTip(QStringLiteral("More actions"));
    m_more->setAccessibleName(QStringLiteral("More actions"));
    m_more->setObjectName(QStringLiteral("moreActions"));
    connect(m_more, &QAbstractButton::clicked, this, &ClipPreviewPane::openMoreActions);
    bar->addWidget(m_more);
    // m_menu is still null here, so this sets the buttons and returns before the part about the
    // menu.
    applyControlStates();

    // The content: the card, then the information under it.
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(kMargin, 0, kMargin, kMargin);
    m_content->setSpacing(16);
    auto* card = new PreviewCard;
    card->setObjectName(QStringLiteral("previewCard"));
    m_cardLayout = new QVBoxLayout(card);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_body = makeBody();
    m_cardLayout->addWidget(m_body);
    // Stretch 1 gives the card the spare height; the information is added without a stretch.
    m_content->addWidget(card, 1);
    replaceInformation();
    layout->addLayout(m_content, 1);
}

void ClipPreviewPane::setFields(Fields fields)
{
    // Both comparisons have to come before the move below, which overwrites the old fields.
    // Pinning the shown clip leaves the ID and body equal, so just the controls change. Another
    // clip with the same text still gets a new body, and so starts without the old scroll position
    // and selection.
    const bool keepsBody =
        fields.preview.clipID == m_fields.preview.clipID && drawsSameBody(fields.preview.body, m_fields.preview.body);
    const bool keepsInformation = fields.preview.information == m_fields.preview.information;
    // The calls that follow take no arguments and read m_fields, so the new value has to be in
    // place first.
    m_fields = std::move(fields);
    applyControlStates();
    if (!keepsBody)
        replaceBody();
    if (!keepsInformation)
        replaceInformation();
}

void ClipPreviewPane::applyControlStates()
{
    const bool clip = hasClip();
    m_copy->setEnabled(clip);
    m_edit->setEnabled(m_fields.canEditText);
    m_openIn->setOptions(m_fields.openInOptions);
    m_share->setOptions(m_fields.shareOptions);
    const bool pinned = m_fields.preview.isPinned;
    // The icon and the texts name what a click will do, not the current state: a pinned clip shows
    // "pin.slash" and "Unpin selected clip".
    m_pin->setSystemImage(pinned ? QStringLiteral("pin.slash") : QStringLiteral("pin"));
    m_pin->setToolTip(pinned ? QStringLiteral("Unpin selected clip") : QStringLiteral("Pin selected clip"));
    m_pin->setAccessibleName(m_pin->toolTip());
    m_pin->setEnabled(clip);
    m_more->setEnabled(clip);
    // m_menu is a QPointer and turns null by itself when the menu is destroyed.
    if (!m_menu)
        return;
    // An open menu follows too; without a clip it has nothing to act on.
    if (!clip) {
        // The menu has WA_DeleteOnClose, so closing it also disposes of it.
        m_menu->close();
        return;
    }
    const QList<MoreActionEntry> entries = moreActionEntries();
    const QList<QAction*> actions = m_menu->actions();
    // Index 1, "Save Clip As...", follows canSave, for example, while indexes 2 and 3 have no flag
    // and stay enabled as long as there is a clip.
    for (qsizetype index = 0; index < entries.size() && index < actions.size(); ++index)
        actions[index]->setEnabled(!entries[index].flag || m_fields.*(entries[index].flag));
}

// Puts the new body in the old one's place in the card's layout. m_body is reassigned before the
// old widget goes, so body() does not return a deleted widget.
void ClipPreviewPane::replaceBody()
{
    QWidget* old = m_body;
    m_body = makeBody();
    // replaceWidget hands back the old layout item, which then belongs to the caller. Deleting the
    // item does not delete its widget, hence the second delete.
    delete m_cardLayout->replaceWidget(old, m_body);
    delete old;
}

void ClipPreviewPane::replaceInformation()
{
    // Deleting a widget also takes it out of its layout; on the first call the pointer is null and
    // this does nothing.
    delete m_information;
    m_information = nullptr;
    if (!m_fields.preview.information)
        return;
    m_information = new ClipPreviewInformationSection(*m_fields.preview.information, m_applications);
    // Appended after the card, the first item of m_content, so the section always ends up below
    // it.
    m_content->addWidget(m_information);
}

ClipPreviewPane::~ClipPreviewPane()
{
    // The menu is a child of the pane and would otherwise be deleted by the base destructor, after
    // m_fields and m_menu are gone. The filter comes off first, so that the events of its closing
    // do not come back to a pane being destroyed.
    if (m_menu) {
        m_menu->removeEventFilter(this);
        delete m_menu;
    }
}

QMenu* ClipPreviewPane::moreActionsMenu() const
{
    // m_menu holds a plain QWidget, so the cast gives null both when no menu exists and when its
    // QMenu part is already destroyed.
    return qobject_cast<QMenu*>(m_menu.data());
}

// Builds the widget for the current body case and returns it without a parent; the caller puts it
// into m_cardLayout, which gives it one. Each case sets its own object name.
QWidget* ClipPreviewPane::makeBody()
{
    using Body = ClipPreviewViewState::Body;
    const Body& body = m_fields.preview.body;
    if (const auto* loading = body.as<Body::Loading>()) {
        auto* holder = new QWidget;
        holder->setObjectName(QStringLiteral("loading"));
        auto* layout = new QVBoxLayout(holder);
        layout->setSpacing(12);
        layout->addWidget(
            new PreviewPlaceholder(QStringLiteral("Preparing Preview"), loading->message, loading->systemImage), 1);
        auto* progress = new QProgressBar;
        // An empty range turns the bar into a busy indicator, as there is no progress to measure.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(120, 6);
        layout->addWidget(progress, 0, Qt::AlignHCenter);
        layout->addSpacing(24);
        return holder;
    }
    if (const auto* text = body.as<Body::Text>()) {
        auto* view = new QPlainTextEdit;
        view->setObjectName(QStringLiteral("text"));
        view->setReadOnly(true);
        view->setFrameShape(QFrame::NoFrame);
        // Laid out as shown: a character of thousands of marks would cost each show its shaping.
        view->setPlainText(PreviewTextFormatter::boundedCharacters(text->text));
        // Text can be selected by mouse and by keyboard; no editing flag is set, so it stays
        // read-only.
        view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The family comes from the system's fixed-width font, the size from the body text style.
        mono.setPointSizeF(textFont(TextStyle::Body, std::nullopt, font()).pointSizeF());
        view->setFont(mono);
        // The margin lies inside the document instead of around the view as in withMargin, so the
        // view fills the card and its scroll bar sits at the card's edge.
        view->document()->setDocumentMargin(kBodyMargin);
        view->viewport()->setAutoFillBackground(false);
        // Lets the card's own fill show through behind the text.
        view->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
        return view;
    }
    // This case and the next build the same widget, which is why drawsSameBody may treat them as
    // one.
    if (const auto* image = body.as<Body::ImagePreview>()) {
        auto* preview = new ImagePreview(image->data);
        preview->setObjectName(QStringLiteral("image"));
        return withMargin(preview, kBodyMargin);
    }
    if (const auto* image = body.as<Body::Image>()) {
        auto* preview = new ImagePreview(image->data);
        preview->setObjectName(QStringLiteral("image"));
        return withMargin(preview, kBodyMargin);
    }
    if (const auto* group = body.as<Body::Group>()) {
        auto* preview = new GroupPreview(group->items);
        preview->setObjectName(QStringLiteral("group"));
        return withMargin(preview, kBodyMargin);
    }
    if (const auto* placeholder = body.as<Body::Placeholder>()) {
        auto* view = new PreviewPlaceholder(placeholder->title, placeholder->message, placeholder->systemImage);
        view->setObjectName(QStringLiteral("placeholder"));
        return view;
    }
    // No case matched, so there is no body to show.
    auto* none = new PreviewPlaceholder(QStringLiteral("No Clip Selected"),
                                        QStringLiteral("Choose a clip to preview it."), QStringLiteral("sidebar.left"));
    none->setObjectName(QStringLiteral("noSelection"));
    return none;
}

void ClipPreviewPane::openMoreActions()
{
    // A second call while the menu is open does nothing, so m_menu stands for one menu at a time.
    if (!hasClip() || m_menu)
        return;
    // Built on opening and gone once closed: its keys act only while it is open.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MoreActionEntry& entry : moreActionEntries()) {
        QAction* action = menu->addAction(QString::fromLatin1(entry.title));
        action->setShortcut(entry.key);
        // Keeps the keys from acting across the window, where Backspace would delete a clip. The
        // shortcut is displayed beside the title and matched in eventFilter.
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setEnabled(!entry.flag || m_fields.*(entry.flag));
        // The fields of the moment: the pane may follow a change while the menu is open.
        connect(action, &QAction::triggered, this, [this, entry] {
            if (hasClip() && (!entry.flag || m_fields.*(entry.flag)) && m_fields.*(entry.action))
                (m_fields.*(entry.action))();
        });
        // Comparing the member pointer finds the delete entry whatever its title or position.
        if (entry.action == &Fields::deleteAction)
            action->setObjectName(QStringLiteral("delete"));
    }
    m_menu = menu;
    // The menu's own keys: a menu does not look at its entries' shortcuts by itself.
    menu->installEventFilter(this);
    // Opens below the button's lower left corner and returns at once, so setFields can run while
    // the menu is up.
    menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height())));
}

bool ClipPreviewPane::eventFilter(QObject* watched, QEvent* event)
{
    // Takes only key presses sent to the open menu; anything else goes the usual way.
    if (!m_menu || watched != m_menu.data() || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* press = static_cast<QKeyEvent*>(event);
    // Key and modifiers together: Ctrl+R matches "Rename...", while R alone matches nothing here
    // and stays with the menu.
    const QKeySequence typed(press->keyCombination());
    for (QAction* entry : m_menu->actions()) {
        if (entry->shortcut().isEmpty() || entry->shortcut() != typed)
            continue;
        // Triggering runs a callback that may lead to the menu being closed and destroyed. This
        // guarded copy tells afterwards whether it still exists.
        const QPointer<QWidget> menu = m_menu;
        if (entry->isEnabled())
            entry->trigger();
        if (menu)
            menu->close();
        // The key counts as handled even if its entry is disabled: Ctrl+S without canSave runs
        // nothing but still closes the menu.
        return true;
    }
    // Keys without an entry, such as the arrows and Escape, reach the menu's own handling.
    return QWidget::eventFilter(watched, event);
}

void ClipPreviewPane::paintEvent(QPaintEvent*)
{
    // Covers the full rectangle, as WA_OpaquePaintEvent requires, in the same colour the card uses
    // for its corners.
    QPainter(this).fillRect(rect(), paneBackdrop(palette()));
}

} // namespace tovarine
