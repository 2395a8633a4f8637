#pragma once

#include "diagnostics/PrivacyLogger.h"
#include "presentation/SettingsViewModel.h"
#include "presentation/StatusMenuModel.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>

class QAction;
class QMenu;

namespace tovarine {

class AppCommandControlling;

/// The tray icon and its menu. Where no tray exists yet the icon is still created:
/// it docks when a tray appears later. A left click opens the menu, as the right
/// one does. Main thread only.
class StatusMenuController final : public QObject {
    Q_OBJECT

public:
    /// The bundled icon; its 36-pixel form sits beside it with "@2x".
    static QString bundledIconPath() { return QStringLiteral(":/status/StatusBarIcon.png"); }

    /// Sets up the icon from `iconPath` (a missing file: a drawn capital "T") and
    /// builds the menu once.
    explicit StatusMenuController(PrivacyLogger logger, const QString& iconPath = bundledIconPath(),
                                  QObject* parent = nullptr);
    ~StatusMenuController() override;

    /// Not owned; must outlive this controller or be reset first.
    void setCommandController(AppCommandControlling* controller) { m_commandController = controller; }
    void setSettingsViewModel(SettingsViewModel* viewModel) { m_settingsViewModel = viewModel; }

    /// Replaces the menu with a fresh one built from the model.
    void rebuildMenu();
    /// Runs what a menu entry does; an entry carrying no action is logged and dropped.
    void handleMenuItem(const QAction* item);
    void perform(StatusMenuModel::Action action);

    /// A warning from the tray icon, where the desktop shows them; nothing elsewhere.
    void showNotice(const QString& title, const QString& message);

    QMenu* menu() const { return m_menu.get(); }
    QSystemTrayIcon& trayIcon() { return m_trayIcon; }
    bool isIconAvailable() const { return m_iconAvailable; }

    /// The drawn letter that stands in for a missing icon, at 18 and 36 pixels.
    static QIcon letterIcon();

private:
    void configureIcon(const QString& iconPath);
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon m_trayIcon;
    StatusMenuModel m_model;
    PrivacyLogger m_logger;
    QPointer<SettingsViewModel> m_settingsViewModel;
    AppCommandControlling* m_commandController = nullptr;
    std::unique_ptr<QMenu> m_menu;
    bool m_iconAvailable = false;
};

} // namespace tovarine

Q_DECLARE_METATYPE(tovarine::StatusMenuModel::Action)
