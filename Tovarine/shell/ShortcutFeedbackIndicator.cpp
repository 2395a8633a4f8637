/*
 * Draws the feedback capsule and hides the bootstrap window. The constructor builds a row of icon,
 * key, message and optional hint, then asks for the width at which nothing is cut; each resize
 * shares out the real width again from the stored feedback, so a capsule that grows gets its full
 * texts back. The width sum, the sharing and the row's margins use the same constants and must
 * change together. The window hider is separate and touches only the window it is handed.
 */
#include "shell/ShortcutFeedbackIndicator.h"

#include "style/Palette.h"
#include "style/SymbolIcons.h"
#include "style/TextStyles.h"

#include <QGraphicsDropShadowEffect>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace tovarine {

namespace {

constexpr int horizontalMargin = 11;
constexpr int spacing = 8;
constexpr int minimumGuidanceWidth = 48;

struct OutcomeLook {
    const char* symbol;
    PaletteColor color;
};

/// Whole pixels that hold the text: eliding measures in fractions.
int textWidth(const QFontMetrics& metrics, const QString& text)
{
    // A text 40.2 wide gives 41 + 1 = 42, and one exactly 40 wide gives 41, so there is spare
    // width either way.
    return int(std::ceil(QFontMetricsF(metrics).horizontalAdvance(text))) + 1;
}

OutcomeLook lookOf(ShortcutFeedbackOutcome outcome)
{
    switch (outcome) {
    case ShortcutFeedbackOutcome::Completed:
        return {"checkmark.circle.fill", PaletteColor::Green};
    case ShortcutFeedbackOutcome::Unavailable:
        return {"exclamationmark.circle.fill", PaletteColor::Orange};
    case ShortcutFeedbackOutcome::Failed:
        break;
    }
    // Failed breaks out to here, so a value outside the three also looks like a failure.
    return {"xmark.circle.fill", PaletteColor::Red};
}

} // namespace

ShortcutFeedbackIndicator::ShortcutFeedbackIndicator(const ShortcutFeedbackViewState& feedback, QWidget* parent)
    : QWidget(parent)
    , m_feedback(feedback)
    , m_icon(new QLabel(this))
    , m_shortcut(new QLabel(feedback.shortcut, this))
    , m_message(new QLabel(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(capsuleHeight);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(horizontalMargin, 0, horizontalMargin, 0);
    row->setSpacing(spacing);

    const OutcomeLook look = lookOf(feedback.outcome);
    m_icon->setFixedSize(16, 16);
    m_icon->setPixmap(
        tintedSymbolIcon(QString::fromLatin1(look.symbol), paletteColor(look.color, palette())).pixmap(16, 16));
    row->addWidget(m_icon);

    const QFont semibold = textFont(TextStyle::Subheadline, QFont::DemiBold, font());
    m_shortcut->setFont(semibold);
    m_shortcut->setFixedHeight(22);
    m_shortcut->setContentsMargins(7, 0, 7, 0);
    QColor keyFill = paletteColor(PaletteColor::Quaternary, palette());
    keyFill.setAlphaF(keyFill.alphaF() * 0.8f);
    m_shortcut->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border-radius: 5px; }").arg(keyFill.name(QColor::HexArgb)));
    row->addWidget(m_shortcut);

    m_message->setFont(semibold);
    m_message->setTextFormat(Qt::PlainText);
    row->addWidget(m_message);

    if (feedback.guidance) {
        m_guidance = new QLabel(*feedback.guidance, this);
        m_guidance->setTextFormat(Qt::PlainText);
        m_guidance->setFont(textFont(TextStyle::Footnote, QFont::Medium, font()));
        QPalette secondary = m_guidance->palette();
        secondary.setColor(QPalette::WindowText, paletteColor(PaletteColor::Secondary, palette()));
        m_guidance->setPalette(secondary);
        row->addWidget(m_guidance);
    }
    row->addStretch(1);

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 41));
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 4);
    setGraphicsEffect(shadow);

    m_message->setText(feedback.message);
    // sizeHint() reads the label fonts and the hint label, so this comes after both are set.
    resize(sizeHint());
}

