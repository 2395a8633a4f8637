/*
 * Lays out a warning sign, a message and up to four buttons in one row over a translucent fill.
 * The constructor builds it all once and moves each callback into its button through addButton().
 * Pressing a button doesn't hide the banner: that is up to the owner, in the callback it passed.
 */
#include "browser/PermissionRecoveryBanner.h"

#include "style/LineLimitedLabel.h"
#include "style/Palette.h"
#include "style/SymbolIcons.h"
#include "style/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace tovarine {

namespace {

constexpr int kSpacing = 10;
constexpr int kHorizontalInset = 14;
constexpr int kVerticalInset = 8;
constexpr int kMinimumGap = 8;
constexpr int kMaximumMessageLines = 3;
constexpr int kSymbolSize = 16;
constexpr int kButtonSymbolSize = 14;
constexpr qreal kBackgroundOpacity = 0.7;

} // namespace

PermissionRecoveryBanner::PermissionRecoveryBanner(const QString& message, std::function<void()> openSettings,
                                                   std::function<void()> recheck, std::function<void()> dismiss,
                                                   std::function<void()> copyInstead, QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(message);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A narrow banner wraps its message onto more lines and needs more height. The flag lets the
    // parent layout ask for the height that goes with a width, while Fixed keeps it from
    // stretching the banner beyond that.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(kSpacing);
    layout->setContentsMargins(kHorizontalInset, kVerticalInset, kHorizontalInset, kVerticalInset);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(tintedSymbolIcon(u"exclamationmark.triangle.fill", paletteColor(PaletteColor::Orange, palette()))
                        .pixmap(kSymbolSize, kSymbolSize));
    layout->addWidget(icon);

    auto* text = new LineLimitedLabel(message, kMaximumMessageLines, this);
    text->setObjectName(QStringLiteral("message"));
    text->setFont(textFont(TextStyle::Caption, QFont::DemiBold, font()));
    text->setColor(paletteColor(PaletteColor::Secondary, palette()));
    layout->addWidget(text, 1);

    layout->addSpacerItem(new QSpacerItem(kMinimumGap, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    // An empty function means no button at all. The test has to come before the move, which hands
    // the callback over to the button.
    if (copyInstead)
        layout->addWidget(addButton(QStringLiteral("copyInstead"), QStringLiteral("doc.on.doc"),
                                    QStringLiteral("Copy Instead"), {}, std::move(copyInstead)));
    if (openSettings)
        layout->addWidget(addButton(QStringLiteral("openSettings"), QStringLiteral("gearshape"),
                                    QStringLiteral("Open Settings"), {}, std::move(openSettings)));
    // Recheck and dismiss are added without a test, so these buttons exist even when their
    // callbacks are empty.
    layout->addWidget(addButton(QStringLiteral("recheck"), QStringLiteral("arrow.clockwise"), {},
                                QStringLiteral("Recheck permissions"), std::move(recheck)));
    layout->addWidget(addButton(QStringLiteral("dismiss"), QStringLiteral("xmark"), {}, QStringLiteral("Dismiss"),
                                std::move(dismiss)));
}

QPushButton* PermissionRecoveryBanner::addButton(const QString& name, const QString& symbol, const QString& text,
                                                 const QString& help, std::function<void()> action)
{
    // The banner is the parent and deletes the button; the caller still has to put it into the
    // layout.
    auto* button = new QPushButton(symbolIcon(symbol), text, this);
    button->setObjectName(name);
    button->setFont(textFont(TextStyle::Callout, std::nullopt, font()));
    button->setIconSize(QSize(kButtonSymbolSize, kButtonSymbolSize));
    // Inside a dialog, an auto-default button could be pressed by Return while it has the focus.
    button->setAutoDefault(false);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Buttons with only an icon have no text for a screen reader, so the help doubles as their
    // name. Those with a text pass no help and go by the text.
    if (!help.isEmpty()) {
        button->setToolTip(help);
        button->setAccessibleName(help);
    }
    // The lambda owns the callback for as long as the button lives; an empty one makes the press
    // do nothing.
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

void PermissionRecoveryBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor background = paletteColor(PaletteColor::Quaternary, palette());
    // Multiplies the palette's own alpha: 0.10 becomes 0.07.
    background.setAlphaF(static_cast<float>(background.alphaF() * kBackgroundOpacity));
    painter.fillRect(rect(), background);
}

} // namespace tovarine
