/*
 * Builds the studio panel's command menu and keeps its enabled states and titles in step with the
 * view models. The constructor creates the fixed commands through addCommand(), which hangs one
 * QAction on both the panel and the menu, so a click and a key run the same handler. Handlers that
 * act on the runtime fetch its parts when they fire instead of storing them, and test the ones
 * they need for null. refresh() recomputes the states just before the menu shows or the panel
 * handles a key, then rebuilds the category submenu from nothing.
 */
#include "shell/StudioCommandMenu.h"

#include "shell/ClipboardStudioPanel.h"
#include "shell/SelectedClipPanelShortcuts.h"

#include "browser/ClipSharePresenter.h"
#include "diagnostics/PrivacyLogger.h"
#include "main/MainClipboardViewModel.h"
#include "platform/AppCommandControlling.h"
#include "presentation/FeedbackEmailOpener.h"
#include "presentation/PermissionsSettingsViewModel.h"
#include "presentation/SettingsViewModel.h"
#include "presentation/SoftwareUpdateManaging.h"
#include "preview/PreviewActionControls.h"

#include <QCoreApplication>
#include <QMenu>

namespace tovarine {

namespace {

using Action = SelectedClipPanelShortcutAction;

// Accepts null, because the handler and refresh() both pass on the runtime's pointer as they find
// it. Only Checking and ManagedByAppStore rule a check out; any other kind allows it.
bool canCheckForUpdates(const SoftwareUpdateManaging* manager)
{
    if (!manager)
        return false;
    const SoftwareUpdateAvailability::Kind kind = manager->status().kind;
    return kind != SoftwareUpdateAvailability::Kind::Checking &&
           kind != SoftwareUpdateAvailability::Kind::ManagedByAppStore;
}

/// The preview pane's Share control while the panel shows it: the picker opens there,
/// as from a click on it, not under the panel's corner.
QWidget* shownShareControl(const QWidget& panel)
{
    // findChildren() searches the whole subtree, and isVisible() is true only when the ancestors
    // are shown too, so a control on a hidden page is passed over. With none shown, the presenter
    // receives null as its anchor.
    for (ShareControl* control : panel.findChildren<ShareControl*>()) {
        if (control->isVisible())
            return control;
    }
    return nullptr;
}

} // namespace

bool runSelectedClipCommand(SelectedClipPanelShortcutAction action, const StudioCommandRuntime& runtime)
{
    // The save presenter is required for each action, not just for Save. The settings view model
    // and the logger may be missing: the first is passed on as null, the second is replaced by the
    // no-op logger.
    if (!runtime.viewModel || !runtime.commandController || !runtime.savePresenter)
        return false;
    // A named local, so the conditional below chooses between two existing loggers and the
    // fallback lives until the call returns.
    const PrivacyLogger fallback = PrivacyLogger::noop();
    return runSelectedClipCommand(action, *runtime.viewModel, runtime.settingsViewModel.data(),
                                  *runtime.commandController, *runtime.savePresenter,
                                  runtime.logger ? *runtime.logger : fallback);
}

void pasteSelectedClipsRefreshingPermissions(MainClipboardViewModel& viewModel,
                                             AppCommandControlling& commandController,
                                             PermissionsSettingsViewModel* permissions)
{
    // Weak pointers, because refreshing or pasting may run code that destroys either model; both
    // are tested again after the paste.
    const QPointer<PermissionsSettingsViewModel> permissionsModel(permissions);
    const QPointer<MainClipboardViewModel> model(&viewModel);
    if (permissionsModel)
        permissionsModel->refresh();
    pasteSelectedClips(viewModel, commandController);
    // The model is tested before its message is read. A paste that leaves no message costs one
    // permission refresh, a paste that leaves one costs two.
    if (model && model->errorMessage() && permissionsModel)
        permissionsModel->refresh();
}

StudioCommandMenu::StudioCommandMenu(ClipboardStudioPanel& panel, StudioCommandRuntimeProvider runtime)
    : QObject(&panel)
    , m_panel(panel)
    , m_runtime(std::move(runtime))
    , m_menu(new QMenu(QStringLiteral("Tovarine"), &panel))
    , m_categories(new QMenu(QStringLiteral("Move to Category"), m_menu))
{
    // The status is tested again on the click, since it may have changed after refresh() last set
    // the enabled state.
    m_checkForUpdates = addCommand(QStringLiteral("Check for Updates..."), {}, [this] {
        const StudioCommandRuntime parts = m_runtime();
        if (canCheckForUpdates(parts.updateManager))
            parts.updateManager->checkForUpdates();
    });
    addCommand(QStringLiteral("Settings..."), QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] {
        // Copies the weak pointer out of the temporary runtime, which no longer exists when the
        // body runs.
        if (const QPointer<SettingsViewModel> settings = m_runtime().settingsViewModel)
            settings->showSettings(SettingsSection::General);
    });
    m_menu->addSeparator();

