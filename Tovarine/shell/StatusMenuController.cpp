/*
 * Puts an icon in the system tray and routes its menu entries to the rest of the application. The
 * menu is generated from the model, and each entry carries its action as data, which
 * `handleMenuItem()` reads back and passes to `perform()`. The command controller and the settings
 * view model are set after construction; until then their entries are logged but do nothing. A
 * left click opens the same menu the tray shows on a right click.
 */
#include "shell/StatusMenuController.h"

#include "platform/AppCommandControlling.h"
#include "presentation/FeedbackEmailOpener.h"
#include "presentation/SettingsViewModel.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace tovarine {

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QPixmap letter(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setBold(true);
    // Gives 15 pixels on an 18-pixel icon and 30 on a 36-pixel one, leaving room for the rim.
    font.setPixelSize(size * 15 / 18);
    QPainterPath path;
    const QString text = AppBrand::name().left(1).toUpper();
    const QRectF bounds = QFontMetricsF(font).tightBoundingRect(text);
    // Text is placed by its baseline origin, so the offset of the visible shape is taken off
    // again. With size 18 and bounds of left 1, top -11, width 10 and height 11, the origin is (3,
    // 14.5) and the letter fills 4 to 14 across and 3.5 to 14.5 down.
    path.addText((size - bounds.width()) / 2 - bounds.left(), (size - bounds.height()) / 2 - bounds.top(), font, text);
    // A dark letter with a light rim reads on light and dark panels alike.
    painter.strokePath(path, QPen(QColor(0xf2, 0xf2, 0xf2), size / 9.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Painted last to cover the inner half of the stroke. At size 18 the pen is 2 pixels wide, so
    // 1 pixel of rim stays visible outside.
    painter.fillPath(path, QColor(0x2a, 0x2a, 0x2a));
    return pixmap;
}

} // namespace

StatusMenuController::StatusMenuController(PrivacyLogger logger, const QString& iconPath, QObject* parent)
    : QObject(parent)
    , m_logger(std::move(logger))
{
    // Runs before the menu exists, so its log entry reports "menuAvailable" as false. The icon is
    // shown last, once picture and menu are both in place.
    configureIcon(iconPath);
    connect(&m_trayIcon, &QSystemTrayIcon::activated, this, &StatusMenuController::onActivated);
    rebuildMenu();
    m_trayIcon.show();
}

StatusMenuController::~StatusMenuController()
{
    // The tray icon does not own its menu, and `m_menu`, declared after it, is destroyed first.
    // Detaching here keeps the icon from referring to a deleted menu.
    m_trayIcon.setContextMenu(nullptr);
}

QIcon StatusMenuController::letterIcon()
{
    QIcon icon;
    icon.addPixmap(letter(18));
    icon.addPixmap(letter(36));
    return icon;
}

void StatusMenuController::configureIcon(const QString& iconPath)
{
    m_trayIcon.setToolTip(AppBrand::name());
    // Tests the base file only; it also works for ":/" resource paths. The larger form is
    // optional.
    m_iconAvailable = QFileInfo::exists(iconPath);
    if (m_iconAvailable) {
        // Each size as its own pixmap: a tray asks for pixels, and the "@2x" file
        // loaded by name would come back as an 18-point image of ratio 2.
        QIcon icon;
        QString large = iconPath;
        large.insert(large.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
        for (const QString& path : {iconPath, large}) {
            QPixmap pixmap(path);
            // A size that cannot be loaded is left out, and the icon keeps the other one.
            if (pixmap.isNull())
                continue;
            pixmap.setDevicePixelRatio(1.0);
            icon.addPixmap(pixmap);
        }
        m_trayIcon.setIcon(icon);
    } else {
        m_trayIcon.setIcon(letterIcon());
    }
    m_logger.log(AppLogLevel::Notice, AppLogCategory::Ui, QStringLiteral("status-item-setup"),
                 QStringLiteral("Status item configured"),
                 {{QStringLiteral("buttonAvailable"), flag(QSystemTrayIcon::isSystemTrayAvailable())},
                  {QStringLiteral("menuAvailable"), flag(m_menu != nullptr)},
                  {QStringLiteral("iconAvailable"), flag(m_iconAvailable)}});
}

void StatusMenuController::showNotice(const QString& title, const QString& message)
{
    if (QSystemTrayIcon::supportsMessages())
        m_trayIcon.showMessage(title, message, QSystemTrayIcon::Warning);
}

void StatusMenuController::rebuildMenu()
{
    auto menu = std::make_unique<QMenu>(AppBrand::name());
    for (const StatusMenuModel::Item& item : m_model.items()) {
        // An item without an action stands for a separator.
        if (!item.action) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(StatusMenuModel::title(*item.action));
        // The enum value travels with the entry, so routing does not depend on its title or
        // position.
        action->setData(QVariant::fromValue(*item.action));
        connect(action, &QAction::triggered, this, [this, action] { handleMenuItem(action); });
    }
    // The new menu is attached before the assignment below destroys the old one, so the tray never
    // holds a deleted menu.
    m_trayIcon.setContextMenu(menu.get());
    m_menu = std::move(menu);
    // "itemCount" includes the separators, which Qt also keeps as actions.
    m_logger.log(AppLogLevel::Debug, AppLogCategory::Ui, QStringLiteral("status-menu-rebuild"),
                 QStringLiteral("Status menu rebuilt"),
                 {{QStringLiteral("buttonAvailable"), flag(QSystemTrayIcon::isSystemTrayAvailable())},
                  {QStringLiteral("menuAvailable"), flag(m_menu != nullptr)},
                  {QStringLiteral("itemCount"), QString::number(m_menu->actions().size())}});
}

void StatusMenuController::handleMenuItem(const QAction* item)
{
    const QVariant data = item ? item->data() : QVariant();
    // A null item yields an invalid variant and is caught here too. The exact type is required,
    // because a failed conversion would return a default value and could run the wrong command.
    if (data.metaType() != QMetaType::fromType<StatusMenuModel::Action>()) {
        m_logger.log(AppLogLevel::Warning, AppLogCategory::Ui, QStringLiteral("status-menu-action"),
                     QStringLiteral("Status menu action missing identifier"),
                     {{QStringLiteral("status"), QStringLiteral("missingAction")}});
        return;
    }
    perform(data.value<StatusMenuModel::Action>());
}

// Can be called without a menu. The log entry comes first and records whether the targets are set,
// which explains a command that had no effect.
void StatusMenuController::perform(StatusMenuModel::Action action)
{
    m_logger.log(AppLogLevel::Debug, AppLogCategory::Ui, QStringLiteral("status-menu-action"),
                 QStringLiteral("Status menu action routed"),
                 {{QStringLiteral("action"), StatusMenuModel::diagnosticName(action)},
                  {QStringLiteral("commandControllerReady"), flag(m_commandController != nullptr)},
                  {QStringLiteral("settingsReady"), flag(!m_settingsViewModel.isNull())}});
    switch (action) {
    case StatusMenuModel::Action::OpenTovarine:
        if (m_commandController)
            m_commandController->showClipboardStudio();
        break;
    case StatusMenuModel::Action::Settings:
        // A `QPointer`, so a view model destroyed in the meantime reads as null; the command
        // controller is a plain pointer and gives no such signal.
        if (m_settingsViewModel)
            m_settingsViewModel->showSettings(SettingsSection::General);
        break;
    case StatusMenuModel::Action::Feedback:
        if (m_settingsViewModel)
            m_settingsViewModel->feedbackOpener().openFeedback();
        break;
    case StatusMenuModel::Action::Quit:
        // exit(), not quit(): a quit first asks every window to close and is dropped
        // when one declines, and the studio panel declines (it hides).
        QCoreApplication::exit(0);
        break;
    }
}

void StatusMenuController::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    // A tray shows the context menu on a right click itself; a left click opens it here.
    if (reason == QSystemTrayIcon::Trigger && m_menu)
        m_menu->popup(QCursor::pos());
}

} // namespace tovarine
