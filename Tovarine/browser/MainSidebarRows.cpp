/*
 * Draws the sidebar's rows and turns presses and clip drops on them into callbacks. A row is a
 * button with one content widget laid over its whole area: the button takes the pointer and paints
 * the plate, while the content shows the symbol, title, count and shortcut. A press runs the
 * action but leaves the checked state alone, so the owner of the selection has to change it.
 * Dropped clips take a separate path, through an action set after construction.
 */
#include "browser/MainSidebarRows.h"

#include "browser/ClipDragAndDrop.h"
#include "style/Palette.h"
#include "style/SymbolIcons.h"

#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace tovarine {

namespace {

// Lower than a desktop's usual 36: with the shortcut hint on a line of its own, every
// filter row (Trash and a few user categories included) then fits the studio's default
// height without scrolling.
constexpr int kRowHeight = 28;
constexpr int kRowInset = 10;
constexpr int kRowSpacing = 10;
constexpr int kSymbolWidth = 22;
constexpr int kSymbolSize = 15;
constexpr int kTitleSize = 14;
constexpr int kCountSize = 13;
constexpr int kCountMinimumWidth = 24;
constexpr qreal kRowRadius = 7;
constexpr int kHintSize = 12;
constexpr int kHintInset = 8;
constexpr int kHintHeight = 24;
constexpr qreal kHintRadius = 6;

// Takes family and style from the base font. The pixel size replaces whatever size the base had,
// so the rows' text doesn't follow the application font's size.
QFont sizedFont(const QFont& base, int pixels, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

/// The faintest fill: half the quaternary one.
QColor quinary(const QPalette& palette)
{
    QColor color = paletteColor(PaletteColor::Quaternary, palette);
    // Scales the alpha the palette gives instead of setting one: a quaternary alpha of 0.10
    // becomes 0.05, and the fill follows the theme.
    color.setAlphaF(color.alphaF() * 0.5F);
    return color;
}

// Changes the WindowText role alone. ElidedTitleLabel::paintEvent reads that same role, so this
// colours the self-painted title as well as plain labels.
void setTextColor(QWidget& widget, const QColor& color)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    widget.setPalette(palette);
}

} // namespace

ElidedTitleLabel::ElidedTitleLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    // Ignored makes layouts disregard the text's width, so a long title is cut instead of widening
    // the sidebar.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedTitleLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

bool ElidedTitleLabel::isElided() const
{
    // Strictly greater: a text 120 wide in 120 of room is whole, at 121 it is cut. text() keeps
    // the full title, since the cut is made only while painting.
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

void ElidedTitleLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    // The cut is worked out anew at each paint, so it follows the label's width without a resize
    // handler.
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

MainSidebarShortcutHint::MainSidebarShortcutHint(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
{
    // sizeHint() and paintEvent() both measure with font(), so the font set here decides the
    // plate's width as well as its look.
    setFont(sizedFont(font(), kHintSize, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MainSidebarShortcutHint::setText(const QString& text)
{
    // An unchanged text costs neither a new layout nor a repaint.
    if (text == m_text)
        return;
    m_text = text;
    // This makes the parent layout ask for the new sizeHint(). The repaint is requested
    // separately, because a new text of the same width moves nothing.
    updateGeometry();
    update();
}

QSize MainSidebarShortcutHint::sizeHint() const
{
    // Whole points up from the text's exact advance, so the text is never elided at this width.
    const int textWidth = qCeil(QFontMetricsF(font()).horizontalAdvance(m_text));
    // An advance of 31.2 rounds up to 32, which gives a plate 32 + 2 * 8 = 48 wide.
    return QSize(textWidth + 2 * kHintInset, kHintHeight);
}

void MainSidebarShortcutHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), kHintRadius, kHintRadius);
    painter.fillPath(plate, quinary(palette()));
    painter.setPen(paletteColor(PaletteColor::Secondary, palette()));
    const QRectF area = QRectF(rect()).adjusted(kHintInset, 0, -kHintInset, 0);
    const QFontMetricsF metrics(font());
    // The extra 0.5 absorbs rounding in the measured widths, so a text that just fits isn't cut.
    // Real eliding starts only when the plate is narrower than its hint.
    painter.drawText(area, Qt::AlignCenter, metrics.elidedText(m_text, Qt::ElideRight, area.width() + 0.5));
}

MainSidebarRowContent::MainSidebarRowContent(const QString& title, const QString& systemImage,
                                             std::optional<qint64> count, const std::optional<QString>& accessoryText,
                                             bool isSelected, QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(kRowHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kRowInset, 0, kRowInset, 0);
    // The spacing also keeps the title at least 8 points from the count.
    layout->setSpacing(kRowSpacing);

    auto* symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("symbol"));
    symbol->setFixedWidth(kSymbolWidth);
    symbol->setAlignment(Qt::AlignCenter);
    const QColor symbolColor = paletteColor(isSelected ? PaletteColor::Primary : PaletteColor::Secondary, palette());
    // The symbol is rendered once, in the colour for the selection passed in. Nothing in this
    // class recolours it later, so a row whose selection changes needs new content for its symbol
    // to match.
    symbol->setPixmap(tintedSymbolIcon(systemImage, symbolColor).pixmap(kSymbolSize, kSymbolSize));
    layout->addWidget(symbol);

    m_title = new ElidedTitleLabel(title, this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFont(sizedFont(font(), kTitleSize, QFont::DemiBold));
    setTextColor(*m_title, paletteColor(PaletteColor::Primary, palette()));
    // The title has the only stretch, so it gets what the others leave. In a row 220 wide with a
    // count of the minimum width: 220 - 20 insets - 22 symbol - 24 count - 2 * 10 spacing = 134.
    layout->addWidget(m_title, 1);

    // A count of 0 is still a count and shows as "0". Only an absent one leaves m_count null, so
    // callers of countLabel() must check for that.
    if (count) {
        m_count = new QLabel(QLocale().toString(*count), this);
        m_count->setObjectName(QStringLiteral("count"));
        m_count->setFont(sizedFont(font(), kCountSize, QFont::DemiBold));
        // With right alignment, the shared minimum width lines up short counts of different rows
        // at their last digit.
        m_count->setMinimumWidth(kCountMinimumWidth);
        m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setTextColor(*m_count, paletteColor(PaletteColor::Secondary, palette()));
        layout->addWidget(m_count);
    }
    if (accessoryText) {
        m_accessory = new MainSidebarShortcutHint(*accessoryText, this);
        m_accessory->setObjectName(QStringLiteral("accessory"));
        layout->addWidget(m_accessory);
    }
}

MainSidebarButtonBase::MainSidebarButtonBase(MainSidebarRowContent* content, std::function<void()> action,
                                             QWidget* parent)
    : QAbstractButton(parent)
    , m_content(content)
    , m_action(std::move(action))
{
    // The content must not be null. Subclasses create it without a parent, in the call to this
    // constructor, when the button can't serve as one yet; from here on the button owns and
    // deletes it.
    m_content->setParent(this);
    // Presses and the pointer belong to the button as a whole.
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Neither a click nor Tab moves the keyboard focus to a row, so it stays with the widget that
    // had it.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // An empty action is allowed: the press then does nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

QSize MainSidebarButtonBase::sizeHint() const
{
    return m_content->sizeHint();
}

// The base version toggles a checkable button on a press, before clicked() is emitted. With the
// empty override a press leaves isChecked() as it was, and a filter row can't look selected before
// the view model agrees.
void MainSidebarButtonBase::nextCheckState()
{
    // Selection is the view model's; a press only runs the action.
}

void MainSidebarButtonBase::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    // The plate depends on m_hovered, so each change of it has to ask for a repaint.
    update();
    QAbstractButton::enterEvent(event);
}

void MainSidebarButtonBase::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Being checked wins over hovering, so a selected row doesn't get lighter under the pointer. A row
// that is neither paints nothing and lets the background show. Children are painted after their
// parent, which puts the plate behind the content.
void MainSidebarButtonBase::paintEvent(QPaintEvent*)
{
    QColor fill;
    if (isChecked())
        fill = paletteColor(PaletteColor::Quaternary, palette());
    else if (m_hovered)
        fill = quinary(palette());
    else
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), kRowRadius, kRowRadius);
    painter.fillPath(plate, fill);
}