    addCommand(QStringLiteral("Close Tovarine"), QKeySequence(Qt::Key_Escape), [this] {
        if (AppCommandControlling* commands = m_runtime().commandController)
            commands->hideClipboardStudio(true);
    });
    m_paste = addCommand(QStringLiteral("Paste Clip"), QKeySequence(Qt::Key_Return), [this] {
        const StudioCommandRuntime parts = m_runtime();
        if (parts.viewModel && parts.commandController)
            pasteSelectedClipsRefreshingPermissions(*parts.viewModel, *parts.commandController,
                                                    parts.permissions.data());
    });
    m_copy = addCommand(QStringLiteral("Copy Clip"), QKeySequence(Qt::CTRL | Qt::Key_Return), [this] {
        if (const QPointer<MainClipboardViewModel> model = m_runtime().viewModel)
            model->copySelected();
    });
    m_pastePlainText =
        addCommand(QStringLiteral("Paste as Plain Text"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), [this] {
            const StudioCommandRuntime parts = m_runtime();
            // The order of the tests matters: the paste runs even without a command controller,
            // and the studio is hidden only after a paste that returned true.
            if (parts.viewModel && parts.viewModel->pasteSelectedAsPlainText() && parts.commandController)
                parts.commandController->hideClipboardStudio(false);
        });
    // For commands whose availability follows the panel's shortcut rules: it adds the action and
    // records the pair, so that refresh() can ask isSelectedClipShortcutAllowed() about it. The
    // runner's result is dropped here.
    const auto clipCommand = [this](const char* title, Qt::Key key, Action action) {
        QAction* item = addCommand(QString::fromLatin1(title), QKeySequence(Qt::CTRL | key),
                                   [this, action] { runSelectedClipCommand(action, m_runtime()); });
        m_clipCommands.append({item, action});
    };
    clipCommand("Open Clip", Qt::Key_O, Action::Open);
    clipCommand("Save Clip As...", Qt::Key_S, Action::Save);
    m_share = addCommand(QStringLiteral("Share Clip"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] {
        const StudioCommandRuntime parts = m_runtime();
        if (!parts.viewModel || !parts.sharePresenter)
            return;
        const QList<ClipShareItem> items = parts.viewModel->shareItemsForSelectedClip();
        // Nothing to share ends the command here and leaves an earlier action error as it was.
        if (items.isEmpty())
            return;
        const QPointer<MainClipboardViewModel> model = parts.viewModel;
        // A failing presenter becomes a reported error here, because Qt does not support
        // exceptions that leave a slot. The model is tested afterwards in case it did not outlive
        // present().
        try {
            parts.sharePresenter->present(items, shownShareControl(m_panel));
        } catch (const std::exception& error) {
            if (model)
                model->reportSharePresentationError(error);
            return;
        }
        if (model)
            model->clearActionError();
    });
    clipCommand("Rename Clip...", Qt::Key_R, Action::Rename);
    clipCommand("Group Selected Clips", Qt::Key_G, Action::Group);
    clipCommand("Pin or Unpin", Qt::Key_P, Action::Pin);
    for (int number = 1; number <= 4; ++number) {
        // One number serves as title, key and position: 3 gives "Select Quick Clip 3", Ctrl with
        // Key_3 (Key_0 + 3) and selectVisibleClip(3). It is captured by value because the loop
        // variable is gone when the action fires.
        m_quickClips.append(addCommand(QStringLiteral("Select Quick Clip %1").arg(number),
                                       QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + number)), [this, number] {
                                           if (const QPointer<MainClipboardViewModel> model = m_runtime().viewModel)
                                               model->selectVisibleClip(number);
                                       }));
    }
    m_menu->addMenu(m_categories);
    clipCommand("Move Clip to Category...", Qt::Key_M, Action::Move);
    m_delete = addCommand(QStringLiteral("Delete Clip"), QKeySequence(Qt::Key_Backspace), [this] {
        if (const QPointer<MainClipboardViewModel> model = m_runtime().viewModel)
            model->deleteSelected();
    });
    m_emptyTrash =
        addCommand(QStringLiteral("Empty Trash"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backspace), [this] {
            if (const QPointer<MainClipboardViewModel> model = m_runtime().viewModel)
                model->requestEmptyTrash();
        });
    m_menu->addSeparator();
    addCommand(QStringLiteral("Feedback..."), {}, [this] {
        if (const QPointer<SettingsViewModel> settings = m_runtime().settingsViewModel)
            settings->feedbackOpener().openFeedback();
    });
    // exit(), not quit(): a quit first asks every window to close and is dropped when
    // one declines, and the studio panel declines (it hides).
    addCommand(QStringLiteral("Quit Tovarine"), QKeySequence(Qt::CTRL | Qt::Key_Q), [] { QCoreApplication::exit(0); });

    connect(m_menu, &QMenu::aboutToShow, this, &StudioCommandMenu::refresh);
    // The menu is the panel's child, so it dies after the panel's members: its
    // destructor must not touch the hook, and the hook outlives the menu harmlessly.
    m_panel.onBeforeKey = [menu = QPointer<StudioCommandMenu>(this)] {
        if (menu)
            menu->refresh();
    };
    // Comes last because refresh() dereferences the actions stored above. It also calls the
    // provider, which must therefore be callable during construction.
    refresh();
}

