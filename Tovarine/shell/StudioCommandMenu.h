#pragma once

#include "shell/SelectedClipPanelShortcutAction.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;

namespace tovarine {

class AppCommandControlling;
class ClipSavePresenting;
class ClipboardStudioPanel;
class ClipSharePresenter;
class MainClipboardViewModel;
class PermissionsSettingsViewModel;
class PrivacyLogger;
class SettingsViewModel;
class SoftwareUpdateManaging;

/// The runtime's parts the commands act on, read afresh at each action: any may be
/// missing, and a command that needs a missing one does nothing.
struct StudioCommandRuntime {
    QPointer<MainClipboardViewModel> viewModel;
    QPointer<SettingsViewModel> settingsViewModel;
    QPointer<PermissionsSettingsViewModel> permissions;
    QPointer<SoftwareUpdateManaging> updateManager;
    AppCommandControlling* commandController = nullptr;
    ClipSavePresenting* savePresenter = nullptr;
    ClipSharePresenter* sharePresenter = nullptr;
    const PrivacyLogger* logger = nullptr;
};
using StudioCommandRuntimeProvider = std::function<StudioCommandRuntime()>;

/// The one selected-clip runner of the menu: the panel's availability, dispatch and
/// feedback, over the runtime's parts. False, silently, without a main view model
/// or a command controller.
bool runSelectedClipCommand(SelectedClipPanelShortcutAction action, const StudioCommandRuntime& runtime);

/// The paste of the selection that Return runs, from the menu or the search field:
/// the permissions are refreshed before, and again when the paste left a message.
void pasteSelectedClipsRefreshingPermissions(MainClipboardViewModel& viewModel,
                                             AppCommandControlling& commandController,
                                             PermissionsSettingsViewModel* permissions);

/// The menu "Tovarine": updates and settings, the clip commands with their keys, the
/// "Move to Category" submenu, feedback and quitting. Its actions belong to the
/// panel, so their keys work while the panel is active; enabled states and titles
/// are brought up to date before the menu shows and before each key.
class StudioCommandMenu final : public QObject {
    Q_OBJECT

public:
    StudioCommandMenu(ClipboardStudioPanel& panel, StudioCommandRuntimeProvider runtime);
    ~StudioCommandMenu() override;

    QMenu* menu() const { return m_menu; }
    /// The menu's action titled `title`, the submenu's included; null when none.
    QAction* action(const QString& title) const;
    void refresh();

private:
    QAction* addCommand(const QString& title, const QKeySequence& key, std::function<void()> run);
    void refreshCategories(const StudioCommandRuntime& runtime);

    ClipboardStudioPanel& m_panel;
    StudioCommandRuntimeProvider m_runtime;
    QMenu* m_menu;
    QMenu* m_categories;
    QAction* m_checkForUpdates = nullptr;
    QAction* m_paste = nullptr;
    QAction* m_copy = nullptr;
    QAction* m_pastePlainText = nullptr;
    QAction* m_delete = nullptr;
    QAction* m_share = nullptr;
    QAction* m_emptyTrash = nullptr;
    QList<std::pair<QAction*, SelectedClipPanelShortcutAction>> m_clipCommands;
    QList<QAction*> m_quickClips;
};

} // namespace tovarine
