#include "settings/SettingsPaneStyle.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace tovarine::settingsstyle {

QColor cardFill(const QPalette& palette)
{
    QColor fill = paletteColor(PaletteColor::Quaternary, palette);
    fill.setAlphaF(static_cast<float>(fill.alphaF() * kCardFillOpacity));
    return fill;
}

QVBoxLayout* makePaneColumn(QWidget* pane)
{
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(kPaneHorizontalMargin, kPaneVerticalMargin, kPaneHorizontalMargin, kPaneVerticalMargin);
    column->setSpacing(kPaneSpacing);
    return column;
}

void finishPaneColumn(QVBoxLayout* column)
{
    column->addStretch(1);
}

SettingsCard::SettingsCard(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void SettingsCard::setCardLayout(QBoxLayout* layout, int inset)
{
    layout->setContentsMargins(inset, inset, inset, inset);
    setLayout(layout);
}

void SettingsCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCardCornerRadius, kCardCornerRadius);
    painter.fillPath(shape, cardFill(palette()));
}

QLabel* makeText(const QString& text, TextStyle style, std::optional<QFont::Weight> weight, PaletteColor color,
                 bool wraps, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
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
    palette.setColor(QPalette::WindowText,
                     paletteColor(color, label->parentWidget() ? label->parentWidget()->palette() : label->palette()));
    label->setPalette(palette);
}

QLabel* makeMessageLine(QWidget* parent)
{
    QLabel* line = makeText({}, TextStyle::Footnote, std::nullopt, PaletteColor::Secondary, true, parent);
    line->setContentsMargins(kCardInset, 0, kCardInset, 0);
    line->setObjectName(QStringLiteral("message"));
    line->hide();
    return line;
}

void showMessage(QLabel* line, const std::optional<QString>& message, PaletteColor color)
{
    line->setText(message.value_or(QString()));
    setTextColor(line, color);
    line->setVisible(message.has_value());
}

} // namespace tovarine::settingsstyle
