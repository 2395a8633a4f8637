#include "preview/ClipPreviewPane.h"

#include "preview/ClipPreviewInformationSection.h"
#include "preview/PreviewActionControls.h"
#include "preview/PreviewBodies.h"
#include "style/Palette.h"
#include "style/SymbolIcons.h"
#include "style/TextStyles.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tovarine {

namespace {

constexpr int kMargin = 18;
constexpr int kBodyMargin = 16;
constexpr int kCardRadius = 10;

/// The card the body lies on.
class PreviewCard final : public QWidget {
public:
    PreviewCard() { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
        QColor fill = palette().color(QPalette::Base);
        fill.setAlphaF(0.72f);
        painter.fillPath(card, fill);
        QColor border = paletteColor(PaletteColor::Primary, palette());
        border.setAlphaF(border.alphaF() * 0.08f);
        painter.setPen(QPen(border, 1.0));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius - 0.5, kCardRadius - 0.5);
    }
};

QWidget* withMargin(QWidget* content, int margin)
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(content);
    holder->setObjectName(content->objectName());
    return holder;
}

} // namespace

ClipPreviewPane::ClipPreviewPane(Fields fields, hostkit::DesktopApplications& applications, QWidget* parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
{
    setMinimumWidth(kMinimumWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The header: the bar at the trailing edge, never compressed.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(kMargin, kMargin, kMargin, 14);
    header->setSpacing(0);
    header->addStretch(1);
    m_bar = new QWidget;
    m_bar->setObjectName(QStringLiteral("actionBar"));
    m_bar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(8);
    header->addWidget(m_bar);
    layout->addLayout(header);

    const bool clip = hasClip();
    m_copy = new PreviewActionButton(PreviewActionLabel{QStringLiteral("doc.on.doc"), QStringLiteral("Copy")},
                                     PreviewActionEmphasis::Primary);
    m_copy->setObjectName(QStringLiteral("copy"));
    m_copy->setToolTip(QStringLiteral("Copy selected clip"));
    m_copy->setEnabled(clip);
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        if (hasClip() && m_fields.copyAction)
            m_fields.copyAction();
    });
    bar->addWidget(m_copy);

    m_edit = new PreviewActionButton(PreviewIconActionLabel{QStringLiteral("square.and.pencil")},
                                     PreviewActionEmphasis::Standard);
    m_edit->setObjectName(QStringLiteral("edit"));
    m_edit->setToolTip(QStringLiteral("Edit selected text"));
    m_edit->setAccessibleName(QStringLiteral("Edit selected text"));
    m_edit->setEnabled(m_fields.canEditText);
    connect(m_edit, &QAbstractButton::clicked, this, [this] {
        if (m_fields.canEditText && m_fields.editTextAction)
            m_fields.editTextAction();
    });
    bar->addWidget(m_edit);

    m_openIn = new OpenInControl(m_fields.openInOptions, m_fields.openInDefaultAction, m_fields.openInApplicationAction,
                                 m_fields.openInOtherApplicationAction);
    bar->addWidget(m_openIn);
    m_share = new ShareControl(m_fields.shareOptions, m_fields.shareAction);
    bar->addWidget(m_share);

    const bool pinned = m_fields.preview.isPinned;
    m_pin =
        new PreviewActionButton(PreviewIconActionLabel{pinned ? QStringLiteral("pin.slash") : QStringLiteral("pin")},
                                PreviewActionEmphasis::Standard);
    m_pin->setObjectName(QStringLiteral("pin"));
    m_pin->setToolTip(pinned ? QStringLiteral("Unpin selected clip") : QStringLiteral("Pin selected clip"));
    m_pin->setAccessibleName(m_pin->toolTip());
    m_pin->setEnabled(clip);
    connect(m_pin, &QAbstractButton::clicked, this, [this] {
        if (hasClip() && m_fields.pinAction)
            m_fields.pinAction();
    });
    bar->addWidget(m_pin);

    m_more = new PreviewSymbolButton(QStringLiteral("ellipsis"), 16, QSize(38, 32));
    m_more->setToolTip(QStringLiteral("More actions"));
    m_more->setAccessibleName(QStringLiteral("More actions"));
    m_more->setObjectName(QStringLiteral("moreActions"));
    m_more->setEnabled(clip);
    connect(m_more, &QAbstractButton::clicked, this, &ClipPreviewPane::openMoreActions);
    bar->addWidget(m_more);

    // The content: the card, then the information under it.
    auto* content = new QVBoxLayout;
    content->setContentsMargins(kMargin, 0, kMargin, kMargin);
    content->setSpacing(16);
    auto* card = new PreviewCard;
    card->setObjectName(QStringLiteral("previewCard"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    m_body = makeBody();
    cardLayout->addWidget(m_body);
    content->addWidget(card, 1);
    if (m_fields.preview.information)
        content->addWidget(new ClipPreviewInformationSection(*m_fields.preview.information, applications));
    layout->addLayout(content, 1);
}

ClipPreviewPane::~ClipPreviewPane()
{
    if (m_menu) {
        m_menu->removeEventFilter(this);
        delete m_menu;
    }
}

QMenu* ClipPreviewPane::moreActionsMenu() const
{
    return qobject_cast<QMenu*>(m_menu.data());
}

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
        view->setPlainText(text->text);
        view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(textFont(TextStyle::Body, std::nullopt, font()).pointSizeF());
        view->setFont(mono);
        view->document()->setDocumentMargin(kBodyMargin);
        view->viewport()->setAutoFillBackground(false);
        view->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
        return view;
    }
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
    auto* none = new PreviewPlaceholder(QStringLiteral("No Clip Selected"),
                                        QStringLiteral("Choose a clip to preview it."), QStringLiteral("sidebar.left"));
    none->setObjectName(QStringLiteral("noSelection"));
    return none;
}