MainSidebarFilterButton::MainSidebarFilterButton(const QString& title, const QString& systemImage,
                                                 std::optional<qint64> count, bool isSelected,
                                                 std::function<void()> action, QWidget* parent)
    : MainSidebarButtonBase(new MainSidebarRowContent(title, systemImage, count, std::nullopt, isSelected),
                            std::move(action), parent)
    , m_title(title)
    , m_count(count)
{
    // This has to come before setChecked(), which does nothing on a button that isn't checkable.
    setCheckable(true);
    setChecked(isSelected);
    setAccessibleName(title);
    // Plain digits here, while the visible label follows the locale: 1234 is described as "1234"
    // but shown as "1,234" in an English locale.
    setAccessibleDescription(count ? QString::number(*count) : QString());
}

// An empty action turns drops off again. The context pointer is kept as given and handed to the
// loader at each drop, so it must still be valid whenever a clip can be dropped on the row.
void MainSidebarFilterButton::setDropAction(std::function<void(const ClipID&)> action, QObject* context)
{
    m_dropAction = std::move(action);
    m_dropContext = context ? context : this;
    setAcceptDrops(static_cast<bool>(m_dropAction));
}

void MainSidebarFilterButton::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_dropAction && isClipDrag(*event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainSidebarFilterButton::dragMoveEvent(QDragMoveEvent* event)
{
    // Moves are answered by the same test as the entry, so the row gives one answer for the whole
    // drag.
    if (m_dropAction && isClipDrag(*event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainSidebarFilterButton::dropEvent(QDropEvent* event)
{
    // The loader's result is the answer to the drag: when it returns false, the drop is ignored
    // just like a foreign drag on entry. Without an action the loader isn't called at all.
    if (m_dropAction && loadDroppedClipID(*event, m_dropContext, m_dropAction))
        event->acceptProposedAction();
    else
        event->ignore();
}

MainSidebarFooterButton::MainSidebarFooterButton(const QString& title, const QString& systemImage,
                                                 const std::optional<QString>& shortcutText,
                                                 std::function<void()> action, QWidget* parent)
    : MainSidebarButtonBase(new MainSidebarRowContent(title, systemImage, std::nullopt, shortcutText, false),
                            std::move(action), parent)
{
    // The button is never made checkable, so its plate appears only on hover. A title "Settings"
    // with the shortcut "Ctrl+," gives the tooltip "Settings (Ctrl+,)"; without a shortcut it is
    // the title alone.
    setAccessibleName(title);
    setToolTip(shortcutText ? title + QStringLiteral(" (") + *shortcutText + QStringLiteral(")") : title);
}

} // namespace tovarine
