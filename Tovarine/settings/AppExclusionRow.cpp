/*
 * Builds one row from left to right: an icon in a fixed square, the name above the identifier, and
 * a remove button. Everything is set once from the view state in the constructor and nothing here
 * updates it later, so a change in the list needs a new row, as
 * AppExclusionsSettingsPane::renderRows makes.
 */
#include "settings/AppExclusionRow.h"

#include "settings/SettingsPaneStyle.h"
#include "style/ApplicationIcons.h"
#include "style/LineLimitedLabel.h"
#include "style/TextStyles.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovarine {

namespace {

constexpr int kIconSize = 34;
constexpr int kMissingIconSize = 24;

} // namespace

// Tests the icon by drawing it at the row's size, since a QIcon can be non-null and still have
// nothing to draw. A null result is what makes the constructor show the question mark.
QIcon AppExclusionRow::iconOf(const std::optional<QString>& icon)
{
    if (!icon)
        return {};
    const QIcon found = applicationIcon(*icon);
    // A file that does not load, or a theme without the name, draws nothing.
    return found.pixmap(kIconSize, kIconSize).isNull() ? QIcon() : found;
}

AppExclusionRow::AppExclusionRow(const AppExclusionRowViewState& row, std::function<void()> remove, QWidget* parent)
    : QWidget(parent)
{
    using namespace settingsstyle;
    setAccessibleName(row.displayName + QStringLiteral(", ") + row.bundleIdentifier);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    layout->setSpacing(12);

    auto* iconFrame = new QWidget(this);
    iconFrame->setObjectName(QStringLiteral("icon"));
    // The same square with or without an icon, so the names of all rows line up.
    iconFrame->setFixedSize(kIconSize, kIconSize);
    auto* iconLayout = new QHBoxLayout(iconFrame);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    if (const QIcon icon = iconOf(row.icon); !icon.isNull()) {
        auto* image = new QLabel(iconFrame);
        image->setPixmap(icon.pixmap(kIconSize, kIconSize));
        image->setAlignment(Qt::AlignCenter);
        iconLayout->addWidget(image);
    } else {
        iconLayout->addWidget(settingsstyle::makeSymbolLabel(QStringLiteral("questionmark.circle"), kMissingIconSize,
                                                             PaletteColor::Secondary, iconFrame),
                              0, Qt::AlignCenter);
    }
    layout->addWidget(iconFrame);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    auto* name = new LineLimitedLabel(row.displayName, 1, this);
    name->setObjectName(QStringLiteral("name"));
    name->setFont(textFont(TextStyle::Subheadline, QFont::DemiBold, font()));
    nameLine->addWidget(name);
    if (!row.isResolved) {
        auto* badge = new settingsstyle::CapsuleBadge(QStringLiteral("Unavailable"), 1.0, 6, 2, this);
        badge->setObjectName(QStringLiteral("badge"));
        badge->setFont(textFont(TextStyle::Caption2, QFont::DemiBold, font()));
        setTextColor(badge, PaletteColor::Secondary);
        nameLine->addWidget(badge);
    }
    // Takes the spare width so that the badge stays next to the name.
    nameLine->addStretch(1);
    texts->addLayout(nameLine);
    auto* identifier = new LineLimitedLabel(row.bundleIdentifier, 1, this);
    identifier->setObjectName(QStringLiteral("identifier"));
    identifier->setFont(textFont(TextStyle::Caption, std::nullopt, font()));
    identifier->setColor(paletteColor(PaletteColor::Secondary, palette()));
    texts->addWidget(identifier);
    layout->addLayout(texts, 1);
    layout->addSpacing(12);

    QToolButton* removeButton =
        settingsstyle::makeIconButton(QStringLiteral("minus.circle"), QStringLiteral("Remove Exclusion"), this);
    removeButton->setObjectName(QStringLiteral("remove"));
    // Names the application, so that the buttons of different rows can be told apart by ear.
    removeButton->setAccessibleName(QStringLiteral("Remove ") + row.displayName);
    // The callback lives in this connection, not in a member, so it goes with the row. It may lead
    // to this row being dropped, so whoever drops it must wait until the click is over.
    connect(removeButton, &QToolButton::clicked, this, [remove = std::move(remove)] {
        if (remove)
            remove();
    });
    layout->addWidget(removeButton);
}

} // namespace tovarine