QString ShortcutFeedbackIndicator::shownMessage() const
{
    return m_message->text();
}

// The fixed part is 2 * 11 + 16 + 8 + 8 = 54. With a key label of 60 and a message of 80 that
// makes 194; a hint of 150 adds 158, its gap included, for 352.
QSize ShortcutFeedbackIndicator::sizeHint() const
{
    // Measured as the eliding measures, so a capsule at this width cuts nothing.
    int width = 2 * horizontalMargin + 16 + spacing + m_shortcut->sizeHint().width() + spacing +
                textWidth(QFontMetrics(m_message->font()), m_feedback.message);
    if (m_guidance)
        width += spacing + textWidth(QFontMetrics(m_guidance->font()), *m_feedback.guidance);
    // "Ctrl+G" is wider than a one-glyph key: no fixed cap, so the hint is not cut off.
    return {width, capsuleHeight};
}

void ShortcutFeedbackIndicator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elideMessage();
}

// Room is the width less 54 and the key label: at 300 with a key of 60, 186 remain. A message of
// 160 and a hint of 150 then get 130 and 48, as the gap of 8 and the hint's floor of 48 come off
// first; a message of 100 is shown whole and leaves the hint 78.
void ShortcutFeedbackIndicator::elideMessage()
{
    const int room =
        std::max(width() - 2 * horizontalMargin - 16 - spacing - m_shortcut->sizeHint().width() - spacing, 0);
    const QFontMetrics messageMetrics(m_message->font());
    int messageWidth = std::min(textWidth(messageMetrics, m_feedback.message), room);
    if (m_guidance) {
        // The message comes first; the hint keeps at least a word's room.
        const QFontMetrics guidanceMetrics(m_guidance->font());
        const int guidanceWidth = textWidth(guidanceMetrics, *m_feedback.guidance);
        // A hint shorter than the floor reserves only its own width, say 30 instead of 48.
        const int guidanceFloor = std::min(guidanceWidth, minimumGuidanceWidth);
        // In a very narrow capsule the difference goes negative, as in 40 - 8 - 48 = -16; the
        // message then gets 0 and the hint the remaining 32.
        messageWidth = std::max(std::min(messageWidth, room - spacing - guidanceFloor), 0);
        const int guidanceRoom = std::max(room - messageWidth - spacing, 0);
        m_guidance->setText(guidanceMetrics.elidedText(*m_feedback.guidance, Qt::ElideRight, guidanceRoom));
        m_guidance->setFixedWidth(std::min(guidanceWidth, guidanceRoom));
    }
    m_message->setText(messageMetrics.elidedText(m_feedback.message, Qt::ElideRight, messageWidth));
    m_message->setFixedWidth(messageWidth);
}

void ShortcutFeedbackIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the one-pixel border falls on whole pixels: at 34 high it runs from 0.5
    // to 33.5 and is not clipped at the edge.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.94f);
    QColor border = paletteColor(PaletteColor::Tertiary, palette());
    border.setAlphaF(0.32f);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(area, 7, 7);
}

QString BootstrapWindowHider::bootstrapWindowIdentifier()
{
    static const QString identifier = QStringLiteral("com.hollbeck.tovarine.bootstrap-window");
    return identifier;
}

QString BootstrapWindowHider::bootstrapWindowTitle()
{
    return QStringLiteral("Tovarine Bootstrap");
}

void BootstrapWindowHider::hideLater(QWidget* window)
{
    const QPointer<QWidget> target(window);
    QTimer::singleShot(0, window, [target] {
        if (target)
            hideHostWindow(target);
    });
}

void BootstrapWindowHider::hideHostWindow(QWidget* window)
{
    if (!window)
        return;
    // Marked as well as hidden: hideBootstrapWindows() finds windows by this name and can hide it
    // again if it reappears.
    window->setObjectName(bootstrapWindowIdentifier());
    window->hide();
}

} // namespace tovarine
