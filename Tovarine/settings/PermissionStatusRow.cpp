/*
 * Builds one row from a permission state: a tinted symbol, the title and usage texts, and a
 * trailing column with the status and perhaps a button. The state is read once in the constructor
 * and turned into labels, colours and an accessible name, so a different state needs a new row.
 * The guidance text at the end is a separate helper that joins two session descriptions into one
 * paragraph.
 */
#include "settings/PermissionStatusRow.h"

#include "settings/SettingsPaneStyle.h"
#include "style/SymbolIcons.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tovarine {

namespace {

// Also the least gap between the texts and the status.
constexpr int kRowSpacing = 12;
constexpr int kTextSpacing = 4;
constexpr int kTrailingSpacing = 6;
constexpr int kSymbolColumnWidth = 22;
constexpr int kSymbolSize = 18;

// Enabled and NotEnabled return from the switch; Unknown breaks out to the neutral colour, which
// also gives the function a return value on every path.
PaletteColor symbolColor(PermissionGrantStatus status)
{
    switch (status) {
    case PermissionGrantStatus::Enabled:
        return PaletteColor::Green;
    case PermissionGrantStatus::NotEnabled:
        return PaletteColor::Orange;
    case PermissionGrantStatus::Unknown:
        break;
    }
    return PaletteColor::Secondary;
}

// Only a missing permission colours the status text. An enabled one has a green symbol but keeps
// its text in the secondary colour.
PaletteColor statusTitleColor(PermissionGrantStatus status)
{
    return status == PermissionGrantStatus::NotEnabled ? PaletteColor::Orange : PaletteColor::Secondary;
}

} // namespace

PermissionStatusRow::PermissionStatusRow(const PermissionState& state, const QString& actionTitle,
                                         std::function<void()> action, QWidget* parent)
    : QWidget(parent)
{
    using namespace settingsstyle;
    // Kept in a variable so the accessible name and the visible status label use the same words.
    const QString statusTitle = label(state.status);
    setAccessibleName(state.title() + QStringLiteral(", ") + statusTitle + QStringLiteral(". ") +
                      state.usageDescription());
    // Height may grow but not shrink below the size hint, so a tight column cannot squeeze the
    // row's texts.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    row->setSpacing(kRowSpacing);

    auto* symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("statusSymbol"));
    // A pixmap does not tell which symbol it was drawn from, so the name is stored beside it as a
    // property.
    symbol->setProperty("symbol", systemImage(state.status));
    symbol->setPixmap(tintedSymbolIcon(systemImage(state.status), paletteColor(symbolColor(state.status), palette()))
                          .pixmap(kSymbolSize, kSymbolSize));
    // The 18 pixel symbol is centred in a 22 pixel column, 2 pixels on each side, so the texts of
    // stacked rows start at the same x.
    symbol->setFixedWidth(kSymbolColumnWidth);
    symbol->setAlignment(Qt::AlignCenter);
    row->addWidget(symbol);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(kTextSpacing);
    QLabel* title =
        makeText(state.title(), TextStyle::Subheadline, QFont::DemiBold, PaletteColor::Primary, false, this);
    title->setObjectName(QStringLiteral("title"));
    texts->addWidget(title);
    QLabel* usage =
        makeText(state.usageDescription(), TextStyle::Caption, std::nullopt, PaletteColor::Secondary, true, this);
    usage->setObjectName(QStringLiteral("usage"));
    texts->addWidget(usage);
    // The stretch factor hands spare width to the texts, which keeps the status column against the
    // trailing edge.
    row->addLayout(texts, 1);

    auto* trailing = new QVBoxLayout;
    trailing->setSpacing(kTrailingSpacing);
    QLabel* status =
        makeText(statusTitle, TextStyle::Subheadline, QFont::DemiBold, statusTitleColor(state.status), false, this);
    status->setObjectName(QStringLiteral("status"));
    trailing->addWidget(status, 0, Qt::AlignRight);
    // An empty std::function tests false here, which leaves the button pointer null; calling an
    // empty one on a click would throw.
    if (!state.isEnabled() && action) {
        m_actionButton = new QPushButton(symbolIcon(actionSymbol(actionTitle)), actionTitle, this);
        m_actionButton->setObjectName(QStringLiteral("action"));
        m_actionButton->setProperty("symbol", actionSymbol(actionTitle));
        m_actionButton->setFont(textFont(TextStyle::Callout, std::nullopt, font()));
        m_actionButton->setIconSize(QSize(kButtonSymbolSize, kButtonSymbolSize));
        // Inside a QDialog a push button is auto-default, so Enter could trigger it; this turns
        // that off.
        m_actionButton->setAutoDefault(false);
        m_actionButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The lambda owns the callback from here on, and the connection goes away with the button.
        // The parameter is moved from, so it must not be used after this line.
        connect(m_actionButton, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
        trailing->addWidget(m_actionButton, 0, Qt::AlignRight);
    }
    row->addLayout(trailing);
}

QString PermissionStatusRow::actionSymbol(const QString& actionTitle)
{
    // An exact, case-sensitive match on the title: "Enable" gives the shield, "Open Settings" the
    // gear.
    return actionTitle == QLatin1String("Enable") ? QStringLiteral("checkmark.shield") : QStringLiteral("gearshape");
}

QString permissionSessionGuidance(const PermissionRecoveryGuidance& guidance)
{
    // Both paths are dropped into the middle of a sentence, so they have to read as noun phrases
    // without a final full stop.
    return QStringLiteral("Paste into other apps needs ") + guidance.accessibilityPath +
           QStringLiteral(". Text Expansion needs ") + guidance.inputMonitoringPath +
           QStringLiteral(". Wayland offers neither. Log in to such a session, then return here and choose Recheck.");
}

} // namespace tovarine
