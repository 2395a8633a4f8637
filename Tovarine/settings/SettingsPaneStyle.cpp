/*
 * Sets the common look of settings panes and builds the widgets they are made of. A pane's column
 * is started with its margins, filled with titles, cards and message lines, and then closed with a
 * stretch, which has to come last. Colours come from a palette through paletteColor: painted
 * backgrounds look it up at every paint, while label colours and tinted symbols are fixed when
 * they are set. Apart from the picker's button group and a badge's opacity the widgets here add no
 * state of their own, and answers come back through a signal or through callbacks.
 */
#include "settings/SettingsPaneStyle.h"

#include "style/SymbolIcons.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace tovarine::settingsstyle {

QColor cardFill(const QPalette& palette)
{
    QColor fill = paletteColor(PaletteColor::Quaternary, palette);
    // Scales the alpha the colour already has: with kCardFillOpacity at 0.55, an alpha of 0.2
    // becomes 0.11.
    fill.setAlphaF(static_cast<float>(fill.alphaF() * kCardFillOpacity));
    return fill;
}

QVBoxLayout* makePaneColumn(QWidget* pane)
{
    // Constructing the layout with `pane` installs it there, so the pane must not have a layout
    // yet.
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(kPaneHorizontalMargin, kPaneVerticalMargin, kPaneHorizontalMargin, kPaneVerticalMargin);
    column->setSpacing(kPaneSpacing);
    return column;
}

void finishPaneColumn(QVBoxLayout* column)
{
    // Call this after the last block has been added; a block added later would sit below the
    // stretch, at the bottom of the pane.
    column->addStretch(1);
}

SettingsCard::SettingsCard(QWidget* parent)
    : QWidget(parent)
{
    // The vertical Minimum policy makes the size hint the least height, so a short pane cannot
    // squeeze the card's content. Spare height goes to the stretch at the end of the column.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void SettingsCard::setCardLayout(QBoxLayout* layout, int inset)
{
    // Replaces any margins the layout had. The card then owns the layout, and Qt refuses a second
    // one, so call this once per card.
    layout->setContentsMargins(inset, inset, inset, inset);
    setLayout(layout);
}

void SettingsCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCardCornerRadius, kCardCornerRadius);
    // The fill is worked out at each paint, so the card follows a palette change without further
    // work.
    painter.fillPath(shape, cardFill(palette()));
}

QLabel* makeText(const QString& text, TextStyle style, std::optional<QFont::Weight> weight, PaletteColor color,
                 bool wraps, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // The style is applied on top of the parent's font, or the default font when there is no
    // parent.
    label->setFont(textFont(style, weight, parent ? parent->font() : QFont()));
    label->setWordWrap(wraps);
    if (wraps) {
        // A wrapped label asks for the height of its lines at the width it gets.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        label->setSizePolicy(policy);
    }
    setTextColor(label, color);
    return label;
}

QLabel* makeGroupTitle(const QString& text, QWidget* parent)
{
    return makeText(text, TextStyle::Headline, std::nullopt, PaletteColor::Primary, false, parent);
}

void setTextColor(QLabel* label, PaletteColor color)
{
    QPalette palette = label->palette();
    // The colour is looked up in the parent's palette when there is one, so a colour set here
    // earlier does not feed into the next lookup. Only WindowText changes, the role a label draws
    // its text with.
    palette.setColor(QPalette::WindowText,
                     paletteColor(color, label->parentWidget() ? label->parentWidget()->palette() : label->palette()));
    label->setPalette(palette);
}

QLabel* makeMessageLine(QWidget* parent)
{
    QLabel* line = makeText({}, TextStyle::Footnote, std::nullopt, PaletteColor::Secondary, true, parent);
    line->setContentsMargins(kCardInset, 0, kCardInset, 0);
    line->setObjectName(QStringLiteral("message"));
    // A box layout skips hidden widgets, so an unused message line takes no room under its card.
    line->hide();
    return line;
}

void showMessage(QLabel* line, const std::optional<QString>& message, PaletteColor color)
{
    // No message clears the text and hides the line. A message that is present but empty still
    // shows the line, because visibility depends on the optional and not on its text.
    line->setText(message.value_or(QString()));
    setTextColor(line, color);
    line->setVisible(message.has_value());
}

