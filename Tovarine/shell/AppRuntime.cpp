#include "shell/AppRuntime.h"

#include "shell/SoftwareUpdateManagerFactory.h"
#include "shell/SoftwareUpdateModalPresentationCoordinator.h"

#include "browser/DialogClipSaveDestinationPresenter.h"
#include "browser/FileManagerClipSaveWriter.h"
#include "browser/ClipSavePresenter.h"
#include "browser/ClipSharePresenter.h"
#include "preview/OpenInApplicationPickerDialog.h"
#include "settings/FeedbackEmailAlert.h"

#include "HostKit/ApplicationWorkspace.h"
#include "HostKit/Clipboard.h"
#include "HostKit/DesktopApplications.h"
#include "HostKit/EmailComposer.h"
#include "HostKit/HotKeyGrabber.h"
#include "assembly/AppContainer.h"
#include "backup/BackupRecoveryViewModel.h"
#include "backup/LocalBackupService.h"
#include "diagnostics/LogSinks.h"
#include "foundation/PrivacySafeError.h"
#include "identity/AppAboutInfo.h"
#include "identity/AppBrand.h"
#include "identity/AppVersion.h"
#include "main/MainClipboardViewModel.h"
#include "main/NoopMainServices.h"
#include "main/StartupFallbackServices.h"
#include "platform/AppCommandController.h"
#include "platform/GlobalShortcutRegistrar.h"
#include "platform/PasteDispatcher.h"
#include "platform/PermissionChecker.h"
#include "platform/PermissionSettingsHandoff.h"
#include "platform/TextExpansionMonitor.h"
#include "platform/MainThread.h"
#include "platform/ClipboardMonitor.h"
#include "platform/ClipboardWriter.h"
#include "presentation/AppExclusionApplicationResolver.h"
#include "presentation/AppExclusionsSettingsViewModel.h"
#include "presentation/DisabledSoftwareUpdateController.h"
#include "presentation/FeedbackEmail.h"
#include "presentation/FirstRunOnboardingViewModel.h"
#include "presentation/FeedbackEmailOpener.h"
#include "presentation/PermissionsSettingsViewModel.h"
#include "presentation/PreferenceSettingsViewModels.h"
#include "presentation/SettingsViewModel.h"
#include "presentation/ShortcutSettingsService.h"
#include "presentation/StartAtLoginManager.h"
#include "presentation/StartAtLoginSettingsViewModel.h"
#include "presentation/StorageSettingsViewModel.h"
#include "services/CategoryServices.h"
#include "services/ClipOpenInService.h"
#include "services/ClipRenamingService.h"
#include "services/ClipSaveShareServices.h"
#include "services/ClipboardHistoryEvents.h"
#include "services/DeletionServices.h"
#include "services/ExclusionService.h"
#include "services/LocalClipCombineService.h"
#include "services/LocalClipPreviewService.h"
#include "services/LocalPasteService.h"
#include "services/LocalTextExpansionAssignmentService.h"
#include "services/PreferenceStores.h"
#include "services/SearchServices.h"
#include "services/TextClipEditorService.h"
#include "foundation/CallStack.h"

#include <QCoreApplication>
#include <QDate>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSysInfo>
#include <QThreadPool>
#include <QTimer>

#include <cstdlib>

namespace tovarine {

// Turns null by itself when the runtime is destroyed, so a reader finds either a live runtime or
// nothing.
QPointer<AppRuntime> AppRuntimeRegistry::current;

namespace {

// Needed here for the workspace that a failed start makes for itself.
const QString kBundleIdentifier = QStringLiteral("com.hollbeck.tovarine");

/// The font database is read from disk at its first use, the first text the studio lays
/// out: milliseconds its construction would wait for on this thread. A worker reads it
/// while the store opens; Qt guards the database, so a first use meanwhile waits for
/// that read rather than starting its own.
void readFontDatabaseAhead()
{
    // Qt's font database needs a QGuiApplication. Under a plain QCoreApplication, or with no
    // application object yet, the cast gives null and nothing is read.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QThreadPool::globalInstance()->start([] { QFontDatabase::families(); });
}

/// A shared pointer that does not own: the container keeps the object, and everything
/// holding this goes before the container does.
template <typename T> std::shared_ptr<T> unowned(T& object)
{
    // The aliasing constructor over an empty owner: the pointer is not null, yet it has no count
    // and deletes nothing when its last copy goes. A weak_ptr made from it counts as expired at
    // once, so holders must keep the shared_ptr itself.
    return std::shared_ptr<T>(std::shared_ptr<void>(), &object);
}

} // namespace

// Each target is tested on its own, since both are filled in late in the build: a missing one is
// skipped and the other still gets its call. The try is recorded before the studio is asked to
// show.
void OpenShortcutCoordinator::openStudio() const
{
    if (onboardingViewModel)
        onboardingViewModel->recordShortcutTrySuccess();
    if (commandController)
        commandController->showClipboardStudio();
}

// Declared in build order: members go in reverse, so every view model, presenter and
// controller is destroyed before the services and the container beneath it.
struct AppRuntime::Parts {
    std::shared_ptr<SoftwareUpdateModalPresentationCoordinator> softwareUpdateModalCoordinator;
    // The feedback opener and the exclusion resolver take this by reference and the share
    // presenter holds a share, so it is declared ahead of all three.
    std::shared_ptr<hostkit::DesktopApplications> desktopApplications;

