/*
 * Stacks a symbol, a title, a wrapped description and, on request, a button in the middle of the
 * space it is given. `setContent` stores the symbol's name as well as the texts, so that
 * `applyStyle` can draw everything again when the palette or font changes.
 */
#include "browser/EmptyStateView.h"

#include "style/Palette.h"
#include "style/SymbolIcons.h"
#include "style/TextStyles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovarine {

namespace {

constexpr int symbolSize = 38;

} // namespace

EmptyStateView::EmptyStateView(const QString& title, const QString& systemImage, const QString& description,
                               QWidget* parent)
    : QWidget(parent)
    , m_symbol(new QLabel(this))
    , m_title(new QLabel(this))
    , m_description(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    // Between stretches, so the description takes up to its maximum width and wraps there.
    auto* descriptionRow = new QHBoxLayout;
    descriptionRow->addStretch(1);
    // The description has 100 of the row's 102 stretch shares, so the side stretches stay thin
    // until it reaches its maximum width; then they take what is left over and centre it.
    descriptionRow->addWidget(m_description, 100);
    descriptionRow->addStretch(1);
    layout->addLayout(descriptionRow);
    layout->addStretch(1);
    m_symbol->setFixedSize(symbolSize, symbolSize);
    m_title->setAlignment(Qt::AlignCenter);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    m_description->setMaximumWidth(maximumDescriptionWidth);
    // Comes last, since it styles the labels as well as filling them.
    setContent(title, systemImage, description);
}

void EmptyStateView::setContent(const QString& title, const QString& systemImage, const QString& description)
{
    m_title->setText(title);
    m_description->setText(description);
    m_systemImage = systemImage;
    applyStyle();
}

QPushButton* EmptyStateView::setAction(const QString& title, std::function<void()> action)
{
    m_action = new QPushButton(title, this);
    m_action->setAutoDefault(true);
    // `action` must hold a callable, as a click runs it without a test.
    connect(m_action, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    // The cast holds because the constructor installs a QVBoxLayout. That layout starts with five
    // entries, so the first button goes in at index 4 and the closing stretch moves to 5.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // Above the closing stretch, so the button stays with the text it answers.
    layout->insertWidget(layout->count() - 1, m_action, 0, Qt::AlignHCenter);
    return m_action;
}

void EmptyStateView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        applyStyle();
}

// Fonts and palette are set on the child labels, not on this widget, so the call from
// `changeEvent` does not set off another one.
void EmptyStateView::applyStyle()
{
    const QColor secondary = paletteColor(PaletteColor::Secondary, palette());
    // The colour is painted into the pixmap, so a new palette reaches the symbol only by rendering
    // it again.
    m_symbol->setPixmap(tintedSymbolIcon(m_systemImage, secondary).pixmap(symbolSize, symbolSize));
    QFont title = textFont(TextStyle::Title, QFont::Bold, font());
    m_title->setFont(title);
    m_description->setFont(textFont(TextStyle::Callout, std::nullopt, font()));
    QPalette muted = m_description->palette();
    muted.setColor(QPalette::WindowText, secondary);
    m_description->setPalette(muted);
}

} // namespace tovarine