QPushButton* makeSymbolButton(const QString& symbol, const QString& title, SymbolButtonSize size, QWidget* parent,
                              const QString& accessibleName)
{
    auto* button = new QPushButton(symbolIcon(symbol), title, parent);
    button->setProperty("symbol", symbol);
    button->setIconSize(QSize(kButtonSymbolSize, kButtonSymbolSize));
    button->setAutoDefault(false);
    button->setAccessibleName(accessibleName.isEmpty() ? title : accessibleName);
    // A compact button is held at its size hint for the callout font. A regular one keeps the font
    // and size policy a push button has by default.
    if (size == SymbolButtonSize::Compact) {
        button->setFont(textFont(TextStyle::Callout, std::nullopt, parent ? parent->font() : QFont()));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    return button;
}

QWidget* makeDivider(Qt::Orientation orientation, DividerTone tone, int leadingInset, int trailingInset,
                     QWidget* parent)
{
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("divider"));
    // The casts give the two layout types the common base that the conditional operator needs.
    QBoxLayout* layout = orientation == Qt::Horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(holder))
                                                       : static_cast<QBoxLayout*>(new QVBoxLayout(holder));
    if (orientation == Qt::Horizontal)
        layout->setContentsMargins(leadingInset, 0, trailingInset, 0);
    else
        layout->setContentsMargins(0, leadingInset, 0, trailingInset);
    auto* line = new QFrame(holder);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain frame line is drawn in its foreground role, WindowText by default. The faint tone
    // recolours that role and fixes the thickness to one pixel; the other tone switches the role
    // to Mid and leaves the thickness to the frame.
    if (tone == DividerTone::Faint) {
        if (orientation == Qt::Horizontal)
            line->setFixedHeight(1);
        else
            line->setFixedWidth(1);
        QPalette palette = line->palette();
        palette.setColor(QPalette::WindowText, paletteColor(PaletteColor::Tertiary, palette));
        line->setPalette(palette);
    } else {
        line->setForegroundRole(QPalette::Mid);
    }
    layout->addWidget(line);
    return holder;
}

QPixmap roundedAppIcon(int size, qreal cornerRadius, qreal devicePixelRatio)
{
    QIcon icon = QApplication::windowIcon();
    // An application without a window icon gets the bundled symbol, so the picture is not left
    // blank.
    if (icon.isNull())
        icon = symbolIcon(u"app");
    // All drawing is done in device pixels: a size of 32 at a ratio of 1.5 gives a side of 48, and
    // a corner radius of 8 becomes 12.
    const int side = qRound(size * devicePixelRatio);
    QPixmap result(side, side);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, side, side), cornerRadius * devicePixelRatio, cornerRadius * devicePixelRatio);
    painter.setClipPath(shape);
    icon.paint(&painter, result.rect());
    painter.end();
    // Set only after painting has ended. With the ratio set earlier the painter would scale
    // coordinates that are already in device pixels a second time.
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

SegmentedPicker::SegmentedPicker(const QStringList& titles, QWidget* parent, Width width)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int index = 0; index < titles.size(); ++index) {
        auto* button = new QPushButton(titles.at(index), this);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setAccessibleName(titles.at(index));
        button->setSizePolicy(width == Width::Filling ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                              QSizePolicy::Fixed);
        // The title's position becomes the button's id, and select, selectedIndex, segment and the
        // signal all rely on that. The group is exclusive by default, so checking one segment
        // unchecks the others.
        m_group->addButton(button, index);
        row->addWidget(button);
    }
    // Fitted segments need the stretch to hold them at the leading edge; filling ones share the
    // whole row.
    if (width == Width::Fitted)
        row->addStretch(1);
    // idClicked answers clicks and not changes of state, so clicking the segment that is already
    // checked emits again.
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::segmentChosen);
}

void SegmentedPicker::select(int index)
{
    // Silences the group's signals until the function returns. An index without a segment leaves
    // the selection as it was.
    const QSignalBlocker blocker(m_group);
    if (QAbstractButton* button = m_group->button(index))
        button->setChecked(true);
}

int SegmentedPicker::selectedIndex() const
{
    // Gives -1 while no segment is checked, as is the case until the first select or click.
    return m_group->checkedId();
}

