/*
 * Builds a small static cell: an icon on the left, a title over a detail text on the right.
 * Everything happens in the constructor, which copies what it needs from the highlight into child
 * widgets and keeps no reference to it.
 */
#include "settings/OnboardingHighlightView.h"

#include "settings/SettingsPaneStyle.h"
#include "style/Palette.h"
#include "style/SymbolIcons.h"
#include "style/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tovarine {

namespace {

constexpr int kIconSpacing = 8;
constexpr int kTextSpacing = 2;

} // namespace

OnboardingHighlightView::OnboardingHighlightView(const AppAboutInfo::FeatureHighlight& highlight, QWidget* parent)
    : QWidget(parent)
{
    // The id makes the name distinct per highlight, while the child names below are the same in
    // every cell.
    setObjectName(QStringLiteral("highlight-") + highlight.id);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kIconSpacing);

    // The title is made before the icon because its font decides the icon's size, though the icon
    // comes first in the row.
    auto* title = settingsstyle::makeText(highlight.title, TextStyle::Subheadline, QFont::DemiBold,
                                          PaletteColor::Primary, true, this);
    title->setObjectName(QStringLiteral("highlightTitle"));

    // The symbol is as tall as the title's line, as a label's icon is.
    const int symbolSize = title->fontMetrics().height();
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("highlightSymbol"));
    // The tint is taken from the palette in force at construction and baked into the pixmap.
    icon->setPixmap(tintedSymbolIcon(highlight.systemImage, paletteColor(PaletteColor::Secondary, palette()))
                        .pixmap(symbolSize, symbolSize));
    icon->setFixedSize(symbolSize, symbolSize);
    layout->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(kTextSpacing);
    texts->addWidget(title);
    auto* detail = settingsstyle::makeText(highlight.detail, TextStyle::Caption, std::nullopt, PaletteColor::Secondary,
                                           true, this);
    detail->setObjectName(QStringLiteral("highlightDetail"));
    texts->addWidget(detail);
    // A row as tall as its tallest neighbour keeps this one's texts at the top.
    texts->addStretch(1);
    // The stretch factor gives the texts the width left over by the fixed-size icon.
    layout->addLayout(texts, 1);
}

} // namespace tovarine
