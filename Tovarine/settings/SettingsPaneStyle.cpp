#include "settings/SettingsPaneStyle.h"

#include "style/SymbolIcons.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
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
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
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

QPushButton* makeSymbolButton(const QString& symbol, const QString& title, const QString& accessibleName,
                              QWidget* parent)
{
    auto* button = new QPushButton(symbolIcon(symbol), title, parent);
    button->setProperty("symbol", symbol);
    button->setFont(textFont(TextStyle::Callout, std::nullopt, parent ? parent->font() : QFont()));
    button->setIconSize(QSize(kButtonSymbolSize, kButtonSymbolSize));
    button->setAutoDefault(false);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (!accessibleName.isEmpty())
        button->setAccessibleName(accessibleName);
    return button;
}

QWidget* makeDivider(int leadingInset, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("divider"));
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(leadingInset, 0, 0, 0);
    auto* line = new QFrame(holder);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, paletteColor(PaletteColor::Tertiary, palette));
    line->setPalette(palette);
    layout->addWidget(line);
    return holder;
}

QPixmap roundedAppIcon(int size, qreal cornerRadius, qreal devicePixelRatio)
{
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = symbolIcon(u"app");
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
        m_group->addButton(button, index);
        row->addWidget(button);
    }
    if (width == Width::Fitted)
        row->addStretch(1);
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::segmentChosen);
}

void SegmentedPicker::select(int index)
{
    const QSignalBlocker blocker(m_group);
    if (QAbstractButton* button = m_group->button(index))
        button->setChecked(true);
}

int SegmentedPicker::selectedIndex() const
{
    return m_group->checkedId();
}

QPushButton* SegmentedPicker::segment(int index) const
{
    return qobject_cast<QPushButton*>(m_group->button(index));
}

} // namespace tovarine::settingsstyle
