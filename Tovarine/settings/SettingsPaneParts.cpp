/*
 * Builds small widgets for settings panes and opens a confirmation dialog. The factories keep no
 * state: each returns a new widget owned by the parent it was given, with its colours, sizes and
 * accessible name already set. The two widget classes change one behaviour of their Qt base each,
 * key handling in the scroll area and background painting in the badge. The confirmation reports
 * back only through the callbacks passed in, after the opening call has returned.
 */
#include "settings/SettingsPaneParts.h"

#include "style/SymbolIcons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

namespace tovarine::settingsparts {

namespace {

constexpr int kSmallSymbol = 14;

} // namespace

ArrowlessScrollArea::ArrowlessScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The content is resized to the viewport's width, which lets the horizontal bar stay off.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    // A scroll view's ground is the Base role, whose texts take the Text colour; the
    // panes' texts keep the window's colours they were given.
    viewport()->setBackgroundRole(QPalette::Window);
}

void ArrowlessScrollArea::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // An ignored key event goes on to the parent widget. The base class would scroll with the
        // key and keep it.
        event->ignore();
        return;
    default:
        QScrollArea::keyPressEvent(event);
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
        // The inner scope ends this painter before the label opens its own, since a widget takes
        // only one active painter at a time. The capsule comes first so that the text lands on top
        // of it.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = paletteColor(PaletteColor::Quaternary, palette());
        // The opacity scales the colour's own alpha instead of replacing it: an alpha of 0.5 at an
        // opacity of 0.5 gives 0.25.
        fill.setAlphaF(static_cast<float>(fill.alphaF() * m_fillOpacity));
        const QRectF area = QRectF(rect());
        QPainterPath capsule;
        // A radius of half the height makes both ends semicircles: a badge 20 high gets a radius
        // of 10.
        capsule.addRoundedRect(area, area.height() / 2, area.height() / 2);
        painter.fillPath(capsule, fill);
    }
    QLabel::paintEvent(event);
}

QLabel* makeSymbolLabel(const QString& symbol, int size, PaletteColor color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The tint is worked out once and goes into the pixmap, so a later palette change does not
    // recolour the symbol.
    const QColor tint = paletteColor(color, parent ? parent->palette() : QPalette());
    label->setPixmap(tintedSymbolIcon(symbol, tint).pixmap(size, size));
    label->setFixedSize(size, size);
    label->setAccessibleName(QString());
    label->setProperty("symbol", symbol);
    return label;
}

QWidget* makeDivider(Qt::Orientation orientation, int leadingInset, int trailingInset, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    // Both branches are cast because the conditional operator needs one common type for the two
    // layouts.
    auto* layout = orientation == Qt::Horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(holder))
                                                 : static_cast<QBoxLayout*>(new QVBoxLayout(holder));
    // The leading inset is the left margin of a horizontal line and the top margin of a vertical
    // one.
    if (orientation == Qt::Horizontal)
        layout->setContentsMargins(leadingInset, 0, trailingInset, 0);
    else
        layout->setContentsMargins(0, leadingInset, 0, trailingInset);
    auto* line = new QFrame(holder);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    layout->addWidget(line);
    holder->setObjectName(QStringLiteral("divider"));
    return holder;
}

QPushButton* makeSymbolButton(const QString& text, const QString& symbol, QWidget* parent)
{
    auto* button = new QPushButton(symbolIcon(symbol), text, parent);
    button->setIconSize(QSize(kSmallSymbol, kSmallSymbol));
    button->setAccessibleName(text);
    // Inside a dialog an auto-default button would answer Enter while it has the focus.
    button->setAutoDefault(false);
    button->setProperty("symbol", symbol);
    return button;
}

QToolButton* makeIconButton(const QString& symbol, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(symbolIcon(symbol));
    button->setIconSize(QSize(kSmallSymbol + 2, kSmallSymbol + 2));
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
    // The box frees itself on closing, so a caller must not use the returned pointer after that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(message);
    // Stays null when no destructive text is given, and the box then offers only "Cancel".
    QPushButton* destructive =
        destructiveText ? box->addButton(*destructiveText, QMessageBox::DestructiveRole) : nullptr;
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Enter on the newly opened box and Escape both lead to "Cancel", so the destructive action
    // takes a deliberate choice.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::finished, box, [box, destructive, cancel, actions = std::move(actions)] {
        QAbstractButton* clicked = box->clickedButton();
        // Testing `destructive` first keeps a missing button from matching a null `clicked`, which
        // would run `confirm`. Empty callbacks are skipped, and `closed` runs after whichever of
        // the other two ran.
        if (destructive && clicked == destructive && actions.confirm)
            actions.confirm();
        else if (clicked == cancel && actions.cancel)
            actions.cancel();
        if (actions.closed)
            actions.closed();
    });
    box->open();
    return box;
}

} // namespace tovarine::settingsparts
