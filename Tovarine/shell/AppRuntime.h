#pragma once

#include "diagnostics/PrivacyLogger.h"
#include "model/KeyboardShortcut.h"
#include "platform/GlobalShortcutRegistering.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tovarine {

namespace hostkit {
class ApplicationWorkspace;
class Clipboard;
class ShortcutKeyboardHold;
} // namespace hostkit

class AppCommandControlling;
class AppContainer;
class ClipListPresentationViewModel;
class FirstRunOnboardingViewModel;
class AppCommandController;
class ClipSavePresenter;
class ClipSharePresenter;
class PermissionHandoffWindowCoordinator;
class PermissionReadinessServicing;
class TextExpansionMonitor;
class MainClipboardViewModel;
class SettingsViewModel;
class SoftwareUpdateManaging;
class SoftwareUpdateModalPresentationCoordinator;

/// Opens the studio for the global shortcut and for the onboarding's "try it" step.
/// Both fields are filled once the runtime has built its view models.
class OpenShortcutCoordinator final {
public:
    /// Held weakly: the coordinator must not keep the onboarding alive.
    QPointer<FirstRunOnboardingViewModel> onboardingViewModel;
    std::shared_ptr<AppCommandController> commandController;

    /// Notes the successful try when the onboarding is still there, then shows the
    /// studio (which the command controller keeps shown while the onboarding is up).
    void openStudio() const;
};

/// The application's composition object: opens the store through `AppContainer` and
/// builds every view model over its services, or, when the store cannot start, over
/// start-up fallbacks, keeping a message that says why. Construction never fails.
///
/// On success the text-expansion and clipboard monitors run once the constructor
/// returns; after a failure nothing is started. The global shortcut, the panel and the
/// menus are the application's to start. Build it on the main thread once a
/// QApplication exists; everything here is main thread only. View models, presenters
/// and controllers are destroyed before the container they use.
class AppRuntime final : public QObject {
    Q_OBJECT

public:
    /// The message of a failed start, before the error's redacted description.
    static QString startupFailurePrefix()
    {
        return QStringLiteral("Tovarine startup failed while preparing local services: ");
    }
    /// Added when the store's key could not be read from a locked keyring: nothing retries.
    static QString lockedKeyringAdvice()
    {
        return QStringLiteral(" Unlock your keyring, then quit Tovarine and start it again.");
    }
    /// The message shown for a start that failed with `error`.
    static QString startupFailureMessage(const std::exception& error);

    explicit AppRuntime(QObject* parent = nullptr);
    ~AppRuntime() override;

    AppRuntime(const AppRuntime&) = delete;
    AppRuntime& operator=(const AppRuntime&) = delete;

    const PrivacyLogger& logger() const { return m_logger; }
    MainClipboardViewModel& viewModel() const;
    SettingsViewModel& settingsViewModel() const;
    ClipListPresentationViewModel& clipListPresentationViewModel() const;
    FirstRunOnboardingViewModel& onboardingViewModel() const;
    /// None after a failed start.
    AppContainer* container() const;
    /// Hands the text expansion's failures, in words for the user, to `notice`;
    /// nothing after a failed start, where no expansion runs.
    void setTextExpansionFailureNotice(std::function<void(const QString& message)> notice);
    /// Hands the pastes that could not be delivered, in words for the user, to
    /// `notice`; nothing after a failed start, where nothing pastes.
    void setPasteNotDeliveredNotice(std::function<void(const QString& message)> notice);
    /// Hands the copies not kept (over a size limit, or image bytes refused), in words
    /// for the user, to `notice`; nothing after a failed start, where nothing is captured.
    void setSkippedCopyNotice(std::function<void(const QString& message)> notice);
    /// Without a paste dispatcher after a failed start.
    const std::shared_ptr<AppCommandController>& commandController() const;
    SoftwareUpdateManaging& softwareUpdateManager() const;
    /// Shared with the update manager, which holds it weakly.
    const std::shared_ptr<SoftwareUpdateModalPresentationCoordinator>& softwareUpdateModalCoordinator() const;
    const QString& appVersionLabel() const { return m_appVersionLabel; }
    /// Set only after a failed start, for the life of the process.
    const std::optional<QString>& startupErrorMessage() const { return m_startupErrorMessage; }

    /// The keys typed right after the global shortcut, held until the studio takes them.
    hostkit::ShortcutKeyboardHold& shortcutKeyboardHold() const;
    /// The one permission hand-off: the studio panel is attached to it once it exists.
    PermissionHandoffWindowCoordinator& permissionHandoffCoordinator() const;
    /// The shared save and share presenters of the menus, shortcuts and the studio.
    ClipSavePresenter& clipSavePresenter() const;
    ClipSharePresenter& clipSharePresenter() const;
    /// The container's after a successful start, else the runtime's own.
    hostkit::ApplicationWorkspace& workspace() const;
    hostkit::Clipboard& clipboard() const;

    // The function values handed to the view models, built as the runtime builds them.

    /// Runs `OpenShortcutCoordinator::openStudio` on a later turn of the event loop and
    /// returns at once.
    static GlobalShortcutRegistering::Action
    runActivationActionTask(std::shared_ptr<OpenShortcutCoordinator> coordinator);
    /// Refreshes the list's expansion badges while the main view model exists, then
    /// reloads the expansion monitor's configuration in every case.
    static std::function<void()> textExpansionPreferencesChanged(QPointer<MainClipboardViewModel> viewModel,
                                                                 TextExpansionMonitor& monitor);
    /// Completes the onboarding while the main view model exists, then shows the studio
    /// (brought forward with the keyboard when it is already up behind the sheet).
    static std::function<void()> onboardingCompletionAction(QPointer<MainClipboardViewModel> viewModel,
                                                            std::shared_ptr<AppCommandController> commandController);
    /// Whether the onboarding's sheet is up, first run or replay: every way of opening
    /// then keeps the studio under it shown, as hiding it would leave the sheet alone.
    static std::function<bool()> onboardingIsUp(QPointer<MainClipboardViewModel> viewModel,
                                                QPointer<FirstRunOnboardingViewModel> onboardingViewModel);
    /// Shows the onboarding's new shortcut in the settings while they exist.
    static std::function<void(const KeyboardShortcut&)>
    onboardingShortcutChanged(QPointer<SettingsViewModel> settingsViewModel);
    /// Starts a replay of the onboarding while it exists.
    static std::function<void()> onboardingReplayPresenter(QPointer<FirstRunOnboardingViewModel> onboardingViewModel);

private:
    struct Parts;

    void buildOverContainer();
    void buildOverFallbacks(const std::exception& error);
    void buildOnboardingAndPresenters(PermissionReadinessServicing* readinessService);
    void buildSharedPresenters();

    QString m_appVersionLabel;
    PrivacyLogger m_logger;
    std::optional<QString> m_startupErrorMessage;
    // Everything else, declared there in an order that takes the view models down
    // before the container.
    std::unique_ptr<Parts> m_parts;
};

/// The process's one runtime, set by the application once it has built it.
struct AppRuntimeRegistry final {
    static QPointer<AppRuntime> current;
};

} // namespace tovarine