StudioCommandMenu::~StudioCommandMenu() = default;

// The menu displays the action, while adding it to the panel lets its shortcut work with the menu
// closed. The panel is the parent, but `this` is the connection's context, so an action that
// outlives the menu object triggers nothing. An empty key sequence gives an item without a
// shortcut.
QAction* StudioCommandMenu::addCommand(const QString& title, const QKeySequence& key, std::function<void()> run)
{
    auto* item = new QAction(title, &m_panel);
    item->setShortcut(key);
    item->setShortcutContext(Qt::WindowShortcut);
    connect(item, &QAction::triggered, this, [run = std::move(run)] { run(); });
    m_panel.addAction(item);
    m_menu->addAction(item);
    return item;
}

// Compares the current text exactly and searches the main menu first, so a command wins over a
// category of the same name. The delete command's text changes in refresh(), so it is found only
// under its present title. A submenu entry returned here lasts only until the next refresh.
QAction* StudioCommandMenu::action(const QString& title) const
{
    for (QMenu* menu : {m_menu, m_categories}) {
        for (QAction* item : menu->actions()) {
            if (item->text() == title)
                return item;
        }
    }
    return nullptr;
}

void StudioCommandMenu::refresh()
{
    // One snapshot serves the whole pass, including the category submenu.
    const StudioCommandRuntime parts = m_runtime();
    MainClipboardViewModel* model = parts.viewModel.data();
    m_checkForUpdates->setEnabled(canCheckForUpdates(parts.updateManager));
    const bool settingsShowing = parts.settingsViewModel && parts.settingsViewModel->isShowingSettings();
    if (model) {
        const SelectedClipShortcutAvailability availability =
            selectedClipShortcutAvailability(*model, parts.settingsViewModel.data());
        for (const auto& [item, action] : std::as_const(m_clipCommands))
            item->setEnabled(isSelectedClipShortcutAllowed(action, availability));
        // The list index starts at 0 and clip positions at 1: index 0 asks about clip 1, the
        // number its handler passes.
        for (qsizetype index = 0; index < m_quickClips.size(); ++index)
            m_quickClips[index]->setEnabled(!settingsShowing && model->canSelectVisibleClip(int(index) + 1));
        // Behind the attention state the clip commands are off, so their keys (Return,
        // Backspace) reach the state's own button instead.
        const bool listShown = !model->isShowingAttention();
        for (QAction* item : {m_paste, m_copy, m_pastePlainText, m_delete})
            item->setEnabled(listShown);
        // Share is not in m_clipCommands, so it needs its own rule: the list must be showing and
        // the selection must offer share options.
        m_share->setEnabled(listShown && model->selectedShareOptions().isEnabled());
        m_delete->setText(model->selectedDeleteActionTitle());
        m_emptyTrash->setEnabled(model->canEmptyTrash());
    } else {
        for (const auto& [item, action] : std::as_const(m_clipCommands))
            item->setEnabled(false);
        for (QAction* item : std::as_const(m_quickClips))
            item->setEnabled(false);
        m_share->setEnabled(false);
        m_emptyTrash->setEnabled(false);
    }
    refreshCategories(parts);
}

void StudioCommandMenu::refreshCategories(const StudioCommandRuntime& runtime)
{
    // clear() deletes the old entries, which the submenu owns, and their connections go with them,
    // so repeated refreshes do not pile up handlers.
    m_categories->clear();
    const MainClipboardViewModel* model = runtime.viewModel.data();
    if (!model || model->userCategories().isEmpty()) {
        m_categories->addAction(QStringLiteral("No Categories"))->setEnabled(false);
        return;
    }
    const std::optional<ClipMetadata> focused = model->selectedClip();
    for (const UserClipCategory& category : model->userCategories()) {
        QAction* item = m_categories->addAction(category.name);
        // Without a focused clip the categories are still listed, but disabled; the order of the
        // tests keeps the optional from being read when empty.
        item->setEnabled(focused && !model->isShowingAttention() && model->canMove(*focused, category.id));
        // Copied for the handler, which runs long after the loop's reference has ended.
        const UserClipCategoryID id = category.id;
        connect(item, &QAction::triggered, this, [this, id] {
            // Fetches the model at the click, so the move goes to the current one rather than the
            // one that filled the submenu.
            if (const QPointer<MainClipboardViewModel> target = m_runtime().viewModel)
                target->moveSelected(id);
        });
    }
}

} // namespace tovarine