    // Stays null when the container's constructor throws. That null is the mark of a failed start
    // which workspace(), clipboard() and the notice setters test.
    std::unique_ptr<AppContainer> container;

    // A failed start's own stand-ins for what the container would have given.
    std::unique_ptr<hostkit::ApplicationWorkspace> fallbackWorkspace;
    std::unique_ptr<hostkit::Clipboard> fallbackClipboard;
    std::unique_ptr<SettingsTextExpansionPreferenceStore> fallbackTextExpansionStore;
    std::unique_ptr<SystemPermissionChecker> fallbackPermissionChecker;
    std::unique_ptr<PermissionReadinessService> fallbackReadinessService;
    std::unique_ptr<SettingsStoragePreferenceStore> fallbackStorageStore;
    std::unique_ptr<SettingsOnboardingService> fallbackOnboardingService;
    std::unique_ptr<StartupFailureSearchService> fallbackSearch;
    NoopSidebarCountService fallbackSidebarCounts;
    EmptyPinService fallbackPins;
    NoopClipRenamingService fallbackRenaming;
    NoopClipCombineService fallbackCombine;
    NoopCategoryService fallbackCategories;
    NoopUserClipCategoryService fallbackUserCategories;
    NoopTextExpansionAssignmentService fallbackAssignments;
    EmptyDeletionService fallbackDeletion;
    EmptyPasteService fallbackPaste;
    NoopTextClipEditorService fallbackTextEditor;
    EmptyPreviewService fallbackPreview;
    NoopClipOpenInService fallbackOpenIn;
    NoopClipSaveService fallbackSave;
    NoopClipShareService fallbackShare;
    EmptyExclusionService fallbackExclusions;
    NoopClipboardHistoryEventPublisher fallbackEvents;

    std::shared_ptr<AppCommandController> commandController;
    std::unique_ptr<PermissionHandoffWindowCoordinator> handoffCoordinator;
    // Shared, because an activation waiting in the event loop keeps its own copy until it has run.
    std::shared_ptr<OpenShortcutCoordinator> openShortcutCoordinator;

    std::unique_ptr<SettingsShortcutPreferenceStore> shortcutStore;
    std::unique_ptr<GlobalShortcutRegistrar> shortcutRegistrar;
    // Takes the store and the registrar by reference, so it is declared after both. The settings
    // and onboarding view models in turn refer to this one service.
    std::unique_ptr<ShortcutSettingsService> shortcutService;
    std::unique_ptr<SettingsAppearancePreferenceStore> appearanceStore;
    std::unique_ptr<SettingsClipListPresentationPreferenceStore> clipListPresentationStore;
    std::unique_ptr<SoftwareUpdateManaging> softwareUpdateManager;
    std::unique_ptr<FeedbackEmailOpener> feedbackOpener;
    // Holds one of two things: a pointer that does not own the container's store, or after a
    // failed start the sole owner of a separate store. The backup service below works the same
    // way.
    std::shared_ptr<BackupPreferenceStoring> backupPreferenceStore;
    std::shared_ptr<BackupServicing> backupService;
    std::unique_ptr<SystemPermissionSettingsOpener> settingsPermissionOpener;
    // Separate from the opener of the settings pane, though both are made over the same hand-off
    // coordinator.
    std::unique_ptr<SystemPermissionSettingsOpener> onboardingPermissionOpener;
    std::unique_ptr<AutostartStartAtLoginManager> startAtLoginManager;
    std::unique_ptr<DesktopAppExclusionApplicationResolver> exclusionResolver;

    std::unique_ptr<ClipboardWriter> shareWriter;
    std::unique_ptr<ClipSavePresenter> savePresenter;
    // Takes the writer and the save presenter above by reference, so it must be destroyed before
    // them.
    std::unique_ptr<ClipSharePresenter> sharePresenter;

