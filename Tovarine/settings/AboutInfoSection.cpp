/*
 * Stacks a heading row of symbol and title above a widget the caller built, and paints a rounded
 * card behind both. The fill colour comes from the palette at each paint, so no state is stored.
 */
#include "settings/AboutInfoSection.h"

#include "settings/SettingsPaneStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tovarine {

AboutInfoSection::AboutInfoSection(const QString& title, const QString& systemImage, QWidget* content, QWidget* parent)
    : QWidget(parent)
{
    using namespace settingsstyle;
    setAccessibleName(title);
    // Vertically the size hint is the upper limit, so spare height in the pane is not handed to
    // the card.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    layout->setSpacing(10);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    QLabel* symbol = settingsstyle::makeSymbolLabel(systemImage, 16, PaletteColor::Primary, this);
    symbol->setObjectName(QStringLiteral("sectionSymbol"));
    heading->addWidget(symbol);
    QLabel* titleLabel = makeGroupTitle(title, this);
    titleLabel->setObjectName(QStringLiteral("sectionTitle"));
    heading->addWidget(titleLabel, 1);
    layout->addLayout(heading);
    // The card takes the content over from whatever parent it was made with, so it must not be
    // null and is deleted with the card.
    content->setParent(this);
    layout->addWidget(content);
}

void AboutInfoSection::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), settingsstyle::kCardCornerRadius, settingsstyle::kCardCornerRadius);
    painter.fillPath(shape, settingsstyle::cardFill(palette()));
}

} // namespace tovarine