void ClipPreviewPane::openMoreActions()
{
    if (!hasClip() || m_menu)
        return;
    // Built on opening and gone once closed: its keys act only while it is open.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [&](const QString& title, const QKeySequence& key, bool enabled,
                         const std::function<void()>& action) {
        QAction* entry = menu->addAction(title);
        entry->setShortcut(key);
        entry->setShortcutContext(Qt::WidgetShortcut);
        entry->setEnabled(enabled);
        connect(entry, &QAction::triggered, this, [action, enabled] {
            if (enabled && action)
                action();
        });
        return entry;
    };
    add(QStringLiteral("Rename..."), QKeySequence(Qt::CTRL | Qt::Key_R), m_fields.canRename, m_fields.renameAction);
    add(QStringLiteral("Save Clip As..."), QKeySequence(Qt::CTRL | Qt::Key_S), m_fields.canSave, m_fields.saveAction);
    add(QStringLiteral("Paste as Plain Text"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), true,
        m_fields.pastePlainTextAction);
    QAction* remove = add(QStringLiteral("Delete"), QKeySequence(Qt::Key_Backspace), true, m_fields.deleteAction);
    remove->setObjectName(QStringLiteral("delete"));
    m_menu = menu;
    // The menu's own keys: a menu does not look at its entries' shortcuts by itself.
    menu->installEventFilter(this);
    menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height())));
}

bool ClipPreviewPane::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_menu || watched != m_menu.data() || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* press = static_cast<QKeyEvent*>(event);
    const QKeySequence typed(press->keyCombination());
    for (QAction* entry : m_menu->actions()) {
        if (entry->shortcut().isEmpty() || entry->shortcut() != typed)
            continue;
        const QPointer<QWidget> menu = m_menu;
        if (entry->isEnabled())
            entry->trigger();
        if (menu)
            menu->close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ClipPreviewPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor background = palette().color(QPalette::Button);
    background.setAlphaF(0.38f);
    painter.fillRect(rect(), background);
}

} // namespace tovarine