    std::unique_ptr<AppearanceSettingsViewModel> appearanceViewModel;
    std::unique_ptr<ClipListPresentationViewModel> clipListPresentationViewModel;
    std::unique_ptr<TextExpansionSettingsViewModel> textExpansionViewModel;
    std::unique_ptr<StorageSettingsViewModel> storageViewModel;
    std::unique_ptr<BackupRecoveryViewModel> backupViewModel;
    std::unique_ptr<PermissionsSettingsViewModel> permissionsViewModel;
    std::unique_ptr<StartAtLoginSettingsViewModel> startAtLoginViewModel;
    std::unique_ptr<AppExclusionsSettingsViewModel> appExclusionsViewModel;
    // Refers to seven of the view models above as its panes, so it has to be built after them and
    // go before them. The clip list presentation is not one of the panes.
    std::unique_ptr<SettingsViewModel> settingsViewModel;
    std::unique_ptr<MainClipboardViewModel> viewModel;
    // Built last and so the first to go, while the shortcut service, the readiness service and the
    // permission opener it was given still exist.
    std::unique_ptr<FirstRunOnboardingViewModel> onboardingViewModel;
};

// Joins the fixed prefix and the logger's user-facing text, then adds the keyring advice for one
// case: an EncryptionFailed error whose operation is read-protected-store-key. The same kind with
// another operation, or an exception that is no PrivacySafeError and so casts to null, gets no
// advice. The operation is matched by its exact string, so renaming it where it is raised would
// silently drop the advice.
QString AppRuntime::startupFailureMessage(const std::exception& error)
{
    QString message = startupFailurePrefix() + PrivacyLogger::userFacingDescription(error);
    const auto* safe = dynamic_cast<const PrivacySafeError*>(&error);
    if (safe && safe->kind() == PrivacySafeError::Kind::EncryptionFailed &&
        safe->operation() == QStringLiteral("read-protected-store-key"))
        message += lockedKeyringAdvice();
    return message;
}

// One of the two builders has filled Parts by the time this returns, so a finished runtime has its
// view models even when the store could not be opened.
AppRuntime::AppRuntime(QObject* parent)
    : QObject(parent)
    , m_appVersionLabel(BundleAppVersionProvider(AppBundle::main()).displayLabel())
    , m_logger(PrivacyLogger::defaultSinks(currentProcessEnvironment()))
    , m_parts(std::make_unique<Parts>())
{
    Q_ASSERT(isMainThread());
    readFontDatabaseAhead();
    // This and the desktop applications are made outside the attempt, so they exist whether or not
    // the container does.
    m_parts->softwareUpdateModalCoordinator = std::make_shared<SoftwareUpdateModalPresentationCoordinator>(m_logger);
    m_parts->desktopApplications = hostkit::createDesktopApplications();
    // The container's construction alone is guarded: an exception thrown later, in
    // buildOverContainer, is not turned into a failed start. The fallbacks are built inside the
    // handler because the caught error must still be alive to be logged and described.
    try {
        m_parts->container = std::make_unique<AppContainer>(std::nullopt, m_logger, std::nullopt, &AppBundle::main,
                                                            std::make_shared<OpenInApplicationPickerDialog>());
    } catch (const std::exception& error) {
        buildOverFallbacks(error);
        return;
    }
    buildOverContainer();
}

// Defaulted here and not in the header, since destroying the unique_ptr needs the complete Parts,
// which is defined in this file.
AppRuntime::~AppRuntime() = default;

// Wires the view models to the container's services by reference and in order of need: what a
// constructor takes has been made further up. When adding a part, place it here after what it uses
// and give it the matching place in Parts, or it may be destroyed after something it refers to.
void AppRuntime::buildOverContainer()
{
    Parts& p = *m_parts;
    AppContainer& c = *p.container;

    p.commandController = std::make_shared<AppCommandController>(&c.pasteDispatcher());
    p.handoffCoordinator =
        std::make_unique<PermissionHandoffWindowCoordinator>(c.workspace(), mainThreadTimerScheduler());
    // Still empty here. The settings view model below needs an action that leads to the
    // coordinator, while the onboarding view model it will call does not exist yet;
    // buildOnboardingAndPresenters fills in both targets.
    p.openShortcutCoordinator = std::make_shared<OpenShortcutCoordinator>();

    p.shortcutStore = std::make_unique<SettingsShortcutPreferenceStore>(
        UserDefaults::standard(), QString::fromLatin1(preferenceKeys::openStudioShortcut));
    p.shortcutRegistrar = std::make_unique<GlobalShortcutRegistrar>(hostkit::createHotKeyGrabber(), m_logger);
    p.shortcutService = std::make_unique<ShortcutSettingsService>(*p.shortcutStore, *p.shortcutRegistrar, m_logger);

    p.appearanceStore = std::make_unique<SettingsAppearancePreferenceStore>(
        UserDefaults::standard(), QString::fromLatin1(preferenceKeys::appearance));
    p.appearanceViewModel = std::make_unique<AppearanceSettingsViewModel>(*p.appearanceStore);
    p.clipListPresentationStore = std::make_unique<SettingsClipListPresentationPreferenceStore>(
        UserDefaults::standard(), QString::fromLatin1(preferenceKeys::clipListPresentation));
    p.clipListPresentationViewModel = std::make_unique<ClipListPresentationViewModel>(*p.clipListPresentationStore);
    p.textExpansionViewModel = std::make_unique<TextExpansionSettingsViewModel>(c.textExpansionPreferenceStore());

    p.feedbackOpener = std::make_unique<FeedbackEmailOpener>(
        FeedbackEmailBuilder(FeedbackEmailConfiguration::tovarine(),
                             {AppBrand::name(), m_appVersionLabel, QSysInfo::prettyProductName()}),
        *p.desktopApplications, &showFeedbackEmailAlert);
    p.softwareUpdateManager = makeSoftwareUpdateManager(m_logger, p.softwareUpdateModalCoordinator);

    p.storageViewModel = std::make_unique<StorageSettingsViewModel>(c.storagePreferenceStore(), c.deletionService(),
                                                                    std::function<void()>());
    // The backup view model asks for shared pointers, but the container owns both objects. These
    // count nothing, so destroying the view model leaves the container's store and service in
    // place.
    p.backupPreferenceStore = unowned<BackupPreferenceStoring>(c.backupPreferenceStore());
    p.backupService = unowned<BackupServicing>(c.backupService());
    p.backupViewModel = std::make_unique<BackupRecoveryViewModel>(p.backupPreferenceStore, p.backupService, m_logger);
    p.settingsPermissionOpener = SystemPermissionSettingsOpener::system(*p.handoffCoordinator);
    p.permissionsViewModel =
        std::make_unique<PermissionsSettingsViewModel>(c.permissionReadinessService(), *p.settingsPermissionOpener);
    p.startAtLoginManager = std::make_unique<AutostartStartAtLoginManager>();
    p.startAtLoginViewModel = std::make_unique<StartAtLoginSettingsViewModel>(*p.startAtLoginManager, m_logger);
    p.exclusionResolver = std::make_unique<DesktopAppExclusionApplicationResolver>(*p.desktopApplications);
    p.appExclusionsViewModel =
        std::make_unique<AppExclusionsSettingsViewModel>(c.exclusionService(), *p.exclusionResolver, m_logger, true);

    // Its activation action and the one onboarding gets are made over the same coordinator, so the
    // shortcut opens the studio the same way whichever of the two set it up.
    p.settingsViewModel = std::make_unique<SettingsViewModel>(
        *p.shortcutService,
        SettingsViewModel::Panes{*p.storageViewModel, *p.backupViewModel, *p.permissionsViewModel,
                                 *p.startAtLoginViewModel, *p.appearanceViewModel, *p.textExpansionViewModel,
                                 *p.appExclusionsViewModel},
        *p.softwareUpdateManager, *p.feedbackOpener, runActivationActionTask(p.openShortcutCoordinator));

    // Filled by position, so the order must match the struct's, and buildOverFallbacks has to list
    // the same fields in the same order. The trailing numbers are plain integers: swapping two of
    // them may well compile without a word, unlike swapping two services.
    p.viewModel = std::make_unique<MainClipboardViewModel>(MainClipboardViewModelDependencies{
        c.searchService(),
        c.sidebarCountService(),
        c.pinService(),
        c.renamingService(),
        c.combineService(),
        c.categoryService(),
        c.userCategoryService(),
        c.textExpansionAssignmentService(),
        &c.textExpansionPreferenceStore(),
        c.deletionService(),
        c.pasteService(),
        c.textEditorService(),
        c.previewService(),
        c.openInService(),
        c.saveService(),
        c.shareService(),
        c.onboardingService(),
        c.historyEvents(),
        m_logger,
        75'000'000,
        120'000'000,
        30,
    });
    // Set only now, because the callback needs the clipboard view model, which is made after the
    // text expansion pane.
    p.textExpansionViewModel->setOnPreferencesChanged(
        textExpansionPreferencesChanged(p.viewModel.get(), c.textExpansionMonitor()));
    c.textExpansionMonitor().start();

    buildOnboardingAndPresenters(&c.permissionReadinessService());

    // Last: the first copy it takes finds every view model in place.
    c.pasteboardMonitor().start();
}

void AppRuntime::buildOverFallbacks(const std::exception& error)
{
    Parts& p = *m_parts;
    const QString message = startupFailureMessage(error);
    m_logger.logFailure(AppLogLevel::Fault, AppLogCategory::Startup, QStringLiteral("prepare-local-services"),
                        QStringLiteral("Tovarine startup failed while preparing local services"),
                        {{QStringLiteral("appVersion"), m_appVersionLabel},
                         {QStringLiteral("containerReady"), QStringLiteral("false")},
                         {QStringLiteral("commandControllerFallback"), QStringLiteral("MacAppCommandController")}},
                        error, callStackSymbols());

    // No container means no paste dispatcher to pass; the other path gives the address of the
    // container's.
    p.commandController = std::make_shared<AppCommandController>(nullptr);
    // The update manager factory is not called on this path. The disabled controller takes its
    // place, with a text saying that updates wait for the services to start and with two empty
    // URLs.
    p.softwareUpdateManager = std::make_unique<DisabledSoftwareUpdateController>(
        SoftwareUpdateAvailability::failed(DisabledSoftwareUpdateController::unavailableUntilServicesStartText()),
        QUrl(), QUrl());
    m_startupErrorMessage = message;
    p.openShortcutCoordinator = std::make_shared<OpenShortcutCoordinator>();

    // workspace() and clipboard() return these two when there is no container. The workspace must
    // precede the hand-off coordinator, which takes it by reference, and the clipboard must
    // precede buildSharedPresenters, which asks for it.
    p.fallbackWorkspace = hostkit::createApplicationWorkspace(kBundleIdentifier);
    p.fallbackClipboard = hostkit::makeSystemClipboard();
    p.handoffCoordinator =
        std::make_unique<PermissionHandoffWindowCoordinator>(*p.fallbackWorkspace, mainThreadTimerScheduler());

    p.shortcutStore = std::make_unique<SettingsShortcutPreferenceStore>(
        UserDefaults::standard(), QString::fromLatin1(preferenceKeys::openStudioShortcut));
    p.shortcutRegistrar = std::make_unique<GlobalShortcutRegistrar>(hostkit::createHotKeyGrabber(), m_logger);
    p.shortcutService = std::make_unique<ShortcutSettingsService>(*p.shortcutStore, *p.shortcutRegistrar, m_logger);

    p.appearanceStore = std::make_unique<SettingsAppearancePreferenceStore>(
        UserDefaults::standard(), QString::fromLatin1(preferenceKeys::appearance));
    p.appearanceViewModel = std::make_unique<AppearanceSettingsViewModel>(*p.appearanceStore);
    p.clipListPresentationStore = std::make_unique<SettingsClipListPresentationPreferenceStore>(
        UserDefaults::standard(), QString::fromLatin1(preferenceKeys::clipListPresentation));
    p.clipListPresentationViewModel = std::make_unique<ClipListPresentationViewModel>(*p.clipListPresentationStore);

    p.fallbackTextExpansionStore = std::make_unique<SettingsTextExpansionPreferenceStore>(
        UserDefaults::standard(), QString::fromLatin1(preferenceKeys::textExpansion));
    // No change handler is set on this pane, unlike on the other path: there is no monitor that
    // would have to reload.
    p.textExpansionViewModel = std::make_unique<TextExpansionSettingsViewModel>(*p.fallbackTextExpansionStore);

    p.fallbackPermissionChecker = std::make_unique<SystemPermissionChecker>(
        &SystemPermissionChecker::isAccessibilityTrusted, &SystemPermissionChecker::accessibilityFallbackStatus,
        &SystemPermissionChecker::pasteAutomationStatus, &SystemPermissionChecker::inputMonitoringStatus);
    p.fallbackReadinessService = std::make_unique<PermissionReadinessService>(
        *p.fallbackPermissionChecker, PermissionReadinessSnapshot::unknown(), &Date::now);

    p.fallbackStorageStore = std::make_unique<SettingsStoragePreferenceStore>(
        UserDefaults::standard(), QString::fromLatin1(preferenceKeys::storage));
    p.storageViewModel = std::make_unique<StorageSettingsViewModel>(*p.fallbackStorageStore, p.fallbackDeletion,
                                                                    std::function<void()>());
    // Owning pointers this time, since no container holds the store or the service. The view model
    // takes the same types on both paths and needs no case of its own.
    p.backupPreferenceStore = std::make_shared<SettingsBackupPreferenceStore>(
        UserDefaults::standard(), QString::fromLatin1(preferenceKeys::backup));
    p.backupService = std::make_shared<EmptyBackupService>();
    p.backupViewModel = std::make_unique<BackupRecoveryViewModel>(p.backupPreferenceStore, p.backupService, m_logger);
    p.settingsPermissionOpener = SystemPermissionSettingsOpener::system(*p.handoffCoordinator);
    p.permissionsViewModel =
        std::make_unique<PermissionsSettingsViewModel>(*p.fallbackReadinessService, *p.settingsPermissionOpener);
    p.startAtLoginManager = std::make_unique<AutostartStartAtLoginManager>();
    p.startAtLoginViewModel = std::make_unique<StartAtLoginSettingsViewModel>(*p.startAtLoginManager, m_logger);
    p.exclusionResolver = std::make_unique<DesktopAppExclusionApplicationResolver>(*p.desktopApplications);
    p.appExclusionsViewModel =
        std::make_unique<AppExclusionsSettingsViewModel>(p.fallbackExclusions, *p.exclusionResolver, m_logger, false);
    p.feedbackOpener = std::make_unique<FeedbackEmailOpener>(
        FeedbackEmailBuilder(FeedbackEmailConfiguration::tovarine(),
                             {AppBrand::name(), m_appVersionLabel, QSysInfo::prettyProductName()}),
        *p.desktopApplications, &showFeedbackEmailAlert);

    p.settingsViewModel = std::make_unique<SettingsViewModel>(
        *p.shortcutService,
        SettingsViewModel::Panes{*p.storageViewModel, *p.backupViewModel, *p.permissionsViewModel,
                                 *p.startAtLoginViewModel, *p.appearanceViewModel, *p.textExpansionViewModel,
                                 *p.appExclusionsViewModel},
        *p.softwareUpdateManager, *p.feedbackOpener, runActivationActionTask(p.openShortcutCoordinator));

    p.fallbackSearch = std::make_unique<StartupFailureSearchService>(message);
    p.fallbackOnboardingService = std::make_unique<SettingsOnboardingService>(
        UserDefaults::standard(), QString::fromLatin1(preferenceKeys::onboarding));
    // The same positions as in buildOverContainer. The text expansion store is null here, although
    // the settings pane has one, and the two large limits become 0 while the last number stays 30.
    p.viewModel = std::make_unique<MainClipboardViewModel>(MainClipboardViewModelDependencies{
        *p.fallbackSearch,
        p.fallbackSidebarCounts,
        p.fallbackPins,
        p.fallbackRenaming,
        p.fallbackCombine,
        p.fallbackCategories,
        p.fallbackUserCategories,
        p.fallbackAssignments,
        nullptr,
        p.fallbackDeletion,
        p.fallbackPaste,
        p.fallbackTextEditor,
        p.fallbackPreview,
        p.fallbackOpenIn,
        p.fallbackSave,
        p.fallbackShare,
        *p.fallbackOnboardingService,
        p.fallbackEvents,
        m_logger,
        0,
        0,
        30,
    });

    buildOnboardingAndPresenters(p.fallbackReadinessService.get());

    // Comes after the whole build, so whatever reacts to the report finds onboarding and the
    // presenters in place.
    p.viewModel->reportStartupError(message);
}

// Joins the parts that need each other, on both paths. The command controller, the hand-off
// coordinator, the shortcut service, the settings view model and the clipboard view model must
// exist before the call. The readiness service is passed in because it belongs to the container on
// one path and to Parts on the other; either way it outlives the onboarding view model.
void AppRuntime::buildOnboardingAndPresenters(PermissionReadinessServicing* readinessService)
{
    Parts& p = *m_parts;
    p.onboardingPermissionOpener = SystemPermissionSettingsOpener::system(*p.handoffCoordinator);
    // The about information is made once, here, with today's year: a process started on 31
    // December still carries that year the next day.
    p.onboardingViewModel = std::make_unique<FirstRunOnboardingViewModel>(
        AppAboutInfoProvider(BundleAppVersionProvider(AppBundle::main()), std::nullopt, QDate::currentDate().year())
            .info(),
        *p.shortcutService, readinessService, p.onboardingPermissionOpener.get(),
        runActivationActionTask(p.openShortcutCoordinator),
        onboardingCompletionAction(p.viewModel.get(), p.commandController), [] {},
        onboardingShortcutChanged(p.settingsViewModel.get()));

    // Closes the ring: from here on an activation has both targets. One that was triggered earlier
    // is not lost, because it is put off to a later turn of the event loop and reads these fields
    // only then.
    p.openShortcutCoordinator->onboardingViewModel = p.onboardingViewModel.get();
    p.openShortcutCoordinator->commandController = p.commandController;
    p.commandController->keepStudioShownWhile(onboardingIsUp(p.viewModel.get(), p.onboardingViewModel.get()));
    // A setter and not a constructor argument, because the settings view model is made before the
    // onboarding view model that this action replays.
    p.settingsViewModel->setOnboardingReplayPresenter(onboardingReplayPresenter(p.onboardingViewModel.get()));

    buildSharedPresenters();
}

// Needs the clipboard view model for its failure reports, and a clipboard, which clipboard() picks
// from the container or the fallback. Both build paths come through here, so sharing and saving
// have presenters after a failed start as well.
void AppRuntime::buildSharedPresenters()
{
    Parts& p = *m_parts;
    p.shareWriter = std::make_unique<ClipboardWriter>(clipboard());
    p.savePresenter = std::make_unique<ClipSavePresenter>(std::make_shared<DialogClipSaveDestinationPresenter>(),
                                                          std::make_shared<FileManagerClipSaveWriter>());
    p.sharePresenter = std::make_unique<ClipSharePresenter>(
        *p.shareWriter, *p.savePresenter, std::shared_ptr<hostkit::EmailComposer>(hostkit::createEmailComposer()),
        p.desktopApplications);
    // The presenters are declared before the view model and so outlive it while Parts is torn
    // down. Their handlers therefore hold a QPointer, and a failure that comes in after the view
    // model has gone is dropped.
    const QPointer<MainClipboardViewModel> viewModel(p.viewModel.get());
    p.sharePresenter->setFailureHandler([viewModel](const PrivacySafeError& error) {
        if (viewModel)
            viewModel->reportSharePresentationError(error);
    });
    // A failed save goes to another method of the view model than a failed share, though both
    // carry the same error type, so the two handlers must not be merged.
    p.sharePresenter->setSaveFailureHandler([viewModel](const PrivacySafeError& error) {
        if (viewModel)
            viewModel->reportSaveFailureShownInItsWindow(error);
    });
}

// Dereferenced without a test, like the other references to parts given out below, because both
// builders fill them before the constructor returns. The reference is good for as long as the
// runtime lives.
MainClipboardViewModel& AppRuntime::viewModel() const
{
    return *m_parts->viewModel;
}

SettingsViewModel& AppRuntime::settingsViewModel() const
{
    return *m_parts->settingsViewModel;
}

ClipListPresentationViewModel& AppRuntime::clipListPresentationViewModel() const
{
    return *m_parts->clipListPresentationViewModel;
}

FirstRunOnboardingViewModel& AppRuntime::onboardingViewModel() const
{
    return *m_parts->onboardingViewModel;
}

// Null after a failed start, so callers must test it. The runtime stays the owner.
AppContainer* AppRuntime::container() const
{
    return m_parts->container.get();
}

// After a failed start there is no monitor to call the notice, so it is dropped without an error.
// The two setters below do the same for the paste dispatcher and the clipboard monitor.
void AppRuntime::setTextExpansionFailureNotice(std::function<void(const QString& message)> notice)
{
    if (m_parts->container)
        m_parts->container->textExpansionMonitor().setFailureNotice(std::move(notice));
}

void AppRuntime::setPasteNotDeliveredNotice(std::function<void(const QString& message)> notice)
{
    if (m_parts->container)
        m_parts->container->pasteDispatcher().setNotDeliveredNotice(std::move(notice));
}

// The clipboard monitor was started in the constructor, so a copy skipped before this call cannot
// reach the notice given here.
void AppRuntime::setSkippedCopyNotice(std::function<void(const QString& message)> notice)
{
    if (m_parts->container)
        m_parts->container->pasteboardMonitor().setSkippedCopyNotice(std::move(notice));
}

// A holder of a copy can keep the controller alive past the runtime, but the container's paste
// dispatcher it was made over goes with the runtime.
const std::shared_ptr<AppCommandController>& AppRuntime::commandController() const
{
    return m_parts->commandController;
}

SoftwareUpdateManaging& AppRuntime::softwareUpdateManager() const
{
    return *m_parts->softwareUpdateManager;
}

const std::shared_ptr<SoftwareUpdateModalPresentationCoordinator>& AppRuntime::softwareUpdateModalCoordinator() const
{
    return m_parts->softwareUpdateModalCoordinator;
}

// The hold belongs to the shortcut registrar, which both build paths make, so this works after a
// failed start too.
hostkit::ShortcutKeyboardHold& AppRuntime::shortcutKeyboardHold() const
{
    return m_parts->shortcutRegistrar->keyboardHold();
}

PermissionHandoffWindowCoordinator& AppRuntime::permissionHandoffCoordinator() const
{
    return *m_parts->handoffCoordinator;
}

ClipSavePresenter& AppRuntime::clipSavePresenter() const
{
    return *m_parts->savePresenter;
}

ClipSharePresenter& AppRuntime::clipSharePresenter() const
{
    return *m_parts->sharePresenter;
}

// The container is tested first because the fallback pointer is null after a good start; exactly
// one of the two is there to be returned.
hostkit::ApplicationWorkspace& AppRuntime::workspace() const
{
    return m_parts->container ? m_parts->container->workspace() : *m_parts->fallbackWorkspace;
}

// Also called during construction, by buildSharedPresenters, so a failed start has to have made
// its own clipboard by then.
hostkit::Clipboard& AppRuntime::clipboard() const
{
    return m_parts->container ? m_parts->container->clipboard() : *m_parts->fallbackClipboard;
}

// Makes an action that holds a share of the coordinator and can be copied and stored freely. The
// timer's context is the application, not the runtime, so a waiting shot is cancelled when the
// application object goes. Calls are not merged: two activations in one turn queue two shots, and
// openStudio runs twice.
GlobalShortcutRegistering::Action
AppRuntime::runActivationActionTask(std::shared_ptr<OpenShortcutCoordinator> coordinator)
{
    return [coordinator = std::move(coordinator)] {
        // The shortcut's own handler returns first; the studio opens on the next turn.
        QTimer::singleShot(0, QCoreApplication::instance(), [coordinator] { coordinator->openStudio(); });
    };
}

// The text expansion pane that keeps this callback is declared before the clipboard view model and
// outlives it, hence the QPointer. The monitor is taken by reference because it belongs to the
// container, which outlives the pane.
std::function<void()> AppRuntime::textExpansionPreferencesChanged(QPointer<MainClipboardViewModel> viewModel,
                                                                  TextExpansionMonitor& monitor)
{
    return [viewModel, &monitor] {
        if (viewModel)
            viewModel->refreshTextExpansionPresentation();
        // Outside the test on purpose of order: the monitor takes up the new preferences even when
        // there is no view model left to refresh.
        monitor.reloadConfiguration();
    };
}

// Completes onboarding first and then presents the studio. The view model may have gone by then,
// but the controller is held by a share and called without a test, so the caller must pass one
// that is not null.
std::function<void()> AppRuntime::onboardingCompletionAction(QPointer<MainClipboardViewModel> viewModel,
                                                             std::shared_ptr<AppCommandController> commandController)
{
    return [viewModel, commandController = std::move(commandController)] {
        if (viewModel)
            viewModel->completeOnboarding();
        // The sheet ends over a shown studio, which a plain show would hide.
        commandController->presentClipboardStudio();
    };
}

// Asked afresh at each call, so the answer follows the current state. A replay counts on its own:
// with the first-run sheet down and a replay running the result is true. With both view models
// gone it is false, so the studio is not held open by something that no longer exists. The command
// controller keeps this predicate, and the QPointers in it add no ownership back to the view
// models.
std::function<bool()> AppRuntime::onboardingIsUp(QPointer<MainClipboardViewModel> viewModel,
                                                 QPointer<FirstRunOnboardingViewModel> onboardingViewModel)
{
    return [viewModel, onboardingViewModel] {
        return (viewModel && viewModel->showsOnboarding()) ||
               (onboardingViewModel && onboardingViewModel->isReplaying());
    };
}

// Carries a shortcut changed during onboarding over to the settings view model, so that both show
// the same one. It works in this direction alone; a change made in settings is not sent back
// through it.
std::function<void(const KeyboardShortcut&)>
AppRuntime::onboardingShortcutChanged(QPointer<SettingsViewModel> settingsViewModel)
{
    return [settingsViewModel](const KeyboardShortcut& shortcut) {
        if (settingsViewModel)
            settingsViewModel->setShortcut(shortcut);
    };
}

// The settings view model keeps this action and is destroyed after the onboarding one, so a
// request made in between finds a null pointer and does nothing.
std::function<void()> AppRuntime::onboardingReplayPresenter(QPointer<FirstRunOnboardingViewModel> onboardingViewModel)
{
    return [onboardingViewModel] {
        if (onboardingViewModel)
            onboardingViewModel->beginReplay();
    };
}

} // namespace tovarine