QPushButton* SegmentedPicker::segment(int index) const
{
    // Null when no segment has this index.
    return qobject_cast<QPushButton*>(m_group->button(index));
}

ArrowlessScrollArea::ArrowlessScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so nothing needs the horizontal bar that is switched
    // off below.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    // A scroll view's ground is the Base role, whose texts take the Text colour; the
    // panes' texts keep the window's colours they were given.
    viewport()->setBackgroundRole(QPalette::Window);
}

void ArrowlessScrollArea::keyPressEvent(QKeyEvent* event)
{
    // Only keys the helper did not take reach the base class, which would otherwise scroll on an
    // arrow key.
    if (!passArrowKeyToWindow(event))
        QScrollArea::keyPressEvent(event);
}

bool passArrowKeyToWindow(QKeyEvent* event)
{
    // Modifiers are not looked at, so Shift+Up counts as an arrow key too. After true the caller
    // must not handle the event further, or it loses the ignored state that sends it to the parent
    // widget.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        event->ignore();
        return true;
    default:
        return false;
    }
}

CapsuleBadge::CapsuleBadge(const QString& text, qreal fillOpacity, int horizontalInset, int verticalInset,
                           QWidget* parent)
    : QLabel(text, parent)
    , m_fillOpacity(fillOpacity)
{
    setTextFormat(Qt::PlainText);
    setContentsMargins(horizontalInset, verticalInset, horizontalInset, verticalInset);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleBadge::paintEvent(QPaintEvent* event)
{
    {
        // This painter has to end before QLabel::paintEvent starts another one on the same widget,
        // hence the inner scope. Painting the capsule first keeps it behind the text.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = paletteColor(PaletteColor::Quaternary, palette());
        fill.setAlphaF(static_cast<float>(fill.alphaF() * m_fillOpacity));
        const QRectF area = QRectF(rect());
        QPainterPath capsule;
        // Half the height as radius rounds the ends fully: a badge 18 high gets a radius of 9.
        capsule.addRoundedRect(area, area.height() / 2, area.height() / 2);
        painter.fillPath(capsule, fill);
    }
    QLabel::paintEvent(event);
}

QLabel* makeSymbolLabel(const QString& symbol, int size, PaletteColor color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    const QColor tint = paletteColor(color, parent ? parent->palette() : QPalette());
    // The tint is drawn into the pixmap here, so a label made before a palette change keeps its
    // old colour.
    label->setPixmap(tintedSymbolIcon(symbol, tint).pixmap(size, size));
    label->setFixedSize(size, size);
    label->setAccessibleName(QString());
    label->setProperty("symbol", symbol);
    return label;
}

QToolButton* makeIconButton(const QString& symbol, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(symbolIcon(symbol));
    // Two more than on text buttons, 16 against 14.
    button->setIconSize(QSize(kButtonSymbolSize + 2, kButtonSymbolSize + 2));
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setProperty("symbol", symbol);
    return button;
}

QMessageBox* openConfirmation(QWidget* owner, const QString& title, const QString& message,
                              const std::optional<QString>& destructiveText, ConfirmationActions actions)
{
    auto* box = new QMessageBox(owner);
    // The box deletes itself once closed, so the returned pointer is good only until then.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(message);
    QPushButton* destructive =
        destructiveText ? box->addButton(*destructiveText, QMessageBox::DestructiveRole) : nullptr;
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // With "Cancel" as both default and escape button, pressing Enter or Escape straight away does
    // not run `confirm`.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The lambda owns the callbacks, and with the box as context the connection ends with it.
    // `confirm` and `cancel` exclude each other, and `closed` follows even when neither ran.
    QObject::connect(box, &QMessageBox::finished, box, [box, destructive, cancel, actions = std::move(actions)] {
        QAbstractButton* clicked = box->clickedButton();
        if (destructive && clicked == destructive && actions.confirm)
            actions.confirm();
        else if (clicked == cancel && actions.cancel)
            actions.cancel();
        if (actions.closed)
            actions.closed();
    });
    // Returns without waiting for an answer, so code after the call must not assume that the user
    // has decided.
    box->open();
    return box;
}

} // namespace tovarine::settingsstyle
