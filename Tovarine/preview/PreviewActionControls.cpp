/*
 * Builds the share button and the open button with its application menu, and keeps them in step
 * with the option states they are given. Clicks leave through the std::function callbacks passed
 * to the constructors; the controls themselves neither share nor open anything. New options arrive
 * through setOptions(), which for sharing sets the enabled state and for opening stores the
 * options and rebuilds the menu. The chevron button draws itself with the same chrome as the
 * labelled buttons.
 */
#include "preview/PreviewActionControls.h"

#include "style/SymbolIcons.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace tovarine {

PreviewSymbolButton::PreviewSymbolButton(QString symbol, int symbolSide, QSize size, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(std::move(symbol))
    , m_symbolSide(symbolSide)
{
    setFixedSize(size);
}

void PreviewSymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const PreviewActionChrome look = chrome();
    // The chrome is painted first, since its fill would otherwise cover the symbol.
    look.paint(painter, QRectF(rect()), palette());
    tintedSymbolIcon(m_symbol, look.foreground().resolved(palette()))
        .paint(&painter,
               QRect((width() - m_symbolSide) / 2, (height() - m_symbolSide) / 2, m_symbolSide, m_symbolSide));
}

bool PreviewSymbolButton::hitButton(const QPoint& position) const
{
    return PreviewActionChrome::shape(QRectF(rect())).contains(QPointF(position));
}

ShareControl::ShareControl(const ClipShareOptionsViewState& options, std::function<void(QWidget* anchor)> action,
                           QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Made without a parent; adding it to the layout makes this control its parent and owner.
    m_button =
        new PreviewActionButton(PreviewActionLabel{QStringLiteral("square.and.arrow.up"), QStringLiteral("Share")},
                                PreviewActionEmphasis::Standard);
    m_button->setObjectName(QStringLiteral("share"));
    layout->addWidget(m_button);
    setToolTip(QStringLiteral("Share selected clip"));
    m_button->setToolTip(toolTip());
    setOptions(options);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The control is the anchor: the picker is placed against this widget's window.
    connect(m_button, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
        if (isEnabled())
            action(this);
    });
}

void ShareControl::setOptions(const ClipShareOptionsViewState& options)
{
    // Disabling the control disables the button inside it as well, and the button's chrome then
    // turns to the disabled colours by itself.
    setEnabled(options.isEnabled());
}

OpenInControl::OpenInControl(const OpenInOptionsViewState& options, std::function<void()> defaultAction,
                             std::function<void(const OpenInApplicationViewState&)> applicationAction,
                             std::function<void()> otherApplicationAction, QWidget* parent)
    : QWidget(parent)
    , m_applicationAction(std::move(applicationAction))
    , m_otherApplicationAction(std::move(otherApplicationAction))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_open =
        new PreviewActionButton(PreviewActionLabel{QStringLiteral("arrow.up.right.square"), QStringLiteral("Open")},
                                PreviewActionEmphasis::Standard);
    m_open->setObjectName(QStringLiteral("open"));
    connect(m_open, &QAbstractButton::clicked, this, [this, defaultAction = std::move(defaultAction)] {
        if (m_open->isEnabled())
            defaultAction();
    });
    layout->addWidget(m_open, 0, Qt::AlignVCenter);

    // The height of 32 matches that of the labelled button beside it.
    auto* menuButton = new PreviewSymbolButton(QStringLiteral("chevron.down"), 12, QSize(34, 32), this);
    m_menuButton = menuButton;
    m_menuButton->setObjectName(QStringLiteral("openInMenu"));
    m_menuButton->setToolTip(QStringLiteral("Choose another application"));
    m_menuButton->setAccessibleName(QStringLiteral("Choose another application"));
    layout->addWidget(m_menuButton, 0, Qt::AlignVCenter);

    m_menu = new QMenu(this);
    // Stored and filled directly instead of through setOptions(), whose equality test would skip
    // the first fill if the given options equalled default-constructed ones. Both buttons and the
    // menu must exist by now, because fillMenu() changes all three.
    m_options = options;
    fillMenu();

    connect(m_menuButton, &QAbstractButton::clicked, this, [this] {
        // Opens with its top left corner at the chevron's bottom left. popup() returns at once, so
        // choices arrive later through the actions' own handlers.
        if (m_menuButton->isEnabled())
            m_menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    });
}

void OpenInControl::setOptions(const OpenInOptionsViewState& options)
{
    if (options == m_options)
        return;
    // Stored before the rebuild, because fillMenu() takes no argument and reads m_options.
    m_options = options;
    fillMenu();
}

// Rebuilds the menu from nothing and sets the state of both buttons from m_options. The order is
// the default application, the alternates, then the entry for choosing another. Empty menu
// callbacks are allowed: their entries then do nothing.
void OpenInControl::fillMenu()
{
    const OpenInOptionsViewState& options = m_options;
    m_open->setToolTip(options.primaryLabel());
    m_open->setEnabled(options.isEnabled());
    m_menuButton->setEnabled(options.isEnabled());
    // Deletes the old entries, which the menu owns, together with the applications their handlers
    // captured.
    m_menu->clear();
    const auto addApplication = [this](const QString& title, const OpenInApplicationViewState& application) {
        // The name as written: an ampersand is no mnemonic here.
        QString text = title;
        // "R&D" becomes "R&&D", which the menu shows as "R&D" again.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The application is captured by value, so an entry does not depend on m_options, which
        // the next setOptions() overwrites.
        m_menu->addAction(text, this, [this, application] {
            if (m_applicationAction)
                m_applicationAction(application);
        });
    };
    if (options.defaultApplication)
        addApplication(options.primaryLabel(), *options.defaultApplication);
    if (!options.alternateApplications.isEmpty()) {
        // Added even when there is no default application above it; QMenu by default collapses
        // separators at the start of a menu, so no stray line shows.
        m_menu->addSeparator();
        for (const OpenInApplicationViewState& application : options.alternateApplications)
            addApplication(QStringLiteral("Open in ") + application.displayName, application);
    }
    if (options.canChooseOtherApplication) {
        m_menu->addSeparator();
        m_menu->addAction(QStringLiteral("Other..."), this, [this] {
            if (m_otherApplicationAction)
                m_otherApplicationAction();
        });
    }
    // Leaves a greyed line of explanation in a menu that has nothing to choose.
    if (!options.isEnabled())
        m_menu->addAction(QStringLiteral("No application available"))->setEnabled(false);
    m_menu->setEnabled(options.isEnabled());
}

} // namespace tovarine
